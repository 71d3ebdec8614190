// What the duolink board carries unless its command line says otherwise.
#include "boot/board_options.h"

namespace board {
extern const BoardDefaults deliverable_defaults{"duolink", 2, CableMode::loop};
}  // namespace board
