// The host board's start-up, kernel entry, idle loop and halt (see board.h).
#include "board.h"

#include <drvmgr/drivers.h>

#include <string>

#include "board_devices.h"
#include "cable/tcp_cable.h"
#include "console/uart.h"
#include "drvmgr/driver_view.h"
#include "executive/executive.h"
#include "executive/semaphores.h"
#include "executive/stack_space.h"
#include "host/exit_status.h"
#include "host/host_output.h"
#include "host/host_signals.h"
#include "io/file_layer.h"
#include "libc/target_heap.h"
#include "libc/target_stdout.h"
#include "models/spacewire_bus.h"

namespace board {

namespace {

// What one kernel entry costs the processor: a task that only yields still lets
// board time pass.
constexpr BoardTime kKernelEntryQuantum = 1 * kMicrosecond;

// The program heap: the board's free memory after the image and the workspace.
constexpr std::size_t kProgramHeapBytes = 4 * 1024 * 1024;

// The fatal code with which start-up stops on a board without an interrupt controller.
constexpr rtems_fatal_code kFatalNoInterruptController = 1;

Board* running_board = nullptr;

}  // namespace

BoardOutputs BoardOutputs::host(ClockMode clock) {
  HostOutput& host = HostOutput::the();
  host.set_console_buffered(clock == ClockMode::virtual_time);
  return BoardOutputs{[&host](std::string_view bytes) { host.write_console(bytes); },
                      [&host](std::string_view bytes) { host.write_kernel(bytes); },
                      [&host] { host.flush_console(); }};
}

Board::Board(const BoardConfig& config, const BoardOptions& options)
    : Board(config, options, BoardOutputs::host(options.clock)) {}

Board::Board(const BoardConfig& config, const BoardOptions& options, BoardOutputs outputs)
    : config_(config), options_(options), outputs_(std::move(outputs)), clock_(options.clock) {
  for (const auto& [point, call] : options_.faults) {
    faults_.add(point, call);
  }
  const rtems_configuration_table& table = *config_.configuration;
  stack_space_ = std::make_unique<StackSpace>(table.stack_space_size);
  heap_ = std::make_unique<TargetHeap>(kProgramHeapBytes);
  ExecutiveConfig executive;
  executive.maximum_tasks = config_.tasks->maximum;
  executive.maximum_priority = config_.scheduler->maximum_priority;
  executive.minimum_stack_size = config_.minimum_stack_size;
  executive.idle_stack_size = table.idle_task_stack_size;
  executive.idle_body = table.idle_task;
  executive.stack_allocate = table.stack_allocate_hook;
  executive.stack_free = table.stack_free_hook;
  executive.extensions = table.User_extension_table;
  executive.extension_count = table.number_of_initial_extensions;
  executive_ = std::make_unique<Executive>(*this, executive);
  semaphores_ = std::make_unique<Semaphores>(*executive_, config_.semaphores->maximum);
  uart_ = std::make_unique<Uart>(clock_, options_.uart_baud, outputs_.console);
  stdout_ = std::make_unique<TargetStdout>();
  files_ = std::make_unique<FileLayer>(*this, *executive_, config_.drivers, config_.driver_count,
                                       config_.iops, config_.iop_count);
  spacewire_ =
      std::make_unique<SpaceWireBus>(options_.spw_controllers, options_.cable, events_, clock_);
  if (options_.cable == CableMode::listen || options_.cable == CableMode::connect) {
    TcpCable::Settings cable;
    cable.side =
        options_.cable == CableMode::listen ? TcpCable::Side::listen : TcpCable::Side::connect;
    cable.host = options_.cable_host;
    cable.port = options_.cable_port;
    cable.role = options_.cable_role;
    cable.kernel_message = [this](std::string_view text) { kernel_message(text); };
    LinkController& controller = spacewire_->controller(options_.cable_controller);
    cable_ = std::make_unique<TcpCable>(std::move(cable), controller, events_, clock_);
    controller.attach(cable_.get());
  }
  DriverServices services;
  services.events = &events_;
  services.semaphores = semaphores_.get();
  services.executive = executive_.get();
  services.configuration = config_.configuration;
  services.semaphore_limit = config_.semaphores->maximum;
  services.kernel_message = [this](std::string_view text) { kernel_message(text); };
  services.fatal = [this](rtems_fatal_source source, rtems_fatal_code code) {
    fatal(source, code);
  };
  services.clock_tick = [this] { executive_->clock_tick(events_.ticks()); };
  drivers_ = std::make_unique<DriverManager>(std::move(services));
  devices_ = std::make_unique<BoardDevices>(options_, *uart_, *spacewire_);
}

Board::~Board() = default;

Board& Board::current() { return *running_board; }

int Board::run() {
  previous_ = running_board;
  running_board = this;
  const DriverManager::Running running_drivers(*drivers_);
  try {
    // A board cabled to another process listens first. In virtual time its clock
    // starts only once the peer has joined, so that either may start first.
    if (cable_) {
      if (!cable_->open()) {
        halt(kExitFatal);
      }
      if (options_.clock == ClockMode::virtual_time && !cable_->wait_for_first_peer()) {
        halt(0);
      }
    }
    // The scan of the on-chip bus, which must find the interrupt controller.
    drivers_->register_bus("tessel0", DRVMGR_BUS_TYPE_TESSEL, &tessel_drv_resources,
                           "tessel_drv_resources", devices_->on_chip());
    if (!devices_->has_interrupt_controller()) {
      kernel_message("board support package: no interrupt controller on the on-chip bus\n");
      fatal(RTEMS_FATAL_SOURCE_BSP, kFatalNoInterruptController);
    }
    // The driver manager: the drivers take their devices, and those that serve
    // the driver table put their entries in it; then every entry in the table
    // initialises, slot by slot.
    drivers_->register_drivers(config_.driver_list);
    drivers_->initialize();
    files_->initialize_drivers();
    if (options_.show_drivers) {
      kernel_message(driver_view(*drivers_));
    }
    // The console becomes standard input, output and error of every task.
    if (files_->open("/dev/console", 0) != 0 || files_->open("/dev/console", 1) != 1 ||
        files_->open("/dev/console", 1) != 2) {
      fatal(RTEMS_FATAL_SOURCE_BSP, 0);
    }
    executive_->start_multitasking(*config_.api);
  } catch (const Halt& halt) {
    exit_status_ = halt.exit_status;
  }
  running_board = previous_;
  return exit_status_;
}

void Board::halt(int exit_status) {
  if (!halting_) {
    halting_ = true;
    exit_status_ = exit_status;
    // What the stream holds of an unfinished line still reaches the console. The
    // copy is gone before the halt leaves this task's stack for good below.
    const std::string pending = stdout_->take_pending();
    if (!pending.empty()) {
      outputs_.console(pending);
    }
    if (outputs_.flush) {
      outputs_.flush();
    }
    if (cable_) {
      cable_->goodbye(clock_.now());
    }
  }
  if (executive_->multitasking()) {
    executive_->return_to_boot();
  }
  throw Halt{exit_status_};
}

void Board::fatal(rtems_fatal_source source, rtems_fatal_code code) {
  const rtems_configuration_table& table = *config_.configuration;
  for (std::uint32_t i = 0; i < table.number_of_initial_extensions; ++i) {
    if (table.User_extension_table[i].fatal != nullptr) {
      table.User_extension_table[i].fatal(source, 0, code);
    }
  }
  halt(kExitFatal);
}

void Board::kernel_message(std::string_view text) { outputs_.kernel(text); }

// A stop signal from the host (SIGINT, SIGTERM) stops the board as --stop-at does;
// the host process then ends by that signal.
void Board::check_stop() {
  if (stop_signal() != 0 || (options_.stop_at && clock_.now() >= *options_.stop_at)) {
    halt(0);
  }
}

void Board::kernel_entry() {
  clock_.charge(kKernelEntryQuantum);
  if (cable_) {
    cable_->reach(clock_.now());
  }
  events_.run_due(clock_.now());
  check_stop();
  executive_->preempt_if_needed();
}

void Board::idle_step() {
  if (cable_) {
    cable_->reach(clock_.now());
  }
  events_.run_due(clock_.now());
  check_stop();
  executive_->preempt_if_needed();
  std::optional<BoardTime> next = events_.next_time();
  if (options_.stop_at && (!next || *next > *options_.stop_at)) {
    next = options_.stop_at;
  }
  if (cable_) {
    // The cable waits for its peer as well as for the board's next event.
    cable_->idle(next);
    return;
  }
  if (!next) {
    // Every task waits and nothing will ever happen: the board idles for ever,
    // and only a signal can end that.
    clock_.idle_until_signal();
    return;
  }
  clock_.idle_until(*next);
}

void Board::set_watchdog_tick(std::uint64_t tick) {
  if (tick == 0) {
    events_.disarm_tick();
  } else {
    events_.arm_tick(tick);
  }
}

std::uint64_t Board::tick_at_or_after(BoardTime when) const {
  const BoardTime tick_length = events_.tick_period();
  const std::uint64_t tick = static_cast<std::uint64_t>((when + tick_length - 1) / tick_length);
  const std::uint64_t ticks = events_.ticks();
  return tick > ticks ? tick : ticks + 1;
}

}  // namespace board
