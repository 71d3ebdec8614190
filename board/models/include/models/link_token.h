// What one end of a SpaceWire link puts on the wire, as the far end's receiver
// takes it: the link's own signalling (a transmitter that starts sending NULLs or
// falls silent, flow-control tokens) and bursts of data characters. A cable
// carries these between two controllers.
#pragma once

#include <cstdint>
#include <span>

namespace board {

enum class LinkTokenKind : std::uint8_t {
  silence,  // the transmitter stopped driving the line
  nulls,    // the transmitter is driving the line; its first NULL is complete
  fct,      // `count` flow-control tokens, each a grant of 8 characters
  data,     // data characters, then the packet's end marker if `end` is not none
};

enum class PacketEnd : std::uint8_t { none, eop, eep };

struct LinkToken {
  LinkTokenKind kind = LinkTokenKind::silence;
  std::uint32_t count = 0;             // fct
  std::span<const std::uint8_t> data;  // data: valid only during the call that carries it
  PacketEnd end = PacketEnd::none;     // data

  static LinkToken silence() { return LinkToken{LinkTokenKind::silence, 0, {}, PacketEnd::none}; }
  static LinkToken nulls() { return LinkToken{LinkTokenKind::nulls, 0, {}, PacketEnd::none}; }
  static LinkToken fcts(std::uint32_t count) {
    return LinkToken{LinkTokenKind::fct, count, {}, PacketEnd::none};
  }
  static LinkToken characters(std::span<const std::uint8_t> bytes, PacketEnd end) {
    return LinkToken{LinkTokenKind::data, 0, bytes, end};
  }
};

}  // namespace board
