/*
 * The VISA I/O library's C interface.
 *
 * Types, signatures and numeric values follow the published VISA standard, so a program written
 * against this header also builds against a vendor's VISA library, and one written against the
 * standard's header builds against this library. Every operation of the standard's C binding is
 * declared and exported; those that do not apply to the message-based instruments this library
 * serves (register access, memory, VXI and PXI signals) answer with a status, never a missing
 * symbol.
 */
#ifndef ZC_VISA_H
#define ZC_VISA_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------------------------- */

typedef unsigned int ViUInt32;
/* The widths these names promise depend on the platform's int being 32 bits, short 16 bits and
   long long 64 bits. C guarantees only minimum sizes, so a port to a platform with other widths
   must change these typedefs. */
typedef signed int ViInt32;
typedef unsigned short ViUInt16;
typedef signed short ViInt16;
typedef unsigned char ViUInt8;
typedef signed char ViInt8;
typedef unsigned long long ViUInt64;
typedef signed long long ViInt64;
typedef char ViChar;
typedef unsigned char ViByte;
typedef void* ViAddr;
typedef void ViVoid;
typedef float ViReal32;
typedef double ViReal64;
/* ViBoolean is a 16-bit unsigned integer, not C's bool. VI_TRUE and VI_FALSE below are cast to it,
   and a ViPBoolean output needs ViUInt16 storage, not a one-byte flag. */
typedef ViUInt16 ViBoolean;

/* The ViP* names are plain pointers and serve as output parameters in the operations below; for
   example, viReadSTB writes its result through a ViPUInt16. */
typedef ViUInt64* ViPUInt64;
typedef ViInt64* ViPInt64;
typedef ViUInt32* ViPUInt32;
typedef ViInt32* ViPInt32;
typedef ViUInt16* ViPUInt16;
typedef ViInt16* ViPInt16;
typedef ViUInt8* ViPUInt8;
typedef ViInt8* ViPInt8;
typedef ViChar* ViPChar;
typedef ViByte* ViPByte;
typedef ViAddr* ViPAddr;
typedef ViBoolean* ViPBoolean;
typedef ViReal32* ViPReal32;
typedef ViReal64* ViPReal64;
/* These are incomplete array types, so as parameters (the viMove* buffers) they decay to plain
   pointers. The array's length is not carried with it and comes only from the separate length
   argument. */
typedef ViUInt64 ViAUInt64[];
typedef ViUInt32 ViAUInt32[];
typedef ViUInt16 ViAUInt16[];
typedef ViUInt8 ViAUInt8[];
typedef ViChar ViAChar[];

/* Write-direction operations such as viWrite, viBufWrite, viGpibCommand and viSScanf take
   ViConstBuf, so const data can be passed without a cast. Read-direction operations take ViPBuf,
   which the callee may fill. */
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViByte* ViPBuf;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
/* ViRsrc, ViKeyId and ViClass are plain aliases of the char string types, so the compiler cannot
   catch a lock key passed where a resource name is expected. */
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;
typedef ViPChar ViPKeyId;
typedef ViString ViClass;

/* ViStatus is a signed 32-bit integer. Every VI_ERROR_* code below is negative, while VI_SUCCESS
   and the VI_SUCCESS_* and VI_WARN_* codes are zero or positive, so status < VI_SUCCESS separates
   failures from everything else. */
typedef ViInt32 ViStatus;
/* Sessions, events and find lists are all ViObject, a ViUInt32. That is why viClose,
   viSetAttribute, viGetAttribute, viStatusDesc and viTerminate take a ViObject and accept any of
   the three without a cast. */
typedef ViUInt32 ViObject;
typedef ViObject* ViPObject;
typedef ViObject ViSession;
typedef ViSession* ViPSession;
typedef ViSession ViASession[];
typedef ViObject ViEvent;
typedef ViEvent* ViPEvent;
typedef ViObject ViFindList;
typedef ViFindList* ViPFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt64 ViAttrState; /* 64-bit platforms carry attribute values in 64 bits */
typedef ViAttrState* ViPAttrState;
typedef ViUInt32 ViAccessMode;
typedef ViAccessMode* ViPAccessMode;
typedef ViUInt32 ViEventType;
typedef ViEventType* ViPEventType;
typedef ViEventType ViAEventType[];
typedef ViUInt32 ViEventFilter;
typedef ViUInt32 ViJobId;
typedef ViJobId* ViPJobId;
/* ViBusAddress and ViBusSize are 64 bits here, the same width as ViBusAddress64, so the ...Ex
   operations below take offsets of exactly the same width as their plain counterparts. */
typedef ViUInt64 ViBusAddress;
typedef ViUInt64 ViBusSize;
typedef ViBusAddress* ViPBusAddress;
typedef ViBusSize* ViPBusSize;
typedef ViUInt64 ViBusAddress64;
typedef ViBusAddress64* ViPBusAddress64;
typedef ViUInt32 ViVersion;
typedef ViVersion* ViPVersion;
typedef ViUInt16 ViAttrType;

/* ViHndlr is the callback type that viInstallHandler registers and viUninstallHandler names again.
   It receives the session, the event type, the event object and the userHandle value, and returns
   a ViStatus. */
typedef ViStatus (*ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

/* ViVAList is va_list, which is why stdarg.h is included. The viV* formatted operations take a
   list the caller has already started with va_start, and by C's rules that same caller must still
   end it with va_end. */
typedef va_list ViVAList;

#define _VI_FAR
#define _VI_FUNC
#define _VI_FUNCC
#define _VI_FUNCH
/* _VI_FAR, _VI_FUNC, _VI_FUNCC and _VI_FUNCH expand to nothing, and _VI_SIGNED and _VI_PTR expand
   to ordinary C tokens, so declarations decorated with these macros compile unchanged. For
   example, ViUInt32 _VI_PTR p becomes ViUInt32 * p. */
#define _VI_SIGNED signed
#define _VI_PTR *

/* VI_NULL is the integer 0, so it converts both to a null pointer and to a zero ViObject or
   ViUInt32. */
#define VI_NULL 0
/* The casts give both constants the 16-bit ViBoolean type, so they match ViBoolean parameters such
   as the access argument of viMapAddress. */
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_FIND_BUFLEN 256

#define VI_SPEC_VERSION 0x00500800UL /* the version of the standard this interface follows */
/* These macros unpack a ViVersion as 12 bits of major, 12 bits of minor and 8 bits of subminor.
   For VI_SPEC_VERSION 0x00500800, the major is (0x00500800 & 0xFFF00000) >> 20 = 5, the minor is
   (0x00500800 & 0x000FFF00) >> 8 = 8, and the subminor is 0x00500800 & 0xFF = 0. */
#define VI_VERSION_MAJOR(ver) ((((ViVersion)ver) & 0xFFF00000UL) >> 20)
#define VI_VERSION_MINOR(ver) ((((ViVersion)ver) & 0x000FFF00UL) >> 8)
#define VI_VERSION_SUBMINOR(ver) ((((ViVersion)ver) & 0x000000FFUL))

/* ---- Completion and error codes ---------------------------------------------------------- */

#define _VI_ERROR (-2147483647L - 1)
/* _VI_ERROR is the 32-bit minimum, written as -2147483647L - 1 because the literal 2147483648L
   would not fit a 32-bit long before the minus applied. Each VI_ERROR_* adds an offset to it; for
   example, VI_ERROR_TMO = -2147483648 + 0x3FFF0015 = -1073807339, whose 32-bit pattern is
   0xBFFF0015. */
#define VI_SUCCESS 0L
/* The VI_SUCCESS_* and VI_WARN_* codes share the 0x3FFF prefix with the offsets used for errors,
   so a completion code and an error can have the same low bits. For example,
   VI_SUCCESS_QUEUE_NEMPTY 0x3FFF0080 and VI_ERROR_WINDOW_MAPPED both end in 0x0080, and only the
   sign tells them apart. */
#define VI_SUCCESS_EVENT_EN 0x3FFF0002L
#define VI_SUCCESS_EVENT_DIS 0x3FFF0003L
#define VI_SUCCESS_QUEUE_EMPTY 0x3FFF0004L
#define VI_SUCCESS_TERM_CHAR 0x3FFF0005L
#define VI_SUCCESS_MAX_CNT 0x3FFF0006L
#define VI_SUCCESS_DEV_NPRESENT 0x3FFF007DL
#define VI_SUCCESS_TRIG_MAPPED 0x3FFF007EL
#define VI_SUCCESS_QUEUE_NEMPTY 0x3FFF0080L
#define VI_SUCCESS_NCHAIN 0x3FFF0098L
#define VI_SUCCESS_NESTED_SHARED 0x3FFF0099L
#define VI_SUCCESS_NESTED_EXCLUSIVE 0x3FFF009AL
#define VI_SUCCESS_SYNC 0x3FFF009BL
/* Warnings are positive too, so a status < 0 test lets them pass as success. To detect a
   particular warning, compare the status against that code for equality. */
#define VI_WARN_QUEUE_OVERFLOW 0x3FFF000CL
#define VI_WARN_CONFIG_NLOADED 0x3FFF0077L
#define VI_WARN_NULL_OBJECT 0x3FFF0082L
#define VI_WARN_NSUP_ATTR_STATE 0x3FFF0084L
#define VI_WARN_UNKNOWN_STATUS 0x3FFF0085L
#define VI_WARN_NSUP_BUF 0x3FFF0088L
#define VI_WARN_EXT_FUNC_NIMPL 0x3FFF00A9L
/* Each error code is computed in long arithmetic and yields a negative value inside the ViInt32
   range, so assigning it to a ViStatus keeps the value exactly. */
#define VI_ERROR_SYSTEM_ERROR (_VI_ERROR + 0x3FFF0000L)
#define VI_ERROR_INV_OBJECT (_VI_ERROR + 0x3FFF000EL)
#define VI_ERROR_RSRC_LOCKED (_VI_ERROR + 0x3FFF000FL)
#define VI_ERROR_INV_EXPR (_VI_ERROR + 0x3FFF0010L)
#define VI_ERROR_RSRC_NFOUND (_VI_ERROR + 0x3FFF0011L)
#define VI_ERROR_INV_RSRC_NAME (_VI_ERROR + 0x3FFF0012L)
#define VI_ERROR_INV_ACC_MODE (_VI_ERROR + 0x3FFF0013L)
#define VI_ERROR_TMO (_VI_ERROR + 0x3FFF0015L)
#define VI_ERROR_CLOSING_FAILED (_VI_ERROR + 0x3FFF0016L)
#define VI_ERROR_INV_DEGREE (_VI_ERROR + 0x3FFF001BL)
#define VI_ERROR_INV_JOB_ID (_VI_ERROR + 0x3FFF001CL)
#define VI_ERROR_NSUP_ATTR (_VI_ERROR + 0x3FFF001DL)
#define VI_ERROR_NSUP_ATTR_STATE (_VI_ERROR + 0x3FFF001EL)
#define VI_ERROR_ATTR_READONLY (_VI_ERROR + 0x3FFF001FL)
#define VI_ERROR_INV_LOCK_TYPE (_VI_ERROR + 0x3FFF0020L)
#define VI_ERROR_INV_ACCESS_KEY (_VI_ERROR + 0x3FFF0021L)
#define VI_ERROR_INV_EVENT (_VI_ERROR + 0x3FFF0026L)
#define VI_ERROR_INV_MECH (_VI_ERROR + 0x3FFF0027L)
#define VI_ERROR_HNDLR_NINSTALLED (_VI_ERROR + 0x3FFF0028L)
#define VI_ERROR_INV_HNDLR_REF (_VI_ERROR + 0x3FFF0029L)
#define VI_ERROR_INV_CONTEXT (_VI_ERROR + 0x3FFF002AL)
#define VI_ERROR_QUEUE_OVERFLOW (_VI_ERROR + 0x3FFF002DL)
#define VI_ERROR_NENABLED (_VI_ERROR + 0x3FFF002FL)
#define VI_ERROR_ABORT (_VI_ERROR + 0x3FFF0030L)
#define VI_ERROR_RAW_WR_PROT_VIOL (_VI_ERROR + 0x3FFF0034L)
#define VI_ERROR_RAW_RD_PROT_VIOL (_VI_ERROR + 0x3FFF0035L)
#define VI_ERROR_OUTP_PROT_VIOL (_VI_ERROR + 0x3FFF0036L)
#define VI_ERROR_INP_PROT_VIOL (_VI_ERROR + 0x3FFF0037L)
#define VI_ERROR_BERR (_VI_ERROR + 0x3FFF0038L)
#define VI_ERROR_IN_PROGRESS (_VI_ERROR + 0x3FFF0039L)
#define VI_ERROR_INV_SETUP (_VI_ERROR + 0x3FFF003AL)
#define VI_ERROR_QUEUE_ERROR (_VI_ERROR + 0x3FFF003BL)
#define VI_ERROR_ALLOC (_VI_ERROR + 0x3FFF003CL)
#define VI_ERROR_INV_MASK (_VI_ERROR + 0x3FFF003DL)
#define VI_ERROR_IO (_VI_ERROR + 0x3FFF003EL)
#define VI_ERROR_INV_FMT (_VI_ERROR + 0x3FFF003FL)
#define VI_ERROR_NSUP_FMT (_VI_ERROR + 0x3FFF0041L)
#define VI_ERROR_LINE_IN_USE (_VI_ERROR + 0x3FFF0042L)
#define VI_ERROR_NSUP_MODE (_VI_ERROR + 0x3FFF0046L)
#define VI_ERROR_SRQ_NOCCURRED (_VI_ERROR + 0x3FFF004AL)
#define VI_ERROR_INV_SPACE (_VI_ERROR + 0x3FFF004EL)
#define VI_ERROR_INV_OFFSET (_VI_ERROR + 0x3FFF0051L)
#define VI_ERROR_INV_WIDTH (_VI_ERROR + 0x3FFF0052L)
#define VI_ERROR_NSUP_OFFSET (_VI_ERROR + 0x3FFF0054L)
#define VI_ERROR_NSUP_VAR_WIDTH (_VI_ERROR + 0x3FFF0055L)
#define VI_ERROR_WINDOW_NMAPPED (_VI_ERROR + 0x3FFF0057L)
#define VI_ERROR_RESP_PENDING (_VI_ERROR + 0x3FFF0059L)
#define VI_ERROR_NLISTENERS (_VI_ERROR + 0x3FFF005FL)
#define VI_ERROR_NCIC (_VI_ERROR + 0x3FFF0060L)
#define VI_ERROR_NSYS_CNTLR (_VI_ERROR + 0x3FFF0061L)
#define VI_ERROR_NSUP_OPER (_VI_ERROR + 0x3FFF0067L)
#define VI_ERROR_INTR_PENDING (_VI_ERROR + 0x3FFF0068L)
#define VI_ERROR_ASRL_PARITY (_VI_ERROR + 0x3FFF006AL)
#define VI_ERROR_ASRL_FRAMING (_VI_ERROR + 0x3FFF006BL)
#define VI_ERROR_ASRL_OVERRUN (_VI_ERROR + 0x3FFF006CL)
#define VI_ERROR_TRIG_NMAPPED (_VI_ERROR + 0x3FFF006EL)
#define VI_ERROR_NSUP_ALIGN_OFFSET (_VI_ERROR + 0x3FFF0070L)
#define VI_ERROR_USER_BUF (_VI_ERROR + 0x3FFF0071L)
#define VI_ERROR_RSRC_BUSY (_VI_ERROR + 0x3FFF0072L)
#define VI_ERROR_NSUP_WIDTH (_VI_ERROR + 0x3FFF0076L)
#define VI_ERROR_INV_PARAMETER (_VI_ERROR + 0x3FFF0078L)
#define VI_ERROR_INV_PROT (_VI_ERROR + 0x3FFF0079L)
#define VI_ERROR_INV_SIZE (_VI_ERROR + 0x3FFF007BL)
#define VI_ERROR_WINDOW_MAPPED (_VI_ERROR + 0x3FFF0080L)
#define VI_ERROR_NIMPL_OPER (_VI_ERROR + 0x3FFF0081L)
#define VI_ERROR_INV_LENGTH (_VI_ERROR + 0x3FFF0083L)
#define VI_ERROR_INV_MODE (_VI_ERROR + 0x3FFF0091L)
#define VI_ERROR_SESN_NLOCKED (_VI_ERROR + 0x3FFF009CL)
#define VI_ERROR_MEM_NSHARED (_VI_ERROR + 0x3FFF009DL)
#define VI_ERROR_LIBRARY_NFOUND (_VI_ERROR + 0x3FFF009EL)
#define VI_ERROR_NSUP_INTR (_VI_ERROR + 0x3FFF009FL)
#define VI_ERROR_INV_LINE (_VI_ERROR + 0x3FFF00A0L)
#define VI_ERROR_FILE_ACCESS (_VI_ERROR + 0x3FFF00A1L)
#define VI_ERROR_FILE_IO (_VI_ERROR + 0x3FFF00A2L)
#define VI_ERROR_NSUP_LINE (_VI_ERROR + 0x3FFF00A3L)
#define VI_ERROR_NSUP_MECH (_VI_ERROR + 0x3FFF00A4L)
#define VI_ERROR_INTF_NUM_NCONFIG (_VI_ERROR + 0x3FFF00A5L)
#define VI_ERROR_CONN_LOST (_VI_ERROR + 0x3FFF00A6L)
#define VI_ERROR_MACHINE_NAVAIL (_VI_ERROR + 0x3FFF00A7L)
#define VI_ERROR_NPERMISSION (_VI_ERROR + 0x3FFF00A8L)

/* ---- Attributes -------------------------------------------------------------------------- */

#define VI_ATTR_RSRC_CLASS 0xBFFF0001UL
/* The UL suffix makes every attribute id an unsigned constant, matching ViAttr. Ids with the top
   bit set, such as this one at 0xBFFF0002, would read as negative if stored in a signed 32-bit
   variable. */
#define VI_ATTR_RSRC_NAME 0xBFFF0002UL
#define VI_ATTR_RSRC_IMPL_VERSION 0x3FFF0003UL
#define VI_ATTR_RSRC_LOCK_STATE 0x3FFF0004UL
#define VI_ATTR_MAX_QUEUE_LENGTH 0x3FFF0005UL
#define VI_ATTR_USER_DATA_32 0x3FFF0007UL
#define VI_ATTR_USER_DATA_64 0x3FFF000AUL
/* VI_ATTR_USER_DATA has the same value as VI_ATTR_USER_DATA_64 (0x3FFF000A), so the unsuffixed
   name selects the 64-bit attribute, matching the 64-bit ViAttrState. VI_ATTR_USER_DATA_32 is a
   separate id. */
#define VI_ATTR_USER_DATA 0x3FFF000AUL
#define VI_ATTR_FDC_CHNL 0x3FFF000DUL
#define VI_ATTR_FDC_MODE 0x3FFF000FUL
#define VI_ATTR_FDC_GEN_SIGNAL_EN 0x3FFF0011UL
#define VI_ATTR_FDC_USE_PAIR 0x3FFF0013UL
#define VI_ATTR_SEND_END_EN 0x3FFF0016UL
#define VI_ATTR_TERMCHAR 0x3FFF0018UL
#define VI_ATTR_TMO_VALUE 0x3FFF001AUL
#define VI_ATTR_GPIB_READDR_EN 0x3FFF001BUL
#define VI_ATTR_IO_PROT 0x3FFF001CUL
#define VI_ATTR_DMA_ALLOW_EN 0x3FFF001EUL
#define VI_ATTR_ASRL_BAUD 0x3FFF0021UL
#define VI_ATTR_ASRL_DATA_BITS 0x3FFF0022UL
#define VI_ATTR_ASRL_PARITY 0x3FFF0023UL
#define VI_ATTR_ASRL_STOP_BITS 0x3FFF0024UL
#define VI_ATTR_ASRL_FLOW_CNTRL 0x3FFF0025UL
#define VI_ATTR_ASRL_DISCARD_NULL 0x3FFF00B0UL
#define VI_ATTR_ASRL_CONNECTED 0x3FFF01BBUL
#define VI_ATTR_ASRL_BREAK_STATE 0x3FFF01BCUL
#define VI_ATTR_ASRL_BREAK_LEN 0x3FFF01BDUL
#define VI_ATTR_ASRL_ALLOW_TRANSMIT 0x3FFF01BEUL
#define VI_ATTR_ASRL_WIRE_MODE 0x3FFF01BFUL
#define VI_ATTR_RD_BUF_OPER_MODE 0x3FFF002AUL
#define VI_ATTR_RD_BUF_SIZE 0x3FFF002BUL
#define VI_ATTR_WR_BUF_OPER_MODE 0x3FFF002DUL
#define VI_ATTR_WR_BUF_SIZE 0x3FFF002EUL
#define VI_ATTR_SUPPRESS_END_EN 0x3FFF0036UL
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038UL
#define VI_ATTR_DEST_ACCESS_PRIV 0x3FFF0039UL
#define VI_ATTR_DEST_BYTE_ORDER 0x3FFF003AUL
#define VI_ATTR_SRC_ACCESS_PRIV 0x3FFF003CUL
#define VI_ATTR_SRC_BYTE_ORDER 0x3FFF003DUL
#define VI_ATTR_SRC_INCREMENT 0x3FFF0040UL
#define VI_ATTR_DEST_INCREMENT 0x3FFF0041UL
#define VI_ATTR_WIN_ACCESS_PRIV 0x3FFF0045UL
#define VI_ATTR_WIN_BYTE_ORDER 0x3FFF0047UL
#define VI_ATTR_GPIB_ATN_STATE 0x3FFF0057UL
#define VI_ATTR_GPIB_ADDR_STATE 0x3FFF005CUL
#define VI_ATTR_GPIB_CIC_STATE 0x3FFF005EUL
#define VI_ATTR_GPIB_NDAC_STATE 0x3FFF0062UL
#define VI_ATTR_GPIB_SRQ_STATE 0x3FFF0067UL
#define VI_ATTR_GPIB_SYS_CNTRL_STATE 0x3FFF0068UL
#define VI_ATTR_GPIB_HS488_CBL_LEN 0x3FFF0069UL
#define VI_ATTR_CMDR_LA 0x3FFF006BUL
#define VI_ATTR_VXI_DEV_CLASS 0x3FFF006CUL
#define VI_ATTR_MAINFRAME_LA 0x3FFF0070UL
#define VI_ATTR_MANF_NAME 0xBFFF0072UL
#define VI_ATTR_MODEL_NAME 0xBFFF0077UL
#define VI_ATTR_VXI_VME_INTR_STATUS 0x3FFF008BUL
#define VI_ATTR_VXI_TRIG_STATUS 0x3FFF008DUL
#define VI_ATTR_VXI_VME_SYSFAIL_STATE 0x3FFF0094UL
#define VI_ATTR_WIN_BASE_ADDR_32 0x3FFF0098UL
#define VI_ATTR_WIN_BASE_ADDR_64 0x3FFF009BUL
/* The same aliasing applies here and to MEM_BASE, MEM_SIZE and RET_COUNT below: the unsuffixed
   name equals the _64 id. The ids are not ordered by width; MEM_SIZE_64 is 0x3FFF00D1 while
   MEM_SIZE_32 is 0x3FFF00DD, so code must rely on the names rather than on numeric order. */
#define VI_ATTR_WIN_BASE_ADDR 0x3FFF009BUL
#define VI_ATTR_WIN_SIZE 0x3FFF009AUL
#define VI_ATTR_ASRL_AVAIL_NUM 0x3FFF00ACUL
#define VI_ATTR_MEM_BASE_32 0x3FFF00ADUL
#define VI_ATTR_MEM_BASE_64 0x3FFF00D0UL
#define VI_ATTR_MEM_BASE 0x3FFF00D0UL
#define VI_ATTR_ASRL_CTS_STATE 0x3FFF00AEUL
#define VI_ATTR_ASRL_DCD_STATE 0x3FFF00AFUL
#define VI_ATTR_ASRL_DSR_STATE 0x3FFF00B1UL
#define VI_ATTR_ASRL_DTR_STATE 0x3FFF00B2UL
#define VI_ATTR_ASRL_END_IN 0x3FFF00B3UL
#define VI_ATTR_ASRL_END_OUT 0x3FFF00B4UL
#define VI_ATTR_ASRL_REPLACE_CHAR 0x3FFF00BEUL
#define VI_ATTR_ASRL_RI_STATE 0x3FFF00BFUL
#define VI_ATTR_ASRL_RTS_STATE 0x3FFF00C0UL
#define VI_ATTR_ASRL_XON_CHAR 0x3FFF00C1UL
#define VI_ATTR_ASRL_XOFF_CHAR 0x3FFF00C2UL
#define VI_ATTR_WIN_ACCESS 0x3FFF00C3UL
#define VI_ATTR_RM_SESSION 0x3FFF00C4UL
#define VI_ATTR_VXI_LA 0x3FFF00D5UL
#define VI_ATTR_MANF_ID 0x3FFF00D9UL
#define VI_ATTR_MEM_SIZE_32 0x3FFF00DDUL
#define VI_ATTR_MEM_SIZE_64 0x3FFF00D1UL
#define VI_ATTR_MEM_SIZE 0x3FFF00D1UL
#define VI_ATTR_MEM_SPACE 0x3FFF00DEUL
#define VI_ATTR_MODEL_CODE 0x3FFF00DFUL
#define VI_ATTR_SLOT 0x3FFF00E8UL
#define VI_ATTR_INTF_INST_NAME 0xBFFF00E9UL
#define VI_ATTR_IMMEDIATE_SERV 0x3FFF0100UL
#define VI_ATTR_INTF_PARENT_NUM 0x3FFF0101UL
#define VI_ATTR_RSRC_SPEC_VERSION 0x3FFF0170UL
#define VI_ATTR_INTF_TYPE 0x3FFF0171UL
#define VI_ATTR_GPIB_PRIMARY_ADDR 0x3FFF0172UL
#define VI_ATTR_GPIB_SECONDARY_ADDR 0x3FFF0173UL
#define VI_ATTR_RSRC_MANF_NAME 0xBFFF0174UL
#define VI_ATTR_RSRC_MANF_ID 0x3FFF0175UL
#define VI_ATTR_INTF_NUM 0x3FFF0176UL
#define VI_ATTR_TRIG_ID 0x3FFF0177UL
#define VI_ATTR_GPIB_REN_STATE 0x3FFF0181UL
#define VI_ATTR_GPIB_UNADDR_EN 0x3FFF0184UL
#define VI_ATTR_DEV_STATUS_BYTE 0x3FFF0189UL
#define VI_ATTR_FILE_APPEND_EN 0x3FFF0192UL
#define VI_ATTR_VXI_TRIG_SUPPORT 0x3FFF0194UL
#define VI_ATTR_TCPIP_ADDR 0xBFFF0195UL
#define VI_ATTR_TCPIP_HOSTNAME 0xBFFF0196UL
#define VI_ATTR_TCPIP_PORT 0x3FFF0197UL
#define VI_ATTR_TCPIP_DEVICE_NAME 0xBFFF0199UL
#define VI_ATTR_TCPIP_NODELAY 0x3FFF019AUL
#define VI_ATTR_TCPIP_KEEPALIVE 0x3FFF019BUL
#define VI_ATTR_TCPIP_HISLIP_OVERLAP_EN 0x3FFF0300UL
#define VI_ATTR_TCPIP_HISLIP_VERSION 0x3FFF0301UL
#define VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB 0x3FFF0302UL
#define VI_ATTR_TCPIP_IS_HISLIP 0x3FFF0303UL
#define VI_ATTR_4882_COMPLIANT 0x3FFF019FUL
#define VI_ATTR_USB_SERIAL_NUM 0xBFFF01A0UL
#define VI_ATTR_USB_INTFC_NUM 0x3FFF01A1UL
#define VI_ATTR_USB_PROTOCOL 0x3FFF01A7UL
#define VI_ATTR_USB_MAX_INTR_SIZE 0x3FFF01AFUL
#define VI_ATTR_USB_BULK_OUT_PIPE 0x3FFF01A2UL
#define VI_ATTR_USB_BULK_IN_PIPE 0x3FFF01A3UL
#define VI_ATTR_USB_INTR_IN_PIPE 0x3FFF01A4UL
#define VI_ATTR_USB_CLASS 0x3FFF01A5UL
#define VI_ATTR_USB_SUBCLASS 0x3FFF01A6UL
#define VI_ATTR_USB_ALT_SETTING 0x3FFF01A8UL
#define VI_ATTR_USB_END_IN 0x3FFF01A9UL
#define VI_ATTR_USB_NUM_INTFCS 0x3FFF01AAUL
#define VI_ATTR_USB_NUM_PIPES 0x3FFF01ABUL
#define VI_ATTR_USB_BULK_OUT_STATUS 0x3FFF01ACUL
#define VI_ATTR_USB_BULK_IN_STATUS 0x3FFF01ADUL
#define VI_ATTR_USB_INTR_IN_STATUS 0x3FFF01AEUL
#define VI_ATTR_USB_CTRL_PIPE 0x3FFF01B0UL
#define VI_ATTR_USB_RECV_INTR_SIZE 0x3FFF41B0UL
#define VI_ATTR_USB_RECV_INTR_DATA 0xBFFF41B1UL
#define VI_ATTR_JOB_ID 0x3FFF4006UL
#define VI_ATTR_EVENT_TYPE 0x3FFF4010UL
#define VI_ATTR_SIGP_STATUS_ID 0x3FFF4011UL
#define VI_ATTR_RECV_TRIG_ID 0x3FFF4012UL
#define VI_ATTR_INTR_STATUS_ID 0x3FFF4023UL
#define VI_ATTR_STATUS 0x3FFF4025UL
#define VI_ATTR_RET_COUNT_32 0x3FFF4026UL
#define VI_ATTR_RET_COUNT_64 0x3FFF4028UL
#define VI_ATTR_RET_COUNT 0x3FFF4028UL
#define VI_ATTR_BUFFER 0x3FFF4027UL
#define VI_ATTR_RECV_INTR_LEVEL 0x3FFF4041UL
#define VI_ATTR_OPER_NAME 0xBFFF4042UL
#define VI_ATTR_GPIB_RECV_CIC_STATE 0x3FFF4193UL
#define VI_ATTR_RECV_TCPIP_ADDR 0xBFFF4198UL
#define VI_ATTR_PXI_DEV_NUM 0x3FFF0201UL
#define VI_ATTR_PXI_FUNC_NUM 0x3FFF0202UL
#define VI_ATTR_PXI_BUS_NUM 0x3FFF0205UL
#define VI_ATTR_PXI_CHASSIS 0x3FFF0206UL
#define VI_ATTR_PXI_SLOTPATH 0xBFFF0207UL
#define VI_ATTR_PXI_SLOT_LBUS_LEFT 0x3FFF0208UL
#define VI_ATTR_PXI_SLOT_LBUS_RIGHT 0x3FFF0209UL
#define VI_ATTR_PXI_TRIG_BUS 0x3FFF020AUL
#define VI_ATTR_PXI_STAR_TRIG_BUS 0x3FFF020BUL
#define VI_ATTR_PXI_STAR_TRIG_LINE 0x3FFF020CUL
#define VI_ATTR_PXI_IS_EXPRESS 0x3FFF0240UL
#define VI_ATTR_PXI_SLOT_LWIDTH 0x3FFF0241UL
#define VI_ATTR_PXI_MAX_LWIDTH 0x3FFF0242UL
#define VI_ATTR_PXI_ACTUAL_LWIDTH 0x3FFF0243UL
#define VI_ATTR_PXI_DSTAR_BUS 0x3FFF0244UL
#define VI_ATTR_PXI_DSTAR_SET 0x3FFF0245UL
#define VI_ATTR_PXI_SRC_TRIG_BUS 0x3FFF020DUL
#define VI_ATTR_PXI_DEST_TRIG_BUS 0x3FFF020EUL
#define VI_ATTR_PXI_RECV_INTR_SEQ 0x3FFF4240UL
#define VI_ATTR_PXI_RECV_INTR_DATA 0x3FFF4241UL
#define VI_ATTR_PXI_MEM_TYPE_BAR0 0x3FFF0211UL
#define VI_ATTR_PXI_MEM_TYPE_BAR1 0x3FFF0212UL
#define VI_ATTR_PXI_MEM_TYPE_BAR2 0x3FFF0213UL
#define VI_ATTR_PXI_MEM_TYPE_BAR3 0x3FFF0214UL
#define VI_ATTR_PXI_MEM_TYPE_BAR4 0x3FFF0215UL
#define VI_ATTR_PXI_MEM_TYPE_BAR5 0x3FFF0216UL
#define VI_ATTR_PXI_MEM_BASE_BAR0_32 0x3FFF0221UL
#define VI_ATTR_PXI_MEM_BASE_BAR1_32 0x3FFF0222UL
#define VI_ATTR_PXI_MEM_BASE_BAR2_32 0x3FFF0223UL
#define VI_ATTR_PXI_MEM_BASE_BAR3_32 0x3FFF0224UL
#define VI_ATTR_PXI_MEM_BASE_BAR4_32 0x3FFF0225UL
#define VI_ATTR_PXI_MEM_BASE_BAR5_32 0x3FFF0226UL
#define VI_ATTR_PXI_MEM_SIZE_BAR0_32 0x3FFF0231UL
#define VI_ATTR_PXI_MEM_SIZE_BAR1_32 0x3FFF0232UL
#define VI_ATTR_PXI_MEM_SIZE_BAR2_32 0x3FFF0233UL
#define VI_ATTR_PXI_MEM_SIZE_BAR3_32 0x3FFF0234UL
#define VI_ATTR_PXI_MEM_SIZE_BAR4_32 0x3FFF0235UL
#define VI_ATTR_PXI_MEM_SIZE_BAR5_32 0x3FFF0236UL
#define VI_ATTR_PXI_MEM_BASE_BAR0_64 0x3FFF0228UL
#define VI_ATTR_PXI_MEM_BASE_BAR1_64 0x3FFF0229UL
#define VI_ATTR_PXI_MEM_BASE_BAR2_64 0x3FFF022AUL
#define VI_ATTR_PXI_MEM_BASE_BAR3_64 0x3FFF022BUL
#define VI_ATTR_PXI_MEM_BASE_BAR4_64 0x3FFF022CUL
#define VI_ATTR_PXI_MEM_BASE_BAR5_64 0x3FFF022DUL
#define VI_ATTR_PXI_MEM_SIZE_BAR0_64 0x3FFF0238UL
#define VI_ATTR_PXI_MEM_SIZE_BAR1_64 0x3FFF0239UL
#define VI_ATTR_PXI_MEM_SIZE_BAR2_64 0x3FFF023AUL
#define VI_ATTR_PXI_MEM_SIZE_BAR3_64 0x3FFF023BUL
#define VI_ATTR_PXI_MEM_SIZE_BAR4_64 0x3FFF023CUL
#define VI_ATTR_PXI_MEM_SIZE_BAR5_64 0x3FFF023DUL
/* Each PXI_MEM_BASE_BARn and PXI_MEM_SIZE_BARn name equals its _64 id, for example 0x3FFF0228 for
   BAR0. The _32 ids (0x3FFF0221 to 0x3FFF0226 and 0x3FFF0231 to 0x3FFF0236) are distinct
   attributes. */
#define VI_ATTR_PXI_MEM_BASE_BAR0 0x3FFF0228UL
#define VI_ATTR_PXI_MEM_BASE_BAR1 0x3FFF0229UL
#define VI_ATTR_PXI_MEM_BASE_BAR2 0x3FFF022AUL
#define VI_ATTR_PXI_MEM_BASE_BAR3 0x3FFF022BUL
#define VI_ATTR_PXI_MEM_BASE_BAR4 0x3FFF022CUL
#define VI_ATTR_PXI_MEM_BASE_BAR5 0x3FFF022DUL
#define VI_ATTR_PXI_MEM_SIZE_BAR0 0x3FFF0238UL
#define VI_ATTR_PXI_MEM_SIZE_BAR1 0x3FFF0239UL
#define VI_ATTR_PXI_MEM_SIZE_BAR2 0x3FFF023AUL
#define VI_ATTR_PXI_MEM_SIZE_BAR3 0x3FFF023BUL
#define VI_ATTR_PXI_MEM_SIZE_BAR4 0x3FFF023CUL
#define VI_ATTR_PXI_MEM_SIZE_BAR5 0x3FFF023DUL
#define VI_ATTR_VXI_TRIG_DIR 0x3FFF4044UL
#define VI_ATTR_VXI_TRIG_LINES_EN 0x3FFF4043UL

/* ---- Events ------------------------------------------------------------------------------ */

#define VI_EVENT_IO_COMPLETION 0x3FFF2009UL
/* Event type ids are ViEventType values taken by viEnableEvent, viDisableEvent, viDiscardEvents,
   viWaitOnEvent and the handler calls. Most lie in the 0x3FFF2000 block, but TRIG, EXCEPTION and
   VXI_VME_INTR have the top bit set, so store them only in unsigned 32-bit variables. */
#define VI_EVENT_TRIG 0xBFFF200AUL
#define VI_EVENT_SERVICE_REQ 0x3FFF200BUL
#define VI_EVENT_CLEAR 0x3FFF200DUL
#define VI_EVENT_EXCEPTION 0xBFFF200EUL
#define VI_EVENT_GPIB_CIC 0x3FFF2012UL
#define VI_EVENT_GPIB_TALK 0x3FFF2013UL
#define VI_EVENT_GPIB_LISTEN 0x3FFF2014UL
#define VI_EVENT_VXI_VME_SYSFAIL 0x3FFF201DUL
#define VI_EVENT_VXI_VME_SYSRESET 0x3FFF201EUL
#define VI_EVENT_VXI_SIGP 0x3FFF2020UL
#define VI_EVENT_VXI_VME_INTR 0xBFFF2021UL
#define VI_EVENT_PXI_INTR 0x3FFF2022UL
#define VI_EVENT_TCPIP_CONNECT 0x3FFF2036UL
#define VI_EVENT_USB_INTR 0x3FFF2037UL
/* VI_ALL_ENABLED_EVENTS is one id of its own, 0x3FFF7FFF, outside the 0x3FFF2000 block, rather
   than a mask built from the ids above. Compare it for equality, not with bit tests. */
#define VI_ALL_ENABLED_EVENTS 0x3FFF7FFFUL

/* ---- Other values ------------------------------------------------------------------------ */

#define VI_INTF_GPIB 1
/* The interface type numbers run from 1 to 9 and fit the ViUInt16 intfType output of viParseRsrc
   and viParseRsrcEx. */
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7
#define VI_INTF_RIO 8
#define VI_INTF_FIREWIRE 9
/* VI_PROT_NORMAL through VI_PROT_4882_STRS (1 to 4) share their values with VI_NORMAL, VI_FDC,
   VI_HS488 and VI_ASRL488 further down, so either spelling yields the same number. */
#define VI_PROT_NORMAL 1
#define VI_PROT_FDC 2
#define VI_PROT_HS488 3
#define VI_PROT_4882_STRS 4
#define VI_PROT_USBTMC_VENDOR 5
#define VI_FDC_NORMAL 1
#define VI_FDC_STREAM 2
#define VI_LOCAL_SPACE 0
#define VI_A16_SPACE 1
#define VI_A24_SPACE 2
#define VI_A32_SPACE 3
#define VI_A64_SPACE 4
/* VI_OPAQUE_SPACE is 65535, the largest ViUInt16 that the space parameters of viIn*, viOut* and
   viMove* can hold. The PXI spaces further down continue the small numbers from 9. */
#define VI_OPAQUE_SPACE 65535
/* VI_UNKNOWN_LA, VI_UNKNOWN_SLOT, VI_UNKNOWN_LEVEL, VI_STATE_UNKNOWN, VI_PXI_LBUS_UNKNOWN and
   VI_USB_PIPE_STATE_UNKNOWN are all the int -1. If such a value is read into a ViUInt16 it holds
   65535, which promotes to int 65535 and does not compare equal to -1, so read these into signed
   variables. */
#define VI_UNKNOWN_LA (-1)
#define VI_UNKNOWN_SLOT (-1)
#define VI_UNKNOWN_LEVEL (-1)
/* VI_QUEUE, VI_HNDLR and VI_SUSPEND_HNDLR are distinct bits of the ViUInt16 mechanism argument, so
   VI_QUEUE | VI_HNDLR gives 3 and keeps both. VI_ALL_MECH (65535) has all 16 bits set. */
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 65535
#define VI_ANY_HNDLR 0
/* VI_TRIG_ALL (-2) and VI_TRIG_SW (-1) sit below every line number and fit the signed ViInt16
   trigSrc and trigDest of viMapTrigger. TTL8 to TTL11 resume at 32 because 8 to 31 are already
   taken by ECL0 through STAR_VXI2. */
#define VI_TRIG_ALL (-2)
#define VI_TRIG_SW (-1)
#define VI_TRIG_TTL0 0
#define VI_TRIG_TTL1 1
#define VI_TRIG_TTL2 2
#define VI_TRIG_TTL3 3
#define VI_TRIG_TTL4 4
#define VI_TRIG_TTL5 5
#define VI_TRIG_TTL6 6
#define VI_TRIG_TTL7 7
#define VI_TRIG_TTL8 32
#define VI_TRIG_TTL9 33
#define VI_TRIG_TTL10 34
#define VI_TRIG_TTL11 35
#define VI_TRIG_ECL0 8
#define VI_TRIG_ECL1 9
#define VI_TRIG_ECL2 10
#define VI_TRIG_ECL3 11
#define VI_TRIG_ECL4 12
#define VI_TRIG_ECL5 13
#define VI_TRIG_STAR_SLOT1 14
#define VI_TRIG_STAR_SLOT2 15
#define VI_TRIG_STAR_SLOT3 16
#define VI_TRIG_STAR_SLOT4 17
#define VI_TRIG_STAR_SLOT5 18
#define VI_TRIG_STAR_SLOT6 19
#define VI_TRIG_STAR_SLOT7 20
#define VI_TRIG_STAR_SLOT8 21
#define VI_TRIG_STAR_SLOT9 22
#define VI_TRIG_STAR_SLOT10 23
#define VI_TRIG_STAR_SLOT11 24
#define VI_TRIG_STAR_SLOT12 25
#define VI_TRIG_STAR_INSTR 26
#define VI_TRIG_PANEL_IN 27
#define VI_TRIG_PANEL_OUT 28
#define VI_TRIG_STAR_VXI0 29
#define VI_TRIG_STAR_VXI1 30
#define VI_TRIG_STAR_VXI2 31
#define VI_TRIG_PROT_DEFAULT 0
#define VI_TRIG_PROT_ON 1
#define VI_TRIG_PROT_OFF 2
#define VI_TRIG_PROT_SYNC 5
#define VI_TRIG_PROT_RESERVE 6
#define VI_TRIG_PROT_UNRESERVE 7
/* The buffer masks are distinct bits from 1 to 128 and fit the ViUInt16 mask of viFlush and
   viSetBuf. For example, VI_READ_BUF | VI_WRITE_BUF_DISCARD = 9. VI_ASRL_IN_BUF through
   VI_ASRL_OUT_BUF_DISCARD reuse the values 16 to 128 of the VI_IO_* masks. */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128
/* The flush modes are an enumeration, not bits: VI_FLUSH_DISABLE is 3, a mode of its own, not
   FLUSH_ON_ACCESS | FLUSH_WHEN_FULL. */
#define VI_FLUSH_ON_ACCESS 1
#define VI_FLUSH_WHEN_FULL 2
#define VI_FLUSH_DISABLE 3
#define VI_NMAPPED 1
#define VI_USE_OPERS 2
#define VI_DEREF_ADDR 3
#define VI_TMO_IMMEDIATE 0
/* VI_TMO_INFINITE is the largest ViUInt32, so no other value of the ViUInt32 timeout parameters of
   viOpen, viLock and viWaitOnEvent can collide with it. VI_TMO_IMMEDIATE is 0 at the other end of
   the range. */
#define VI_TMO_INFINITE 0xFFFFFFFFUL
/* VI_NO_LOCK, VI_EXCLUSIVE_LOCK and VI_SHARED_LOCK are the values 0, 1 and 2 of a ViAccessMode, as
   taken by viOpen's mode and viLock's lockType. VI_LOAD_CONFIG, at 4, shares no bit with any of
   them. */
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
/* VI_NO_SEC_ADDR is 65535, the largest value of the ViUInt16 secAddr parameter of
   viGpibPassControl. */
#define VI_NO_SEC_ADDR 65535
#define VI_ASRL_PAR_NONE 0
#define VI_ASRL_PAR_ODD 1
#define VI_ASRL_PAR_EVEN 2
#define VI_ASRL_PAR_MARK 3
#define VI_ASRL_PAR_SPACE 4
/* The stop-bit values are ten times the number of stop bits, which keeps the one-and-a-half case
   an integer: 1.5 bits is 15 and 2 bits is 20. */
#define VI_ASRL_STOP_ONE 10
#define VI_ASRL_STOP_ONE5 15
#define VI_ASRL_STOP_TWO 20
/* The flow-control values 1, 2 and 4 are distinct bits, while VI_ASRL_FLOW_NONE is 0. */
#define VI_ASRL_FLOW_NONE 0
#define VI_ASRL_FLOW_XON_XOFF 1
#define VI_ASRL_FLOW_RTS_CTS 2
#define VI_ASRL_FLOW_DTR_DSR 4
#define VI_ASRL_END_NONE 0
#define VI_ASRL_END_LAST_BIT 1
#define VI_ASRL_END_TERMCHAR 2
#define VI_ASRL_END_BREAK 3
/* The RS-485 wire modes use 0 to 3 and the RS-232 modes use 128 to 130. Only the RS-232 values
   have bit 7 set, so (mode & 128) tells the two families apart. */
#define VI_ASRL_WIRE_485_4 0
#define VI_ASRL_WIRE_485_2_DTR_ECHO 1
#define VI_ASRL_WIRE_485_2_DTR_CTRL 2
#define VI_ASRL_WIRE_485_2_AUTO 3
#define VI_ASRL_WIRE_232_DTE 128
#define VI_ASRL_WIRE_232_DCE 129
#define VI_ASRL_WIRE_232_AUTO 130
#define VI_STATE_ASSERTED 1
#define VI_STATE_UNASSERTED 0
#define VI_STATE_UNKNOWN (-1)
#define VI_BIG_ENDIAN 0
#define VI_LITTLE_ENDIAN 1
#define VI_DATA_PRIV 0
#define VI_DATA_NPRIV 1
#define VI_PROG_PRIV 2
#define VI_PROG_NPRIV 3
#define VI_BLCK_PRIV 4
#define VI_BLCK_NPRIV 5
#define VI_D64_PRIV 6
#define VI_D64_NPRIV 7
#define VI_D64_2EVME 8
#define VI_D64_SST160 9
#define VI_D64_SST267 10
#define VI_D64_SST320 11
/* Each width constant equals its size in bytes: VI_WIDTH_32 is 4 and VI_WIDTH_64 is 8. These are
   the values the srcWidth and destWidth parameters of viMove take. */
#define VI_WIDTH_8 1
#define VI_WIDTH_16 2
#define VI_WIDTH_32 4
#define VI_WIDTH_64 8
#define VI_GPIB_REN_DEASSERT 0
#define VI_GPIB_REN_ASSERT 1
#define VI_GPIB_REN_DEASSERT_GTL 2
#define VI_GPIB_REN_ASSERT_ADDRESS 3
#define VI_GPIB_REN_ASSERT_LLO 4
#define VI_GPIB_REN_ASSERT_ADDRESS_LLO 5
#define VI_GPIB_REN_ADDRESS_GTL 6
#define VI_GPIB_ATN_DEASSERT 0
#define VI_GPIB_ATN_ASSERT 1
#define VI_GPIB_ATN_DEASSERT_HANDSHAKE 2
#define VI_GPIB_ATN_ASSERT_IMMEDIATE 3
#define VI_GPIB_HS488_DISABLED 0
#define VI_GPIB_HS488_NIMPL (-1)
#define VI_GPIB_UNADDRESSED 0
#define VI_GPIB_TALKER 1
#define VI_GPIB_LISTENER 2
/* The combined VXI modes are bitwise ORs of a command part and a response part: CMD16_RESP16 514 =
   512 | 2, CMD32_RESP16 1026 = 1024 | 2 and CMD32_RESP32 1028 = 1024 | 4. */
#define VI_VXI_CMD16 512
#define VI_VXI_CMD16_RESP16 514
#define VI_VXI_RESP16 2
#define VI_VXI_CMD32 1024
#define VI_VXI_CMD32_RESP16 1026
#define VI_VXI_CMD32_RESP32 1028
#define VI_VXI_RESP32 4
/* VI_ASSERT_SIGNAL (-1) fits the signed ViInt16 mode of viAssertIntrSignal. VI_ASSERT_IRQ1 to
   VI_ASSERT_IRQ7 equal their line numbers. */
#define VI_ASSERT_SIGNAL (-1)
#define VI_ASSERT_USE_ASSIGNED 0
#define VI_ASSERT_IRQ1 1
#define VI_ASSERT_IRQ2 2
#define VI_ASSERT_IRQ3 3
#define VI_ASSERT_IRQ4 4
#define VI_ASSERT_IRQ5 5
#define VI_ASSERT_IRQ6 6
#define VI_ASSERT_IRQ7 7
#define VI_UTIL_ASSERT_SYSRESET 1
#define VI_UTIL_ASSERT_SYSFAIL 2
#define VI_UTIL_DEASSERT_SYSFAIL 3
#define VI_VXI_CLASS_MEMORY 0
#define VI_VXI_CLASS_EXTENDED 1
#define VI_VXI_CLASS_MESSAGE 2
#define VI_VXI_CLASS_REGISTER 3
#define VI_VXI_CLASS_OTHER 4
#define VI_PXI_LBUS_UNKNOWN (-1)
#define VI_PXI_LBUS_NONE 0
/* VI_PXI_LBUS_STAR_TRIG_BUS_n is 1000 + n; for example, bus 7 is 1007. */
#define VI_PXI_LBUS_STAR_TRIG_BUS_0 1000
#define VI_PXI_LBUS_STAR_TRIG_BUS_1 1001
#define VI_PXI_LBUS_STAR_TRIG_BUS_2 1002
#define VI_PXI_LBUS_STAR_TRIG_BUS_3 1003
#define VI_PXI_LBUS_STAR_TRIG_BUS_4 1004
#define VI_PXI_LBUS_STAR_TRIG_BUS_5 1005
#define VI_PXI_LBUS_STAR_TRIG_BUS_6 1006
#define VI_PXI_LBUS_STAR_TRIG_BUS_7 1007
#define VI_PXI_LBUS_STAR_TRIG_BUS_8 1008
#define VI_PXI_LBUS_STAR_TRIG_BUS_9 1009
#define VI_PXI_STAR_TRIG_CONTROLLER 1413
#define VI_PXI_LBUS_SCXI 2000
/* The PXI address spaces continue the space numbering above; VI_PXI_BARn_SPACE is 11 + n, so BAR3
   is 14. */
#define VI_PXI_ALLOC_SPACE 9
#define VI_PXI_CFG_SPACE 10
#define VI_PXI_BAR0_SPACE 11
#define VI_PXI_BAR1_SPACE 12
#define VI_PXI_BAR2_SPACE 13
#define VI_PXI_BAR3_SPACE 14
#define VI_PXI_BAR4_SPACE 15
#define VI_PXI_BAR5_SPACE 16
#define VI_PXI_ADDR_NONE 0
#define VI_PXI_ADDR_MEM 1
#define VI_PXI_ADDR_IO 2
#define VI_PXI_ADDR_CFG 3
#define VI_USB_PIPE_STATE_UNKNOWN (-1)
#define VI_USB_PIPE_READY 0
#define VI_USB_PIPE_STALLED 1
#define VI_USB_END_NONE 0
#define VI_USB_END_SHORT 4
#define VI_USB_END_SHORT_OR_COUNT 5
#define VI_NORMAL 1
#define VI_FDC 2
#define VI_HS488 3
#define VI_ASRL488 4
#define VI_ASRL_IN_BUF 16
#define VI_ASRL_OUT_BUF 32
#define VI_ASRL_IN_BUF_DISCARD 64
#define VI_ASRL_OUT_BUF_DISCARD 128

/* ---- Operations -------------------------------------------------------------------------- */

/* Resource manager and resources */
ViStatus viOpenDefaultRM(ViPSession vi);
/* The resource-manager session this call writes is the value the sesn and rmSesn parameters of the
   next calls take, so it must be opened before any of them. */
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]);
/* viFindRsrc writes a find list, a match count and the first description. viFindNext writes each
   later description from that list. A ViFindList is a ViObject, so viClose accepts it. */
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                     ViUInt16* intfNum);
/* The Ex form adds three caller-supplied character arrays with no length arguments, so each array
   must already be large enough for what is written into it. */
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                       ViUInt16* intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                       ViChar aliasIfExists[]);
/* viOpen writes the new session through vi. The mode argument takes the ViAccessMode values listed
   at VI_NO_LOCK, and timeout takes a ViUInt32 such as VI_TMO_IMMEDIATE. */
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi);

/* Operations of every resource */
ViStatus viClose(ViObject vi);
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
/* viSetAttribute receives every value as a 64-bit ViAttrState, so narrower values widen on the way
   in. viGetAttribute writes through an untyped pointer, so the compiler cannot check that the
   caller's storage matches the attribute. */
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
/* The jobId is the one written by viReadAsync, viWriteAsync or viMoveAsync. */
ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
/* accessKey is an output array with no length argument, so the caller must size it for the key
   written into it. */
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                ViChar accessKey[]);
ViStatus viUnlock(ViSession vi);
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                       ViEventFilter context);
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
/* outContext receives a ViEvent, which is also a ViObject and can therefore be passed to
   viGetAttribute and viClose. */
ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                       ViPEventType outEventType, ViPEvent outContext);
ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                          ViAddr userHandle);
ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                            ViAddr userHandle);

/* Basic I/O */
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* viRead and viWrite report the transferred count through retCnt. Since cnt and retCnt are
   ViUInt32, one call moves at most 4294967295 bytes. */
ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId);
/* The async forms write a ViJobId instead of a count, and viTerminate accepts that id. */
ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId);
ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol);
ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
ViStatus viClear(ViSession vi);

/* Formatted and buffered I/O */
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
/* Each formatted operation has a V twin that takes a ViVAList in place of the variadic arguments,
   so a wrapper function can forward its own arguments. */
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...);
/* viSPrintf and viVSPrintf write into buf with no size argument, so buf must hold the whole
   formatted output. */
ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList parms);
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList arglist);
ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...);
ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList arglist);
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
/* The query operations take a write format and a read format, with one shared argument list in the
   variadic form. */
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                   ViVAList params);
ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* viBufWrite and viBufRead have the same signature as viWrite and viRead. viFlush and viSetBuf
   take the buffer masks defined at VI_READ_BUF. */
ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viFlush(ViSession vi, ViUInt16 mask);
ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);

/* GPIB and USB bus control */
ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode);
/* The mode arguments take the VI_GPIB_REN_* and VI_GPIB_ATN_* values. */
ViStatus viGpibControlATN(ViSession vi, ViUInt16 mode);
ViStatus viGpibSendIFC(ViSession vi);
ViStatus viGpibCommand(ViSession vi, ViConstBuf cmd, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viGpibPassControl(ViSession vi, ViUInt16 primAddr, ViUInt16 secAddr);
/* wLength is a ViUInt16 and viUsbControlIn's retCnt is a ViPUInt16, so a single control transfer
   carries at most 65535 bytes. */
ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                         ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf);
ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                        ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt);
ViStatus viVxiCommandQuery(ViSession vi, ViUInt16 mode, ViUInt32 cmd, ViPUInt32 response);
ViStatus viAssertUtilSignal(ViSession vi, ViUInt16 line);
ViStatus viAssertIntrSignal(ViSession vi, ViInt16 mode, ViUInt32 statusID);
ViStatus viMapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest, ViUInt16 mode);
ViStatus viUnmapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest);

/* Register-based and memory operations (not offered: they answer VI_ERROR_NSUP_OPER) */
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8);
/* The In operations write through a pointer sized by the suffix (8, 16, 32 or 64 bits), while the
   Out operations take the value itself. */
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt16 val16);
ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt32 val32);
ViStatus viIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt64 val64);
ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8);
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16);
ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32);
ViStatus viOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt64 val64);
ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt8 val8);
ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt16 val16);
ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt32 val32);
ViStatus viIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt64 val64);
ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 val8);
ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 val16);
ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 val32);
ViStatus viOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt64 val64);
ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                   ViAUInt8 buf8);
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViAUInt16 buf16);
ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViAUInt32 buf32);
ViStatus viMoveIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViAUInt64 buf64);
ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViAUInt8 buf8);
ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                     ViAUInt16 buf16);
ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                     ViAUInt32 buf32);
ViStatus viMoveOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                     ViAUInt64 buf64);
ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                     ViAUInt8 buf8);
ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                      ViAUInt16 buf16);
ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                      ViAUInt32 buf32);
ViStatus viMoveIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                      ViAUInt64 buf64);
ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                      ViAUInt8 buf8);
ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt16 buf16);
ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt32 buf32);
ViStatus viMoveOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt64 buf64);
/* The srcWidth and destWidth arguments take the VI_WIDTH_* byte counts. */
ViStatus viMove(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth,
                ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth,
                ViBusSize srcLength);
ViStatus viMoveAsync(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth,
                     ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth,
                     ViBusSize srcLength, ViPJobId jobId);
ViStatus viMoveEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth,
                  ViUInt16 destSpace, ViBusAddress64 destOffset, ViUInt16 destWidth,
                  ViBusSize srcLength);
ViStatus viMoveAsyncEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset,
                       ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress64 destOffset,
                       ViUInt16 destWidth, ViBusSize srcLength, ViPJobId jobId);
ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset, ViBusSize mapSize,
                      ViBoolean access, ViAddr suggested, ViPAddr address);
ViStatus viMapAddressEx(ViSession vi, ViUInt16 mapSpace, ViBusAddress64 mapOffset,
                        ViBusSize mapSize, ViBoolean access, ViAddr suggested, ViPAddr address);
ViStatus viUnmapAddress(ViSession vi);
/* viPeek* and viPoke* return void, unlike every other operation here, so they report no ViStatus.
   A peeked value arrives only through the output pointer. */
void viPeek8(ViSession vi, ViAddr address, ViPUInt8 val8);
void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16);
void viPeek32(ViSession vi, ViAddr address, ViPUInt32 val32);
void viPeek64(ViSession vi, ViAddr address, ViPUInt64 val64);
void viPoke8(ViSession vi, ViAddr address, ViUInt8 val8);
void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16);
void viPoke32(ViSession vi, ViAddr address, ViUInt32 val32);
void viPoke64(ViSession vi, ViAddr address, ViUInt64 val64);
/* viMemAlloc writes a bus offset, and viMemFree takes that offset back; the Ex pair does the same
   with ViBusAddress64. */
ViStatus viMemAlloc(ViSession vi, ViBusSize size, ViPBusAddress offset);
ViStatus viMemFree(ViSession vi, ViBusAddress offset);
ViStatus viMemAllocEx(ViSession vi, ViBusSize size, ViPBusAddress64 offset);
ViStatus viMemFreeEx(ViSession vi, ViBusAddress64 offset);


#ifdef __cplusplus
}
#endif

#endif /* ZC_VISA_H */
