// What the duolink-tx board runs, as --help tells it, and what it carries unless its
// command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{
    "duolink-tx",
    "Runs the transmit side of the SpaceWire link test, for the transmitting "
    "board of a pair: sends a 14-byte test packet on link controller 0 (/dev/vlink0) once "
    "a second. Its controller 0 is cabled over TCP to the receiving board (duolink-rx), "
    "which it reaches at 127.0.0.1:47100 unless --cable says otherwise.",
    1,
    "connect:127.0.0.1:47100",
    true,
    0,
    wire::BoardRole::transmitting};
}  // namespace board
