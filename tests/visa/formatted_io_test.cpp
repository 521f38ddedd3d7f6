// Formatted I/O: the engine's conversions on their own, then the entry points over a simulated
// counter (buffers, flush rules, statuses).
#include "formatted_io.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "visa_fixture.h"

namespace zc::visa::testing {
namespace {

// What one Sprint call produced: the status, the sink's text, and the format, kept so a failing
// expectation can name its case.
struct Printed {
  ViStatus status;
  std::string text;
  std::string format;
};

// The status and text a case must produce, compared field by field with Printed.
struct Expected {
  ViStatus status;
  std::string text;
};

struct PrintCase {
  Printed got;
  Expected want;
};

// Runs the engine's Print over a C variadic list into a string sink, so conversions are tested
// without any session.
Printed Sprint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // VaArguments reads from ap, so ap must stay started until Print returns; that is why va_end
  // comes after the call.
  fmt::VaArguments args(ap);
  fmt::StringSink sink;
  const ViStatus st = fmt::Print(format, args, sink);
  va_end(ap);
  return {st, sink.text, format};
}

struct Scanned {
  ViStatus status;
  int assigned;
};

// Scans input with the format, storing through the pointers that follow it, and returns the status
// and how many conversions stored a value.
Scanned Sscan(const std::string& input, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  fmt::VaArguments args(ap);
  fmt::StringSource source(input);
  int assigned = 0;
  const ViStatus st = fmt::Scan(format, args, source, &assigned);
  va_end(ap);
  return {st, assigned};
}

// Each case formats fixed arguments, and the integer cases show truncation. %hd of 70000 keeps the
// low 16 bits, 70000 - 65536 = 4464; %hhu of 511 keeps 255; %u of -1 prints 4294967295.
TEST(FormattedPrintTest, ConversionsWriteWhatTheFormatSays) {
  const int ints[] = {1, -2, 3};
  const double doubles[] = {1.5, -0.25};
  const float floats[] = {0.5F, 2.0F};
  const short words[] = {0x0102, 0x0304};
  const unsigned char bytes[] = {'a', '\n', 'c'};
  // A block header is '#', one digit telling how many count digits follow, then the count. So
  // three bytes give "#13", and two 16-bit words give "#14" followed by their bytes high byte
  // first. %@1f rounds 2.7 to 3. A refused format writes nothing, but a null %s argument keeps the
  // "ok " already written.
  const PrintCase cases[] = {
      {Sprint("%d|%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42, 42),
       {VI_SUCCESS, "42|   42|42   |00042|+42| 42"}},
      {Sprint("%x %X %#x %o %u", 255, 255, 255, 8, -1), {VI_SUCCESS, "ff FF 0xff 10 4294967295"}},
      {Sprint("%hd %hhu %ld %lld", 70000, 511, 1L << 40, -(1LL << 50)),
       {VI_SUCCESS, "4464 255 1099511627776 -1125899906842624"}},
      {Sprint("%.3f|%e|%g|%10.2f|%-8.1E|", 3.14159, 1234.5, 0.0001, -2.5, 12.25),
       {VI_SUCCESS, "3.142|1.234500e+03|0.0001|     -2.50|1.2E+01 |"}},
      {Sprint("%Lf %*d %.*f", 1.25L, 4, 7, 2, 1.0), {VI_SUCCESS, "1.250000    7 1.00"}},
      {Sprint("%s|%.2s|%5s|%-5s|%c%%", "volt", "volt", "ab", "ab", 'x'),
       {VI_SUCCESS, "volt|vo|   ab|ab   |x%"}},
      // Arrays: comma-separated, each element formatted alike.
      {Sprint("%,3d;%,*d", ints, 2, ints), {VI_SUCCESS, "1,-2,3;1,-2"}},
      {Sprint("%,2.2f %,2zf", doubles, floats), {VI_SUCCESS, "1.50,-0.25 0.500000,2.000000"}},
      // IEEE 488.2 numbers.
      {Sprint("%@1d %@2d %@3d", 5, 5, 5), {VI_SUCCESS, "5 5.0 5.000000E+00"}},
      {Sprint("%@1f %@2.2f %@3.1f", 2.7, 2.5, 1500.0), {VI_SUCCESS, "3 2.50 1.5E+03"}},
      {Sprint("%@Hd %@Qd %@Bd %@Hd", 255, 8, 5, -1), {VI_SUCCESS, "#HFF #Q10 #B101 #HFFFFFFFF"}},
      // Blocks: definite length, indefinite length, raw; big-endian unless told otherwise.
      {Sprint("%3b", bytes), {VI_SUCCESS, std::string("#13a\nc")}},
      {Sprint("%*hb", 2, words), {VI_SUCCESS, std::string("#14\x01\x02\x03\x04", 7)}},
      {Sprint("%2!olhy", words), {VI_SUCCESS, std::string("\x02\x01\x04\x03", 4)}},
      {Sprint("%,2B", bytes), {VI_SUCCESS, "#0a\n\n"}},
      {Sprint("%*b", 0, bytes), {VI_SUCCESS, "#10"}},
      // Refused formats: nothing is written.
      {Sprint("A%q"), {VI_ERROR_INV_FMT, ""}},
      {Sprint("A%"), {VI_ERROR_INV_FMT, ""}},
      {Sprint("A%5"), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%,d", ints), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%zd", 1), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%@1s", "x"), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%b", bytes), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%!old", 1), {VI_ERROR_INV_FMT, ""}},
      {Sprint("%p", nullptr), {VI_ERROR_NSUP_FMT, ""}},
      {Sprint("%ls", L"x"), {VI_ERROR_NSUP_FMT, ""}},
      {Sprint("%t", "x"), {VI_ERROR_NSUP_FMT, ""}},
      {Sprint("%99999999d", 1), {VI_ERROR_NSUP_FMT, ""}},
      {Sprint("ok %s", static_cast<const char*>(nullptr)), {VI_ERROR_USER_BUF, "ok "}},
  };
  // Every case was already evaluated while the array was built; the loop only compares, and
  // streams the format so a failure shows which case it was.
  for (const PrintCase& c : cases) {
    EXPECT_EQ(c.got.status, c.want.status) << c.got.format;
    EXPECT_EQ(c.got.text, c.want.text) << c.got.format;
  }
}

// %n stores the bytes written before it. "abc" gives 3, and 12345 adds five digits, so %hn stores
// 8 into a short.
TEST(FormattedPrintTest, CountConversionStoresBytesWrittenSoFar) {
  int n = -1;
  short h = -1;
  const Printed p = Sprint("abc%n%d%hn", &n, 12345, &h);
  EXPECT_EQ(p.status, VI_SUCCESS);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(h, 8);
}

// Line feeds of the format end messages; those inside arguments and block data do not.
TEST(FormattedPrintTest, FormatLineFeedsEndMessages) {
  // Appends bytes to pending and moves them into messages each time the engine ends a message,
  // which exposes where message boundaries fall.
  struct Recorder final : fmt::PrintSink {
    ViStatus Put(std::string_view bytes) override {
      pending.append(bytes);
      return VI_SUCCESS;
    }
    ViStatus EndMessage() override {
      messages.push_back(pending);
      pending.clear();
      return VI_SUCCESS;
    }
    std::string pending;
    std::vector<std::string> messages;
  } sink;
  const unsigned char data[] = {'\n', 'x'};
  const char* format = "A %s\nB %2b\nC";
  // Supplies fixed arguments through the virtual interface: every %s gets "x\ny", which holds a
  // line feed, and the block conversion reads from data.
  struct Args final : fmt::Arguments {
    const unsigned char* data;
    int Int() override { return 0; }
    long Long() override { return 0; }
    long long LongLong() override { return 0; }
    double Double() override { return 0; }
    long double LongDouble() override { return 0; }
    const char* String() override { return "x\ny"; }
    const void* In(std::size_t) override { return data; }
    void* Out(std::size_t) override { return nullptr; }
  } args;
  // With "A %s\nB %2b\nC", the line feeds inside "x\ny" and inside the block data do not end a
  // message, but each line feed of the format does. "C" has no line feed after it, so it stays
  // pending.
  args.data = data;
  ASSERT_EQ(fmt::Print(format, args, sink), VI_SUCCESS);
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"A x\ny\n", "B #12\nx\n"}));
  EXPECT_EQ(sink.pending, "C");
}

TEST(FormattedScanTest, IntegersInEveryNotation) {
  struct Case {
    const char* format;
    const char* input;
    int value;     // what the conversion stores; -999 when it stores nothing
    int assigned;  // conversions stored
  };
  // The NRf text "+1.00000000012E+007" read by %d rounds 10000000.0012 to 10000000. The #H, #Q and
  // #B prefixes give hex, octal and binary: 1F = 31, 17 = 15, 101 = 5. Width 3 on "12345" stops
  // after "123". Input with no digits, or a number too big for an int such as 99999999999 or
  // 1e300, stores nothing while the status stays VI_SUCCESS.
  const Case cases[] = {
      {"%d", "42", 42, 1},
      {"%d", "  -17xyz", -17, 1},
      {"%d", "+1.00000000012E+007\n", 10000000, 1},  // NRf rounds to the integer
      {"%d", "#H1F", 31, 1},
      {"%d", "#q17", 15, 1},
      {"%d", "#B101", 5, 1},
      {"%i", "0x1f", 31, 1},
      {"%i", "017", 15, 1},
      {"%i", "-9", -9, 1},
      {"%x", "Ff", 255, 1},
      {"%x", "0x10", 16, 1},
      {"%o", "17", 15, 1},
      {"%3d", "12345", 123, 1},
      {"V=%d", "V=7", 7, 1},
      {"V=%d", "W=7", -999, 0},
      {"%d", "no signal", -999, 0},
      {"%d", "", -999, 0},
      {"%d", "-", -999, 0},
      {"%d", "99999999999", -999, 0},  // does not fit an int
      {"%d", "1e300", -999, 0},
  };
  for (const Case& c : cases) {
    // Starts at -999 so the check can tell a stored value from an untouched one.
    int v = -999;
    const Scanned r = Sscan(c.input, c.format, &v);
    EXPECT_EQ(r.status, VI_SUCCESS) << c.format << " " << c.input;
    EXPECT_EQ(r.assigned, c.assigned) << c.format << " " << c.input;
    EXPECT_EQ(v, c.value) << c.format << " " << c.input;
  }
}

TEST(FormattedScanTest, IntegerSizesFollowTheLengthModifier) {
  signed char hh = 0;
  short h = 0;
  long l = 0;
  long long ll = 0;
  unsigned u = 0;
  // Each value lies outside the range of the next smaller type (-300, -6000000000, 4294967295), so
  // a store of the wrong width would show as a wrong value.
  const Scanned r = Sscan("-5 -300 5000000000 -6000000000 4294967295", "%hhd %hd %ld %lld %u", &hh,
                          &h, &l, &ll, &u);
  EXPECT_EQ(r.assigned, 5);
  EXPECT_EQ(hh, -5);
  EXPECT_EQ(h, -300);
  EXPECT_EQ(l, 5000000000L);
  EXPECT_EQ(ll, -6000000000LL);
  EXPECT_EQ(u, 4294967295U);
}

TEST(FormattedScanTest, FloatingPointNumbers) {
  struct Case {
    const char* input;
    double value;
    int assigned;
  };
  // "1e" stores 1.0 even though its exponent marker has no digits. "#H10" reads as 16.0. A lone
  // "+" or plain text stores nothing and leaves -1.0.
  const Case cases[] = {
      {"1.5", 1.5, 1}, {"-2.5E-3", -2.5e-3, 1}, {"+1.00000000012E+007", 10000000.0012, 1},
      {".5", 0.5, 1},  {"3", 3.0, 1},           {"#H10", 16.0, 1},
      {"1e", 1.0, 1},  {"no signal", -1.0, 0},  {"+", -1.0, 0},
  };
  for (const Case& c : cases) {
    double v = -1.0;
    const Scanned r = Sscan(c.input, "%lf", &v);
    EXPECT_EQ(r.assigned, c.assigned) << c.input;
    EXPECT_DOUBLE_EQ(v, c.value) << c.input;
  }
  float f = 0;
  double d = 0;
  long double ld = 0;
  // The three pointer types show the widths: %f stores a float, %Zf a double and %Lf a long
  // double.
  EXPECT_EQ(Sscan("0.25 0.5 0.75", "%f %Zf %Lf", &f, &d, &ld).assigned, 3);
  EXPECT_EQ(f, 0.25F);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(ld, 0.75L);
}

TEST(FormattedScanTest, TextConversions) {
  struct Case {
    const char* format;
    std::string input;
    const char* value;
    int assigned;
  };
  // %5s stores four characters plus the NUL. %t keeps the line feed and accepts empty input, while
  // %T stops right after the first line feed. A leading ']' in "%[]a]" belongs to the set, and so
  // does the trailing '-' in "%[a-]". "%%" matches a '%' after the blank.
  const Case cases[] = {
      {"%s", "  hello world", "hello", 1},
      {"%*s%s", "skip this", "this", 1},
      {"%5s", "abcdefgh", "abcd", 1},  // the width counts the NUL
      {"%t", "a b\n", "a b\n", 1},
      {"%t", "", "", 1},
      {"%T", "line1\nline2", "line1\n", 1},
      {"%[a-z]", "abc123", "abc", 1},
      {"%[^,]", "x y,z", "x y", 1},
      {"%[]a]", "]a]b", "]a]", 1},
      {"%[a-]", "a-b", "a-", 1},
      {"%[a-z]", "123", "", 0},
      {"%s", "   ", "", 0},
      {"%3c", "abcdef", "abc", 1},
      {"N=%s", "X=1", "", 0},
      {"%%%s", " %done", "done", 1},
  };
  for (const Case& c : cases) {
    // Zeroed so a case that stores nothing compares as the empty string.
    char buf[32] = {};
    const Scanned r = Sscan(c.input, c.format, buf);
    EXPECT_EQ(r.status, VI_SUCCESS) << c.format;
    EXPECT_EQ(r.assigned, c.assigned) << c.format << " on " << c.input;
    EXPECT_STREQ(buf, c.value) << c.format << " on " << c.input;
  }
}

// A buffer of the size the format gives is never overrun; the count says what was stored.
TEST(FormattedScanTest, SizedBuffersStayWithinTheirSize) {
  for (const char* format : {"%#s", "%#t", "%#[a-z]", "%#c"}) {
    char buf[8];
    std::memset(buf, '!', sizeof buf);
    // The size is read before the buffer and rewritten with the count stored. The string forms fit
    // 3 characters and a NUL into 4 bytes, while %#c takes 4 characters with no NUL. The '!' fill
    // past byte 4 shows nothing was written beyond the size.
    ViInt32 size = 4;
    const Scanned r = Sscan("abcdefghij", format, &size, buf);
    EXPECT_EQ(r.assigned, 1) << format;
    const bool isChar = std::string(format) == "%#c";
    EXPECT_EQ(size, isChar ? 4 : 3) << format;
    EXPECT_EQ(std::string(buf, 4), isChar ? std::string("abcd") : std::string("abc\0", 4))
        << format;
    EXPECT_EQ(std::string(buf + 4, 4), "!!!!") << format;
  }
  char buf[4];
  // A size of zero leaves no room even for the NUL, so the call fails with VI_ERROR_USER_BUF.
  ViInt32 zero = 0;
  EXPECT_EQ(Sscan("abc", "%#s", &zero, buf).status, VI_ERROR_USER_BUF);
}

TEST(FormattedScanTest, CommaSeparatedArrays) {
  double d[3] = {};
  // The spaces around the second comma are accepted, and the whole array counts as one assignment.
  EXPECT_EQ(Sscan("1.5,2.5 , 3.5\n", "%,3lf", d).assigned, 1);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[1], 2.5);
  EXPECT_EQ(d[2], 3.5);

  int v[5] = {9, 9, 9, 9, 9};
  ViInt32 count = 4;
  // %,#d reads the capacity 4 first, stops at ';' after three elements and writes 3 back, leaving
  // v[3] at 9; %d then fills v[4].
  EXPECT_EQ(Sscan("1,-2,3;7", "%,#d;%d", &count, v, &v[4]).assigned, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, -2, 3, 9, 7}));

  // A longer list than the array stops at the array's end.
  short s[2] = {};
  int after = 0;
  // %,2hd stops after two elements, so ",%d" matches the third element as a separate conversion.
  EXPECT_EQ(Sscan("4,5,6", "%,2hd,%d", s, &after).assigned, 2);
  EXPECT_EQ(s[1], 5);
  EXPECT_EQ(after, 6);
}

TEST(FormattedScanTest, BinaryBlocks) {
  unsigned char bytes[8] = {};
  ViInt32 count = 8;
  // "#15" announces five bytes; count goes in as the array's capacity and comes back as the number
  // stored.
  EXPECT_EQ(Sscan("#15hello", "%#b", &count, bytes).assigned, 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "hello");

  // The excess of a block larger than the array is read and dropped.
  std::memset(bytes, 0, sizeof bytes);
  // With room for 3, all five block bytes are consumed but only "hel" is kept, so the scan resumes
  // at ";tail". The zeroed bytes[3] ends the string checked below.
  count = 3;
  char rest[8] = {};
  EXPECT_EQ(Sscan("#15hello;tail", "%#b;%s", &count, bytes, rest).assigned, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "hel");
  EXPECT_STREQ(rest, "tail");

  // Indefinite length: up to the end of the message, without its final line feed.
  count = 8;
  std::memset(bytes, 0, sizeof bytes);
  // The count comes back as 5, which covers the embedded line feed but not the final one.
  EXPECT_EQ(Sscan("#0ab\ncd\n", "%#b", &count, bytes).assigned, 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "ab\ncd");

  std::uint16_t words[2] = {};
  // %2hb reads two 16-bit words high byte first, so 01 02 becomes 0x0102; %2!olhy reads raw words
  // low byte first, giving 0x0201.
  EXPECT_EQ(Sscan(std::string("#14\x01\x02\x03\x04"), "%2hb", words).assigned, 1);
  EXPECT_EQ(words[0], 0x0102);
  EXPECT_EQ(words[1], 0x0304);
  EXPECT_EQ(Sscan(std::string("\x01\x02\x03\x04"), "%2!olhy", words).assigned, 1);
  EXPECT_EQ(words[0], 0x0201);
  EXPECT_EQ(words[1], 0x0403);

  double reals[1] = {};
  const double half = 0.5;
  // Builds 0.5 as eight high-byte-first bytes by copying its native bytes and reversing them on a
  // little-endian host; "#18" announces them for %1Zb.
  std::string be(8, '\0');
  std::memcpy(be.data(), &half, 8);
  if (std::endian::native == std::endian::little) std::reverse(be.begin(), be.end());
  EXPECT_EQ(Sscan("#18" + be, "%1Zb", reals).assigned, 1);
  EXPECT_EQ(reals[0], 0.5);

  // Input with no '#' header is not a block, so nothing is stored.
  EXPECT_EQ(Sscan("12", "%#b", &count, bytes).assigned, 0);
}

TEST(FormattedScanTest, RefusedFormats) {
  int i = 0;
  char buf[8];
  // Both an int and a char buffer follow each format, so each status comes from the format itself
  // and not from a missing argument.
  const std::pair<const char*, ViStatus> cases[] = {
      {"%[abc", VI_ERROR_INV_FMT}, {"%.2f", VI_ERROR_INV_FMT}, {"%", VI_ERROR_INV_FMT},
      {"%k", VI_ERROR_INV_FMT},    {"%b", VI_ERROR_INV_FMT},   {"%y", VI_ERROR_INV_FMT},
      {"%#d", VI_ERROR_INV_FMT},   {"%,s", VI_ERROR_INV_FMT},  {"%B", VI_ERROR_NSUP_FMT},
      {"%ls", VI_ERROR_NSUP_FMT},  {"%p", VI_ERROR_NSUP_FMT},
  };
  for (const auto& [format, status] : cases) {
    EXPECT_EQ(Sscan("1", format, &i, buf).status, status) << format;
  }
  // A null destination pointer gives VI_ERROR_USER_BUF instead of a store.
  EXPECT_EQ(Sscan("1", "%d", static_cast<int*>(nullptr)).status, VI_ERROR_USER_BUF);
  int consumed = 0;
  // %n counts consumed input, leading blanks included: two spaces plus "12" give 4, and %n adds
  // nothing to the assigned count.
  EXPECT_EQ(Sscan("  12 x", "%d%n", &i, &consumed).assigned, 1);
  EXPECT_EQ(consumed, 4);
}

// Decimal points are '.' on the wire whatever the user's locale says.
TEST(FormattedLocaleTest, NumbersIgnoreTheLocale) {
  // Copies the name, since the string setlocale returns may be overwritten by the next setlocale
  // call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the current locale in place, so the skip needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  // Under a German locale the C library's printf writes "1,50"; here every conversion, each array
  // element included, must still use '.'.
  const Printed p = Sprint("%.2f %@3f %,2f", 1.5, 2.5, std::vector<double>{0.5, 1.5}.data());
  double d = 0;
  const Scanned r = Sscan("1.25", "%lf", &d);
  // Restored right after the calls under test, so later tests run with the previous locale.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(p.text, "1.50 2.500000E+00 0.500000,1.500000");
  EXPECT_EQ(r.assigned, 1);
  EXPECT_EQ(d, 1.25);
}

// ---- Entry points over a simulated counter --------------------------------------------------

const char* kUsb = "USB0::0x1A5B::0x1004::AB12345678::INSTR";
// The reply the simulated counter gives to *IDN?, line feed included.
const char* kIdn = "Zarnith,ZC4100,AB12345678,1.03\n";
// Makes kUsb a simulated zc4100; it has to be passed to Configure before the resource manager is
// opened.
const char* kCounter =
    "[USB0::0x1A5B::0x1004::AB12345678::INSTR]\n"
    "simulate = zc4100\n"
    "seed = 1\n"
    "max_wait_ms = 50\n";

class FormattedSessionTest : public VisaConfigTest {
 protected:
  // Configure runs before OpenRm so the manager sees the simulated counter. The manager session is
  // kept in rm_ for tests that need a session that is not an instrument.
  ViSession OpenCounter(ViUInt32 timeoutMs = 2000) {
    Configure(kCounter);
    rm_ = OpenRm();
    return Open(rm_, kUsb, timeoutMs);
  }
  // The messages the simulated counter has received so far, one entry per message; used to check
  // what actually left the write buffer.
  static std::vector<std::string> Received() { return SimulatedInstrument(kUsb)->Received(); }

  ViSession rm_ = 0;
};

TEST_F(FormattedSessionTest, PrintAndScanRoundTrip) {
  ViSession vi = OpenCounter();
  char idn[100] = {};
  ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
  // %t reads to the end of the message, so the whole reply, with its line feed, lands in idn.
  ASSERT_EQ(viScanf(vi, "%t", idn), VI_SUCCESS);
  EXPECT_STREQ(idn, kIdn);

  char maker[32] = {}, model[32] = {};
  ViInt32 size = sizeof model;
  // %[^,] takes the maker and ',' matches the separator. %#[^,] reads size before model and writes
  // back 6, the length of "ZC4100" without its NUL.
  ASSERT_EQ(viQueryf(vi, "%s\n", "%[^,],%#[^,]", "*IDN?", maker, &size, model), VI_SUCCESS);
  EXPECT_STREQ(maker, "Zarnith");
  EXPECT_STREQ(model, "ZC4100");
  EXPECT_EQ(size, 6);

  int code = -1;
  char text[64] = {};
  // The quote in the scan format is matched literally, then %[^"] takes the text up to the closing
  // quote.
  ASSERT_EQ(viQueryf(vi, "SYST:ERR?\n", "%d,\"%[^\"]", &code, text), VI_SUCCESS);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(text, "No error");

  double scale = 0;
  ASSERT_EQ(viQueryf(vi, "TRAC? %s\n", "%lf", "SCALE", &scale), VI_SUCCESS);
  EXPECT_EQ(scale, 1.0);
}

TEST_F(FormattedSessionTest, WriteBufferFlushRules) {
  ViSession vi = OpenCounter();
  ViUInt16 mode = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, &mode), VI_SUCCESS);
  // In this default mode output is held until a line feed, a flush or a full buffer.
  EXPECT_EQ(mode, VI_FLUSH_WHEN_FULL);

  // Without a line feed nothing goes out until the buffer is flushed.
  ASSERT_EQ(viPrintf(vi, "*CLS"), VI_SUCCESS);
  EXPECT_TRUE(Received().empty());
  ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
  EXPECT_EQ(Received(), (std::vector<std::string>{"*CLS"}));

  // Discarded output never reaches the instrument.
  ASSERT_EQ(viPrintf(vi, "*RST"), VI_SUCCESS);
  ASSERT_EQ(viFlush(vi, VI_WRITE_BUF_DISCARD), VI_SUCCESS);
  ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
  // Only the first "*CLS" was sent; after the discard, the second flush had nothing left to send.
  EXPECT_EQ(Received().size(), 1u);

  // Flush on access: every call's output goes out at its end.
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
  // In this mode "*ESE 4" goes out at the end of the call even without a line feed, and so does
  // the raw viBufWrite below.
  ASSERT_EQ(viPrintf(vi, "*ESE %d", 4), VI_SUCCESS);
  ViUInt32 n = 0;
  ASSERT_EQ(viBufWrite(vi, reinterpret_cast<ViConstBuf>("*SRE 0"), 6, &n), VI_SUCCESS);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(Received(), (std::vector<std::string>{"*CLS", "*ESE 4", "*SRE 0"}));
}

// A buffer smaller than the message sends it in pieces with END only on the last one, so the
// instrument still sees one message.
TEST_F(FormattedSessionTest, SmallWriteBufferSendsChunks) {
  ViSession vi = OpenCounter();
  // With 4 bytes, "*IDN?;*ESR?\n" leaves in several chunks, yet the counter records one message
  // and answers both queries.
  ASSERT_EQ(viSetBuf(vi, VI_WRITE_BUF, 4), VI_SUCCESS);
  ViUInt32 size = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_WR_BUF_SIZE, &size), VI_SUCCESS);
  EXPECT_EQ(size, 4u);
  char idn[64] = {};
  int esr = -1;
  ASSERT_EQ(viQueryf(vi, "*IDN?;*ESR?\n", "%[^;];%d", idn, &esr), VI_SUCCESS);
  EXPECT_STREQ(idn, "Zarnith,ZC4100,AB12345678,1.03");
  EXPECT_EQ(esr, 0);
  // What overflowed has gone out; what was still buffered goes with the discarded buffer.
  ASSERT_EQ(viPrintf(vi, "*IDN?;"), VI_SUCCESS);
  ASSERT_EQ(viFlush(vi, VI_WRITE_BUF_DISCARD), VI_SUCCESS);
  // "*IDN?;" overflowed the 4-byte buffer, so "*IDN" went out without END and "?;" was discarded.
  // "*CLS\n" then completes that same message as "*IDN*CLS\n".
  ASSERT_EQ(viPrintf(vi, "*CLS\n"), VI_SUCCESS);
  EXPECT_EQ(Received(), (std::vector<std::string>{"*IDN?;*ESR?\n", "*IDN*CLS\n"}));
}

TEST_F(FormattedSessionTest, SmallReadBufferReadsInPieces) {
  ViSession vi = OpenCounter();
  // A 5-byte read buffer forces several reads for one reply, which %t must still put together
  // whole.
  ASSERT_EQ(viSetBuf(vi, VI_READ_BUF, 5), VI_SUCCESS);
  char idn[100] = {};
  ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%t", idn), VI_SUCCESS);
  EXPECT_STREQ(idn, kIdn);
  ViUInt32 size = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &size), VI_SUCCESS);
  EXPECT_EQ(size, 5u);
}

// What a scan leaves is the next scan's input, unless the read buffer is flushed.
TEST_F(FormattedSessionTest, ReadBufferKeepsOrDropsLeftovers) {
  // A 200 ms timeout keeps the timeouts expected below short.
  ViSession vi = OpenCounter(200);
  char word[8] = {}, rest[64] = {};
  ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
  // %8s allows seven characters plus the NUL, so it takes "Zarnith" and leaves the rest, from the
  // comma on, in the read buffer.
  ASSERT_EQ(viScanf(vi, "%8s", word), VI_SUCCESS);
  EXPECT_STREQ(word, "Zarnith");
  ASSERT_EQ(viScanf(vi, "%t", rest), VI_SUCCESS);
  EXPECT_STREQ(rest, ",ZC4100,AB12345678,1.03\n");

  // Dropped leftovers: the next scan waits for a new reply that never comes.
  ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
  ASSERT_EQ(viScanf(vi, "%8s", word), VI_SUCCESS);
  ASSERT_EQ(viFlush(vi, VI_READ_BUF_DISCARD), VI_SUCCESS);
  // No new reply was sent, so once the leftovers are gone %t waits out the timeout.
  EXPECT_EQ(viScanf(vi, "%t", rest), VI_ERROR_TMO);

  // Flush on access drops the rest of the reply at the end of each scan, so the same timeout
  // follows without an explicit flush.
  ASSERT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
  ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
  ASSERT_EQ(viScanf(vi, "%8s", word), VI_SUCCESS);
  EXPECT_EQ(viScanf(vi, "%t", rest), VI_ERROR_TMO);
}

// A query drops what is left of an earlier reply before it asks.
TEST_F(FormattedSessionTest, QueryStartsFromAFreshReply) {
  ViSession vi = OpenCounter();
  char word[8] = {};
  int esr = -1;
  ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
  ASSERT_EQ(viScanf(vi, "%8s", word), VI_SUCCESS);
  // Had the leftover ",ZC4100,..." been kept, %d would have met the comma and stored nothing.
  ASSERT_EQ(viQueryf(vi, "*ESR?\n", "%d", &esr), VI_SUCCESS);
  EXPECT_EQ(esr, 0);
}

TEST_F(FormattedSessionTest, BufferedBytesRoundTrip) {
  ViSession vi = OpenCounter();
  ViUInt32 n = 0;
  ASSERT_EQ(viBufWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
  EXPECT_TRUE(Received().empty());  // buffered bytes have no line feed rule
  ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
  ViByte buf[100];
  // Asking for 7 bytes returns exactly "Zarnith" with VI_SUCCESS_MAX_CNT. The rest stays buffered
  // for the next call, which ends at the message end with VI_SUCCESS.
  ASSERT_EQ(viBufRead(vi, buf, 7, &n), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Zarnith");
  ASSERT_EQ(viBufRead(vi, buf, sizeof buf, &n), VI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), ",ZC4100,AB12345678,1.03\n");
  EXPECT_EQ(viBufWrite(vi, nullptr, 1, &n), VI_ERROR_USER_BUF);
  EXPECT_EQ(viBufRead(vi, nullptr, 1, &n), VI_ERROR_USER_BUF);
}

TEST_F(FormattedSessionTest, SilentInstrumentTimesOut) {
  // The silent fault keeps the instrument from answering, so with a 100 ms session timeout the
  // query ends in VI_ERROR_TMO.
  Configure("[GPIB0::7::INSTR]\nsimulate = zc4100\nfault = silent\nmax_wait_ms = 20\n");
  ViSession vi = Open(OpenRm(), "GPIB0::7::INSTR", 100);
  char idn[64];
  EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%t", idn), VI_ERROR_TMO);
}

TEST_F(FormattedSessionTest, StringFormsNeedOnlyASession) {
  ViSession vi = OpenCounter();
  char buf[64];
  // The string forms format into the caller's buffer and never touch the instrument, as the
  // Received check below confirms.
  ASSERT_EQ(viSPrintf(vi, reinterpret_cast<ViPBuf>(buf), "FREQ %@3f;%s\n", 1e7, "*OPC?"),
            VI_SUCCESS);
  EXPECT_STREQ(buf, "FREQ 1.000000E+07;*OPC?\n");
  EXPECT_TRUE(Received().empty());
  double f = 0;
  int i = 0;
  ASSERT_EQ(viSScanf(vi, reinterpret_cast<ViConstBuf>("1.5E+3,7"), "%lf,%d", &f, &i), VI_SUCCESS);
  EXPECT_EQ(f, 1500.0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(viSPrintf(vi, reinterpret_cast<ViPBuf>(buf), "%q"), VI_ERROR_INV_FMT);
  // A refused format leaves the buffer holding an empty string.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(viSPrintf(vi, nullptr, "x"), VI_ERROR_USER_BUF);
  EXPECT_EQ(viSScanf(vi, nullptr, "%d", &i), VI_ERROR_USER_BUF);
  EXPECT_EQ(viPrintf(vi, nullptr), VI_ERROR_USER_BUF);
  // rm_ is the resource manager session, which does not support the string forms.
  EXPECT_EQ(viSPrintf(rm_, reinterpret_cast<ViPBuf>(buf), "x"), VI_ERROR_NSUP_OPER);
}

TEST_F(FormattedSessionTest, BufferAttributesAndMasks) {
  ViSession vi = OpenCounter();
  ViUInt16 mode = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, &mode), VI_SUCCESS);
  // The default read mode is VI_FLUSH_DISABLE. The write mode refuses VI_FLUSH_DISABLE, the read
  // mode refuses VI_FLUSH_WHEN_FULL, and the read buffer size cannot be set as an attribute.
  EXPECT_EQ(mode, VI_FLUSH_DISABLE);
  EXPECT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_DISABLE),
            VI_ERROR_NSUP_ATTR_STATE);
  EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL),
            VI_ERROR_NSUP_ATTR_STATE);
  EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_SIZE, 10), VI_ERROR_ATTR_READONLY);
  ViUInt32 size = 0;
  ASSERT_EQ(viGetAttribute(vi, VI_ATTR_WR_BUF_SIZE, &size), VI_SUCCESS);
  EXPECT_EQ(size, 4096u);

  // Refused masks: no bit at all, an unknown bit, or flushing and discarding the same buffer in
  // one call.
  for (ViUInt16 bad :
       {0, 0x100, VI_READ_BUF | VI_READ_BUF_DISCARD, VI_WRITE_BUF | VI_WRITE_BUF_DISCARD}) {
    EXPECT_EQ(viFlush(vi, bad), VI_ERROR_INV_MASK) << bad;
  }
  // viFlush accepts the VI_IO_* buffers, while viSetBuf only warns for them below.
  EXPECT_EQ(viFlush(vi, VI_IO_IN_BUF | VI_IO_OUT_BUF), VI_SUCCESS);
  EXPECT_EQ(viFlush(vi, VI_READ_BUF), VI_SUCCESS);  // nothing buffered: no I/O
  EXPECT_EQ(viSetBuf(vi, VI_READ_BUF_DISCARD, 100), VI_ERROR_INV_MASK);
  EXPECT_EQ(viSetBuf(vi, 0, 100), VI_ERROR_INV_MASK);
  // A zero-byte write buffer is refused with VI_ERROR_ALLOC.
  EXPECT_EQ(viSetBuf(vi, VI_WRITE_BUF, 0), VI_ERROR_ALLOC);
  EXPECT_EQ(viSetBuf(vi, VI_IO_IN_BUF, 100), VI_WARN_NSUP_BUF);
}

TEST_F(FormattedSessionTest, ClosedAndLockedSessionsAreRefused) {
  ViSession vi = OpenCounter();
  // A second session on the same counter, opened before vi takes its exclusive lock.
  ViSession other = Open(rm_, kUsb);
  ASSERT_EQ(viLock(vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  char buf[16];
  ViByte bytes[4];
  ViUInt32 n = 0;
  int i = 0;
  struct Expect {
    ViSession session;
    ViStatus status;
  };
  ASSERT_EQ(viPrintf(vi, "*CLS"), VI_SUCCESS);  // leaves output behind for viClose to drop
  const ViSession closed = vi;
  // other is locked out by vi's exclusive lock, and 0xDEADBEEF is not a session, so every
  // operation in the loop must fail with the listed status.
  const Expect expectations[] = {{other, VI_ERROR_RSRC_LOCKED}, {0xDEADBEEF, VI_ERROR_INV_OBJECT}};
  for (const Expect& e : expectations) {
    EXPECT_EQ(viPrintf(e.session, "*IDN?\n"), e.status);
    EXPECT_EQ(viScanf(e.session, "%d", &i), e.status);
    EXPECT_EQ(viQueryf(e.session, "*IDN?\n", "%t", buf), e.status);
    EXPECT_EQ(viBufWrite(e.session, bytes, 1, &n), e.status);
    EXPECT_EQ(viBufRead(e.session, bytes, 1, &n), e.status);
    EXPECT_EQ(viFlush(e.session, VI_WRITE_BUF), e.status);
    EXPECT_EQ(viSetBuf(e.session, VI_WRITE_BUF, 10), e.status);
  }
  // Closing vi drops its buffered "*CLS" and releases its lock.
  ASSERT_EQ(viClose(closed), VI_SUCCESS);
  EXPECT_EQ(viPrintf(closed, "x"), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(viSPrintf(closed, reinterpret_cast<ViPBuf>(buf), "x"), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(viSScanf(closed, reinterpret_cast<ViConstBuf>("1"), "%d", &i), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(viGetAttribute(closed, VI_ATTR_WR_BUF_SIZE, &n), VI_ERROR_INV_OBJECT);
  // The lock went with the session; the other one works and the dropped output never left.
  char idn[64] = {};
  ASSERT_EQ(viQueryf(other, "*IDN?\n", "%t", idn), VI_SUCCESS);
  EXPECT_STREQ(idn, kIdn);
  // Only other's query reached the instrument.
  EXPECT_EQ(Received(), (std::vector<std::string>{"*IDN?\n"}));
}

}  // namespace
}  // namespace zc::visa::testing
