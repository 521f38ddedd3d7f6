// What a host relies on: the type library's identity and the members of _CTRList beside their
// dispatch ids. CTRList's meta-object must hold exactly these; a test checks the two agree, so a
// renamed member cannot slip past a host that looks it up by name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zc::listcontrol {

inline constexpr std::string_view kTypeLibraryName = "Quillmere";
inline constexpr int kTypeLibraryMajorVersion = 47;
inline constexpr int kTypeLibraryMinorVersion = 0;
inline constexpr int kTypeLibraryLocale = 1033;  // English (United States)
inline constexpr std::string_view kProgId = "Quillmere.CTRList";
inline constexpr std::string_view kDefaultInterface = "_CTRList";
inline constexpr std::string_view kEventInterface = "__CTRList";  // declares no events

enum class MemberKind {
  kProperty,  // read and write
  kMethod,
};

struct ControlMember {
  std::string_view name;
  std::uint32_t dispid;
  MemberKind kind;
  std::string_view type;  // the Qt type of the property or of the method's result
};

inline constexpr std::array<ControlMember, 5> kCtrListInterface = {{
    {"mark_Address", 0x40030002, MemberKind::kProperty, "QString"},
    // 16-bit (short) in C++; an int property, which Qt Designer can edit, refusing wider values.
    {"lvw_now", 0x40030003, MemberKind::kProperty, "int"},
    // No result in the interface; the Qt form answers false for a reply it could not split, so
    // the host hears of it without an exception ending the program.
    {"IDN", 0x60030004, MemberKind::kMethod, "bool"},
    {"selmark", 0x60030006, MemberKind::kMethod, "short"},
    {"ListClear", 0x60030007, MemberKind::kMethod, "QVariant"},
}};

}  // namespace zc::listcontrol
