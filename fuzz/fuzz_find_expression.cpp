// Find expressions come from callers of viFindRsrc. The input is "expression\nname": any
// expression, with or without its attribute part "{...}", must compile or be refused with a
// reason, and matching must stay linear.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "find_attributes.h"
#include "find_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view expression = input.substr(0, newline);
  const std::string_view name =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  std::string error;
  std::string_view pattern;
  std::optional<std::string_view> attributes;
  if (zc::visa::SplitFindExpression(expression, &pattern, &attributes, &error) && attributes) {
    const auto filter = zc::visa::AttributeFilter::Compile(*attributes, &error);
    if (!filter) {
      if (error.empty()) std::abort();
    } else {
      const auto parsed = zc::visa::ParseResourceName(name);
      if (parsed.name) {
        const auto lookup = [&](ViAttr a) { return zc::visa::AttributeFromName(*parsed.name, a); };
        if (filter->Matches(lookup) != filter->Matches(lookup)) std::abort();
      }
    }
  } else if (!attributes && !error.empty()) {
    return 0;  // refused with a reason
  }
  error.clear();
  const auto compiled = zc::visa::FindExpression::Compile(expression, &error);
  if (!compiled) {
    if (error.empty()) std::abort();
    return 0;
  }
  const bool matches = compiled->Matches(name);
  // A compiled expression holds no state between matches.
  if (compiled->Matches(name) != matches) std::abort();
  return 0;
}
