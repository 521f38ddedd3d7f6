// Format strings come from programs and replies from instruments: any format with any input must
// give a status, never a crash or a write outside the buffers the format sized. The input is
// "format\0reply"; arguments are bounded scratch buffers whose ends are checked afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "formatted_io.h"

namespace {

using zc::visa::fmt::Arguments;

constexpr std::size_t kScratch = 1 << 16;
constexpr unsigned char kGuard = 0xA5;

// Hands out one scratch area per pointer argument, refusing sizes it cannot hold, and numbers
// taken from the reply so widths and counts vary.
class FuzzArguments final : public Arguments {
 public:
  explicit FuzzArguments(std::string_view seed) : seed_(seed) {
    scratch_.assign(kScratch + 64, kGuard);
    std::memcpy(scratch_.data(), "text", 5);
  }

  int Int() override { return static_cast<int>(Next() % 64) - 8; }
  long Long() override { return static_cast<long>(Next()) * 1000003L; }
  long long LongLong() override { return static_cast<long long>(Next()) << 40; }
  double Double() override { return static_cast<double>(Next()) / 7.0 - 3.0; }
  long double LongDouble() override { return static_cast<long double>(Next()) * 1e300L; }
  const char* String() override { return Next() % 8 == 0 ? nullptr : "a\nb"; }
  const void* In(std::size_t bytes) override {
    return bytes <= kScratch ? scratch_.data() : nullptr;
  }
  void* Out(std::size_t bytes) override {
    // A count that the next buffer's size is read from: keep it small and positive.
    if (bytes == sizeof(ViInt32)) {
      const ViInt32 count = static_cast<ViInt32>(Next() % 40);
      std::memcpy(counts_, &count, sizeof count);
      return counts_;
    }
    if (Overrun()) std::abort();  // the previous buffer's end, before it is handed out again
    if (bytes == Arguments::kUnknownSize) bytes = kScratch;  // every reply is shorter than this
    if (bytes > kScratch) return nullptr;
    limit_ = bytes;
    std::memset(scratch_.data() + bytes, kGuard, scratch_.size() - bytes);
    return scratch_.data();
  }

  // Whether anything was written past the last output buffer's end.
  bool Overrun() const {
    for (std::size_t i = limit_; i < scratch_.size(); ++i) {
      if (scratch_[i] != kGuard) return true;
    }
    return false;
  }

 private:
  unsigned Next() {
    if (seed_.empty()) return 3;
    const unsigned v = static_cast<unsigned char>(seed_[pos_++ % seed_.size()]);
    return v;
  }

  std::string_view seed_;
  std::size_t pos_ = 0;
  std::vector<unsigned char> scratch_;
  std::size_t limit_ = kScratch + 64;
  alignas(8) unsigned char counts_[8] = {};
};

// Keeps the first bytes only: printing "%999999d" many times must not need gigabytes here.
class BoundedSink final : public zc::visa::fmt::PrintSink {
 public:
  ViStatus Put(std::string_view bytes) override {
    total_ += bytes.size();
    if (kept_.size() < 4096) kept_.append(bytes.substr(0, 4096 - kept_.size()));
    return VI_SUCCESS;
  }
  ViStatus EndMessage() override { return VI_SUCCESS; }

 private:
  std::string kept_;
  std::size_t total_ = 0;
};

bool Known(ViStatus st) {
  return st == VI_SUCCESS || st == VI_ERROR_INV_FMT || st == VI_ERROR_NSUP_FMT ||
         st == VI_ERROR_USER_BUF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view format = input.substr(0, split);
  const std::string_view reply =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  if (reply.size() >= kScratch) return 0;

  {
    FuzzArguments args(reply);
    zc::visa::fmt::StringSource source(reply);
    const ViStatus st = zc::visa::fmt::Scan(format, args, source);
    if (!Known(st) || args.Overrun()) std::abort();
  }
  {
    FuzzArguments args(reply);
    BoundedSink sink;
    const ViStatus st = zc::visa::fmt::Print(format, args, sink);
    if (!Known(st)) std::abort();
  }
  return 0;
}
