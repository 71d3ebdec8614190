// The SpaceWire link driver of the board support package: one device node per
// link controller on the board's bus, "/dev/vlink0", "/dev/vlink1", ... in bus
// order. Its registration routine is one of the board's bus drivers.
#pragma once

namespace board {

// Registers the driver in the first free slot of the driver table; its
// initialisation creates the wait semaphores and the device nodes. A board whose
// configuration has too few semaphores stops here with a fatal error.
void register_spacewire_driver();

}  // namespace board
