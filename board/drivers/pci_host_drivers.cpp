// The drivers of the three kinds of PCI host core. A host core that a driver
// takes brings up its PCI bus: the driver passes its settings for the bus to the
// PCI library's configuration (pci_config_lib_register), has the bus configured
// (pci_config_lib_init, which fills pci_hb), and registers the bus with the
// driver manager under the PCI bus resources, pcibus_drv_resources, with the
// boards that its scan found.
#include <drvmgr/drivers.h>
#include <pci/cfg.h>

#include <cstdio>
#include <string>

#include "drvmgr/driver_manager.h"

// The PCI configuration is the application's; a board built without one has none.
extern "C" __attribute__((weak)) int (*const pci_config_lib_register)(void* config);
extern "C" __attribute__((weak)) int (*const pci_config_lib_init)(void);

namespace board {

namespace {

// The settings of a host core's bus unless its keys say otherwise.
constexpr unsigned int kDefaultMemoryStart = 0xe000'0000;
constexpr unsigned int kDefaultIoStart = 0xfff0'0000;

void pci_host_init(Device& device) {
  DriverManager& manager = DriverManager::current();
  const auto& boards = static_cast<BridgeHardware*>(device.hardware())->devices;
  pci_auto_setup setup{};
  setup.board_count = static_cast<std::uint32_t>(boards.size());
  setup.mem_start = device.key_int("memStart").value_or(kDefaultMemoryStart);
  setup.io_start = device.key_int("ioStart").value_or(kDefaultIoStart);
  if (&pci_config_lib_register == nullptr || &pci_config_lib_init == nullptr ||
      pci_config_lib_register(&setup) != 0 || pci_config_lib_init() != 0) {
    device.setting = "PCI bus not configured";
    return;
  }
  char window[32];
  std::snprintf(window, sizeof window, "PCI memory from 0x%08x", setup.mem_start);
  device.setting = window;
  std::size_t pci_buses = 0;
  for (const auto& bus : manager.buses()) {
    pci_buses += bus->bus_type() == DRVMGR_BUS_TYPE_PCI ? 1 : 0;
  }
  manager.register_bus("pci" + std::to_string(pci_buses), DRVMGR_BUS_TYPE_PCI,
                       &pcibus_drv_resources, "pcibus_drv_resources", boards, &device);
}

constexpr std::uint64_t kTrellisIds[] = {DRIVER_TESSEL_TRELLIS_ID};
constexpr std::uint64_t kArborIds[] = {DRIVER_TESSEL_ARBOR_ID};
constexpr std::uint64_t kArbor2Ids[] = {DRIVER_TESSEL_ARBOR2_ID};

constexpr Driver kTrellisDriver{"PCI host-bridge driver (trellis)", DRVMGR_BUS_TYPE_TESSEL,
                                kTrellisIds, pci_host_init};
constexpr Driver kArborDriver{"PCI host-bridge driver (arbor)", DRVMGR_BUS_TYPE_TESSEL, kArborIds,
                              pci_host_init};
constexpr Driver kArbor2Driver{"PCI host-bridge driver (arbor2)", DRVMGR_BUS_TYPE_TESSEL,
                               kArbor2Ids, pci_host_init};

}  // namespace

}  // namespace board

extern "C" {

void trellis_pci_register_drv(void) {
  board::DriverManager::current().register_driver(board::kTrellisDriver);
}

void arbor_pci_register_drv(void) {
  board::DriverManager::current().register_driver(board::kArborDriver);
}

void arbor2_pci_register_drv(void) {
  board::DriverManager::current().register_driver(board::kArbor2Driver);
}

}  // extern "C"
