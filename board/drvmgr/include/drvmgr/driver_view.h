// The driver manager's view as the board prints it on the kernel message port:
// the drivers in registration order, then each bus with its devices, which driver
// took each device, and the resources and keys that it used.
#pragma once

#include <string>

#include "drvmgr/driver_manager.h"

namespace board {

std::string driver_view(const DriverManager& manager);

}  // namespace board
