// A fuzz target for the cable's frame decoder, the one piece of the board that
// reads what another process sends. An input is a few bytes that choose how the
// stream is cut into pieces, then the stream. The target traps when a decoded
// item does not re-encode to exactly the bytes it came from, when a split of the
// stream decodes otherwise than the whole, when the sink is called after an error
// or a failed decoder answers anything else, or when reset() does not give a
// decoder that takes a new connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cable/wire_format.h"

namespace {

using namespace board::wire;

[[noreturn]] void violated() { __builtin_trap(); }

void expect(bool holds) {
  if (!holds) {
    violated();
  }
}

// Re-encodes what it is given, and checks at each call that the bytes so far are
// the start of what has been fed.
class ReEncoder final : public FrameSink {
 public:
  explicit ReEncoder(const std::vector<std::uint8_t>& fed) : fed_(fed) {}

  void greeting(const Greeting& greeting) override {
    expect(!failed && !greeted_);
    greeted_ = true;
    encode_greeting(greeting, bytes);
    check_prefix();
  }
  void frame(const Frame& frame) override {
    expect(!failed && greeted_);
    expect(frame.type != FrameType::data || frame.data.size() <= kMaxDataBytes);
    encode_frame(frame, bytes);
    check_prefix();
  }

  std::vector<std::uint8_t> bytes;
  bool failed = false;

 private:
  void check_prefix() const {
    expect(bytes.size() <= fed_.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      expect(bytes[i] == fed_[i]);
    }
  }

  const std::vector<std::uint8_t>& fed_;
  bool greeted_ = false;
};

// Decodes `stream` cut into pieces of the given sizes (used in turn; the whole
// stream at once when there are none) and returns the decoder's last answer.
WireError decode(FrameDecoder& decoder, std::span<const std::uint8_t> stream,
                 std::span<const std::size_t> sizes, std::vector<std::uint8_t>& fed,
                 ReEncoder& sink) {
  WireError error = WireError::none;
  std::size_t at = 0;
  for (std::size_t piece = 0; at < stream.size(); ++piece) {
    const std::size_t size =
        sizes.empty() ? stream.size() : std::min(sizes[piece % sizes.size()], stream.size() - at);
    fed.insert(fed.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    const WireError answer = decoder.feed(stream.subspan(at, size), sink);
    if (error != WireError::none) {
      expect(answer == error);
    }
    error = answer;
    sink.failed = error != WireError::none;
    at += size;
  }
  return error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The low two bits of the first byte: how many piece sizes follow, each a
  // byte that gives 1 to 64.
  const std::size_t size_bytes = std::min<std::size_t>(data[0] & 3, size - 1);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < size_bytes; ++i) {
    sizes.push_back((data[1 + i] & 63) + 1);
  }
  const std::span<const std::uint8_t> stream(data + 1 + size_bytes, size - 1 - size_bytes);

  std::vector<std::uint8_t> fed;
  ReEncoder sink(fed);
  FrameDecoder decoder;
  const WireError error = decode(decoder, stream, sizes, fed, sink);

  // Whatever the split, the whole stream at once decodes alike.
  std::vector<std::uint8_t> fed_whole;
  ReEncoder whole_sink(fed_whole);
  FrameDecoder whole_decoder;
  expect(decode(whole_decoder, stream, {}, fed_whole, whole_sink) == error);
  expect(whole_sink.bytes == sink.bytes);
  expect(whole_decoder.greeted() == decoder.greeted());

  if (error == WireError::none) {
    // What is left over is the start of one greeting or frame, no more.
    const std::size_t left = stream.size() - sink.bytes.size();
    expect(left < (decoder.greeted() ? kHeaderSize + kMaxPayload : kGreetingSize));
  } else {
    // A failed decoder stays failed and calls nothing.
    const std::uint8_t keepalive[] = {6, 0, 0};
    expect(decoder.feed(keepalive, sink) == error);
    expect(decoder.feed(stream, sink) == error);
  }

  // After reset() a new connection decodes from its greeting.
  decoder.reset();
  expect(!decoder.greeted());
  std::vector<std::uint8_t> fresh;
  encode_greeting({BoardRole::receiving, 7}, fresh);
  encode_frame(frame_of(board::LinkToken::fcts(7), 8), fresh);
  std::vector<std::uint8_t> fed_fresh;
  ReEncoder fresh_sink(fed_fresh);
  expect(decode(decoder, fresh, sizes, fed_fresh, fresh_sink) == WireError::none);
  expect(fresh_sink.bytes == fresh);
  return 0;
}
