// A test board for the link test's tasks: the application's configuration with
// the link driver on the board's bus, two link controllers joined by the cable in
// memory.
#pragma once

#include "test_board.h"

namespace duolink_test {

board::testing::TestBoardOptions link_test_board();

}  // namespace duolink_test
