// The board's devices (see board_devices.h).
#include "board_devices.h"

#include <drvmgr/drivers.h>

#include "console/uart.h"
#include "models/spacewire_bus.h"

namespace board {

// Lists the on-chip devices in the order they are pushed, which is the order a bus scan sees them,
// and pairs each with the model behind it, or null where it has none. The UART and link
// controllers are held by address, so both must outlive this object. The buses behind the PCI host
// core and the quill boards belong to bridges_, so the raw pointers in the device entries last as
// long as this object does.
BoardDevices::BoardDevices(const BoardOptions& options, Uart& uart, SpaceWireBus& spacewire) {
  if (options.interrupt_controller) {
    on_chip_.push_back({DRIVER_TESSEL_IRQCTRL_ID, "interrupt controller", nullptr});
  }
  on_chip_.push_back({DRIVER_TESSEL_OSTLER_ID, "general-purpose timer", nullptr});
  on_chip_.push_back({DRIVER_TESSEL_UART_ID, "UART", &uart});
  for (std::size_t i = 0; i < spacewire.size(); ++i) {
    on_chip_.push_back(
        {DRIVER_TESSEL_SPW_ID, "SpaceWire link controller", &spacewire.controller(i)});
  }
  // Only an unset option means no PCI; a count of 0 still adds the host core with an empty bus.
  if (!options.pci_quill_boards) {
    return;
  }
  auto pci_bus = std::make_unique<BridgeHardware>();
  for (unsigned i = 0; i < *options.pci_quill_boards; ++i) {
    auto quill_bus = std::make_unique<BridgeHardware>();
    quill_bus->devices = {{DRIVER_TESSEL_TAMBER_ID, "memory controller", nullptr},
                          {DRIVER_TESSEL_OSTLER_ID, "general-purpose timer", nullptr},
                          {DRIVER_TESSEL_HALVOR_ID, "MIL-STD-1553 core", nullptr}};
    pci_bus->devices.push_back(
        {DRIVER_PCIID_WREN_QUILL_IO, "quill PCI I/O board", quill_bus.get()});
    // Moving the unique_ptr leaves the bus where it is, so the address taken above stays good.
    bridges_.push_back(std::move(quill_bus));
  }
  on_chip_.push_back({DRIVER_TESSEL_ARBOR2_ID, "second-generation PCI host core", pci_bus.get()});
  bridges_.push_back(std::move(pci_bus));
  on_chip_.push_back({DRIVER_TESSEL_ETHMAC_ID, "Ethernet MAC", nullptr});
  on_chip_.push_back({DRIVER_TESSEL_PINDLE_ID, "general-purpose I/O core", nullptr});
}

bool BoardDevices::has_interrupt_controller() const {
  for (const BusDevice& device : on_chip_) {
    if (device.id == DRIVER_TESSEL_IRQCTRL_ID) {
      return true;
    }
  }
  return false;
}

}  // namespace board
