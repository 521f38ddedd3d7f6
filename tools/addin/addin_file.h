// What Load makes of its command line: which office application opens the file, and where the
// extension that carries the add-in's code lies.
#pragma once

#include <string>
#include <string_view>

namespace zc::addin {

enum class AddInKind { kNone, kSpreadsheet, kText };

// Case-sensitive, as a shortcut's text is taken literally: "x.XLA" or a quoted path is no
// add-in file. The Windows names (.xla, .dot) and their Calc and Writer counterparts (.ots,
// .ott) are both accepted.
AddInKind ClassifyAddInFile(std::string_view commandLine);

// The extension beside the add-in file: same folder, same base name, ".oxt".
std::string SiblingExtensionPath(const std::string& addInPath);

}  // namespace zc::addin
