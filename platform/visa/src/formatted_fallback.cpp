/*
 * Weak default hooks: forgetting formatted state does nothing, and getting or setting any
 * formatted attribute reports it unsupported.
 */
#include "session_access.h"
namespace zc::visa {
__attribute__((weak)) void ForgetFormattedState(ViSession) {}
__attribute__((weak)) ViStatus GetFormattedAttribute(ViSession, ViAttr, void*) {
  return VI_ERROR_NSUP_ATTR;
}
__attribute__((weak)) ViStatus SetFormattedAttribute(ViSession, ViAttr, ViAttrState) {
  return VI_ERROR_NSUP_ATTR;
}
}  // namespace zc::visa
