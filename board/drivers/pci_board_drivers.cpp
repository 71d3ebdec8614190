// The drivers of the two kinds of PCI board. Each board carries an on-chip bus
// of its own, which the driver registers with the driver manager: the quill board
// driver gives the n-th quill board it takes (from 0) the n-th table of
// wren_quill_io_resources and a board beyond the tables' count none; the linnet
// board's bus has no resources.
#include <drvmgr/drivers.h>

#include <string>

#include "drvmgr/driver_manager.h"

namespace board {

namespace {

void register_board_bus(Device& device, const std::string& name, const drvmgr_bus_res* resources,
                        std::string resources_name) {
  DriverManager::current().register_bus(
      name, DRVMGR_BUS_TYPE_TESSEL, resources, std::move(resources_name),
      static_cast<BridgeHardware*>(device.hardware())->devices, &device);
}

void quill_io_init(Device& device) {
  std::size_t tables = 0;
  while (wren_quill_io_resources[tables] != nullptr) {
    ++tables;
  }
  const std::size_t board = device.minor_drv();
  const drvmgr_bus_res* resources = board < tables ? wren_quill_io_resources[board] : nullptr;
  const std::string table =
      resources != nullptr ? "wren_quill_io_resources[" + std::to_string(board) + "]" : "";
  device.setting = resources != nullptr ? "its bus gets " + table : "its bus gets no table";
  register_board_bus(device, "quill" + std::to_string(board), resources, table);
}

void linnet_init(Device& device) {
  register_board_bus(device, "linnet" + std::to_string(device.minor_drv()), nullptr, "");
}

constexpr std::uint64_t kQuillIds[] = {DRIVER_PCIID_WREN_QUILL_IO};
constexpr std::uint64_t kLinnetIds[] = {DRIVER_PCIID_WREN_LINNET};

constexpr Driver kQuillDriver{"quill PCI I/O board driver", DRVMGR_BUS_TYPE_PCI, kQuillIds,
                              quill_io_init};
constexpr Driver kLinnetDriver{"linnet PCI board driver", DRVMGR_BUS_TYPE_PCI, kLinnetIds,
                               linnet_init};

}  // namespace

}  // namespace board

extern "C" {

void wren_quill_io_register_drv(void) {
  board::DriverManager::current().register_driver(board::kQuillDriver);
}

void wren_linnet_register_drv(void) {
  board::DriverManager::current().register_driver(board::kLinnetDriver);
}

}  // extern "C"
