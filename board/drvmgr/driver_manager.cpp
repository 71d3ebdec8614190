// The driver manager (see driver_manager.h).
#include "drvmgr/driver_manager.h"

#include <algorithm>
#include <string>

#include "drvmgr/bus_keys.h"

namespace board {

namespace {

// Set and restored by Running. It is null while no Running object is alive, and current()
// dereferences it without a check, so registration routines need one in scope.
DriverManager* running_manager = nullptr;

}  // namespace

std::optional<unsigned int> Device::key_int(const char* name) {
  const drvmgr_key* found =
      find_key(resource_ != nullptr ? resource_->keys : nullptr, name, DRVMGR_KT_INT);
  if (found == nullptr) {
    return std::nullopt;
  }
  // Noted on each successful lookup: a driver that asks twice for the same key has it listed twice
  // in the view.
  keys_used_.push_back(std::string(name) + "=" + std::to_string(found->key_value.i));
  return found->key_value.i;
}

DriverManager::DriverManager(DriverServices services) : services_(std::move(services)) {}

DriverManager& DriverManager::current() { return *running_manager; }

// The earlier manager is kept and put back by the destructor, so nested Running objects must end
// in reverse order of their creation.
DriverManager::Running::Running(DriverManager& manager) : previous_(running_manager) {
  running_manager = &manager;
}

DriverManager::Running::~Running() { running_manager = previous_; }

void DriverManager::register_drivers(const drvmgr_drv_reg_func* list) {
  for (; list != nullptr && *list != nullptr; ++list) {
    (*list)();
  }
}

void DriverManager::register_driver(const Driver& driver) { drivers_.push_back(&driver); }

Bus& DriverManager::register_bus(std::string name, std::uint32_t bus_type,
                                 const drvmgr_bus_res* resources, std::string resources_name,
                                 const std::vector<BusDevice>& devices, Device* bridge) {
  buses_.push_back(std::make_unique<Bus>(std::move(name), bus_type, resources,
                                         std::move(resources_name), bridge));
  Bus& bus = *buses_.back();
  for (const BusDevice& description : devices) {
    // Counted before the new device joins the bus, so it does not count itself: identities A, B, A
    // in scan order get instances 0, 0 and 1.
    const int minor_bus = static_cast<int>(
        std::count_if(bus.devices_.begin(), bus.devices_.end(),
                      [&](const Device* other) { return other->id() == description.id; }));
    devices_.push_back(std::make_unique<Device>(bus, description, minor_bus));
    bus.devices_.push_back(devices_.back().get());
  }
  return bus;
}

void DriverManager::initialize() {
  // By index: a bus that a bridge's driver registers adds devices behind this one.
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    // The device is held through its own pointer, so this reference stays valid if a bridge's init
    // registers a bus and the vector grows.
    unite(*devices_[i]);
  }
}

const Driver* DriverManager::driver_for(const Device& device) const {
  for (const Driver* driver : drivers_) {
    if (driver->bus_type == device.bus().bus_type() &&
        std::find(driver->ids.begin(), driver->ids.end(), device.id()) != driver->ids.end()) {
      return driver;
    }
  }
  return nullptr;
}

void DriverManager::unite(Device& device) {
  const Driver* driver = driver_for(device);
  if (driver == nullptr) {
    return;  // a device that no driver takes is never looked up
  }
  device.resource_ = find_resource(device.bus().resources(), device.id(), device.minor_bus());
  // An entry with a null key list is not the same as no entry: without an entry the driver still
  // takes the device and uses its defaults. Returning here leaves driver() null while resource()
  // stays set, which is how the view recognises this case.
  if (device.resource_ != nullptr && device.resource_->keys == nullptr) {
    return;  // the configuration keeps the device from its driver
  }
  device.driver_ = driver;
  // The device is not yet in taken_, so the count covers earlier devices only: a driver's first
  // device gets 0 and its second gets 1, across all buses.
  device.minor_drv_ = static_cast<std::size_t>(
      std::count_if(taken_.begin(), taken_.end(),
                    [driver](const Device* other) { return other->driver() == driver; }));
  // The number and this list are settled before init runs, so init can read minor_drv() and
  // device_of() already finds the device, though its state is null until the driver sets one.
  taken_.push_back(&device);
  driver->init(device);
}

std::vector<Device*> DriverManager::devices_of(const Driver& driver) const {
  std::vector<Device*> devices;
  for (Device* device : taken_) {
    if (device->driver() == &driver) {
      devices.push_back(device);
    }
  }
  return devices;
}

}  // namespace board

namespace board {

Device* DriverManager::device_of(const Driver& driver, std::size_t minor_drv) const {
  for (Device* device : taken_) {
    if (device->driver() == &driver && device->minor_drv() == minor_drv) {
      return device;
    }
  }
  return nullptr;
}

}  // namespace board
