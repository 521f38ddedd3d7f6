// The members of the _Application interface in interface order, each beside its dispatch id.
// The UNO binding's IDL and the dispatch of the zc4100 tool are generated or checked from this
// table, so the order and the ids live in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zc::logserver {

enum class MemberKind {
  kProperty,       // a get and a put of a public field
  kWriteOnlyProp,  // a put only (SetApp)
  kMethod,
};

struct InterfaceMember {
  std::string_view name;
  std::uint32_t dispid;
  MemberKind kind;
};

inline constexpr std::uint32_t kPropertyDispidBase = 0x40030000;
inline constexpr std::uint32_t kSetAppDispid = 0x68030000;
inline constexpr std::uint32_t kFirstMethodDispid = 0x60030003;

inline constexpr std::array<InterfaceMember, 40> kApplicationInterface = {{
    {"m_wkSesn", 0x40030000, MemberKind::kProperty},
    // 0x40030001 is not used.
    {"m_DevCount", 0x40030002, MemberKind::kProperty},
    {"fList", 0x40030003, MemberKind::kProperty},
    {"dfltRM", 0x40030004, MemberKind::kProperty},
    {"stat", 0x40030005, MemberKind::kProperty},
    {"m_IDNbuff", 0x40030006, MemberKind::kProperty},
    {"m_IDNAddr", 0x40030007, MemberKind::kProperty},
    {"m_IDNSesn", 0x40030008, MemberKind::kProperty},
    {"sesn", 0x40030009, MemberKind::kProperty},
    {"retcount", 0x4003000A, MemberKind::kProperty},
    {"USBRM", 0x4003000B, MemberKind::kProperty},
    {"GPIBRM", 0x4003000C, MemberKind::kProperty},
    {"TCPIPRM", 0x4003000D, MemberKind::kProperty},
    {"SetApp", 0x68030000, MemberKind::kWriteOnlyProp},
    {"StartTimer", 0x60030003, MemberKind::kMethod},
    {"PauseTimer", 0x60030004, MemberKind::kMethod},
    {"Stop_Pause", 0x60030005, MemberKind::kMethod},
    {"StopTimer", 0x60030006, MemberKind::kMethod},
    {"ShowHelp", 0x60030007, MemberKind::kMethod},
    {"SetWorkbooksName", 0x60030008, MemberKind::kMethod},
    {"SetSheet", 0x60030009, MemberKind::kMethod},
    {"GetLanguageCount", 0x6003000A, MemberKind::kMethod},
    {"GetLanguage", 0x6003000B, MemberKind::kMethod},
    {"SetLanguage", 0x6003000C, MemberKind::kMethod},
    {"GetIdText", 0x6003000D, MemberKind::kMethod},
    {"SetNumberOfReading", 0x6003000E, MemberKind::kMethod},
    {"GetExlVersion", 0x6003000F, MemberKind::kMethod},
    {"AddChart", 0x60030010, MemberKind::kMethod},
    {"SetAtTime", 0x60030011, MemberKind::kMethod},
    {"SetBegin", 0x60030012, MemberKind::kMethod},
    {"SetTerimnatingUpon", 0x60030013, MemberKind::kMethod},
    {"SetStopTime", 0x60030014, MemberKind::kMethod},
    {"SaveSetting", 0x60030015, MemberKind::kMethod},
    {"LoadSetting", 0x60030016, MemberKind::kMethod},
    {"GetINI", 0x60030017, MemberKind::kMethod},
    {"FindDevice", 0x60030018, MemberKind::kMethod},
    {"FindRsrc", 0x60030019, MemberKind::kMethod},
    {"GetDevSesn", 0x6003001A, MemberKind::kMethod},
    {"GetIDN", 0x6003001B, MemberKind::kMethod},
    {"RMClose", 0x6003001C, MemberKind::kMethod},
}};

// The member of that name (exact spelling), or nullptr.
constexpr const InterfaceMember* FindInterfaceMember(std::string_view name) {
  for (const InterfaceMember& m : kApplicationInterface) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace zc::logserver
