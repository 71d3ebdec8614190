// What the duolink board runs, as --help tells it, and what it carries unless its
// command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{
    "duolink",
    "Runs both sides of the SpaceWire link test on one board, link controller 0 "
    "cabled to link controller 1: the transmit side sends a 14-byte test packet on "
    "controller 0 (/dev/vlink0) once a second, and the receive side reads the packets on "
    "controller 1 (/dev/vlink1) and prints them.",
    2,
    "loop",
    false,
    0,
    wire::BoardRole::transmitting};
}  // namespace board
