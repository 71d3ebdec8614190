// Which cable the board lays at its link controllers.
#pragma once

namespace board {

// loop: controller 0 and controller 1 of this board joined in memory; none:
// unconnected; listen, connect: one controller joined to a board in another
// process over TCP, this side waiting for the peer or reaching out to it.
enum class CableMode { loop, none, listen, connect };

}  // namespace board
