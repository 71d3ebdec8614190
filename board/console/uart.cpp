// Polled console UART (see uart.h).
#include "console/uart.h"

#include <utility>

namespace board {

namespace {

constexpr std::uint64_t kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit

}  // namespace

Uart::Uart(BoardClock& clock, std::uint32_t baud, std::function<void(std::string_view)> line)
    : clock_(clock), baud_(baud), line_(std::move(line)) {}

void Uart::transmit(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  line_(bytes);
  // Charged from the running character count, so that rounding never drifts.
  // Split so that the product cannot overflow however long the board runs.
  const auto elapsed = [this](std::uint64_t characters) {
    const std::uint64_t bit_time = kBitsPerCharacter * kSecond;
    return static_cast<BoardTime>(characters / baud_ * bit_time +
                                  characters % baud_ * bit_time / baud_);
  };
  const BoardTime before = elapsed(characters_);
  characters_ += bytes.size();
  clock_.charge(elapsed(characters_) - before);
}

}  // namespace board
