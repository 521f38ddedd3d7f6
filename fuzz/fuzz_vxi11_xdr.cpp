// VXI-11 messages come from the network on both sides: the library decodes the device's replies,
// zc4100-sim decodes the calls of any client. Any bytes, fed in any pieces, must decode or be
// refused, never read past what they hold; what decodes must encode back to the same fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vxi11_xdr.h"

namespace {

using namespace zc::vxi11;

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class T, class... Extra>
void RoundTrip(std::span<const std::uint8_t> bytes, const Extra&... extra) {
  XdrReader r(bytes);
  T first;
  if (!Decode(r, &first, extra...)) return;
  std::vector<std::uint8_t> again;
  XdrWriter w(&again);
  Encode(w, first);
  XdrReader r2(again);
  T second;
  Check(Decode(r2, &second, extra...) && r2.Left() == 0);
  std::vector<std::uint8_t> third;
  XdrWriter w3(&third);
  Encode(w3, second);
  Check(third == again);
}

// Every structure either side decodes, from the same bytes.
void DecodeAll(std::span<const std::uint8_t> bytes) {
  RoundTrip<CreateLinkParms>(bytes);
  RoundTrip<CreateLinkResp>(bytes);
  RoundTrip<WriteParms>(bytes, std::size_t{1} << 20);
  RoundTrip<WriteResp>(bytes);
  RoundTrip<ReadParms>(bytes);
  RoundTrip<ReadResp>(bytes, std::size_t{1} << 20);
  RoundTrip<GenericParms>(bytes);
  RoundTrip<ReadStbResp>(bytes);
  RoundTrip<LockParms>(bytes);
  RoundTrip<EnableSrqParms>(bytes);
  RoundTrip<RemoteFunc>(bytes);
  RoundTrip<Mapping>(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  DecodeAll(input);
  if (auto call = DecodeCall(input)) {
    Check(call->arguments.data() >= data && call->arguments.size() <= size);
    DecodeAll(call->arguments);
  }
  if (auto reply = DecodeReply(input)) {
    Check(reply->results.size() <= size);
    DecodeAll(reply->results);
  }
  // As a TCP stream: fragments joined in pieces whose sizes the first byte chooses.
  RecordAssembler assembler(4096);
  const std::size_t step = size == 0 ? 1 : (data[0] % 7) + 1;
  std::size_t pos = 0;
  while (pos < size && !assembler.Failed()) {
    const std::size_t piece = std::min(step, size - pos);
    const std::size_t used = assembler.Feed(input.subspan(pos, piece));
    Check(used <= piece);
    pos += used;
    if (assembler.Ready()) {
      Check(assembler.Record().size() <= 4096);
      if (auto call = DecodeCall(assembler.Record())) DecodeAll(call->arguments);
      if (auto reply = DecodeReply(assembler.Record())) DecodeAll(reply->results);
      assembler.Next();
    } else if (used == 0) {
      std::abort();  // took nothing while not ready: the stream would stall
    }
  }
  return 0;
}
