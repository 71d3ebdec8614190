// The byte stream of a cable between two boards: a greeting that each side sends
// once, then frames that carry the link tokens with the sender's board time, the
// sender's promise of its earliest next send for lock-step time, keepalives and a
// goodbye. Every integer is big-endian, so boards of either byte order understand
// each other. The decoder takes the peer's bytes as outside input: it checks every
// type, length and value before use, in any split of the stream, without
// allocating and without holding more than one frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "models/link_token.h"
#include "time/board_time.h"

namespace board::wire {

inline constexpr std::size_t kGreetingSize = 16;
inline constexpr std::size_t kHeaderSize = 3;  // type byte, 16-bit payload length
inline constexpr std::size_t kMaxPayload = 65;
// Seven FCTs, the most a receiver grants at once, allow 56 data characters.
inline constexpr std::size_t kMaxDataBytes = 56;
inline constexpr std::uint32_t kMaxFctCount = 7;
inline constexpr std::uint16_t kWireVersion = 1;
// A promise's earliest time when the sender will never send again.
inline constexpr BoardTime kNever = INT64_MAX;

enum class BoardRole : std::uint8_t { transmitting = 1, receiving = 2 };

struct Greeting {
  BoardRole role = BoardRole::transmitting;
  BoardTime time = 0;  // the sender's board time when it joined, >= 0
};

enum class FrameType : std::uint8_t { nulls = 1, silence, fct, data, promise, keepalive, goodbye };

struct Frame {
  FrameType type = FrameType::keepalive;
  BoardTime time = 0;                  // every type but keepalive (promise: the earliest)
  std::uint64_t acked = 0;             // promise: token frames of the receiver received
  std::uint32_t fct_count = 0;         // fct: 1 to 7
  PacketEnd end = PacketEnd::none;     // data
  std::span<const std::uint8_t> data;  // data: valid only during the sink call
};

// Why a stream was refused. describe() gives each a short lowercase text.
enum class WireError : std::uint8_t {
  none,
  bad_magic,
  bad_version,
  bad_role,
  bad_reserved,
  bad_greeting_time,  // the greeting's time is negative
  unknown_type,
  bad_length,        // not the type's payload length
  bad_fct_count,     // 0 or more than 7
  bad_end,           // a data frame's end byte is not none, eop or eep
  empty_data,        // a data frame with neither data nor an end marker
  negative_time,     // a frame's time is negative
  time_backwards,    // a token or goodbye before the previous token frame
  promise_backwards  // a promise's earliest before the previous token frame
};

const char* describe(WireError error);

// What the decoder hands on, in stream order.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void greeting(const Greeting& greeting) = 0;
  virtual void frame(const Frame& frame) = 0;
};

// Decodes one connection's byte stream as it arrives, in pieces split anywhere.
class FrameDecoder final {
 public:
  // Decodes `bytes`, calling the sink for the greeting and then for each whole
  // frame, in order. Stops at the first malformed byte and returns its error;
  // once failed it stays failed (returns the same error and calls nothing) until
  // reset(). A sink call may reset() the decoder to drop the connection: feed then
  // returns at once, without looking at the rest of `bytes` or calling the sink.
  WireError feed(std::span<const std::uint8_t> bytes, FrameSink& sink);
  // A new connection: a greeting is expected again.
  void reset();
  bool greeted() const { return greeted_; }

 private:
  std::size_t wanted() const;
  WireError check_greeting_field() const;
  WireError check_header() const;
  WireError deliver_frame(FrameSink& sink);

  std::array<std::uint8_t, kHeaderSize + kMaxPayload> buffer_{};
  std::size_t held_ = 0;  // bytes of the greeting or frame under way in buffer_
  bool greeted_ = false;
  WireError error_ = WireError::none;
  BoardTime last_token_time_ = 0;
  std::uint32_t connection_ = 0;  // counts reset() calls, to notice one from a sink
};

// Appends the 16 bytes of `greeting`.
void encode_greeting(const Greeting& greeting, std::vector<std::uint8_t>& out);
// Appends one frame. The frame must be one the decoder accepts (at most 56 data
// bytes, an FCT count of 1 to 7).
void encode_frame(const Frame& frame, std::vector<std::uint8_t>& out);

// The token frame that carries `token`, which left its transmitter at `time`.
Frame frame_of(const LinkToken& token, BoardTime time);
// The token that a token frame (nulls, silence, fct, data) carries; the data span
// aliases frame.data.
LinkToken token_of(const Frame& frame);

}  // namespace board::wire
