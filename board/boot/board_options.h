// The board's boot command line: the host process's arguments, which the board
// parses and the application never sees. One table drives parsing and --help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cable/wire_format.h"
#include "models/cable_mode.h"
#include "time/board_clock.h"
#include "time/board_time.h"

namespace board {

struct BoardOptions {
  ClockMode clock = ClockMode::real;
  std::optional<BoardTime> stop_at;
  std::uint32_t uart_baud = 115200;
  std::vector<std::pair<std::string, std::uint64_t>> faults;  // POINT, N
  unsigned spw_controllers = 2;
  CableMode cable = CableMode::loop;
  // listen, connect: the address to listen on or to reach, and the controller that
  // the cable joins (the deliverable's), with the role the board greets its peer in.
  std::string cable_host;
  std::uint16_t cable_port = 0;
  unsigned cable_controller = 0;
  wire::BoardRole cable_role = wire::BoardRole::transmitting;
  // The PCI board: a second-generation PCI host core, an Ethernet MAC and a
  // general-purpose I/O core beside the default board's cores, and this many quill
  // boards on the PCI bus. Empty: the default board.
  std::optional<unsigned> pci_quill_boards;
  // Without it the board support package stops start-up with a fatal error.
  bool interrupt_controller = true;
  // Prints the driver manager's view on the kernel message port after start-up.
  bool show_drivers = false;
};

// What a deliverable's board carries unless the command line says otherwise.
struct BoardDefaults {
  const char* program;
  const char* description;  // what the deliverable runs, for --help
  unsigned spw_controllers;
  const char* cable;  // the value of --cable
  // The controller that a cable to another board joins, and the board's role on
  // it; a deliverable without one (cable_to_peer false) refuses listen and connect.
  bool cable_to_peer;
  unsigned cable_controller;
  wire::BoardRole cable_role;
};

struct ParseResult {
  enum class Outcome { run, help, usage_error } outcome = Outcome::run;
  BoardOptions options;
  std::string text;  // the help text, or the usage error's message
};

ParseResult parse_board_options(int argc, const char* const* argv, const BoardDefaults& defaults);

}  // namespace board
