// Parsing of the board's command line from one option table (see board_options.h).
#include "boot/board_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace board {

namespace {

using Apply = bool (*)(BoardOptions&, std::string_view value, std::string& error);

struct OptionEntry {
  const char* name;
  const char* value_name;  // null: the option takes no value
  const char* help;
  Apply apply;
};

bool parse_unsigned(std::string_view text, std::uint64_t& value) {
  if (text.empty()) {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool apply_clock(BoardOptions& options, std::string_view value, std::string& error) {
  if (value == "real") {
    options.clock = ClockMode::real;
  } else if (value == "virtual") {
    options.clock = ClockMode::virtual_time;
  } else {
    error = "--clock takes real or virtual";
    return false;
  }
  return true;
}

// SECONDS with an optional fraction, down to the nanosecond.
bool apply_stop_at(BoardOptions& options, std::string_view value, std::string& error) {
  error = "--stop-at takes a number of seconds, such as 5 or 2.5";
  const std::size_t dot = value.find('.');
  std::uint64_t seconds = 0;
  if (!parse_unsigned(value.substr(0, dot), seconds) || seconds > 1000000000) {
    return false;
  }
  BoardTime fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view digits = value.substr(dot + 1);
    if (digits.empty() || digits.size() > 9) {
      return false;
    }
    std::uint64_t parsed = 0;
    if (!parse_unsigned(digits, parsed)) {
      return false;
    }
    fraction = static_cast<BoardTime>(parsed);
    for (std::size_t i = digits.size(); i < 9; ++i) {
      fraction *= 10;
    }
  }
  options.stop_at = static_cast<BoardTime>(seconds) * kSecond + fraction;
  return true;
}

bool apply_uart_baud(BoardOptions& options, std::string_view value, std::string& error) {
  std::uint64_t baud = 0;
  if (!parse_unsigned(value, baud) || baud == 0 || baud > 100000000) {
    error = "--uart-baud takes a rate from 1 to 100000000";
    return false;
  }
  options.uart_baud = static_cast<std::uint32_t>(baud);
  return true;
}

bool known_fail_point(std::string_view point) {
  static constexpr std::string_view kPoints[] = {"task_create", "task_start", "task_delete",
                                                 "open",        "read",       "write"};
  for (std::string_view known : kPoints) {
    if (point == known) {
      return true;
    }
  }
  std::uint64_t request = 0;
  return point.substr(0, 6) == "ioctl:" && parse_unsigned(point.substr(6), request);
}

bool apply_fail(BoardOptions& options, std::string_view value, std::string& error) {
  const std::size_t at = value.rfind('@');
  std::uint64_t call = 0;
  if (at == std::string_view::npos || !parse_unsigned(value.substr(at + 1), call) || call == 0) {
    error = "--fail takes POINT@N with N counting from 1";
    return false;
  }
  const std::string_view point = value.substr(0, at);
  if (!known_fail_point(point)) {
    error = "--fail: unknown point '" + std::string(point) +
            "' (task_create, task_start, task_delete, open, read, write, ioctl:REQUEST)";
    return false;
  }
  // ioctl:025 and ioctl:25 name one request: counted under its number as written by the
  // file layer.
  std::uint64_t request = 0;
  if (point.substr(0, 6) == "ioctl:" && parse_unsigned(point.substr(6), request)) {
    options.faults.emplace_back("ioctl:" + std::to_string(request), call);
  } else {
    options.faults.emplace_back(std::string(point), call);
  }
  return true;
}

bool apply_spw_controllers(BoardOptions& options, std::string_view value, std::string& error) {
  std::uint64_t count = 0;
  if (!parse_unsigned(value, count) || count > 8) {
    error = "--spw-controllers takes a number from 0 to 8";
    return false;
  }
  options.spw_controllers = static_cast<unsigned>(count);
  return true;
}

bool apply_cable(BoardOptions& options, std::string_view value, std::string& error) {
  if (value == "loop") {
    options.cable = CableMode::loop;
  } else if (value == "none") {
    options.cable = CableMode::none;
  } else {
    error = "--cable takes loop or none";
    return false;
  }
  return true;
}

constexpr OptionEntry kOptions[] = {
    {"clock", "real|virtual",
     "board time keeps pace with the host clock (real, the default) or runs as fast as it can "
     "(virtual)",
     apply_clock},
    {"stop-at", "SECONDS", "stop the board at this board time (decimals allowed) and exit 0",
     apply_stop_at},
    {"uart-baud", "N", "the console UART's rate, for its character time (default 115200)",
     apply_uart_baud},
    {"fail", "POINT@N",
     "make the N-th call of POINT fail as the platform would (repeatable); POINT is task_create,"
     " task_start, task_delete, open, read, write or ioctl:REQUEST",
     apply_fail},
    {"spw-controllers", "N", "SpaceWire link controllers on the board's bus",
     apply_spw_controllers},
    {"cable", "loop|none",
     "loop joins controller 0 and controller 1 of this board; none leaves them unconnected",
     apply_cable},
    {"help", nullptr, "print this help and exit", nullptr},
};

std::string help_text(const BoardDefaults& defaults) {
  std::string text = "Usage: ";
  text += defaults.program;
  text += " [OPTION]...\nRuns the SpaceWire link test on the host board.\n\nOptions:\n";
  for (const OptionEntry& entry : kOptions) {
    std::string left = std::string("  --") + entry.name;
    if (entry.value_name != nullptr) {
      left += std::string("=") + entry.value_name;
    }
    text += left;
    text += left.size() < 28 ? std::string(28 - left.size(), ' ')
                             : std::string("\n") + std::string(28, ' ');
    text += entry.help;
    text += '\n';
  }
  text += "\nDefaults for ";
  text += defaults.program;
  text += ": --spw-controllers=" + std::to_string(defaults.spw_controllers) +
          " --cable=" + (defaults.cable == CableMode::loop ? "loop" : "none") + "\n";
  text +=
      "\nExit status: 0 at --stop-at, the application's status at exit(), 2 on a usage error,"
      " 3 when the board halts on a fatal error.\n";
  return text;
}

}  // namespace

ParseResult parse_board_options(int argc, const char* const* argv, const BoardDefaults& defaults) {
  ParseResult result;
  result.options.spw_controllers = defaults.spw_controllers;
  result.options.cable = defaults.cable;
  bool cable_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const OptionEntry* matched = nullptr;
    std::string_view value;
    bool has_value = false;
    if (argument.substr(0, 2) == "--") {
      const std::string_view body = argument.substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      has_value = equals != std::string_view::npos;
      value = has_value ? body.substr(equals + 1) : std::string_view();
      for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) {
          matched = &entry;
        }
      }
    }
    if (matched == nullptr) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text = "unknown option '" + std::string(argument) + "'";
      return result;
    }
    if (matched->apply == nullptr) {
      result.outcome = ParseResult::Outcome::help;
      result.text = help_text(defaults);
      return result;
    }
    if (!has_value) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text = std::string("--") + matched->name + " needs a value (--" + matched->name + "=" +
                    matched->value_name + ")";
      return result;
    }
    std::string error;
    if (!matched->apply(result.options, value, error)) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text = error;
      return result;
    }
    cable_given = cable_given || matched->apply == apply_cable;
  }
  // A loop needs controllers 0 and 1. The deliverable's default loop gives way
  // to fewer controllers; a loop asked for on the command line does not.
  if (result.options.cable == CableMode::loop && result.options.spw_controllers < 2) {
    if (cable_given) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text = "--cable=loop needs two link controllers (--spw-controllers=2 or more)";
      return result;
    }
    result.options.cable = CableMode::none;
  }
  return result;
}

}  // namespace board
