#include "addin_file.h"

#include <array>

namespace zc::addin {

namespace {

struct Pattern {
  std::string_view suffix;
  AddInKind kind;
};

// The word processor's patterns are tried first, as they always were.
constexpr std::array<Pattern, 4> kPatterns{{
    {".dot", AddInKind::kText},
    {".ott", AddInKind::kText},
    {".xla", AddInKind::kSpreadsheet},
    {".ots", AddInKind::kSpreadsheet},
}};

}  // namespace

AddInKind ClassifyAddInFile(std::string_view commandLine) {
  for (const Pattern& p : kPatterns) {
    if (commandLine.ends_with(p.suffix)) return p.kind;
  }
  return AddInKind::kNone;
}

std::string SiblingExtensionPath(const std::string& addInPath) {
  const std::size_t slash = addInPath.rfind('/');
  const std::size_t dot = addInPath.rfind('.');
  const bool hasSuffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasSuffix ? addInPath.substr(0, dot) : addInPath) + ".oxt";
}

}  // namespace zc::addin
