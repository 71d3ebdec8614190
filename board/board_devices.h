// The devices that the board's options put on the processor's on-chip bus, in
// scan order, with the hardware behind each: the interrupt controller (unless
// left out), the timer, the UART and the link controllers; on the PCI board also
// the second-generation PCI host core with the quill boards on its PCI bus, each
// with its memory controller, timer and MIL-STD-1553 core, an Ethernet MAC and a
// general-purpose I/O core.
#pragma once

#include <memory>
#include <vector>

#include "boot/board_options.h"
#include "drvmgr/driver_manager.h"

namespace board {

class SpaceWireBus;
class Uart;

class BoardDevices final {
 public:
  BoardDevices(const BoardOptions& options, Uart& uart, SpaceWireBus& spacewire);
  BoardDevices(const BoardDevices&) = delete;
  BoardDevices& operator=(const BoardDevices&) = delete;

  const std::vector<BusDevice>& on_chip() const { return on_chip_; }
  bool has_interrupt_controller() const;

 private:
  std::vector<BusDevice> on_chip_;
  // The buses behind the PCI host core and the quill boards.
  std::vector<std::unique_ptr<BridgeHardware>> bridges_;
};

}  // namespace board
