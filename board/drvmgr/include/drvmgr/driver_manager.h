// The driver manager: the board's one registry of buses, devices and drivers. At
// start-up it calls the driver list's registration routines in order, takes in
// the buses that the board and the bus drivers register with their resource
// tables, gives each device to the first registered driver that takes its kind on
// its bus, and hands that driver the device and the keys of its resource entry. A
// device whose entry has a null key list is left without a driver. Drivers keep
// their state in their devices and find them here.
#pragma once

#include <drvmgr/drvmgr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drvmgr/driver_services.h"

namespace board {

class Bus;
class Device;

// A driver of the board support package, as its registration routine hands it in.
struct Driver {
  const char* name;
  std::uint32_t bus_type;              // DRVMGR_BUS_TYPE_*: the bus it takes devices on
  std::span<const std::uint64_t> ids;  // the kinds of core or board it takes
  // Brings up a device that the driver has been given; runs at start-up.
  void (*init)(Device& device);
};

// What a driver keeps in a device it has taken.
class DeviceState {
 public:
  virtual ~DeviceState() = default;
};

// A device as its bus presents it: its kind, a name for the view, and the model
// behind it, which a driver knows how to use by the device's kind.
struct BusDevice {
  std::uint64_t id;
  std::string name;
  void* hardware = nullptr;
};

// The hardware of a bridge device (a PCI host core, a PCI board): the devices of
// the bus behind it, in scan order, which its driver registers.
struct BridgeHardware {
  std::vector<BusDevice> devices;
};

class Device final {
 public:
  Device(Bus& bus, const BusDevice& description, int minor_bus)
      : bus_(bus), description_(description), minor_bus_(minor_bus) {}

  Bus& bus() const { return bus_; }
  std::uint64_t id() const { return description_.id; }
  const std::string& name() const { return description_.name; }
  void* hardware() const { return description_.hardware; }
  // The instance number of its kind on its bus, 0 for the first found.
  int minor_bus() const { return minor_bus_; }
  // The driver that took it, and its instance number among that driver's devices.
  const Driver* driver() const { return driver_; }
  std::size_t minor_drv() const { return minor_drv_; }
  // Its resource entry: none, or one with a null key list (no driver) or with keys.
  const drvmgr_drv_res* resource() const { return resource_; }

  // An integer key by name: the entry's value, or nullopt (no entry, no such key,
  // or a key of that name of another type) for the driver's default. Each key
  // found is noted, as name=value, for the driver manager's view.
  std::optional<unsigned int> key_int(const char* name);
  const std::vector<std::string>& keys_used() const { return keys_used_; }

  // The driver's state, of the type the driver keeps; null until it has set one.
  template <typename State>
  State* state() const {
    return static_cast<State*>(state_.get());
  }
  void set_state(std::unique_ptr<DeviceState> state) { state_ = std::move(state); }
  // What the driver tells the view about how it runs the device.
  std::string setting;

 private:
  friend class DriverManager;

  Bus& bus_;
  BusDevice description_;
  int minor_bus_;
  const Driver* driver_ = nullptr;
  std::size_t minor_drv_ = 0;
  const drvmgr_drv_res* resource_ = nullptr;
  std::vector<std::string> keys_used_;
  std::unique_ptr<DeviceState> state_;
};

class Bus final {
 public:
  Bus(std::string name, std::uint32_t bus_type, const drvmgr_bus_res* resources,
      std::string resources_name, Device* bridge)
      : name_(std::move(name)),
        bus_type_(bus_type),
        resources_(resources),
        resources_name_(std::move(resources_name)),
        bridge_(bridge) {}

  const std::string& name() const { return name_; }
  std::uint32_t bus_type() const { return bus_type_; }
  const drvmgr_bus_res* resources() const { return resources_; }
  // The resource table's name in the configuration, for the view.
  const std::string& resources_name() const { return resources_name_; }
  // The device that brought the bus up; null for the processor's on-chip bus.
  Device* bridge() const { return bridge_; }
  const std::vector<Device*>& devices() const { return devices_; }

 private:
  friend class DriverManager;
  std::string name_;
  std::uint32_t bus_type_;
  const drvmgr_bus_res* resources_;
  std::string resources_name_;
  Device* bridge_;
  std::vector<Device*> devices_;
};

class DriverManager final {
 public:
  explicit DriverManager(DriverServices services = {});
  DriverManager(const DriverManager&) = delete;
  DriverManager& operator=(const DriverManager&) = delete;

  // The running board's driver manager, which registration routines and driver
  // entries reach; Running makes `manager` that one for its lifetime.
  static DriverManager& current();
  class Running final {
   public:
    explicit Running(DriverManager& manager);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    DriverManager* previous_;
  };

  // Calls the registration routines of `list` in order, up to its null entry.
  void register_drivers(const drvmgr_drv_reg_func* list);
  // A registration routine's call.
  void register_driver(const Driver& driver);
  // Takes in a bus and its devices in scan order. A bus that a driver registers
  // while initialise() runs has its devices given out in the same pass.
  Bus& register_bus(std::string name, std::uint32_t bus_type, const drvmgr_bus_res* resources,
                    std::string resources_name, const std::vector<BusDevice>& devices,
                    Device* bridge = nullptr);
  // Gives every device to its driver, in registration order, and brings it up.
  void initialize();

  const std::vector<const Driver*>& drivers() const { return drivers_; }
  const std::vector<std::unique_ptr<Bus>>& buses() const { return buses_; }
  const std::vector<std::unique_ptr<Device>>& devices() const { return devices_; }
  // The devices that `driver` has taken, in the order it took them.
  std::vector<Device*> devices_of(const Driver& driver) const;
  // Device `minor_drv` of `driver`, or null: how a driver's entries find theirs.
  Device* device_of(const Driver& driver, std::size_t minor_drv) const;
  const DriverServices& services() const { return services_; }

 private:
  const Driver* driver_for(const Device& device) const;
  void unite(Device& device);

  DriverServices services_;
  std::vector<const Driver*> drivers_;
  std::vector<std::unique_ptr<Bus>> buses_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<Device*> taken_;  // in the order the drivers took them
};

}  // namespace board
