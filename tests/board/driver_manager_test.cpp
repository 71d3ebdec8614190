// The driver manager: the driver list called in order up to its null entry,
// devices given to drivers by kind and instance with their resource entries, keys
// read by name and type, and the default board's devices as its drivers took them.
#include "drvmgr/driver_manager.h"

#include <drvmgr/drivers.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/spacewire_driver.h"
#include "drivers/timer_driver.h"
#include "drivers/uart_driver.h"
#include "drvmgr/bus_keys.h"
#include "test_board.h"
#include "time/event_scheduler.h"

namespace {

using board::BusDevice;
using board::Device;
using board::DriverManager;

std::vector<int> calls;
void first() { calls.push_back(1); }
void second() { calls.push_back(2); }
void third() { calls.push_back(3); }
void after_the_end() { calls.push_back(99); }

TEST(DriverList, IsCalledInOrderUpToItsNullEntry) {
  const drvmgr_drv_reg_func list[] = {second, first, third, nullptr, after_the_end, nullptr};
  calls.clear();
  DriverManager manager;
  const DriverManager::Running running(manager);
  manager.register_drivers(list);
  EXPECT_EQ((std::vector<int>{2, 1, 3}), calls);
}

// A key list of the test's own, asked for by name and type.
const drvmgr_key kKeys[] = {
    {"count", DRVMGR_KT_INT, {.i = 7}},
    {"label", DRVMGR_KT_STRING, {.str = "seven"}},
    {"where", DRVMGR_KT_POINTER, {.ptr = nullptr}},
    DRVMGR_KEY_EMPTY,
};

struct KeyCase {
  const char* name;
  drvmgr_kt type;
  const drvmgr_key* found;
};

TEST(BusKeys, AKeyIsFoundOnlyByItsNameAndItsType) {
  const KeyCase cases[] = {
      {"count", DRVMGR_KT_INT, &kKeys[0]},   {"count", DRVMGR_KT_STRING, nullptr},
      {"count", DRVMGR_KT_POINTER, nullptr}, {"label", DRVMGR_KT_STRING, &kKeys[1]},
      {"label", DRVMGR_KT_INT, nullptr},     {"where", DRVMGR_KT_POINTER, &kKeys[2]},
      {"where", DRVMGR_KT_INT, nullptr},     {"missing", DRVMGR_KT_INT, nullptr},
      {"coun", DRVMGR_KT_INT, nullptr},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(c.found, board::find_key(kKeys, c.name, c.type)) << c.name << " " << c.type;
  }
  EXPECT_EQ(nullptr, board::find_key(nullptr, "count", DRVMGR_KT_INT));
}

// Timers of the test's own bus: instance 0 names its prescaler as a string, which
// the timer driver does not take for the integer it asks for; instance 1 gives it
// as an integer; instance 2 has a null key list; instance 3 has no entry.
const drvmgr_key kPrescalerAsString[] = {
    {"prescaler", DRVMGR_KT_STRING, {.str = "4"}},
    DRVMGR_KEY_EMPTY,
};
const drvmgr_key kPrescalerAsInteger[] = {
    {"prescaler", DRVMGR_KT_INT, {.i = 4}},
    DRVMGR_KEY_EMPTY,
};
const drvmgr_key kIrqKeys[] = {DRVMGR_KEY_EMPTY};
const drvmgr_bus_res kTestBus = {
    nullptr,
    {
        {DRIVER_TESSEL_OSTLER_ID, 0, kPrescalerAsString},
        {DRIVER_TESSEL_OSTLER_ID, 1, kPrescalerAsInteger},
        {DRIVER_TESSEL_OSTLER_ID, 2, nullptr},
        {DRIVER_TESSEL_IRQCTRL_ID, 0, kIrqKeys},
        DRVMGR_RES_EMPTY,
    },
};

TEST(DriverManager, GivesDevicesTheirEntryByKindAndInstanceAndKeysByType) {
  board::EventScheduler events;
  board::DriverServices services;
  services.events = &events;
  DriverManager manager(services);
  const DriverManager::Running running(manager);
  manager.register_driver(board::timer_driver());
  manager.register_bus("test0", DRVMGR_BUS_TYPE_TESSEL, &kTestBus, "kTestBus",
                       {{DRIVER_TESSEL_IRQCTRL_ID, "interrupt controller", nullptr},
                        {DRIVER_TESSEL_OSTLER_ID, "timer", nullptr},
                        {DRIVER_TESSEL_OSTLER_ID, "timer", nullptr},
                        {DRIVER_TESSEL_OSTLER_ID, "timer", nullptr},
                        {DRIVER_TESSEL_OSTLER_ID, "timer", nullptr}});
  manager.initialize();
  const auto& devices = manager.devices();
  ASSERT_EQ(5u, devices.size());

  // No driver takes the interrupt controller, so its entry is never looked up.
  EXPECT_EQ(nullptr, devices[0]->driver());
  EXPECT_EQ(nullptr, devices[0]->resource());

  const Device& as_string = *devices[1];
  EXPECT_EQ(0, as_string.minor_bus());
  EXPECT_EQ(&kTestBus.resource[0], as_string.resource());
  EXPECT_EQ(board::TimerDevice::kDefaultPrescaler,
            as_string.state<board::TimerDevice>()->prescaler());
  EXPECT_TRUE(as_string.keys_used().empty());

  const Device& as_integer = *devices[2];
  EXPECT_EQ(1, as_integer.minor_bus());
  EXPECT_EQ(4u, as_integer.state<board::TimerDevice>()->prescaler());
  EXPECT_EQ((std::vector<std::string>{"prescaler=4"}), as_integer.keys_used());

  const Device& kept_from_its_driver = *devices[3];
  EXPECT_EQ(&kTestBus.resource[2], kept_from_its_driver.resource());
  EXPECT_EQ(nullptr, kept_from_its_driver.driver());
  EXPECT_EQ(nullptr, kept_from_its_driver.state<board::TimerDevice>());

  const Device& without_entry = *devices[4];
  EXPECT_EQ(nullptr, without_entry.resource());
  EXPECT_EQ(board::TimerDevice::kDefaultPrescaler,
            without_entry.state<board::TimerDevice>()->prescaler());
  EXPECT_EQ(2u, without_entry.minor_drv());  // the third timer the driver took

  EXPECT_EQ((std::vector<Device*>{devices[1].get(), devices[2].get(), devices[4].get()}),
            manager.devices_of(board::timer_driver()));
}

// The default board with the board's own empty tables: the timer, the UART and
// the link controllers go to their drivers and run with their defaults, one node
// per controller in bus order.
TEST(DriverManager, TheDefaultBoardsDevicesRunWithTheirDriversDefaults) {
  board::testing::TestBoardOptions options;
  options.driver_list = board::testing::kDriversWithLink;
  std::vector<std::string> taken;
  std::vector<std::string> settings;
  options.inspect = [&](board::Board& board) {
    for (const auto& device : board.drivers().devices()) {
      taken.push_back(device->driver() != nullptr ? device->driver()->name : "none");
      settings.push_back(device->setting);
      EXPECT_EQ(nullptr, device->resource()) << device->name();
      EXPECT_TRUE(device->keys_used().empty()) << device->name();
    }
  };
  const auto run = board::testing::run_on_board([] {}, options);
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ((std::vector<std::string>{"none", "general-purpose timer driver", "UART console driver",
                                      "SpaceWire link controller driver",
                                      "SpaceWire link controller driver"}),
            taken);
  EXPECT_EQ((std::vector<std::string>{"", "prescaler 49", "console", "/dev/vlink0", "/dev/vlink1"}),
            settings);
}

}  // namespace
