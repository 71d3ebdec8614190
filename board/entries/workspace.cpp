// The parts of the executive and of its board support package that the
// configuration names: the workspace allocator behind task stacks, the idle
// thread body, the C library's per-task hooks and the boot command line.
#include <rtems.h>
#include <rtems/config.h>

#include "board.h"
#include "executive/executive.h"
#include "executive/stack_space.h"

using board::Board;

extern "C" {

const char* bsp_boot_cmdline = nullptr;

void* _Workspace_Allocate(size_t size) { return Board::current().stack_space().allocate(size); }

void _Workspace_Free(void* block) { Board::current().stack_space().free(block); }

void* bsp_idle_thread(uintptr_t ignored) {
  (void)ignored;
  for (;;) {
    Board::current().idle_step();
  }
}

// Each new task starts with an error number of its own, 0.
void newlib_create_hook(rtems_id executing, rtems_id created) {
  (void)executing;
  if (board::Task* task = Board::current().executive().find_task(created)) {
    task->errno_value = 0;
  }
}

void newlib_terminate_hook(rtems_id executing, rtems_id deleted) {
  (void)executing;
  (void)deleted;
}

// The root file system holds only the device nodes that drivers register.
int IMFS_initialize_support(const void* mount_table_entry, const void* data) {
  (void)mount_table_entry;
  (void)data;
  return 0;
}

void rtems_heap_null_extend(void) {}

}  // extern "C"
