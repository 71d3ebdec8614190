// Which cable the board lays between its link controllers.
#pragma once

namespace board {

// loop: controller 0 and controller 1 of this board joined in memory; none: unconnected.
enum class CableMode { loop, none };

}  // namespace board
