// The UART console driver (see uart_driver.h).
#include "drivers/uart_driver.h"

#include <drvmgr/drivers.h>

#include <memory>

#include "console/uart.h"

namespace board {

namespace {

constexpr std::uint64_t kUartIds[] = {DRIVER_TESSEL_UART_ID};

// The hardware pointer carries no type, so the bus must register a Uart model under this identity.
// The UartDevice takes it by reference.
void uart_init(Device& device) {
  device.set_state(std::make_unique<UartDevice>(*static_cast<Uart*>(device.hardware())));
  // unite() numbers the device before this runs: the first UART taken is the console, and the
  // others keep an empty setting, which the view omits.
  device.setting = device.minor_drv() == 0 ? "console" : "";
}

constexpr Driver kUartDriver{"UART console driver", DRVMGR_BUS_TYPE_TESSEL, kUartIds, uart_init};

}  // namespace

const Driver& uart_driver() { return kUartDriver; }

Uart* console_uart(const DriverManager& manager) {
  Device* device = manager.device_of(kUartDriver, 0);
  UartDevice* uart = device != nullptr ? device->state<UartDevice>() : nullptr;
  return uart != nullptr ? &uart->uart() : nullptr;
}

}  // namespace board

extern "C" void tessel_uart_register_drv(void) {
  board::DriverManager::current().register_driver(board::kUartDriver);
}
