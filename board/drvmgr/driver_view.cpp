// The driver manager's view (see driver_view.h).
#include "drvmgr/driver_view.h"

namespace board {

namespace {

std::string device_name(const Device& device) {
  return device.name() + " " + std::to_string(device.minor_bus());
}

// For a first UART named "uart" without a resource entry this gives "  uart 0: UART console
// driver, no resources; console".
std::string device_line(const Device& device) {
  std::string line = "  " + device_name(device) + ": ";
  if (device.driver() == nullptr) {
    // unite() looks up the resource entry only after it has found a matching driver, so a device
    // of a kind that no driver takes shows the plain "no driver", even if the configuration has an
    // entry for it.
    const bool refused = device.resource() != nullptr && device.resource()->keys == nullptr;
    return line + (refused ? "no driver (null key list)" : "no driver") + "\n";
  }
  line += device.driver()->name;
  if (device.resource() == nullptr) {
    line += ", no resources";
  } else if (device.keys_used().empty()) {
    // The device has an entry with a key list, but the driver found none of the keys it asked for,
    // or asked for none.
    line += ", resources: no keys used";
  } else {
    line += ", resources:";
    for (const std::string& key : device.keys_used()) {
      line += " " + key;
    }
  }
  if (!device.setting.empty()) {
    line += "; " + device.setting;
  }
  return line + "\n";
}

}  // namespace

std::string driver_view(const DriverManager& manager) {
  std::string view =
      "driver manager: " + std::to_string(manager.drivers().size()) + " drivers registered\n";
  // Positions count from 1 and follow registration order, which is also the order in which
  // driver_for() tries the drivers.
  std::size_t position = 1;
  for (const Driver* driver : manager.drivers()) {
    view += "  " + std::to_string(position++) + " " + driver->name + "\n";
  }
  for (const auto& bus : manager.buses()) {
    view += "bus " + bus->name();
    view +=
        bus->bridge() != nullptr ? " behind " + device_name(*bus->bridge()) : " on the processor";
    view += bus->resources_name().empty() ? ", no resources\n"
                                          : ", resources " + bus->resources_name() + "\n";
    for (const Device* device : bus->devices()) {
      view += device_line(*device);
    }
  }
  return view;
}

}  // namespace board
