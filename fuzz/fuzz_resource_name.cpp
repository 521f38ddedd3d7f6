// Resource names come from users and from find lists; any bytes must give a name or an error,
// a parsed name must print to text that parses back to the same name, and viParseRsrcEx must
// agree with the parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "resource_name.h"
#include "visa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zc::visa::ParsedResourceName parsed = zc::visa::ParseResourceName(text);

  // The C entry point sees the text up to its first NUL byte.
  static ViSession rm = [] {
    ViSession session = 0;
    if (viOpenDefaultRM(&session) != VI_SUCCESS) std::abort();
    return session;
  }();
  const std::string cText(text.substr(0, text.find('\0')));
  const zc::visa::ParsedResourceName cParsed = zc::visa::ParseResourceName(cText);
  ViUInt16 type = 0, number = 0;
  char rsrcClass[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN];
  const ViStatus status =
      viParseRsrcEx(rm, cText.c_str(), &type, &number, rsrcClass, expanded, alias);
  if ((status == VI_SUCCESS) != cParsed.name.has_value()) std::abort();
  if (status != VI_SUCCESS && status != VI_ERROR_INV_RSRC_NAME) std::abort();
  if (status == VI_SUCCESS) {
    const std::string canonical = cParsed.name->Canonical();
    if (canonical.size() < VI_FIND_BUFLEN && canonical != expanded) std::abort();
    if (std::strlen(rsrcClass) == 0) std::abort();
  }

  if (!parsed.name) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  const std::string canonical = parsed.name->Canonical();
  const zc::visa::ParsedResourceName again = zc::visa::ParseResourceName(canonical);
  if (!again.name) {
    std::fprintf(stderr, "canonical '%s' does not parse: %s\n", canonical.c_str(), again.error.c_str());
    std::abort();
  }
  if (again.name->Canonical() != canonical) {
    std::fprintf(stderr, "canonical '%s' prints as '%s'\n", canonical.c_str(),
                 again.name->Canonical().c_str());
    std::abort();
  }
  return 0;
}
