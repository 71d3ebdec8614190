// The cable's wire format on its own: exact bytes of the greeting and of each
// frame type, written out by hand so that the format does not follow the host's
// byte order; a round trip of every frame type through the encoder and the
// decoder in any split of the stream; every malformed stream refused at the byte
// that shows the fault, with what came before it delivered and nothing after;
// a sink that drops the connection; and a decoder that allocates nothing.
#include "cable/wire_format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "counted_allocations.h"

namespace board::wire {

// Failures name the error.
void PrintTo(WireError error, std::ostream* out) { *out << describe(error); }

}  // namespace board::wire

namespace {

using board::BoardTime;
using board::LinkToken;
using board::LinkTokenKind;
using board::PacketEnd;
using namespace board::wire;

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Eight big-endian bytes, written out by shifts rather than by the code under test.
Bytes be64(std::uint64_t value) {
  Bytes bytes;
  for (int shift = 56; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return bytes;
}

Bytes at_time(BoardTime time) { return be64(static_cast<std::uint64_t>(time)); }

// A frame of `type` with a correct length field.
Bytes frame_bytes(std::uint8_t type, const Bytes& payload) {
  return cat({{type, static_cast<std::uint8_t>(payload.size() >> 8),
               static_cast<std::uint8_t>(payload.size())},
              payload});
}

// A good greeting of the transmitting board at 5 ns, and what a recorder makes of it.
const Bytes kGreeting{'D', 'L', 'N', 'K', 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5};
const std::string kGreetingSeen = "greeting transmitting 5";

std::string describe_frame(const Frame& frame) {
  std::ostringstream text;
  static const char* const names[] = {"?",    "nulls",   "silence",   "fct",
                                      "data", "promise", "keepalive", "goodbye"};
  const auto type = static_cast<unsigned>(frame.type);
  text << (type < 8 ? names[type] : "?");
  if (frame.type != FrameType::keepalive) {
    text << " " << frame.time;
  }
  switch (frame.type) {
    case FrameType::fct:
      text << " x" << frame.fct_count;
      break;
    case FrameType::data: {
      static const char* const ends[] = {"none", "eop", "eep"};
      text << " " << ends[static_cast<unsigned>(frame.end)] << " [";
      for (std::size_t i = 0; i < frame.data.size(); ++i) {
        text << (i == 0 ? "" : " ") << static_cast<unsigned>(frame.data[i]);
      }
      text << "]";
      break;
    }
    case FrameType::promise:
      text << " acked " << frame.acked;
      break;
    default:
      break;
  }
  return text.str();
}

std::string describe_greeting(const Greeting& greeting) {
  return std::string("greeting ") +
         (greeting.role == BoardRole::transmitting ? "transmitting " : "receiving ") +
         std::to_string(greeting.time);
}

// Writes down each sink call, the data copied while it is valid.
class Recorder final : public FrameSink {
 public:
  void greeting(const Greeting& greeting) override { seen.push_back(describe_greeting(greeting)); }
  void frame(const Frame& frame) override { seen.push_back(describe_frame(frame)); }

  std::vector<std::string> seen;
};

// The pieces of `bytes` when it is cut before each offset in `cuts` (ascending).
std::vector<Bytes> pieces_of(const Bytes& bytes, const std::vector<std::size_t>& cuts) {
  std::vector<Bytes> pieces;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                        bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    from = cut;
  }
  pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
  return pieces;
}

// The ways a stream is fed: whole, in two pieces cut at each byte boundary, and
// a byte at a time.
std::vector<std::vector<std::size_t>> splits_of(std::size_t size) {
  std::vector<std::vector<std::size_t>> splits{{}};
  std::vector<std::size_t> every;
  for (std::size_t cut = 1; cut < size; ++cut) {
    splits.push_back({cut});
    every.push_back(cut);
  }
  splits.push_back(every);
  return splits;
}

std::string split_name(const std::vector<std::size_t>& cuts, std::size_t size) {
  if (cuts.empty()) {
    return "whole";
  }
  if (cuts.size() > 1 && cuts.size() + 1 == size) {
    return "byte by byte";
  }
  return "cut before " + std::to_string(cuts[0]);
}

// ---- exact bytes ----------------------------------------------------------------

TEST(WireEncoding, TheGreetingIsMagicVersionRoleReservedAndTimeBigEndian) {
  Bytes out{0xaa};  // the encoder appends
  encode_greeting({BoardRole::receiving, 0x0102030405060708}, out);
  const Bytes expected{0xaa, 'D',  'L',  'N',  'K',  0x00, 0x01, 0x02, 0x00,
                       0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(expected, out);
  EXPECT_EQ(kGreetingSize + 1, out.size());
}

struct EncodingCase {
  const char* name;
  Frame frame;
  Bytes bytes;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class WireFrameEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(WireFrameEncoding, HasExactlyTheseBytes) {
  const EncodingCase& c = GetParam();
  Bytes out;
  encode_frame(c.frame, out);
  EXPECT_EQ(c.bytes, out);
}

const std::uint8_t kSomeData[] = {0x41, 0x42, 0xff};

std::vector<EncodingCase> encoding_cases() {
  const auto frame = [](FrameType type, BoardTime time) {
    Frame f;
    f.type = type;
    f.time = time;
    return f;
  };
  Frame fct = frame(FrameType::fct, 0x0102030405060708);
  fct.fct_count = 7;
  Frame data = frame(FrameType::data, 0x1112131415161718);
  data.end = PacketEnd::eep;
  data.data = kSomeData;
  Frame promise = frame(FrameType::promise, 0x7fffffffffffffff);
  promise.acked = 0x8000000000000001;
  return {
      {"Nulls",
       frame(FrameType::nulls, 0x0102030405060708),
       {0x01, 0x00, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
      {"Silence",
       frame(FrameType::silence, 256),
       {0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
      {"Fct", fct, {0x03, 0x00, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x07}},
      {"Data",
       data,
       {0x04, 0x00, 0x0c, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x02, 0x41, 0x42, 0xff}},
      {"Promise",
       promise,
       {0x05, 0x00, 0x10, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01}},
      {"Keepalive", frame(FrameType::keepalive, 0), {0x06, 0x00, 0x00}},
      {"Goodbye",
       frame(FrameType::goodbye, 1),
       {0x07, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
}

INSTANTIATE_TEST_SUITE_P(Frames, WireFrameEncoding, ::testing::ValuesIn(encoding_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- round trip -------------------------------------------------------------------

TEST(WireRoundTrip, EveryFrameTypeComesBackAsItWentInWhereverTheStreamIsCut) {
  std::vector<std::uint8_t> full(kMaxDataBytes);
  for (std::size_t i = 0; i < full.size(); ++i) {
    full[i] = static_cast<std::uint8_t>(0xf0 - i);
  }
  const std::uint8_t one[] = {9};
  std::vector<Frame> frames{
      frame_of(LinkToken::nulls(), 0),
      frame_of(LinkToken::fcts(1), 10),
      frame_of(LinkToken::fcts(7), 10),
      frame_of(LinkToken::characters(full, PacketEnd::none), 20),
      frame_of(LinkToken::characters(one, PacketEnd::eop), 21),
      frame_of(LinkToken::characters({}, PacketEnd::eep), 21),
      frame_of(LinkToken::silence(), 1'000'000'000'000),
  };
  Frame promise;
  promise.type = FrameType::promise;
  promise.time = kNever;
  promise.acked = 0xfedcba9876543210;
  frames.push_back(promise);
  frames.push_back(Frame{});  // keepalive
  Frame goodbye;
  goodbye.type = FrameType::goodbye;
  goodbye.time = 1'000'000'000'000;
  frames.push_back(goodbye);

  const Greeting greeting{BoardRole::receiving, 123456789};
  Bytes stream;
  encode_greeting(greeting, stream);
  std::vector<std::string> sent{describe_greeting(greeting)};
  for (const Frame& frame : frames) {
    encode_frame(frame, stream);
    sent.push_back(describe_frame(frame));
  }

  for (const auto& cuts : splits_of(stream.size())) {
    SCOPED_TRACE(split_name(cuts, stream.size()));
    FrameDecoder decoder;
    Recorder recorder;
    for (const Bytes& piece : pieces_of(stream, cuts)) {
      ASSERT_EQ(WireError::none, decoder.feed(piece, recorder));
    }
    EXPECT_EQ(sent, recorder.seen);
    EXPECT_TRUE(decoder.greeted());
  }
}

TEST(WireRoundTrip, TokenFramesCarryTheirTokens) {
  const std::uint8_t bytes[] = {1, 2, 3};
  const LinkToken tokens[] = {LinkToken::silence(), LinkToken::nulls(), LinkToken::fcts(3),
                              LinkToken::characters(bytes, PacketEnd::eop)};
  const FrameType types[] = {FrameType::silence, FrameType::nulls, FrameType::fct, FrameType::data};
  for (std::size_t i = 0; i < std::size(tokens); ++i) {
    const Frame frame = frame_of(tokens[i], 42);
    EXPECT_EQ(types[i], frame.type);
    EXPECT_EQ(42, frame.time);
    const LinkToken back = token_of(frame);
    EXPECT_EQ(tokens[i].kind, back.kind);
    EXPECT_EQ(tokens[i].count, back.count);
    EXPECT_EQ(tokens[i].end, back.end);
    EXPECT_EQ(tokens[i].data.data(), back.data.data());
    EXPECT_EQ(tokens[i].data.size(), back.data.size());
  }
}

// ---- malformed streams ---------------------------------------------------------------

struct MalformedCase {
  const char* name;
  Bytes bytes;  // the stream up to and including the byte that shows the fault
  WireError error;
  std::vector<std::string> before;  // what the sink gets before the fault
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class WireMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Whole, in two pieces cut anywhere, and byte by byte: every feed before the
// faulty byte succeeds, the one that holds it fails, and every later one fails
// alike without a sink call, the frame that follows the fault included. After
// reset() the decoder takes a new connection.
TEST_P(WireMalformed, IsRefusedAtItsFaultyByteAndStaysRefusedUntilReset) {
  const MalformedCase& c = GetParam();
  const std::size_t fault_at = c.bytes.size() - 1;
  const Bytes stream = cat({c.bytes, frame_bytes(6, {}), frame_bytes(1, at_time(100))});
  for (const auto& cuts : splits_of(stream.size())) {
    SCOPED_TRACE(split_name(cuts, stream.size()));
    FrameDecoder decoder;
    Recorder recorder;
    std::size_t fed = 0;
    for (const Bytes& piece : pieces_of(stream, cuts)) {
      fed += piece.size();
      EXPECT_EQ(fed <= fault_at ? WireError::none : c.error, decoder.feed(piece, recorder));
    }
    EXPECT_EQ(c.before, recorder.seen);
    EXPECT_EQ(c.error, decoder.feed(kGreeting, recorder));
    EXPECT_EQ(c.before, recorder.seen);

    decoder.reset();
    EXPECT_FALSE(decoder.greeted());
    recorder.seen.clear();
    EXPECT_EQ(WireError::none, decoder.feed(cat({kGreeting, frame_bytes(1, at_time(0)),
                                                 frame_bytes(3, cat({at_time(0), {2}}))}),
                                            recorder));
    EXPECT_EQ((std::vector<std::string>{kGreetingSeen, "nulls 0", "fct 0 x2"}), recorder.seen);
  }
}

std::vector<MalformedCase> malformed_cases() {
  const Bytes greeting_head{'D', 'L', 'N', 'K', 0, 1, 1, 0};
  const Bytes nulls_at_10 = frame_bytes(1, at_time(10));
  const auto after_nulls = [&](const Bytes& bytes) { return cat({kGreeting, nulls_at_10, bytes}); };
  const std::vector<std::string> greeted{kGreetingSeen};
  const std::vector<std::string> nulls_seen{kGreetingSeen, "nulls 10"};
  // A frame cut at the end of its length field.
  const auto header = [](std::uint8_t type, std::uint16_t length) {
    return Bytes{type, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  };
  return {
      {"MagicFirstByte", {'d'}, WireError::bad_magic, {}},
      {"MagicLastByte", {'D', 'L', 'N', 'X'}, WireError::bad_magic, {}},
      {"Version0", {'D', 'L', 'N', 'K', 0, 0}, WireError::bad_version, {}},
      {"Version256", {'D', 'L', 'N', 'K', 1, 0}, WireError::bad_version, {}},
      {"Role0", {'D', 'L', 'N', 'K', 0, 1, 0}, WireError::bad_role, {}},
      {"Role3", {'D', 'L', 'N', 'K', 0, 1, 3}, WireError::bad_role, {}},
      {"ReservedNotZero", {'D', 'L', 'N', 'K', 0, 1, 2, 0x80}, WireError::bad_reserved, {}},
      {"GreetingTimeNegative", cat({greeting_head, at_time(-1)}), WireError::bad_greeting_time, {}},
      {"Type0", cat({kGreeting, Bytes{0}}), WireError::unknown_type, greeted},
      {"Type8AfterAFrame", after_nulls({8}), WireError::unknown_type, nulls_seen},
      {"NullsLength9", after_nulls(header(1, 9)), WireError::bad_length, nulls_seen},
      {"SilenceLength7", after_nulls(header(2, 7)), WireError::bad_length, nulls_seen},
      {"FctLength8", after_nulls(header(3, 8)), WireError::bad_length, nulls_seen},
      {"DataLength8", after_nulls(header(4, 8)), WireError::bad_length, nulls_seen},
      {"DataLength66", after_nulls(header(4, 66)), WireError::bad_length, nulls_seen},
      {"DataLength65535", after_nulls(header(4, 0xffff)), WireError::bad_length, nulls_seen},
      {"PromiseLength8", after_nulls(header(5, 8)), WireError::bad_length, nulls_seen},
      {"KeepaliveLength1", after_nulls(header(6, 1)), WireError::bad_length, nulls_seen},
      {"GoodbyeLength0", after_nulls(header(7, 0)), WireError::bad_length, nulls_seen},
      {"FctCount0", after_nulls(frame_bytes(3, cat({at_time(10), {0}}))), WireError::bad_fct_count,
       nulls_seen},
      {"FctCount8", after_nulls(frame_bytes(3, cat({at_time(10), {8}}))), WireError::bad_fct_count,
       nulls_seen},
      {"DataEnd3", after_nulls(frame_bytes(4, cat({at_time(10), {3, 'x'}}))), WireError::bad_end,
       nulls_seen},
      {"DataWithoutCharacter", after_nulls(frame_bytes(4, cat({at_time(10), {0}}))),
       WireError::empty_data, nulls_seen},
      {"NullsTimeNegative", cat({kGreeting, frame_bytes(1, at_time(-1))}), WireError::negative_time,
       greeted},
      {"DataTimeNegative", cat({kGreeting, frame_bytes(4, cat({at_time(INT64_MIN), {1}}))}),
       WireError::negative_time, greeted},
      {"PromiseEarliestNegative", cat({kGreeting, frame_bytes(5, cat({at_time(-5), be64(0)}))}),
       WireError::negative_time, greeted},
      {"GoodbyeTimeNegative", cat({kGreeting, frame_bytes(7, at_time(-1))}),
       WireError::negative_time, greeted},
      {"SilenceBeforeNulls", after_nulls(frame_bytes(2, at_time(9))), WireError::time_backwards,
       nulls_seen},
      {"FctBeforeNulls", after_nulls(frame_bytes(3, cat({at_time(9), {1}}))),
       WireError::time_backwards, nulls_seen},
      {"DataBeforeNulls", after_nulls(frame_bytes(4, cat({at_time(0), {1}}))),
       WireError::time_backwards, nulls_seen},
      {"GoodbyeBeforeNulls", after_nulls(frame_bytes(7, at_time(9))), WireError::time_backwards,
       nulls_seen},
      // A promise sets no time that later tokens must follow; a token does.
      {"NullsBeforeNullsAfterAPromise",
       after_nulls(cat({frame_bytes(5, cat({at_time(50), be64(1)})), frame_bytes(1, at_time(9))})),
       WireError::time_backwards,
       {kGreetingSeen, "nulls 10", "promise 50 acked 1"}},
      {"PromiseBeforeNulls", after_nulls(frame_bytes(5, cat({at_time(9), be64(1)}))),
       WireError::promise_backwards, nulls_seen},
  };
}

INSTANTIATE_TEST_SUITE_P(Streams, WireMalformed, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Frames at the previous token frame's time, a promise at it, and a promise
// earlier than an earlier promise are all in order.
TEST(WireDecoder, EqualTimesAndPromisesThatGoBackAreInOrder) {
  FrameDecoder decoder;
  Recorder recorder;
  const Bytes stream =
      cat({kGreeting, frame_bytes(1, at_time(10)), frame_bytes(5, cat({at_time(30), be64(1)})),
           frame_bytes(5, cat({at_time(10), be64(1)})), frame_bytes(2, at_time(10)),
           frame_bytes(7, at_time(10))});
  EXPECT_EQ(WireError::none, decoder.feed(stream, recorder));
  EXPECT_EQ((std::vector<std::string>{kGreetingSeen, "nulls 10", "promise 30 acked 1",
                                      "promise 10 acked 1", "silence 10", "goodbye 10"}),
            recorder.seen);
}

// ---- the connection dropped from a sink ------------------------------------------

// Resets its decoder when the goodbye comes, as the cable does when it drops the
// connection.
class DroppingSink final : public FrameSink {
 public:
  explicit DroppingSink(FrameDecoder& decoder) : decoder_(decoder) {}
  void greeting(const Greeting&) override { ++calls; }
  void frame(const Frame& frame) override {
    ++calls;
    if (frame.type == FrameType::goodbye) {
      decoder_.reset();
    }
  }

  int calls = 0;

 private:
  FrameDecoder& decoder_;
};

TEST(WireDecoder, AResetFromTheSinkEndsTheFeedAndTheRestOfItsBytesAreNotLookedAt) {
  FrameDecoder decoder;
  DroppingSink sink(decoder);
  // After the goodbye, bytes that would be a fault in any stream: the old
  // connection's rest, which the new one must not see.
  const Bytes stream = cat({kGreeting, frame_bytes(7, at_time(3)), Bytes{0xff, 0xff}});
  EXPECT_EQ(WireError::none, decoder.feed(stream, sink));
  EXPECT_EQ(2, sink.calls);
  EXPECT_FALSE(decoder.greeted());
  EXPECT_EQ(WireError::none, decoder.feed(kGreeting, sink));
  EXPECT_TRUE(decoder.greeted());
  EXPECT_EQ(3, sink.calls);
}

// ---- allocation ----------------------------------------------------------------------

class CountingSink final : public FrameSink {
 public:
  void greeting(const Greeting&) override { ++calls; }
  void frame(const Frame&) override { ++calls; }
  int calls = 0;
};

TEST(WireDecoder, DecodingAllocatesNothing) {
  Bytes stream = kGreeting;
  const std::uint8_t characters[kMaxDataBytes] = {};
  for (BoardTime time = 0; time < 50; ++time) {
    encode_frame(frame_of(LinkToken::characters(characters, PacketEnd::eop), time), stream);
    encode_frame(frame_of(LinkToken::fcts(7), time), stream);
  }
  FrameDecoder decoder;
  CountingSink sink;
  const std::size_t before = board::testing::allocations();
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    const std::size_t size = std::min<std::size_t>(7, stream.size() - at);
    ASSERT_EQ(WireError::none, decoder.feed({stream.data() + at, size}, sink));
  }
  EXPECT_EQ(before, board::testing::allocations());
  EXPECT_EQ(101, sink.calls);
}

}  // namespace
