// The attribute part of a find expression: "pattern{VI_ATTR_X == 5 && !(VI_ATTR_Y != "a*")}".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "resource_name.h"
#include "visa.h"

namespace zc::visa {

struct AttributeValue {
  bool isText = false;
  std::int64_t number = 0;
  std::string text;
};

// The value a resource has for an attribute, or nullopt when the attribute does not apply to it.
using AttributeLookup = std::function<std::optional<AttributeValue>(ViAttr)>;

// A compiled attribute expression. Grammar (whitespace between tokens ignored):
//   or := and ('||' and)*      and := not ('&&' not)*
//   not := '!' not | '(' or ')' | NAME op value
//   op := '==' | '!=' | '<' | '<=' | '>' | '>='
//   value := decimal | 0x hexadecimal | VI_TRUE | VI_FALSE | VI_INTF_... | "text"
// NAME is a VI_ATTR_ name. Text compares with '==' and '!=' only, as a find pattern (so
// "AB*" style patterns work), without regard to case. A comparison on an attribute the resource
// does not have is false.
class AttributeFilter {
 public:
  static std::unique_ptr<AttributeFilter> Compile(std::string_view text, std::string* error);
  virtual ~AttributeFilter() = default;
  virtual bool Matches(const AttributeLookup& lookup) const = 0;
};

// Splits a find expression into its name pattern and the text between its braces. False (with
// *error) when braces are present but not as one trailing "{...}".
bool SplitFindExpression(std::string_view expression, std::string_view* pattern,
                         std::optional<std::string_view>* attributes, std::string* error);

// The standard's VI_INTF_* number of a resource name's interface.
inline ViUInt16 InterfaceTypeCode(const ResourceName& n) {
  switch (n.interface) {
    case InterfaceType::Gpib:
      return VI_INTF_GPIB;
    case InterfaceType::Vxi:
      return VI_INTF_VXI;
    case InterfaceType::GpibVxi:
      return VI_INTF_GPIB_VXI;
    case InterfaceType::Asrl:
      return VI_INTF_ASRL;
    case InterfaceType::Pxi:
      return VI_INTF_PXI;
    case InterfaceType::Tcpip:
      return VI_INTF_TCPIP;
    case InterfaceType::Usb:
      return VI_INTF_USB;
  }
  return 0;
}

// What a search knows of a resource before any session is opened: values that follow from its
// name.
std::optional<AttributeValue> AttributeFromName(const ResourceName& name, ViAttr attribute);

}  // namespace zc::visa
