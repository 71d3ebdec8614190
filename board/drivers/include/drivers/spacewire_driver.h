// The SpaceWire link driver of the board support package: it takes the link
// controllers of the on-chip bus and makes one device node per controller,
// "/dev/vlink0", "/dev/vlink1", ... in the order in which it took them.
#pragma once

#include "drvmgr/driver_manager.h"

namespace board {

class SpaceWireChannel;

const Driver& spacewire_driver();
// The channel of the controller behind "/dev/vlink<minor>", or null.
SpaceWireChannel* spacewire_channel(const DriverManager& manager, std::size_t minor);

}  // namespace board
