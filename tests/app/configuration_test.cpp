// The application's executive configuration as the executive reads it: the tables
// that config/ defines, by name, against the settings the board is built for.
#include <gtest/gtest.h>
#include <rtems.h>
#include <rtems/config.h>

#include "duolink.h"

namespace {

TEST(Configuration, OneInitialisationTaskRunsInitAsUI1) {
  ASSERT_EQ(1u, Configuration_RTEMS_API.number_of_initialization_tasks);
  ASSERT_EQ(Initialization_tasks, Configuration_RTEMS_API.User_initialization_tasks_table);
  const rtems_initialization_tasks_table& init = Initialization_tasks[0];
  EXPECT_EQ(0x55493120u, init.name);  // "UI1 "
  EXPECT_EQ(4096u, init.stack_size);
  EXPECT_EQ(100u, init.initial_priority);
  EXPECT_EQ(RTEMS_DEFAULT_ATTRIBUTES, init.attribute_set);
  EXPECT_EQ(&Init, init.entry_point);
  EXPECT_EQ(RTEMS_NO_PREEMPT, init.mode_set & RTEMS_NO_PREEMPT);
  EXPECT_EQ(0u, init.mode_set & RTEMS_TIMESLICE);
  EXPECT_EQ(0u, init.mode_set & 0xffu);  // all interrupts enabled
  EXPECT_EQ(reinterpret_cast<rtems_task_argument>(&bsp_boot_cmdline), init.argument);
}

TEST(Configuration, LimitsAndSettingsAreThoseTheBoardIsBuiltFor) {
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
  for (std::uint32_t slot = 2; slot < _IO_Number_of_drivers; ++slot) {
    EXPECT_EQ(nullptr, _IO_Driver_address_table[slot].initialization_entry) << slot;
    EXPECT_EQ(nullptr, _IO_Driver_address_table[slot].open_entry) << slot;
  }
}

TEST(Configuration, TheRootFileSystemIsTheInMemoryOneMountedReadWrite) {
  EXPECT_STREQ("/", rtems_filesystem_table[0].type);
  EXPECT_EQ(&IMFS_initialize_support, rtems_filesystem_table[0].mount_h);
  EXPECT_EQ(nullptr, rtems_filesystem_table[1].type);
  EXPECT_EQ(RTEMS_FILESYSTEM_READ_WRITE, rtems_filesystem_root_configuration.options);
}

}  // namespace
