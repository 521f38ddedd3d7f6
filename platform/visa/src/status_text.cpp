/*
 * Turns status codes into readable text using one constant table of code, macro name and
 * description. StatusText and StatusDescription both scan that table from the top and stop at the
 * first entry whose code equals the argument. StatusText hands back the stored description itself,
 * and StatusDescription builds a new "NAME: description" string clipped to fit a VI_FIND_BUFLEN
 * buffer. Neither function changes any state, since the table is only read, so calls need no order
 * or locking. A code missing from the table gives nullptr or an empty string, and callers have to
 * handle that case themselves.
 */
#include "status_text.h"

namespace zc::visa {
namespace {

// One row of the table. Both text fields point at string literals, so a pointer taken from a row
// stays valid for the whole run of the program and must never be freed or written through.
struct Entry {
  // Compared with == against the caller's code. Success codes, warnings and errors share this one
  // field, so a single lookup covers every kind of code.
  ViStatus status;
  // The macro's own spelling, so a user can search headers or documentation for it. Only
  // StatusDescription uses it.
  const char* name;
  // A plain-language sentence with no name prefix. StatusText returns this pointer directly.
  const char* text;
};

// Names first so a user can look the value up; the texts say what went wrong in plain words.
constexpr Entry kEntries[] = {
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT",
     "The number of bytes read is equal to the input count; more data may be pending."},
    {VI_WARN_NULL_OBJECT, "VI_WARN_NULL_OBJECT",
     "The specified object reference is uninitialized."},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "The attribute state is not supported by this resource."},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS",
     "The status code passed to the operation could not be interpreted."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT",
     "The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED",
     "Specified type of lock cannot be obtained, or specified operation cannot be performed, "
     "because the resource is locked."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND",
     "Insufficient location information or the requested device or resource is not present in "
     "the system."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME",
     "Invalid resource reference specified. Parsing error."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE", "Invalid access mode."},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before operation completed."},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED",
     "Unable to deallocate the previously allocated data structures corresponding to this "
     "session or object reference."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR",
     "The specified attribute is not defined or supported by the referenced session, event, or "
     "find list."},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE",
     "The specified state of the attribute is not valid, or is not supported as defined by the "
     "session, event, or find list."},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY", "The specified attribute is read-only."},
    {VI_ERROR_OUTP_PROT_VIOL, "VI_ERROR_OUTP_PROT_VIOL",
     "Device reported an output protocol error during transfer."},
    {VI_ERROR_INP_PROT_VIOL, "VI_ERROR_INP_PROT_VIOL",
     "Device reported an input protocol error during transfer."},
    {VI_ERROR_INV_SETUP, "VI_ERROR_INV_SETUP",
     "Unable to start operation because setup is invalid (for a USB instrument: no permission "
     "to open /dev/usbtmc*; install the udev rule shipped with this program)."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC",
     "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_IO, "VI_ERROR_IO", "Could not perform operation because of I/O error."},
    {VI_ERROR_NSUP_MODE, "VI_ERROR_NSUP_MODE",
     "The specified mode is not supported by this VISA implementation."},
    {VI_ERROR_NLISTENERS, "VI_ERROR_NLISTENERS",
     "No listeners condition is detected (both NRFD and NDAC are deasserted)."},
    {VI_ERROR_NCIC, "VI_ERROR_NCIC",
     "The interface associated with this session is not currently the controller in charge."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER",
     "The given session or object reference does not support this operation."},
    {VI_ERROR_USER_BUF, "VI_ERROR_USER_BUF",
     "A specified user buffer is not valid or cannot be accessed for the required size."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY",
     "The resource is valid, but VISA cannot currently access it (another program may hold "
     "it)."},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER",
     "The value of some parameter (which parameter is not known) is invalid."},
    {VI_ERROR_INV_MODE, "VI_ERROR_INV_MODE",
     "The value specified by the mode parameter is invalid."},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND",
     "A code library required by VISA could not be located or loaded."},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST",
     "The connection for the given session has been lost."},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN",
     "The specified event is already enabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS",
     "The specified event is already disabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY",
     "Operation completed successfully, but the queue was already empty."},
    {VI_SUCCESS_DEV_NPRESENT, "VI_SUCCESS_DEV_NPRESENT",
     "Session opened successfully, but the device at the specified address is not responding."},
    {VI_SUCCESS_TRIG_MAPPED, "VI_SUCCESS_TRIG_MAPPED",
     "The path from the trigger source to the destination is already mapped."},
    {VI_SUCCESS_QUEUE_NEMPTY, "VI_SUCCESS_QUEUE_NEMPTY",
     "Wait terminated successfully on receipt of an event; at least one more event is in the "
     "queue."},
    {VI_SUCCESS_NCHAIN, "VI_SUCCESS_NCHAIN",
     "Event handled successfully; do not invoke any other handlers for this session and event."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED",
     "Shared access lock obtained; this session now holds more than one shared lock."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE",
     "Exclusive access lock obtained; this session now holds more than one exclusive lock."},
    {VI_SUCCESS_SYNC, "VI_SUCCESS_SYNC",
     "Asynchronous operation request was performed synchronously."},
    {VI_WARN_QUEUE_OVERFLOW, "VI_WARN_QUEUE_OVERFLOW",
     "At least one event was lost because the event queue was full."},
    {VI_WARN_CONFIG_NLOADED, "VI_WARN_CONFIG_NLOADED",
     "The specified configuration either does not exist or could not be loaded; defaults are "
     "used."},
    {VI_WARN_NSUP_BUF, "VI_WARN_NSUP_BUF", "The specified buffer is not supported."},
    {VI_WARN_EXT_FUNC_NIMPL, "VI_WARN_EXT_FUNC_NIMPL",
     "The operation succeeded, but a lower-level driver did not implement the extended "
     "functionality."},
    {VI_ERROR_INV_DEGREE, "VI_ERROR_INV_DEGREE", "Specified degree is invalid."},
    {VI_ERROR_INV_JOB_ID, "VI_ERROR_INV_JOB_ID", "Specified job identifier is invalid."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE",
     "The specified type of lock is not supported by this resource."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY",
     "The access key to the resource associated with this session is invalid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT",
     "Specified event type is not supported by the resource."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "Invalid mechanism specified."},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED",
     "A handler is not currently installed for the specified event."},
    {VI_ERROR_INV_HNDLR_REF, "VI_ERROR_INV_HNDLR_REF", "The given handler reference is invalid."},
    {VI_ERROR_INV_CONTEXT, "VI_ERROR_INV_CONTEXT", "Specified event context is invalid."},
    {VI_ERROR_QUEUE_OVERFLOW, "VI_ERROR_QUEUE_OVERFLOW",
     "The event queue for the specified type has overflowed, usually because earlier events were "
     "not closed."},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED",
     "The session must be enabled for events of the specified type in order to receive them."},
    {VI_ERROR_ABORT, "VI_ERROR_ABORT",
     "The operation was aborted during the transfer (the session was closed or the transfer "
     "terminated)."},
    {VI_ERROR_RAW_WR_PROT_VIOL, "VI_ERROR_RAW_WR_PROT_VIOL",
     "Violation of the raw write protocol occurred during the transfer."},
    {VI_ERROR_RAW_RD_PROT_VIOL, "VI_ERROR_RAW_RD_PROT_VIOL",
     "Violation of the raw read protocol occurred during the transfer."},
    {VI_ERROR_BERR, "VI_ERROR_BERR", "Bus error occurred during the transfer."},
    {VI_ERROR_IN_PROGRESS, "VI_ERROR_IN_PROGRESS",
     "Unable to queue the asynchronous operation because another operation is in progress."},
    {VI_ERROR_QUEUE_ERROR, "VI_ERROR_QUEUE_ERROR", "Unable to queue the asynchronous operation."},
    {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK", "Invalid buffer mask specified."},
    {VI_ERROR_INV_FMT, "VI_ERROR_INV_FMT", "A format specifier in the format string is invalid."},
    {VI_ERROR_NSUP_FMT, "VI_ERROR_NSUP_FMT",
     "A format specifier in the format string is not supported."},
    {VI_ERROR_LINE_IN_USE, "VI_ERROR_LINE_IN_USE",
     "The specified trigger line is currently in use."},
    {VI_ERROR_SRQ_NOCCURRED, "VI_ERROR_SRQ_NOCCURRED",
     "Service request has not been received for the session."},
    {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE", "Invalid address space specified."},
    {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET", "Invalid offset specified."},
    {VI_ERROR_INV_WIDTH, "VI_ERROR_INV_WIDTH", "Invalid access width specified."},
    {VI_ERROR_NSUP_OFFSET, "VI_ERROR_NSUP_OFFSET",
     "Specified offset is not accessible from this hardware."},
    {VI_ERROR_NSUP_VAR_WIDTH, "VI_ERROR_NSUP_VAR_WIDTH",
     "Cannot support source and destination widths that are different."},
    {VI_ERROR_WINDOW_NMAPPED, "VI_ERROR_WINDOW_NMAPPED",
     "The specified session is not currently mapped."},
    {VI_ERROR_RESP_PENDING, "VI_ERROR_RESP_PENDING",
     "A previous response is still pending, causing a multiple query error."},
    {VI_ERROR_NSYS_CNTLR, "VI_ERROR_NSYS_CNTLR",
     "The interface associated with this session is not the system controller."},
    {VI_ERROR_INTR_PENDING, "VI_ERROR_INTR_PENDING",
     "An interrupt is still pending from a previous call."},
    {VI_ERROR_ASRL_PARITY, "VI_ERROR_ASRL_PARITY", "A parity error occurred during the transfer."},
    {VI_ERROR_ASRL_FRAMING, "VI_ERROR_ASRL_FRAMING",
     "A framing error occurred during the transfer."},
    {VI_ERROR_ASRL_OVERRUN, "VI_ERROR_ASRL_OVERRUN",
     "An overrun error occurred during the transfer; a character was not read before the next one "
     "arrived."},
    {VI_ERROR_TRIG_NMAPPED, "VI_ERROR_TRIG_NMAPPED",
     "The path from the trigger source to the destination is not currently mapped."},
    {VI_ERROR_NSUP_ALIGN_OFFSET, "VI_ERROR_NSUP_ALIGN_OFFSET",
     "The specified offset is not properly aligned for the access width of the operation."},
    {VI_ERROR_NSUP_WIDTH, "VI_ERROR_NSUP_WIDTH",
     "Specified width is not supported by this hardware."},
    {VI_ERROR_INV_PROT, "VI_ERROR_INV_PROT", "The protocol specified is invalid."},
    {VI_ERROR_INV_SIZE, "VI_ERROR_INV_SIZE", "Invalid size of window specified."},
    {VI_ERROR_WINDOW_MAPPED, "VI_ERROR_WINDOW_MAPPED",
     "The specified session currently contains a mapped window."},
    {VI_ERROR_NIMPL_OPER, "VI_ERROR_NIMPL_OPER", "The given operation is not implemented."},
    {VI_ERROR_INV_LENGTH, "VI_ERROR_INV_LENGTH", "Invalid length specified."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED",
     "The current session did not have a lock on the resource."},
    {VI_ERROR_MEM_NSHARED, "VI_ERROR_MEM_NSHARED", "The device does not export any memory."},
    {VI_ERROR_NSUP_INTR, "VI_ERROR_NSUP_INTR",
     "The interface cannot generate an interrupt on the requested level or with the requested "
     "status value."},
    {VI_ERROR_INV_LINE, "VI_ERROR_INV_LINE",
     "The value specified by the line parameter is invalid."},
    {VI_ERROR_FILE_ACCESS, "VI_ERROR_FILE_ACCESS",
     "An error occurred while trying to open the specified file; possible reasons include an "
     "invalid path or lack of access rights."},
    {VI_ERROR_FILE_IO, "VI_ERROR_FILE_IO",
     "An error occurred while performing I/O on the specified file."},
    {VI_ERROR_NSUP_LINE, "VI_ERROR_NSUP_LINE",
     "One of the specified lines is not supported by this VISA implementation or this hardware."},
    {VI_ERROR_NSUP_MECH, "VI_ERROR_NSUP_MECH",
     "The specified mechanism is not supported for the given event type."},
    {VI_ERROR_INTF_NUM_NCONFIG, "VI_ERROR_INTF_NUM_NCONFIG",
     "The interface type is valid, but the specified interface number is not configured."},
    {VI_ERROR_MACHINE_NAVAIL, "VI_ERROR_MACHINE_NAVAIL",
     "The remote machine does not exist or is not accepting any connections."},
    {VI_ERROR_NPERMISSION, "VI_ERROR_NPERMISSION",
     "Access to the resource or remote machine is denied, because the current user does not have "
     "the required permission."},
};

}  // namespace

// The scan is linear and its cost depends on where the code sits in the table. No allocation
// happens, so the lookup itself cannot throw.
const char* StatusText(ViStatus status) {
  for (const Entry& e : kEntries) {
    // Returns at the first match. If two rows ever carried the same code, the earlier row's text
    // would always win.
    if (e.status == status) return e.text;
  }
  // Returns nullptr rather than a generic sentence, so the caller can choose how to report a code
  // this table does not list. A caller that prints the result without checking it would
  // dereference null.
  return nullptr;
}

// Uses the same first-match scan as StatusText but returns an owned std::string. The caller may
// keep or change it without touching the table.
std::string StatusDescription(ViStatus status) {
  for (const Entry& e : kEntries) {
    // Only a matching row builds a string. The loop does no allocation for rows that do not match.
    if (e.status == status) {
      // Joins the name and text with ": ". For example, VI_ERROR_TMO gives "VI_ERROR_TMO: Timeout
      // expired before operation completed.", which is 13 characters of name, then 2 of separator,
      // then the description. This concatenation can throw std::bad_alloc, which goes to the
      // caller.
      std::string text = std::string(e.name) + ": " + e.text;
      // Clips to VI_FIND_BUFLEN - 1 so the result plus a terminating null fits a VI_FIND_BUFLEN
      // buffer, the same bound CopyName applies. The cut counts bytes, so an over-long row loses
      // the end of its description while keeping the name.
      if (text.size() > VI_FIND_BUFLEN - 1) text.resize(VI_FIND_BUFLEN - 1);
      // The result is never empty for a known code, because every row has a non-empty name.
      return text;
    }
  }
  // An empty string marks an unknown code. Callers tell it apart from a known code by checking
  // empty().
  return {};
}

}  // namespace zc::visa
