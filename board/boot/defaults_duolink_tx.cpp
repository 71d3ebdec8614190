// What the duolink-tx board carries unless its command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{"duolink-tx", 1, CableMode::none};
}  // namespace board
