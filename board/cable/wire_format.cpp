// The cable's byte stream (see wire_format.h): the encoder, and the decoder that
// checks each field of the peer's stream as soon as its last byte has arrived.
#include "cable/wire_format.h"

#include <algorithm>

namespace board::wire {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'D', 'L', 'N', 'K'};

// Where a greeting's fields end.
constexpr std::size_t kVersionEnd = 6;
constexpr std::size_t kRoleEnd = 7;
constexpr std::size_t kReservedEnd = 8;

// Payload lengths: a time alone; a time and a byte; the head of a data frame
// before its characters; a time and a count.
constexpr std::size_t kTimeLength = 8;
constexpr std::size_t kFctLength = 9;
constexpr std::size_t kDataHeadLength = 9;
constexpr std::size_t kPromiseLength = 16;

// Folds the bytes with the most significant first: 0x01 0x2C becomes 1 * 256 + 44 = 300. More than
// eight bytes would push the leading ones out of the value.
std::uint64_t read_be(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// A value with its top bit set comes out negative, which the greeting and frame checks then
// refuse.
BoardTime read_time(const std::uint8_t* bytes) { return static_cast<BoardTime>(read_be(bytes, 8)); }

// Mirrors read_be: 300 in two bytes goes out as 0x01 0x2C. Bits above `count` bytes are dropped
// without notice, so the caller must choose a width that holds the value.
void append_be(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t count) {
  for (std::size_t i = count; i-- > 0;) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

bool is_token_frame(FrameType type) {
  return type == FrameType::nulls || type == FrameType::silence || type == FrameType::fct ||
         type == FrameType::data;
}

// Whether a payload of `length` bytes fits frames of `type`.
bool length_fits(FrameType type, std::size_t length) {
  switch (type) {
    case FrameType::nulls:
    case FrameType::silence:
    case FrameType::goodbye:
      return length == kTimeLength;
    case FrameType::fct:
      return length == kFctLength;
    case FrameType::data:
      // The lower bound still admits a frame with no characters; deliver_frame accepts that only
      // when the frame ends a packet.
      return length >= kDataHeadLength && length <= kMaxPayload;
    case FrameType::promise:
      return length == kPromiseLength;
    case FrameType::keepalive:
      return length == 0;
  }
  return false;
}

// Must agree with length_fits and with the bytes encode_frame really writes, or the peer's decoder
// loses its place in the stream. Five characters of data give 9 + 5 = 14.
std::size_t payload_length_of(const Frame& frame) {
  switch (frame.type) {
    case FrameType::nulls:
    case FrameType::silence:
    case FrameType::goodbye:
      return kTimeLength;
    case FrameType::fct:
      return kFctLength;
    case FrameType::data:
      return kDataHeadLength + frame.data.size();
    case FrameType::promise:
      return kPromiseLength;
    case FrameType::keepalive:
      return 0;
  }
  return 0;
}

}  // namespace

const char* describe(WireError error) {
  switch (error) {
    case WireError::none:
      return "no error";
    case WireError::bad_magic:
      return "not a cable greeting";
    case WireError::bad_version:
      return "unknown cable version";
    case WireError::bad_role:
      return "unknown board role";
    case WireError::bad_reserved:
      return "reserved greeting byte not zero";
    case WireError::bad_greeting_time:
      return "negative greeting time";
    case WireError::unknown_type:
      return "unknown frame type";
    case WireError::bad_length:
      return "wrong frame length";
    case WireError::bad_fct_count:
      return "fct count out of range";
    case WireError::bad_end:
      return "unknown packet end";
    case WireError::empty_data:
      return "data frame without characters";
    case WireError::negative_time:
      return "negative frame time";
    case WireError::time_backwards:
      return "time went backwards";
    case WireError::promise_backwards:
      return "promise before the last token";
  }
  return "unknown wire error";
}

// Moves bytes into buffer_ up to the end of the next field, checks that field, and repeats. A
// field or frame split over several calls is carried in buffer_ and held_. The first error sticks:
// later calls return it without reading anything until reset().
WireError FrameDecoder::feed(std::span<const std::uint8_t> bytes, FrameSink& sink) {
  if (error_ != WireError::none) {
    return error_;
  }
  // reset() changes connection_, so a different value after a sink call shows that the decoder was
  // restarted meanwhile.
  const std::uint32_t connection = connection_;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t want = wanted();
    // Stops at the field's end even if more has arrived: with 5 bytes of an 11-byte frame held and
    // 20 offered, it takes 6 and leaves 14 for the next rounds.
    const std::size_t take = std::min(want - held_, bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), take, buffer_.begin() + held_);
    held_ += take;
    at += take;
    if (held_ < want) {
      break;
    }
    if (!greeted_) {
      error_ = check_greeting_field();
      if (error_ != WireError::none) {
        return error_;
      }
      if (held_ < kGreetingSize) {
        continue;
      }
      const Greeting greeting{static_cast<BoardRole>(buffer_[kVersionEnd]),
                              read_time(&buffer_[kReservedEnd])};
      // Cleared before the sink is called, so that a reset made from inside the sink is not
      // overwritten afterwards.
      held_ = 0;
      greeted_ = true;
      sink.greeting(greeting);
    } else {
      // Once payload bytes are held the header has already passed, so it is not checked again.
      if (held_ <= kHeaderSize) {
        error_ = check_header();
        if (error_ != WireError::none) {
          return error_;
        }
      }
      // wanted() takes in the payload as soon as the header is complete. After the header of a
      // nulls frame it is 3 + 8 = 11, so the loop goes round again; for a keepalive it stays 3,
      // and the frame is delivered without waiting for another byte.
      if (held_ < kHeaderSize || held_ < wanted()) {
        continue;
      }
      error_ = deliver_frame(sink);
      if (error_ != WireError::none) {
        return error_;
      }
    }
    // The sink may have dropped the connection, and with it the rest of `bytes`.
    if (connection_ != connection) {
      return WireError::none;
    }
  }
  return WireError::none;
}

void FrameDecoder::reset() {
  held_ = 0;
  greeted_ = false;
  error_ = WireError::none;
  // Times are in the peer's own clock, so the order check must start afresh with each connection.
  last_token_time_ = 0;
  ++connection_;
}

// The length of the greeting or frame under way up to the end of its next field
// to check: the magic byte by byte, then each field of the greeting; a frame's
// type byte, its length, then its whole payload.
std::size_t FrameDecoder::wanted() const {
  if (!greeted_) {
    if (held_ < kMagic.size()) {
      // Going byte by byte lets a wrong first byte be refused at once, without waiting for the
      // rest of the magic.
      return held_ + 1;
    }
    if (held_ < kVersionEnd) {
      return kVersionEnd;
    }
    if (held_ < kRoleEnd) {
      return kRoleEnd;
    }
    if (held_ < kReservedEnd) {
      return kReservedEnd;
    }
    return kGreetingSize;
  }
  if (held_ < 1) {
    return 1;
  }
  if (held_ < kHeaderSize) {
    return kHeaderSize;
  }
  // The length can be read only here, with the whole header held. A promise gives 3 + 16 = 19.
  return kHeaderSize + static_cast<std::size_t>(read_be(&buffer_[1], 2));
}

// Checks the greeting's field that ends at held_.
WireError FrameDecoder::check_greeting_field() const {
  // Only the newest byte is compared, as each earlier one was checked when it arrived.
  if (held_ <= kMagic.size()) {
    return buffer_[held_ - 1] == kMagic[held_ - 1] ? WireError::none : WireError::bad_magic;
  }
  switch (held_) {
    case kVersionEnd:
      return read_be(&buffer_[kMagic.size()], 2) == kWireVersion ? WireError::none
                                                                 : WireError::bad_version;
    case kRoleEnd: {
      const std::uint8_t role = buffer_[kVersionEnd];
      return role == static_cast<std::uint8_t>(BoardRole::transmitting) ||
                     role == static_cast<std::uint8_t>(BoardRole::receiving)
                 ? WireError::none
                 : WireError::bad_role;
    }
    case kReservedEnd:
      return buffer_[kRoleEnd] == 0 ? WireError::none : WireError::bad_reserved;
    // feed checks only at the field ends that wanted() names, so what remains here is the complete
    // greeting.
    default:
      return read_time(&buffer_[kReservedEnd]) >= 0 ? WireError::none
                                                    : WireError::bad_greeting_time;
  }
}

// Checks the frame's type byte (held_ 1) or its payload length (held_ 3), so that
// no payload is taken in before its length is known to fit the type.
WireError FrameDecoder::check_header() const {
  const std::uint8_t type = buffer_[0];
  // Relies on the frame types being numbered without gaps from nulls to goodbye; a new type must
  // keep to that and gain a case in length_fits.
  if (type < static_cast<std::uint8_t>(FrameType::nulls) ||
      type > static_cast<std::uint8_t>(FrameType::goodbye)) {
    return WireError::unknown_type;
  }
  if (held_ < kHeaderSize) {
    return WireError::none;
  }
  return length_fits(static_cast<FrameType>(type), wanted() - kHeaderSize) ? WireError::none
                                                                           : WireError::bad_length;
}

// Checks the values of the whole frame in buffer_ and hands it to the sink. The
// decoder's own state is brought up to date first: the sink call is the last
// thing that feed does with this frame.
WireError FrameDecoder::deliver_frame(FrameSink& sink) {
  const std::uint8_t* payload = &buffer_[kHeaderSize];
  Frame frame;
  frame.type = static_cast<FrameType>(buffer_[0]);
  // A keepalive has no payload, so there is no time to read.
  if (frame.type != FrameType::keepalive) {
    frame.time = read_time(payload);
    if (frame.time < 0) {
      return WireError::negative_time;
    }
  }
  switch (frame.type) {
    case FrameType::fct:
      frame.fct_count = payload[kTimeLength];
      if (frame.fct_count == 0 || frame.fct_count > kMaxFctCount) {
        return WireError::bad_fct_count;
      }
      break;
    case FrameType::data: {
      const std::uint8_t end = payload[kTimeLength];
      // Checks only the upper end, so eep must stay the highest packet end.
      if (end > static_cast<std::uint8_t>(PacketEnd::eep)) {
        return WireError::bad_end;
      }
      frame.end = static_cast<PacketEnd>(end);
      // The span points into buffer_, which the next bytes overwrite: a sink that keeps the
      // characters must copy them. With 17 bytes held, 17 - 3 - 9 leaves 5 characters.
      frame.data = std::span<const std::uint8_t>(payload + kDataHeadLength,
                                                 held_ - kHeaderSize - kDataHeadLength);
      if (frame.data.empty() && frame.end == PacketEnd::none) {
        return WireError::empty_data;
      }
      break;
    }
    case FrameType::promise:
      frame.acked = read_be(payload + kTimeLength, 8);
      // Promises are measured against the last token, not against each other. After a token at 100
      // and a promise of 150, a promise of 120 passes and one of 90 is refused. The acknowledged
      // count is left for Lockstep::promised to judge.
      if (frame.time < last_token_time_) {
        return WireError::promise_backwards;
      }
      break;
    default:
      break;
  }
  // Equal times pass, so several tokens may share one moment.
  if ((is_token_frame(frame.type) || frame.type == FrameType::goodbye) &&
      frame.time < last_token_time_) {
    return WireError::time_backwards;
  }
  if (is_token_frame(frame.type)) {
    last_token_time_ = frame.time;
  }
  // Frees the buffer for the next frame but leaves its bytes in place, so frame.data still holds
  // during the sink call.
  held_ = 0;
  sink.frame(frame);
  return WireError::none;
}

// Appends without clearing `out`. The fields take 4 + 2 + 1 + 1 + 8 = 16 bytes, in the order in
// which wanted() steps through them.
void encode_greeting(const Greeting& greeting, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  append_be(out, kWireVersion, 2);
  out.push_back(static_cast<std::uint8_t>(greeting.role));
  out.push_back(0);
  append_be(out, static_cast<std::uint64_t>(greeting.time), 8);
}

void encode_frame(const Frame& frame, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(frame.type));
  // The length goes out before the payload and has only two bytes, so the caller must keep the
  // characters within what length_fits accepts.
  append_be(out, payload_length_of(frame), 2);
  if (frame.type == FrameType::keepalive) {
    return;
  }
  append_be(out, static_cast<std::uint64_t>(frame.time), 8);
  switch (frame.type) {
    case FrameType::fct:
      out.push_back(static_cast<std::uint8_t>(frame.fct_count));
      break;
    case FrameType::data:
      out.push_back(static_cast<std::uint8_t>(frame.end));
      out.insert(out.end(), frame.data.begin(), frame.data.end());
      break;
    case FrameType::promise:
      append_be(out, frame.acked, 8);
      break;
    default:
      break;
  }
}

// frame.data borrows the token's characters, so the frame must be encoded while they still exist.
Frame frame_of(const LinkToken& token, BoardTime time) {
  Frame frame;
  frame.time = time;
  switch (token.kind) {
    case LinkTokenKind::silence:
      frame.type = FrameType::silence;
      break;
    case LinkTokenKind::nulls:
      frame.type = FrameType::nulls;
      break;
    case LinkTokenKind::fct:
      frame.type = FrameType::fct;
      frame.fct_count = token.count;
      break;
    case LinkTokenKind::data:
      frame.type = FrameType::data;
      frame.end = token.end;
      frame.data = token.data;
      break;
  }
  return frame;
}

LinkToken token_of(const Frame& frame) {
  switch (frame.type) {
    case FrameType::nulls:
      return LinkToken::nulls();
    case FrameType::fct:
      return LinkToken::fcts(frame.fct_count);
    case FrameType::data:
      return LinkToken::characters(frame.data, frame.end);
    // Every other type turns into silence, promises and keepalives included, so callers must pass
    // only token frames, as TcpCable::frame does.
    default:
      return LinkToken::silence();
  }
}

}  // namespace board::wire
