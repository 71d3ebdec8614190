// What the duolink-rx board carries unless its command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{"duolink-rx", 2, CableMode::none};
}  // namespace board
