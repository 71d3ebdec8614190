// The application's configuration as the platform reads it: the executive's
// tables, the driver list and the resource tables that config/ defines, by name,
// against the settings the board is built for.
#include <drvmgr/drivers.h>
#include <gtest/gtest.h>
#include <pci/cfg.h>
#include <rtems.h>
#include <rtems/config.h>

#include <cstring>
#include <string>
#include <vector>

#include "drvmgr/bus_keys.h"
#include "drvmgr/driver_manager.h"
#include "duolink.h"

namespace {

// Checks the configuration linked into the test program by reading the same global symbols as the
// platform, mostly against literal values, so a deliberate change of a setting must be made here
// too. Most tests simply inspect constant tables; the driver-list test also passes its list
// through a real driver manager. Resource tables take a path of their own: entries_of flattens a
// table into Entry values with the keys as text, and expect_entries compares these with the
// expected list, order included.
TEST(Configuration, OneInitialisationTaskRunsInitAsUI1) {
  ASSERT_EQ(1u, Configuration_RTEMS_API.number_of_initialization_tasks);
  ASSERT_EQ(Initialization_tasks, Configuration_RTEMS_API.User_initialization_tasks_table);
  const rtems_initialization_tasks_table& init = Initialization_tasks[0];
  EXPECT_EQ(0x55493120u, init.name);  // "UI1 "
  EXPECT_EQ(4096u, init.stack_size);
  EXPECT_EQ(100u, init.initial_priority);
  EXPECT_EQ(RTEMS_DEFAULT_ATTRIBUTES, init.attribute_set);
  EXPECT_EQ(&Init, init.entry_point);
  // Modes are tested bit by bit because the word packs separate flags above an interrupt level in
  // its low byte; the signal-handling bit is left unchecked.
  EXPECT_EQ(RTEMS_NO_PREEMPT, init.mode_set & RTEMS_NO_PREEMPT);
  EXPECT_EQ(0u, init.mode_set & RTEMS_TIMESLICE);
  EXPECT_EQ(0u, init.mode_set & 0xffu);  // all interrupts enabled
  // The argument is the address of the command-line pointer, not the text itself, so the task has
  // to dereference it once to reach the string.
  EXPECT_EQ(reinterpret_cast<rtems_task_argument>(&bsp_boot_cmdline), init.argument);
}

TEST(Configuration, LimitsAndSettingsAreThoseTheBoardIsBuiltFor) {
  // 10000 microseconds per tick is 100 ticks per second.
  EXPECT_EQ(10000u, Configuration.microseconds_per_tick);
  EXPECT_EQ(50u, Configuration.ticks_per_timeslice);
  EXPECT_EQ(8u, _RTEMS_tasks_Information.maximum);
  EXPECT_EQ(4u, _Semaphore_Information.maximum);  // two per link controller, two controllers
  EXPECT_EQ(32u, rtems_libio_number_iops);
  EXPECT_EQ(16u, _IO_Number_of_drivers);
  // The idle task's and the 8 tasks' 4096-byte minimum stacks with their allocation
  // overhead, and the 12288-byte extra reserve.
  EXPECT_EQ(49304u, Configuration.stack_space_size);
  EXPECT_EQ(4096u, rtems_minimum_stack_size);
  EXPECT_EQ(4096u, Configuration.idle_task_stack_size);
  EXPECT_EQ(&bsp_idle_thread, Configuration.idle_task);
  EXPECT_EQ(4096u, _ISR_Stack_size);
  EXPECT_EQ(16u, _Thread_Maximum_name_size);
  EXPECT_STREQ("UPD ", _Scheduler_Table[0].name);
  EXPECT_EQ(255u, _Scheduler_Table[0].maximum_priority);
  EXPECT_EQ(0, Configuration.do_zero_of_workspace);
  EXPECT_EQ(0, Configuration.unified_work_area);
}

TEST(Configuration, TheConsoleAndTheClockHoldTheFirstTwoDriverSlots) {
  EXPECT_EQ(&console_initialize, _IO_Driver_address_table[0].initialization_entry);
  EXPECT_EQ(&console_write, _IO_Driver_address_table[0].write_entry);
  EXPECT_EQ(&console_control, _IO_Driver_address_table[0].control_entry);
  EXPECT_EQ(&Clock_initialize, _IO_Driver_address_table[1].initialization_entry);
  EXPECT_EQ(nullptr, _IO_Driver_address_table[1].write_entry);
  // Slots after the clock have no initialiser and are therefore zero, which leaves them free for
  // drivers that register at run time.
  for (std::uint32_t slot = 2; slot < _IO_Number_of_drivers; ++slot) {
    EXPECT_EQ(nullptr, _IO_Driver_address_table[slot].initialization_entry) << slot;
    EXPECT_EQ(nullptr, _IO_Driver_address_table[slot].open_entry) << slot;
  }
}

TEST(Configuration, TheRootFileSystemIsTheInMemoryOneMountedReadWrite) {
  EXPECT_STREQ("/", rtems_filesystem_table[0].type);
  EXPECT_EQ(&IMFS_initialize_support, rtems_filesystem_table[0].mount_h);
  // The null row ends the table, which has no separate count.
  EXPECT_EQ(nullptr, rtems_filesystem_table[1].type);
  EXPECT_EQ(RTEMS_FILESYSTEM_READ_WRITE, rtems_filesystem_root_configuration.options);
}

TEST(Configuration, TheDriverManagerRegistersTheEightDriversOfTheListInOrder) {
  board::DriverManager manager;
  // Declared after the manager, so it is destroyed first, while the manager it refers to still
  // exists.
  const board::DriverManager::Running running(manager);
  manager.register_drivers(drvmgr_drivers);
  std::vector<std::string> names;
  for (const board::Driver* driver : manager.drivers()) {
    names.emplace_back(driver->name);
  }
  // Comparing whole vectors catches a missing, additional or reordered driver in one check.
  EXPECT_EQ((std::vector<std::string>{
                "general-purpose timer driver", "UART console driver",
                "SpaceWire link controller driver", "PCI host-bridge driver (trellis)",
                "PCI host-bridge driver (arbor)", "PCI host-bridge driver (arbor2)",
                "quill PCI I/O board driver", "linnet PCI board driver"}),
            names);
  // The eight drivers occupy indices 0 to 7, and the null at index 8 ends the list.
  EXPECT_EQ(nullptr, drvmgr_drivers[8]);
}

// One row of a resource table in comparable form. A null key list and an empty one both leave keys
// empty, so null_keys tells them apart; expected rows that omit it mean a list that is present.
struct Entry {
  std::uint64_t drv_id;
  int minor_bus;
  std::vector<std::string> keys;  // "name=value"; absent for a null key list
  bool null_keys = false;
};

// Walks the rows up to the one whose drv_id is 0, and each row's keys up to the one with a null
// name. Values become text, so that a failed comparison prints readable names and numbers.
std::vector<Entry> entries_of(const drvmgr_bus_res& table) {
  std::vector<Entry> entries;
  // Chained tables are not followed, so the table must stand alone. EXPECT is required here
  // because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(nullptr, table.next);
  for (const drvmgr_drv_res* entry = table.resource; entry->drv_id != 0; ++entry) {
    Entry read{entry->drv_id, entry->minor_bus, {}, entry->keys == nullptr};
    // The list pointer is tested before the name is read, since a row may have no key list at all.
    for (const drvmgr_key* key = entry->keys; key != nullptr && key->key_name != nullptr; ++key) {
      switch (key->key_type) {
        case DRVMGR_KT_INT:
          read.keys.push_back(std::string(key->key_name) + "=" + std::to_string(key->key_value.i));
          break;
        case DRVMGR_KT_STRING:
          // The quotes keep a string apart from a number: text 4 reads prescaler="4", while the
          // integer reads prescaler=4.
          read.keys.push_back(std::string(key->key_name) + "=\"" + key->key_value.str + "\"");
          break;
        // Pointers appear in decimal, so 0x23334445 becomes 590562373; the expected side builds
        // its text with std::to_string as well.
        case DRVMGR_KT_POINTER:
          read.keys.push_back(std::string(key->key_name) + "=" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(key->key_value.ptr)));
          break;
        case DRVMGR_KT_NONE:
          read.keys.push_back(std::string(key->key_name) + "=none");
          break;
      }
    }
    entries.push_back(read);
  }
  return entries;
}

void expect_entries(const std::vector<Entry>& expected, const drvmgr_bus_res& table) {
  const std::vector<Entry> read = entries_of(table);
  // Stops this helper when the lengths differ, which keeps both indexings below in range; the
  // calling test carries on.
  ASSERT_EQ(expected.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(expected[i].drv_id, read[i].drv_id) << i;
    EXPECT_EQ(expected[i].minor_bus, read[i].minor_bus) << i;
    EXPECT_EQ(expected[i].null_keys, read[i].null_keys) << i;
    EXPECT_EQ(expected[i].keys, read[i].keys) << i;
  }
}

TEST(Configuration, TheOnChipBusResourcesNameThePciHostTheMacAndTheIoCore) {
  // The second row expects a null key list, while the first expects one that is present but holds
  // no keys.
  expect_entries({{DRIVER_TESSEL_ARBOR2_ID, 0, {}},
                  {DRIVER_TESSEL_ETHMAC_ID, 1, {}, true},
                  {DRIVER_TESSEL_PINDLE_ID,
                   0,
                   {"int1=1", "ptr2=" + std::to_string(0x23334445u), "str3=\"STRING_ValUe\""}}},
                 tessel_drv_resources);
}

// An empty expectation means that the table's very first row is already the terminator.
TEST(Configuration, APciBusGetsNoResources) { expect_entries({}, pcibus_drv_resources); }

TEST(Configuration, TheQuillBoardsGetTwoTablesAndTheFirstBoardsTimerPrescalerFour) {
  // The second value has its top bit set and must read as the unsigned 2183159808, not as a
  // negative number.
  const std::vector<std::string> memory{"mcfg1=767", "mcfg2=" + std::to_string(0x82206000u),
                                        "mcfg3=" + std::to_string(0xe8000u)};
  // Both pointers are asserted before they are dereferenced below; the null in the third place
  // ends the list of boards.
  ASSERT_NE(nullptr, wren_quill_io_resources[0]);
  ASSERT_NE(nullptr, wren_quill_io_resources[1]);
  EXPECT_EQ(nullptr, wren_quill_io_resources[2]);
  expect_entries({{DRIVER_TESSEL_TAMBER_ID, 0, memory},
                  {DRIVER_TESSEL_OSTLER_ID, 0, {"prescaler=4"}},
                  {DRIVER_TESSEL_HALVOR_ID, 0, {}}},
                 *wren_quill_io_resources[0]);
  // The second board has the memory settings alone, so its timer gets no prescaler from this
  // table.
  expect_entries({{DRIVER_TESSEL_TAMBER_ID, 0, memory}}, *wren_quill_io_resources[1]);
}

TEST(Configuration, ThePciLibraryConfiguresAutomaticallyIntoAZeroedHostBridgeRecord) {
  EXPECT_EQ(&pci_config_auto_register, pci_config_lib_register);
  EXPECT_EQ(&pci_config_auto, pci_config_lib_init);
  const pci_bus zero{};
  // Holds only while nothing in this process has configured the bus, because configuration fills
  // pci_hb. The record consists of six 32-bit members without padding, so comparing bytes compares
  // exactly its fields.
  EXPECT_EQ(0, std::memcmp(&zero, &pci_hb, sizeof zero));
}

}  // namespace
