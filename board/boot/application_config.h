// The platform tables that the application's configuration defines, by the names
// the executive reads them under.
#pragma once

#include "board.h"

namespace board {

BoardConfig application_config();

}  // namespace board
