/*
 * Parses and evaluates the attribute part of a find expression, the trailing `{...}` after a
 * resource pattern. SplitFindExpression cuts that part off. AttributeFilter::Compile runs a
 * recursive-descent Parser over it to build an Expr tree. CompiledFilter then evaluates the tree
 * against an AttributeLookup callback. AttributeFromName can answer that callback from a parsed
 * resource name alone, without talking to the device. A quoted value is compiled as a
 * FindExpression pattern and compared by matching; any other value is compared as a signed 64-bit
 * integer.
 */
#include "find_attributes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "find_expression.h"

namespace zc::visa {
namespace {

// Entry of kAttributes. Names are found by a linear scan with exact, case-sensitive comparison.
struct NamedAttribute {
  std::string_view name;
  ViAttr id;
};

// Every attribute of the standard, so an expression may name any of them.
constexpr NamedAttribute kAttributes[] = {
    {"VI_ATTR_4882_COMPLIANT", VI_ATTR_4882_COMPLIANT},
    {"VI_ATTR_ASRL_ALLOW_TRANSMIT", VI_ATTR_ASRL_ALLOW_TRANSMIT},
    {"VI_ATTR_ASRL_AVAIL_NUM", VI_ATTR_ASRL_AVAIL_NUM},
    {"VI_ATTR_ASRL_BAUD", VI_ATTR_ASRL_BAUD},
    {"VI_ATTR_ASRL_BREAK_LEN", VI_ATTR_ASRL_BREAK_LEN},
    {"VI_ATTR_ASRL_BREAK_STATE", VI_ATTR_ASRL_BREAK_STATE},
    {"VI_ATTR_ASRL_CONNECTED", VI_ATTR_ASRL_CONNECTED},
    {"VI_ATTR_ASRL_CTS_STATE", VI_ATTR_ASRL_CTS_STATE},
    {"VI_ATTR_ASRL_DATA_BITS", VI_ATTR_ASRL_DATA_BITS},
    {"VI_ATTR_ASRL_DCD_STATE", VI_ATTR_ASRL_DCD_STATE},
    {"VI_ATTR_ASRL_DISCARD_NULL", VI_ATTR_ASRL_DISCARD_NULL},
    {"VI_ATTR_ASRL_DSR_STATE", VI_ATTR_ASRL_DSR_STATE},
    {"VI_ATTR_ASRL_DTR_STATE", VI_ATTR_ASRL_DTR_STATE},
    {"VI_ATTR_ASRL_END_IN", VI_ATTR_ASRL_END_IN},
    {"VI_ATTR_ASRL_END_OUT", VI_ATTR_ASRL_END_OUT},
    {"VI_ATTR_ASRL_FLOW_CNTRL", VI_ATTR_ASRL_FLOW_CNTRL},
    {"VI_ATTR_ASRL_PARITY", VI_ATTR_ASRL_PARITY},
    {"VI_ATTR_ASRL_REPLACE_CHAR", VI_ATTR_ASRL_REPLACE_CHAR},
    {"VI_ATTR_ASRL_RI_STATE", VI_ATTR_ASRL_RI_STATE},
    {"VI_ATTR_ASRL_RTS_STATE", VI_ATTR_ASRL_RTS_STATE},
    {"VI_ATTR_ASRL_STOP_BITS", VI_ATTR_ASRL_STOP_BITS},
    {"VI_ATTR_ASRL_WIRE_MODE", VI_ATTR_ASRL_WIRE_MODE},
    {"VI_ATTR_ASRL_XOFF_CHAR", VI_ATTR_ASRL_XOFF_CHAR},
    {"VI_ATTR_ASRL_XON_CHAR", VI_ATTR_ASRL_XON_CHAR},
    {"VI_ATTR_BUFFER", VI_ATTR_BUFFER},
    {"VI_ATTR_CMDR_LA", VI_ATTR_CMDR_LA},
    {"VI_ATTR_DEST_ACCESS_PRIV", VI_ATTR_DEST_ACCESS_PRIV},
    {"VI_ATTR_DEST_BYTE_ORDER", VI_ATTR_DEST_BYTE_ORDER},
    {"VI_ATTR_DEST_INCREMENT", VI_ATTR_DEST_INCREMENT},
    {"VI_ATTR_DEV_STATUS_BYTE", VI_ATTR_DEV_STATUS_BYTE},
    {"VI_ATTR_DMA_ALLOW_EN", VI_ATTR_DMA_ALLOW_EN},
    {"VI_ATTR_EVENT_TYPE", VI_ATTR_EVENT_TYPE},
    {"VI_ATTR_FDC_CHNL", VI_ATTR_FDC_CHNL},
    {"VI_ATTR_FDC_GEN_SIGNAL_EN", VI_ATTR_FDC_GEN_SIGNAL_EN},
    {"VI_ATTR_FDC_MODE", VI_ATTR_FDC_MODE},
    {"VI_ATTR_FDC_USE_PAIR", VI_ATTR_FDC_USE_PAIR},
    {"VI_ATTR_FILE_APPEND_EN", VI_ATTR_FILE_APPEND_EN},
    {"VI_ATTR_GPIB_ADDR_STATE", VI_ATTR_GPIB_ADDR_STATE},
    {"VI_ATTR_GPIB_ATN_STATE", VI_ATTR_GPIB_ATN_STATE},
    {"VI_ATTR_GPIB_CIC_STATE", VI_ATTR_GPIB_CIC_STATE},
    {"VI_ATTR_GPIB_HS488_CBL_LEN", VI_ATTR_GPIB_HS488_CBL_LEN},
    {"VI_ATTR_GPIB_NDAC_STATE", VI_ATTR_GPIB_NDAC_STATE},
    {"VI_ATTR_GPIB_PRIMARY_ADDR", VI_ATTR_GPIB_PRIMARY_ADDR},
    {"VI_ATTR_GPIB_READDR_EN", VI_ATTR_GPIB_READDR_EN},
    {"VI_ATTR_GPIB_RECV_CIC_STATE", VI_ATTR_GPIB_RECV_CIC_STATE},
    {"VI_ATTR_GPIB_REN_STATE", VI_ATTR_GPIB_REN_STATE},
    {"VI_ATTR_GPIB_SECONDARY_ADDR", VI_ATTR_GPIB_SECONDARY_ADDR},
    {"VI_ATTR_GPIB_SRQ_STATE", VI_ATTR_GPIB_SRQ_STATE},
    {"VI_ATTR_GPIB_SYS_CNTRL_STATE", VI_ATTR_GPIB_SYS_CNTRL_STATE},
    {"VI_ATTR_GPIB_UNADDR_EN", VI_ATTR_GPIB_UNADDR_EN},
    {"VI_ATTR_IMMEDIATE_SERV", VI_ATTR_IMMEDIATE_SERV},
    {"VI_ATTR_INTF_INST_NAME", VI_ATTR_INTF_INST_NAME},
    {"VI_ATTR_INTF_NUM", VI_ATTR_INTF_NUM},
    {"VI_ATTR_INTF_PARENT_NUM", VI_ATTR_INTF_PARENT_NUM},
    {"VI_ATTR_INTF_TYPE", VI_ATTR_INTF_TYPE},
    {"VI_ATTR_INTR_STATUS_ID", VI_ATTR_INTR_STATUS_ID},
    {"VI_ATTR_IO_PROT", VI_ATTR_IO_PROT},
    {"VI_ATTR_JOB_ID", VI_ATTR_JOB_ID},
    {"VI_ATTR_MAINFRAME_LA", VI_ATTR_MAINFRAME_LA},
    {"VI_ATTR_MANF_ID", VI_ATTR_MANF_ID},
    {"VI_ATTR_MANF_NAME", VI_ATTR_MANF_NAME},
    {"VI_ATTR_MAX_QUEUE_LENGTH", VI_ATTR_MAX_QUEUE_LENGTH},
    {"VI_ATTR_MEM_BASE", VI_ATTR_MEM_BASE},
    {"VI_ATTR_MEM_BASE_32", VI_ATTR_MEM_BASE_32},
    {"VI_ATTR_MEM_BASE_64", VI_ATTR_MEM_BASE_64},
    {"VI_ATTR_MEM_SIZE", VI_ATTR_MEM_SIZE},
    {"VI_ATTR_MEM_SIZE_32", VI_ATTR_MEM_SIZE_32},
    {"VI_ATTR_MEM_SIZE_64", VI_ATTR_MEM_SIZE_64},
    {"VI_ATTR_MEM_SPACE", VI_ATTR_MEM_SPACE},
    {"VI_ATTR_MODEL_CODE", VI_ATTR_MODEL_CODE},
    {"VI_ATTR_MODEL_NAME", VI_ATTR_MODEL_NAME},
    {"VI_ATTR_OPER_NAME", VI_ATTR_OPER_NAME},
    {"VI_ATTR_PXI_ACTUAL_LWIDTH", VI_ATTR_PXI_ACTUAL_LWIDTH},
    {"VI_ATTR_PXI_BUS_NUM", VI_ATTR_PXI_BUS_NUM},
    {"VI_ATTR_PXI_CHASSIS", VI_ATTR_PXI_CHASSIS},
    {"VI_ATTR_PXI_DEST_TRIG_BUS", VI_ATTR_PXI_DEST_TRIG_BUS},
    {"VI_ATTR_PXI_DEV_NUM", VI_ATTR_PXI_DEV_NUM},
    {"VI_ATTR_PXI_DSTAR_BUS", VI_ATTR_PXI_DSTAR_BUS},
    {"VI_ATTR_PXI_DSTAR_SET", VI_ATTR_PXI_DSTAR_SET},
    {"VI_ATTR_PXI_FUNC_NUM", VI_ATTR_PXI_FUNC_NUM},
    {"VI_ATTR_PXI_IS_EXPRESS", VI_ATTR_PXI_IS_EXPRESS},
    {"VI_ATTR_PXI_MAX_LWIDTH", VI_ATTR_PXI_MAX_LWIDTH},
    {"VI_ATTR_PXI_MEM_BASE_BAR0", VI_ATTR_PXI_MEM_BASE_BAR0},
    {"VI_ATTR_PXI_MEM_BASE_BAR0_32", VI_ATTR_PXI_MEM_BASE_BAR0_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR0_64", VI_ATTR_PXI_MEM_BASE_BAR0_64},
    {"VI_ATTR_PXI_MEM_BASE_BAR1", VI_ATTR_PXI_MEM_BASE_BAR1},
    {"VI_ATTR_PXI_MEM_BASE_BAR1_32", VI_ATTR_PXI_MEM_BASE_BAR1_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR1_64", VI_ATTR_PXI_MEM_BASE_BAR1_64},
    {"VI_ATTR_PXI_MEM_BASE_BAR2", VI_ATTR_PXI_MEM_BASE_BAR2},
    {"VI_ATTR_PXI_MEM_BASE_BAR2_32", VI_ATTR_PXI_MEM_BASE_BAR2_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR2_64", VI_ATTR_PXI_MEM_BASE_BAR2_64},
    {"VI_ATTR_PXI_MEM_BASE_BAR3", VI_ATTR_PXI_MEM_BASE_BAR3},
    {"VI_ATTR_PXI_MEM_BASE_BAR3_32", VI_ATTR_PXI_MEM_BASE_BAR3_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR3_64", VI_ATTR_PXI_MEM_BASE_BAR3_64},
    {"VI_ATTR_PXI_MEM_BASE_BAR4", VI_ATTR_PXI_MEM_BASE_BAR4},
    {"VI_ATTR_PXI_MEM_BASE_BAR4_32", VI_ATTR_PXI_MEM_BASE_BAR4_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR4_64", VI_ATTR_PXI_MEM_BASE_BAR4_64},
    {"VI_ATTR_PXI_MEM_BASE_BAR5", VI_ATTR_PXI_MEM_BASE_BAR5},
    {"VI_ATTR_PXI_MEM_BASE_BAR5_32", VI_ATTR_PXI_MEM_BASE_BAR5_32},
    {"VI_ATTR_PXI_MEM_BASE_BAR5_64", VI_ATTR_PXI_MEM_BASE_BAR5_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR0", VI_ATTR_PXI_MEM_SIZE_BAR0},
    {"VI_ATTR_PXI_MEM_SIZE_BAR0_32", VI_ATTR_PXI_MEM_SIZE_BAR0_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR0_64", VI_ATTR_PXI_MEM_SIZE_BAR0_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR1", VI_ATTR_PXI_MEM_SIZE_BAR1},
    {"VI_ATTR_PXI_MEM_SIZE_BAR1_32", VI_ATTR_PXI_MEM_SIZE_BAR1_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR1_64", VI_ATTR_PXI_MEM_SIZE_BAR1_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR2", VI_ATTR_PXI_MEM_SIZE_BAR2},
    {"VI_ATTR_PXI_MEM_SIZE_BAR2_32", VI_ATTR_PXI_MEM_SIZE_BAR2_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR2_64", VI_ATTR_PXI_MEM_SIZE_BAR2_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR3", VI_ATTR_PXI_MEM_SIZE_BAR3},
    {"VI_ATTR_PXI_MEM_SIZE_BAR3_32", VI_ATTR_PXI_MEM_SIZE_BAR3_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR3_64", VI_ATTR_PXI_MEM_SIZE_BAR3_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR4", VI_ATTR_PXI_MEM_SIZE_BAR4},
    {"VI_ATTR_PXI_MEM_SIZE_BAR4_32", VI_ATTR_PXI_MEM_SIZE_BAR4_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR4_64", VI_ATTR_PXI_MEM_SIZE_BAR4_64},
    {"VI_ATTR_PXI_MEM_SIZE_BAR5", VI_ATTR_PXI_MEM_SIZE_BAR5},
    {"VI_ATTR_PXI_MEM_SIZE_BAR5_32", VI_ATTR_PXI_MEM_SIZE_BAR5_32},
    {"VI_ATTR_PXI_MEM_SIZE_BAR5_64", VI_ATTR_PXI_MEM_SIZE_BAR5_64},
    {"VI_ATTR_PXI_MEM_TYPE_BAR0", VI_ATTR_PXI_MEM_TYPE_BAR0},
    {"VI_ATTR_PXI_MEM_TYPE_BAR1", VI_ATTR_PXI_MEM_TYPE_BAR1},
    {"VI_ATTR_PXI_MEM_TYPE_BAR2", VI_ATTR_PXI_MEM_TYPE_BAR2},
    {"VI_ATTR_PXI_MEM_TYPE_BAR3", VI_ATTR_PXI_MEM_TYPE_BAR3},
    {"VI_ATTR_PXI_MEM_TYPE_BAR4", VI_ATTR_PXI_MEM_TYPE_BAR4},
    {"VI_ATTR_PXI_MEM_TYPE_BAR5", VI_ATTR_PXI_MEM_TYPE_BAR5},
    {"VI_ATTR_PXI_RECV_INTR_DATA", VI_ATTR_PXI_RECV_INTR_DATA},
    {"VI_ATTR_PXI_RECV_INTR_SEQ", VI_ATTR_PXI_RECV_INTR_SEQ},
    {"VI_ATTR_PXI_SLOTPATH", VI_ATTR_PXI_SLOTPATH},
    {"VI_ATTR_PXI_SLOT_LBUS_LEFT", VI_ATTR_PXI_SLOT_LBUS_LEFT},
    {"VI_ATTR_PXI_SLOT_LBUS_RIGHT", VI_ATTR_PXI_SLOT_LBUS_RIGHT},
    {"VI_ATTR_PXI_SLOT_LWIDTH", VI_ATTR_PXI_SLOT_LWIDTH},
    {"VI_ATTR_PXI_SRC_TRIG_BUS", VI_ATTR_PXI_SRC_TRIG_BUS},
    {"VI_ATTR_PXI_STAR_TRIG_BUS", VI_ATTR_PXI_STAR_TRIG_BUS},
    {"VI_ATTR_PXI_STAR_TRIG_LINE", VI_ATTR_PXI_STAR_TRIG_LINE},
    {"VI_ATTR_PXI_TRIG_BUS", VI_ATTR_PXI_TRIG_BUS},
    {"VI_ATTR_RD_BUF_OPER_MODE", VI_ATTR_RD_BUF_OPER_MODE},
    {"VI_ATTR_RD_BUF_SIZE", VI_ATTR_RD_BUF_SIZE},
    {"VI_ATTR_RECV_INTR_LEVEL", VI_ATTR_RECV_INTR_LEVEL},
    {"VI_ATTR_RECV_TCPIP_ADDR", VI_ATTR_RECV_TCPIP_ADDR},
    {"VI_ATTR_RECV_TRIG_ID", VI_ATTR_RECV_TRIG_ID},
    {"VI_ATTR_RET_COUNT", VI_ATTR_RET_COUNT},
    {"VI_ATTR_RET_COUNT_32", VI_ATTR_RET_COUNT_32},
    {"VI_ATTR_RET_COUNT_64", VI_ATTR_RET_COUNT_64},
    {"VI_ATTR_RM_SESSION", VI_ATTR_RM_SESSION},
    {"VI_ATTR_RSRC_CLASS", VI_ATTR_RSRC_CLASS},
    {"VI_ATTR_RSRC_IMPL_VERSION", VI_ATTR_RSRC_IMPL_VERSION},
    {"VI_ATTR_RSRC_LOCK_STATE", VI_ATTR_RSRC_LOCK_STATE},
    {"VI_ATTR_RSRC_MANF_ID", VI_ATTR_RSRC_MANF_ID},
    {"VI_ATTR_RSRC_MANF_NAME", VI_ATTR_RSRC_MANF_NAME},
    {"VI_ATTR_RSRC_NAME", VI_ATTR_RSRC_NAME},
    {"VI_ATTR_RSRC_SPEC_VERSION", VI_ATTR_RSRC_SPEC_VERSION},
    {"VI_ATTR_SEND_END_EN", VI_ATTR_SEND_END_EN},
    {"VI_ATTR_SIGP_STATUS_ID", VI_ATTR_SIGP_STATUS_ID},
    {"VI_ATTR_SLOT", VI_ATTR_SLOT},
    {"VI_ATTR_SRC_ACCESS_PRIV", VI_ATTR_SRC_ACCESS_PRIV},
    {"VI_ATTR_SRC_BYTE_ORDER", VI_ATTR_SRC_BYTE_ORDER},
    {"VI_ATTR_SRC_INCREMENT", VI_ATTR_SRC_INCREMENT},
    {"VI_ATTR_STATUS", VI_ATTR_STATUS},
    {"VI_ATTR_SUPPRESS_END_EN", VI_ATTR_SUPPRESS_END_EN},
    {"VI_ATTR_TCPIP_ADDR", VI_ATTR_TCPIP_ADDR},
    {"VI_ATTR_TCPIP_DEVICE_NAME", VI_ATTR_TCPIP_DEVICE_NAME},
    {"VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB", VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB},
    {"VI_ATTR_TCPIP_HISLIP_OVERLAP_EN", VI_ATTR_TCPIP_HISLIP_OVERLAP_EN},
    {"VI_ATTR_TCPIP_HISLIP_VERSION", VI_ATTR_TCPIP_HISLIP_VERSION},
    {"VI_ATTR_TCPIP_HOSTNAME", VI_ATTR_TCPIP_HOSTNAME},
    {"VI_ATTR_TCPIP_IS_HISLIP", VI_ATTR_TCPIP_IS_HISLIP},
    {"VI_ATTR_TCPIP_KEEPALIVE", VI_ATTR_TCPIP_KEEPALIVE},
    {"VI_ATTR_TCPIP_NODELAY", VI_ATTR_TCPIP_NODELAY},
    {"VI_ATTR_TCPIP_PORT", VI_ATTR_TCPIP_PORT},
    {"VI_ATTR_TERMCHAR", VI_ATTR_TERMCHAR},
    {"VI_ATTR_TERMCHAR_EN", VI_ATTR_TERMCHAR_EN},
    {"VI_ATTR_TMO_VALUE", VI_ATTR_TMO_VALUE},
    {"VI_ATTR_TRIG_ID", VI_ATTR_TRIG_ID},
    {"VI_ATTR_USB_ALT_SETTING", VI_ATTR_USB_ALT_SETTING},
    {"VI_ATTR_USB_BULK_IN_PIPE", VI_ATTR_USB_BULK_IN_PIPE},
    {"VI_ATTR_USB_BULK_IN_STATUS", VI_ATTR_USB_BULK_IN_STATUS},
    {"VI_ATTR_USB_BULK_OUT_PIPE", VI_ATTR_USB_BULK_OUT_PIPE},
    {"VI_ATTR_USB_BULK_OUT_STATUS", VI_ATTR_USB_BULK_OUT_STATUS},
    {"VI_ATTR_USB_CLASS", VI_ATTR_USB_CLASS},
    {"VI_ATTR_USB_CTRL_PIPE", VI_ATTR_USB_CTRL_PIPE},
    {"VI_ATTR_USB_END_IN", VI_ATTR_USB_END_IN},
    {"VI_ATTR_USB_INTFC_NUM", VI_ATTR_USB_INTFC_NUM},
    {"VI_ATTR_USB_INTR_IN_PIPE", VI_ATTR_USB_INTR_IN_PIPE},
    {"VI_ATTR_USB_INTR_IN_STATUS", VI_ATTR_USB_INTR_IN_STATUS},
    {"VI_ATTR_USB_MAX_INTR_SIZE", VI_ATTR_USB_MAX_INTR_SIZE},
    {"VI_ATTR_USB_NUM_INTFCS", VI_ATTR_USB_NUM_INTFCS},
    {"VI_ATTR_USB_NUM_PIPES", VI_ATTR_USB_NUM_PIPES},
    {"VI_ATTR_USB_PROTOCOL", VI_ATTR_USB_PROTOCOL},
    {"VI_ATTR_USB_RECV_INTR_DATA", VI_ATTR_USB_RECV_INTR_DATA},
    {"VI_ATTR_USB_RECV_INTR_SIZE", VI_ATTR_USB_RECV_INTR_SIZE},
    {"VI_ATTR_USB_SERIAL_NUM", VI_ATTR_USB_SERIAL_NUM},
    {"VI_ATTR_USB_SUBCLASS", VI_ATTR_USB_SUBCLASS},
    {"VI_ATTR_USER_DATA", VI_ATTR_USER_DATA},
    {"VI_ATTR_USER_DATA_32", VI_ATTR_USER_DATA_32},
    {"VI_ATTR_USER_DATA_64", VI_ATTR_USER_DATA_64},
    {"VI_ATTR_VXI_DEV_CLASS", VI_ATTR_VXI_DEV_CLASS},
    {"VI_ATTR_VXI_LA", VI_ATTR_VXI_LA},
    {"VI_ATTR_VXI_TRIG_DIR", VI_ATTR_VXI_TRIG_DIR},
    {"VI_ATTR_VXI_TRIG_LINES_EN", VI_ATTR_VXI_TRIG_LINES_EN},
    {"VI_ATTR_VXI_TRIG_STATUS", VI_ATTR_VXI_TRIG_STATUS},
    {"VI_ATTR_VXI_TRIG_SUPPORT", VI_ATTR_VXI_TRIG_SUPPORT},
    {"VI_ATTR_VXI_VME_INTR_STATUS", VI_ATTR_VXI_VME_INTR_STATUS},
    {"VI_ATTR_VXI_VME_SYSFAIL_STATE", VI_ATTR_VXI_VME_SYSFAIL_STATE},
    {"VI_ATTR_WIN_ACCESS", VI_ATTR_WIN_ACCESS},
    {"VI_ATTR_WIN_ACCESS_PRIV", VI_ATTR_WIN_ACCESS_PRIV},
    {"VI_ATTR_WIN_BASE_ADDR", VI_ATTR_WIN_BASE_ADDR},
    {"VI_ATTR_WIN_BASE_ADDR_32", VI_ATTR_WIN_BASE_ADDR_32},
    {"VI_ATTR_WIN_BASE_ADDR_64", VI_ATTR_WIN_BASE_ADDR_64},
    {"VI_ATTR_WIN_BYTE_ORDER", VI_ATTR_WIN_BYTE_ORDER},
    {"VI_ATTR_WIN_SIZE", VI_ATTR_WIN_SIZE},
    {"VI_ATTR_WR_BUF_OPER_MODE", VI_ATTR_WR_BUF_OPER_MODE},
    {"VI_ATTR_WR_BUF_SIZE", VI_ATTR_WR_BUF_SIZE},
};

struct NamedConstant {
  std::string_view name;
  std::int64_t value;
};

// Names that a value may use in place of a number. They are matched exactly and may not be
// preceded by '-'.
constexpr NamedConstant kConstants[] = {
    {"VI_TRUE", VI_TRUE},
    {"VI_FALSE", VI_FALSE},
    {"VI_INTF_GPIB", VI_INTF_GPIB},
    {"VI_INTF_VXI", VI_INTF_VXI},
    {"VI_INTF_GPIB_VXI", VI_INTF_GPIB_VXI},
    {"VI_INTF_ASRL", VI_INTF_ASRL},
    {"VI_INTF_PXI", VI_INTF_PXI},
    {"VI_INTF_TCPIP", VI_INTF_TCPIP},
    {"VI_INTF_USB", VI_INTF_USB},
    {"VI_NO_SEC_ADDR", VI_NO_SEC_ADDR},
};

// Only '!' and '(' raise the depth. Not fails once depth exceeds 64, so 64 nested parentheses
// parse and 65 fail.
constexpr int kMaxDepth = 64;  // nesting beyond any real search; keeps recursion bounded

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

// Or and And nodes always have at least two children, because Join returns a single item
// unwrapped. Not has exactly one child. Compare uses attribute, op and value, plus pattern when
// the value is text.
struct Expr {
  enum class Kind { Or, And, Not, Compare } kind = Kind::Compare;
  std::vector<std::unique_ptr<Expr>> children;
  ViAttr attribute = 0;
  Op op = Op::Eq;
  AttributeValue value;
  std::unique_ptr<FindExpression> pattern;  // text values
};

// Or and And stop early through any_of and all_of. A Compare whose attribute the lookup cannot
// supply, or whose kind differs (text against number), is false for every operator, != included.
// For example, VI_ATTR_TCPIP_PORT != 5 is false for a resource with no port.
bool Evaluate(const Expr& e, const AttributeLookup& lookup) {
  switch (e.kind) {
    case Expr::Kind::Or:
      return std::any_of(e.children.begin(), e.children.end(),
                         [&](const auto& c) { return Evaluate(*c, lookup); });
    case Expr::Kind::And:
      return std::all_of(e.children.begin(), e.children.end(),
                         [&](const auto& c) { return Evaluate(*c, lookup); });
    case Expr::Kind::Not:
      return !Evaluate(*e.children.front(), lookup);
    case Expr::Kind::Compare:
      break;
  }
  const std::optional<AttributeValue> actual = lookup(e.attribute);
  if (!actual || actual->isText != e.value.isText) return false;
  if (e.value.isText) {
    const bool same = e.pattern->Matches(actual->text);
    // Text compares by pattern match, so == means "matches" and != means "does not match".
    return e.op == Op::Eq ? same : !same;
  }
  const std::int64_t a = actual->number, b = e.value.number;
  switch (e.op) {
    case Op::Eq:
      return a == b;
    case Op::Ne:
      return a != b;
    case Op::Lt:
      return a < b;
    case Op::Le:
      return a <= b;
    case Op::Gt:
      return a > b;
    case Op::Ge:
      return a >= b;
  }
  // Reached only if op holds a value outside the enum.
  return false;
}

// Grammar: or := and ('||' and)*, and := not ('&&' not)*, not := '!' not | '(' or ')' |
// comparison, and comparison := NAME op value. Only spaces and tabs count as whitespace.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The whole text must be consumed, and the offset reported is where parsing stopped. For
  // example, "VI_ATTR_SLOT == 2 )" fails with "unexpected ')' at offset 18".
  std::unique_ptr<Expr> Run(std::string* error) {
    auto e = Or(0);
    if (e) {
      SkipSpace();
      if (pos_ < text_.size()) e = Fail("unexpected '" + std::string(1, text_[pos_]) + "'");
    }
    if (!e && error)
      *error = "attribute expression: " + error_ + " at offset " + std::to_string(pos_);
    return e;
  }

 private:
  // The first reason recorded wins. Inner failures return nullptr up the call chain without being
  // replaced by later messages.
  std::unique_ptr<Expr> Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return nullptr;
  }

  bool Error(std::string why) {
    Fail(std::move(why));
    return false;
  }

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  // Skips spaces, then consumes token only if the text continues with it exactly. On a mismatch,
  // only the skipped spaces are consumed.
  bool Take(std::string_view token) {
    SkipSpace();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  // Collects items separated by token into one flat node: "a||b||c" becomes a single Or with three
  // children. Depth is passed on unchanged.
  std::unique_ptr<Expr> Join(Expr::Kind kind, std::string_view token, int depth,
                             std::unique_ptr<Expr> (Parser::*item)(int)) {
    auto first = (this->*item)(depth);
    if (!first) return nullptr;
    if (!Take(token)) return first;
    auto joined = std::make_unique<Expr>();
    joined->kind = kind;
    joined->children.push_back(std::move(first));
    do {
      auto next = (this->*item)(depth);
      if (!next) return nullptr;
      joined->children.push_back(std::move(next));
    } while (Take(token));
    return joined;
  }

  std::unique_ptr<Expr> Or(int depth) { return Join(Expr::Kind::Or, "||", depth, &Parser::And); }
  std::unique_ptr<Expr> And(int depth) { return Join(Expr::Kind::And, "&&", depth, &Parser::Not); }

  std::unique_ptr<Expr> Not(int depth) {
    if (depth > kMaxDepth) return Fail("the expression is nested too deeply");
    SkipSpace();
    // A '!' counts as negation only when it is not the start of "!=". A term cannot begin with
    // "!=", so that case falls through to Comparison, which fails for lack of a name.
    if (pos_ < text_.size() && text_[pos_] == '!' && text_.substr(pos_, 2) != "!=") {
      ++pos_;
      auto inner = Not(depth + 1);
      if (!inner) return nullptr;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::Not;
      e->children.push_back(std::move(inner));
      return e;
    }
    // Parentheses create no node of their own; the grouped tree is returned as it is.
    if (Take("(")) {
      auto inner = Or(depth + 1);
      if (!inner) return nullptr;
      if (!Take(")")) return Fail("')' expected");
      return inner;
    }
    return Comparison();
  }

  // Reads letters, digits and '_' and may return an empty view. The unsigned char cast keeps bytes
  // above 127 valid for isalnum.
  std::string_view Word() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // On an unknown name, pos_ goes back to where the term began, so the error offset points there
  // rather than past the name.
  std::unique_ptr<Expr> Comparison() {
    auto e = std::make_unique<Expr>();
    const std::size_t at = pos_;
    const std::string_view name = Word();
    if (name.empty()) return Fail("an attribute name is expected");
    const auto* known = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                     [&](const NamedAttribute& a) { return a.name == name; });
    if (known == std::end(kAttributes)) {
      pos_ = at;
      return Fail("unknown attribute '" + std::string(name) + "'");
    }
    e->attribute = known->id;
    // The two-character operators are tried first, so "<=" is not taken as '<' followed by a stray
    // '='.
    if (Take("==")) {
      e->op = Op::Eq;
    } else if (Take("!=")) {
      e->op = Op::Ne;
    } else if (Take("<=")) {
      e->op = Op::Le;
    } else if (Take(">=")) {
      e->op = Op::Ge;
    } else if (Take("<")) {
      e->op = Op::Lt;
    } else if (Take(">")) {
      e->op = Op::Gt;
    } else {
      return Fail("a comparison (== != < <= > >=) is expected");
    }
    if (!Value(*e)) return nullptr;
    return e;
  }

  bool Value(Expr& e) {
    SkipSpace();
    if (pos_ >= text_.size()) return Error("a value is expected");
    // Reads up to the next unescaped '"'. A backslash keeps itself and the next character, so \"
    // does not end the text. A backslash as the last character leaves the text unclosed.
    if (text_[pos_] == '"') {
      std::string text;
      ++pos_;
      while (true) {
        if (pos_ >= text_.size()) return Error("the text value is never closed");
        const char c = text_[pos_++];
        if (c == '"') break;
        if (c == '\\' && pos_ < text_.size()) {
          // Kept escaped: the text is a find pattern, where '\' quotes the next character.
          text += c;
          text += text_[pos_++];
          continue;
        }
        text += c;
      }
      // Checked after the text has been read, so the reported offset lies past the closing quote.
      if (e.op != Op::Eq && e.op != Op::Ne) return Error("text compares only with == and !=");
      std::string patternError;
      e.pattern = FindExpression::Compile(text, &patternError);
      if (!e.pattern) return Error("text value: " + patternError);
      e.value.isText = true;
      e.value.text = std::move(text);
      return true;
    }
    // Word skips spaces after the '-', so "- 5" reads as -5.
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const std::string_view word = Word();
    if (word.empty()) return Error("a value is expected");
    std::uint64_t magnitude = 0;
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    int base = 10;
    // Hexadecimal needs at least one digit after "0x". A bare "0x" stays in base 10 and fails
    // below. A word starting with a letter can only be a constant from kConstants.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      base = 16;
      begin += 2;
    } else if (!std::isdigit(static_cast<unsigned char>(word[0]))) {
      const auto* c = std::find_if(std::begin(kConstants), std::end(kConstants),
                                   [&](const NamedConstant& k) { return k.name == word; });
      if (c == std::end(kConstants) || negative) {
        return Error("'" + std::string(word) + "' is not a value");
      }
      e.value.number = c->value;
      return true;
    }
    auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
    // The word must be consumed entirely and be at most 2^62. "0x10" gives 16, while "12ab" fails
    // because from_chars stops at 'a'.
    if (ec != std::errc() || ptr != end || magnitude > (std::uint64_t{1} << 62)) {
      return Error("'" + std::string(word) + "' is not a number");
    }
    e.value.number =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  // A view of the caller's text, which must outlive the Parser. Parsed values are copied into the
  // Expr, so the tree does not depend on it.
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Owns the tree. Matches changes nothing, so one compiled filter can be evaluated any number of
// times.
class CompiledFilter final : public AttributeFilter {
 public:
  explicit CompiledFilter(std::unique_ptr<Expr> root) : root_(std::move(root)) {}
  bool Matches(const AttributeLookup& lookup) const override { return Evaluate(*root_, lookup); }

 private:
  std::unique_ptr<Expr> root_;
};

AttributeValue Number(std::int64_t n) {
  AttributeValue v;
  v.number = n;
  return v;
}

AttributeValue Text(std::string text) {
  AttributeValue v;
  v.isText = true;
  v.text = std::move(text);
  return v;
}

}  // namespace

// Returns nullptr on a syntax error; *error receives the message when error is non-null.
std::unique_ptr<AttributeFilter> AttributeFilter::Compile(std::string_view text,
                                                          std::string* error) {
  auto root = Parser(text).Run(error);
  if (!root) return nullptr;
  return std::make_unique<CompiledFilter>(std::move(root));
}

// Without '{', the whole expression is the pattern and attributes is empty; a lone '}' is an
// error. With '{', the only '}' must be the last character. "TCPIP?*{VI_ATTR_TCPIP_PORT==5025}"
// splits into "TCPIP?*" and "VI_ATTR_TCPIP_PORT==5025". "{}" yields an engaged but empty view.
// Both outputs point into expression.
bool SplitFindExpression(std::string_view expression, std::string_view* pattern,
                         std::optional<std::string_view>* attributes, std::string* error) {
  const std::size_t open = expression.find('{');
  if (open == std::string_view::npos) {
    if (expression.find('}') != std::string_view::npos) {
      if (error) *error = "'}' without '{'";
      return false;
    }
    *pattern = expression;
    attributes->reset();
    return true;
  }
  if (expression.back() != '}' || expression.find('}') != expression.size() - 1) {
    if (error) *error = "the attribute expression must be one trailing {...}";
    return false;
  }
  *pattern = expression.substr(0, open);
  *attributes = expression.substr(open + 1, expression.size() - open - 2);
  return true;
}

// Five attributes are answered for every name. The rest depend on the interface: GPIB answers only
// for INSTR, and a negative secondary address reads as VI_NO_SEC_ADDR. USB reports a negative
// interface number as 0. TCPIP answers nothing for servants and gives the host text for both ADDR
// and HOSTNAME. Anything else is nullopt, which makes its comparison false.
std::optional<AttributeValue> AttributeFromName(const ResourceName& n, ViAttr attribute) {
  switch (attribute) {
    case VI_ATTR_RSRC_NAME:
      return Text(n.Canonical());
    case VI_ATTR_RSRC_CLASS:
      return Text(std::string(n.ClassWord()));
    case VI_ATTR_INTF_NUM:
      return Number(n.board);
    case VI_ATTR_INTF_INST_NAME:
      return Text(std::string(n.InterfaceWord()) + std::to_string(n.board));
    case VI_ATTR_INTF_TYPE:
      return Number(InterfaceTypeCode(n));
    default:
      break;
  }
  switch (n.interface) {
    case InterfaceType::Gpib:
      if (n.resourceClass != ResourceClass::Instr) break;
      if (attribute == VI_ATTR_GPIB_PRIMARY_ADDR) return Number(n.primaryAddress);
      if (attribute == VI_ATTR_GPIB_SECONDARY_ADDR) {
        return Number(n.secondaryAddress < 0 ? VI_NO_SEC_ADDR : n.secondaryAddress);
      }
      break;
    case InterfaceType::Usb:
      if (attribute == VI_ATTR_MANF_ID) return Number(n.vendorId);
      if (attribute == VI_ATTR_MODEL_CODE) return Number(n.productId);
      if (attribute == VI_ATTR_USB_SERIAL_NUM) return Text(n.serial);
      if (attribute == VI_ATTR_USB_INTFC_NUM) return Number(std::max(n.usbInterface, 0));
      break;
    case InterfaceType::Tcpip:
      if (n.resourceClass == ResourceClass::Servant) break;
      if (attribute == VI_ATTR_TCPIP_ADDR || attribute == VI_ATTR_TCPIP_HOSTNAME) {
        return Text(n.host);
      }
      // The port exists only for SOCKET resources. An INSTR without a LAN device name reports
      // "inst0".
      if (attribute == VI_ATTR_TCPIP_PORT && n.resourceClass == ResourceClass::Socket) {
        return Number(n.port);
      }
      if (attribute == VI_ATTR_TCPIP_DEVICE_NAME && n.resourceClass == ResourceClass::Instr) {
        return Text(n.lanDevice.empty() ? "inst0" : n.lanDevice);
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace zc::visa
