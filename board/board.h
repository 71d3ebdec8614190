// The host board: one object that owns the board clock, the event scheduler, the
// executive, the console UART, the file layer and the hardware models, boots the
// application's configuration and runs it until the board halts.
#pragma once

#include <drvmgr/drvmgr.h>
#include <rtems.h>
#include <rtems/config.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "boot/board_options.h"
#include "boot/fault_injector.h"
#include "drvmgr/driver_manager.h"
#include "executive/kernel_port.h"
#include "time/board_clock.h"
#include "time/event_scheduler.h"

namespace board {

class BoardDevices;
class DriverManager;
class Executive;
class Semaphores;
class FileLayer;
class Uart;
class TargetStdout;
class StackSpace;
class TargetHeap;
class SpaceWireBus;
class TcpCable;

// The platform tables that a configuration defines (see <rtems/confdefs.h>).
struct BoardConfig {
  const rtems_configuration_table* configuration = nullptr;
  const rtems_api_configuration_table* api = nullptr;
  const Objects_Information* tasks = nullptr;
  const Objects_Information* semaphores = nullptr;
  const Scheduler_Control* scheduler = nullptr;
  const rtems_driver_address_table* drivers = nullptr;
  std::uint32_t driver_count = 0;
  rtems_libio_t* iops = nullptr;
  std::uint32_t iop_count = 0;
  std::size_t minimum_stack_size = RTEMS_MINIMUM_STACK_SIZE;
  // The driver manager's driver list, ended by a null entry.
  const drvmgr_drv_reg_func* driver_list = nullptr;
};

// Where the board's two text outputs go: the console UART and the kernel message port.
struct BoardOutputs {
  std::function<void(std::string_view)> console;
  std::function<void(std::string_view)> kernel;
  // Sends out what `console` may hold back; called when the board halts. Optional.
  std::function<void()> flush;
  // Standard output and standard error, the console gathered into larger writes in
  // virtual time.
  static BoardOutputs host(ClockMode clock);
};

class Board final : public KernelPort {
 public:
  // A board whose outputs are the host process's.
  Board(const BoardConfig& config, const BoardOptions& options);
  Board(const BoardConfig& config, const BoardOptions& options, BoardOutputs outputs);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The board that is running; every platform entry point acts on it.
  static Board& current();

  // Boots and runs until the board halts; returns the host process's exit status.
  int run();
  // Ends the run with `exit_status` after flushing the console. Does not return.
  [[noreturn]] void halt(int exit_status);
  // A fatal error: the fatal extensions run and the board halts with kExitFatal.
  [[noreturn]] void fatal(rtems_fatal_source source, rtems_fatal_code code) override;
  // Prints a line on the kernel message port.
  void kernel_message(std::string_view text);

  // Every directive and library call of the application enters here first: the
  // processor is charged a quantum, the hardware events due run, a more urgent
  // task may take over, and --stop-at ends the run.
  void kernel_entry();
  // One pass of the idle loop: run due events or wait for the next one.
  void idle_step();

  const BoardOptions& options() const { return options_; }
  const BoardConfig& config() const { return config_; }
  BoardClock& clock() { return clock_; }
  EventScheduler& events() { return events_; }
  Executive& executive() { return *executive_; }
  Semaphores& semaphores() { return *semaphores_; }
  FileLayer& files() { return *files_; }
  TargetStdout& target_stdout() { return *stdout_; }
  StackSpace& stack_space() { return *stack_space_; }
  TargetHeap& heap() { return *heap_; }
  FaultInjector& faults() { return faults_; }
  // The SpaceWire link controllers on the board's bus and their cable.
  SpaceWireBus& spacewire() { return *spacewire_; }
  // The registry of the board's buses, devices and drivers.
  DriverManager& drivers() { return *drivers_; }

  // The executive's clock, which the clock driver's timer ticks: clock ticks since
  // boot, and the tick length. The board is tickless: ticks are counted from board
  // time, and only the tick of the earliest watchdog is armed to make the executive
  // expire it.
  std::uint64_t ticks_since_boot() const { return events_.ticks(); }
  BoardTime tick_length() const { return events_.tick_period(); }
  // The executive's earliest watchdog ends on clock tick `tick`; 0: it has none.
  void set_watchdog_tick(std::uint64_t tick) override;
  // The first tick at or after board time `when`.
  std::uint64_t tick_at_or_after(BoardTime when) const;

 private:
  struct Halt {
    int exit_status;
  };
  void check_stop();

  BoardConfig config_;
  BoardOptions options_;
  BoardOutputs outputs_;
  BoardClock clock_;
  EventScheduler events_;
  FaultInjector faults_;
  std::unique_ptr<StackSpace> stack_space_;
  std::unique_ptr<TargetHeap> heap_;
  std::unique_ptr<Executive> executive_;
  std::unique_ptr<Semaphores> semaphores_;
  std::unique_ptr<Uart> uart_;
  std::unique_ptr<TargetStdout> stdout_;
  std::unique_ptr<FileLayer> files_;
  std::unique_ptr<SpaceWireBus> spacewire_;
  // The cable to a board in another process, when the options lay one.
  std::unique_ptr<TcpCable> cable_;
  std::unique_ptr<BoardDevices> devices_;
  std::unique_ptr<DriverManager> drivers_;
  int exit_status_ = 0;
  bool halting_ = false;
  Board* previous_ = nullptr;
};

}  // namespace board
