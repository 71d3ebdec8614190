// The UART console driver: it takes the UARTs of the on-chip bus; the first it
// takes is the console behind "/dev/console", which the console driver in slot 0
// of the driver table writes to.
#pragma once

#include "drvmgr/driver_manager.h"

namespace board {

class Uart;

class UartDevice final : public DeviceState {
 public:
  explicit UartDevice(Uart& uart) : uart_(uart) {}
  Uart& uart() const { return uart_; }

 private:
  Uart& uart_;
};

const Driver& uart_driver();
// The console UART, or null when the driver took none.
Uart* console_uart(const DriverManager& manager);

}  // namespace board
