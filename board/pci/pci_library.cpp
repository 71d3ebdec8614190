// The PCI library's automatic configuration: a host-bridge driver registers its
// settings for the bus and then has the bus configured, which fills the library's
// record of the host bridge's bus, pci_hb, that the configuration provides.
#include <pci/cfg.h>

#include <cstdint>
#include <cstring>

namespace {

// Each board found gets a memory window of this size, from the bus's memory start on.
constexpr std::uint32_t kBoardWindow = 0x0100'0000;

pci_auto_setup registered_setup;
bool setup_registered = false;

}  // namespace

extern "C" {

int pci_config_auto_register(void* config) {
  if (config == nullptr) {
    return -1;
  }
  std::memcpy(&registered_setup, config, sizeof registered_setup);
  setup_registered = true;
  return 0;
}

int pci_config_auto(void) {
  if (!setup_registered) {
    return -1;
  }
  pci_hb = pci_bus{};
  pci_hb.configured = 1;
  pci_hb.bus_number = 0;
  pci_hb.device_count = registered_setup.board_count;
  pci_hb.mem_start = registered_setup.mem_start;
  pci_hb.mem_next = registered_setup.mem_start + registered_setup.board_count * kBoardWindow;
  pci_hb.io_start = registered_setup.io_start;
  setup_registered = false;
  return 0;
}

}  // extern "C"
