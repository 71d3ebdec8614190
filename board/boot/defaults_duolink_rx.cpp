// What the duolink-rx board runs, as --help tells it, and what it carries unless its
// command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{
    "duolink-rx",
    "Runs the receive side of the SpaceWire link test, for the receiving board "
    "of a pair: reads the packets on link controller 1 (/dev/vlink1) and prints them. Its "
    "controller 1 is cabled over TCP to the transmitting "
    "board (duolink-tx), for which it listens on 127.0.0.1:47100 unless --cable says otherwise.",
    2,
    "listen:127.0.0.1:47100",
    true,
    1,
    wire::BoardRole::receiving};
}  // namespace board
