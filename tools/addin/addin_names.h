// Names Load and Unhook share with the Tallyway extension: the toolbar it brings and the files
// it ships as.
#pragma once

namespace zc::addin {

inline constexpr char kToolbarName[] = "Zarnith ZC4100 Tallyway";
inline constexpr char kMessageTitle[] = "Start ZC4100 Toolbar";
inline constexpr char kExtensionIdentifier[] = "com.zarnith.tallyway";
inline constexpr char kExtensionFileName[] = "ZT4100TALLY.OXT";  // compared upper-case
// The extension's own toolbar, as its add-on configuration names it.
inline constexpr char kToolbarResource[] =
    "private:resource/toolbar/addon_com.zarnith.tallyway.toolbar";

}  // namespace zc::addin
