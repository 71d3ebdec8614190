// Parsing of the board's command line from one option table (see board_options.h).
#include "boot/board_options.h"

#include <bsp/spacewire.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace board {

namespace {

using Apply = bool (*)(BoardOptions&, std::string_view value, std::string& error);

// One row per option, serving both the parser and the help. parse_board_options finds the row by
// name and hands the text after "=" to apply, which stores the setting in BoardOptions and returns
// true, or fills in error and returns false.
struct OptionEntry {
  const char* name;
  const char* value_name;  // null: the option takes no value
  const char* help;
  Apply apply;
};

// Accepts decimal digits alone: from_chars takes no sign or leading blank, reports overflow
// through ec, and stops at the first other character, so "12x" fails because end is not the end of
// the text.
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

// The latest --stop-at: board time in nanoseconds stays far inside 64 bits.
constexpr std::uint64_t kMaxStopAtSeconds = 1000000000;

// SECONDS with an optional fraction, down to the nanosecond.
bool apply_stop_at(BoardOptions& options, std::string_view value, std::string& error) {
  // Set before any check so that each failing return below already carries the message; the parser
  // reads it only when the handler returns false.
  error = "--stop-at takes a number of seconds up to " + std::to_string(kMaxStopAtSeconds) +
          ", such as 5 or 2.5";
  const std::size_t dot = value.find('.');
  std::uint64_t seconds = 0;
  // Without a dot, substr gets npos and takes the whole text. With one, the part before it must
  // still be a number, so ".5" is refused and "0.5" accepted.
  if (!parse_unsigned(value.substr(0, dot), seconds) || seconds > kMaxStopAtSeconds) {
    return false;
  }
  BoardTime fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view digits = value.substr(dot + 1);
    // Nine digits reach the nanosecond; finer fractions are refused rather than rounded, and so is
    // a bare trailing dot as in "5.".
    if (digits.empty() || digits.size() > 9) {
      return false;
    }
    std::uint64_t parsed = 0;
    if (!parse_unsigned(digits, parsed)) {
      return false;
    }
    fraction = static_cast<BoardTime>(parsed);
    // Scales the digits to nanoseconds by the places missing from nine: "2.5" gives 5 times ten to
    // the eighth, 500000000, while "2.05" parses as 5 too but has two digits, so it is scaled
    // seven times to 50000000.
    for (std::size_t i = digits.size(); i < 9; ++i) {
      fraction *= 10;
    }
  }
  // The limit itself is allowed, but nothing past it: the whole seconds passed the check above, so
  // only a fraction can still exceed it.
  if (seconds == kMaxStopAtSeconds && fraction != 0) {
    return false;
  }
  options.stop_at = static_cast<BoardTime>(seconds) * kSecond + fraction;
  return true;
}

bool apply_uart_baud(BoardOptions& options, std::string_view value, std::string& error) {
  std::uint64_t baud = 0;
  // The upper bound also keeps the value within 32 bits, so the cast below loses nothing.
  if (!parse_unsigned(value, baud) || baud == 0 || baud > 100000000) {
    error = "--uart-baud takes a rate from 1 to 100000000";
    return false;
  }
  options.uart_baud = static_cast<std::uint32_t>(baud);
  return true;
}

// The calls that --fail counts: the executive's task directives and the file
// layer's calls, each kind counted on its own.
constexpr const char* kFailPoints[] = {"task_create", "task_start", "task_delete",
                                       "open",        "read",       "write"};

// The link driver's requests that the application makes, which ioctl:REQUEST
// counts one by one under their numbers.
struct LinkRequest {
  // Compared with the number in ioctl:REQUEST by fail_point, and printed with the name and maker
  // in the help.
  unsigned number;
  const char* name;
  const char* made_by;
};

constexpr LinkRequest kLinkRequests[] = {
    {SPACEWIRE_IOCTRL_SET_NODEADDR, "SPACEWIRE_IOCTRL_SET_NODEADDR", "by both sides"},
    {SPACEWIRE_IOCTRL_SET_RXBLOCK, "SPACEWIRE_IOCTRL_SET_RXBLOCK", "by the receive side"},
    {SPACEWIRE_IOCTRL_SET_CLKDIV, "SPACEWIRE_IOCTRL_SET_CLKDIV", "by both sides"},
    {SPACEWIRE_IOCTRL_SET_TXBLOCK, "SPACEWIRE_IOCTRL_SET_TXBLOCK", "by the transmit side"},
    {SPACEWIRE_IOCTRL_GET_LINK_STATUS, "SPACEWIRE_IOCTRL_GET_LINK_STATUS", "by both sides"},
    {SPACEWIRE_IOCTRL_GET_CONFIG, "SPACEWIRE_IOCTRL_GET_CONFIG", "by both sides"},
    {SPACEWIRE_IOCTRL_START, "SPACEWIRE_IOCTRL_START", "by both sides"},
    {SPACEWIRE_IOCTRL_STOP, "SPACEWIRE_IOCTRL_STOP", "by the transmit side"},
};

// "task_create, task_start, ..., write or ioctl:REQUEST", for the help and the
// usage error alike.
std::string fail_point_list() {
  std::string list;
  for (const char* point : kFailPoints) {
    list += point;
    list += ", ";
  }
  // Each point, the last included, was followed by a comma and a blank; dropping those two
  // characters lets " or " follow directly. This needs at least one entry in kFailPoints.
  list.resize(list.size() - 2);
  return list + " or ioctl:REQUEST";
}

// The point as the fault injector counts it: ioctl:025 and ioctl:25 name one
// request, counted under its number as the file layer writes it. Empty for an
// unknown point.
std::string fail_point(std::string_view point) {
  for (std::string_view known : kFailPoints) {
    if (point == known) {
      return std::string(point);
    }
  }
  std::uint64_t request = 0;
  // The order of the tests matters: substr(6) throws on text shorter than six characters, and is
  // reached only once the prefix has matched. A bare "ioctl:" then fails as an empty number.
  if (point.substr(0, 6) != "ioctl:" || !parse_unsigned(point.substr(6), request)) {
    return {};
  }
  for (const LinkRequest& link_request : kLinkRequests) {
    if (request == link_request.number) {
      return "ioctl:" + std::to_string(request);
    }
  }
  return {};
}

bool apply_fail(BoardOptions& options, std::string_view value, std::string& error) {
  const std::size_t at = value.rfind('@');
  std::uint64_t call = 0;
  // The text is split at the last "@". A missing count, as in "open@", fails to parse, and 0 is
  // refused because calls count from 1.
  if (at == std::string_view::npos || !parse_unsigned(value.substr(at + 1), call) || call == 0) {
    error = "--fail takes POINT@N with N counting from 1";
    return false;
  }
  const std::string_view point = value.substr(0, at);
  std::string counted = fail_point(point);
  if (counted.empty()) {
    error = "--fail: unknown point '" + std::string(point) + "' (" + fail_point_list() +
            ", REQUEST a link request's number as --help lists them)";
    return false;
  }
  // Repeated options add up instead of replacing one another; Board's constructor passes each pair
  // to the fault injector.
  options.faults.emplace_back(std::move(counted), call);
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

// HOST:PORT, [IPV6]:PORT or, where HOST may be left out, PORT alone (127.0.0.1).
bool parse_cable_address(std::string_view text, bool host_optional, bool port_zero_allowed,
                         BoardOptions& options) {
  // Stands when the text is a port alone, since no branch below then replaces the host.
  std::string_view host = "127.0.0.1";
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The bracket must be followed by a colon and a port. In "[::1]:4000" the bracket closes at
    // index 4, so the host is the three characters from index 1 and the port starts at index 6;
    // "[::1]" alone is refused.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // The split was made at the last colon, so one left in the host means an unbracketed IPv6
    // address: "::1:4000" could be read in more than one way.
    if (host.find(':') != std::string_view::npos) {
      return false;  // an IPv6 address goes in brackets
    }
  } else if (!host_optional) {
    return false;
  }
  std::uint64_t number = 0;
  // An empty host, as in ":4000" or "[]:4000", is refused rather than replaced by the default. The
  // bound of 65535 lets the port fit its 16-bit field.
  if (host.empty() || !parse_unsigned(port, number) || number > 65535 ||
      (number == 0 && !port_zero_allowed)) {
    return false;
  }
  options.cable_host = std::string(host);
  options.cable_port = static_cast<std::uint16_t>(number);
  return true;
}

// Also called by parse_board_options for the program's default cable, before the command line is
// read. A later --cable replaces the mode; a host and port left from an earlier one do no harm, as
// Board reads them only for listen and connect.
bool apply_cable(BoardOptions& options, std::string_view value, std::string& error) {
  constexpr std::string_view kListen = "listen:";
  constexpr std::string_view kConnect = "connect:";
  if (value == "loop") {
    options.cable = CableMode::loop;
  } else if (value == "none") {
    options.cable = CableMode::none;
  } else if (value.substr(0, kListen.size()) == kListen) {
    options.cable = CableMode::listen;
    if (!parse_cable_address(value.substr(kListen.size()), true, true, options)) {
      error =
          "--cable=listen takes [HOST:]PORT, PORT 0 to 65535 (0: any free port), an IPv6 "
          "HOST in brackets";
      return false;
    }
  } else if (value.substr(0, kConnect.size()) == kConnect) {
    options.cable = CableMode::connect;
    // Port 0 is allowed for listen, where it asks for any free port, but not here: connecting
    // needs a definite port.
    if (!parse_cable_address(value.substr(kConnect.size()), true, false, options)) {
      error = "--cable=connect takes [HOST:]PORT, PORT 1 to 65535, an IPv6 HOST in brackets";
      return false;
    }
  } else {
    error = "--cable takes loop, none, listen:[HOST:]PORT or connect:[HOST:]PORT";
    return false;
  }
  return true;
}

// The most quill boards that the PCI board's bus carries.
constexpr unsigned kMaxQuillBoards = 4;

bool apply_pci_quill_boards(BoardOptions& options, std::string_view value, std::string& error) {
  std::uint64_t count = 0;
  if (!parse_unsigned(value, count) || count > kMaxQuillBoards) {
    error = "--pci-quill-boards takes a number from 0 to " + std::to_string(kMaxQuillBoards);
    return false;
  }
  // Storing even 0 sets the optional, and that is what makes BoardDevices build the PCI board.
  options.pci_quill_boards = static_cast<unsigned>(count);
  return true;
}

bool apply_no_interrupt_controller(BoardOptions& options, std::string_view, std::string&) {
  options.interrupt_controller = false;
  return true;
}

bool apply_show_drivers(BoardOptions& options, std::string_view, std::string&) {
  options.show_drivers = true;
  return true;
}

// --help is answered by the parser itself.
bool apply_help(BoardOptions&, std::string_view, std::string&) { return true; }

// The order of the rows is the order of the help. Names stand without their leading dashes, and a
// null value name makes the parser refuse a value.
constexpr OptionEntry kOptions[] = {
    {"clock", "real|virtual",
     "board time keeps pace with the host clock (real, the default) or runs as fast as it can "
     "(virtual)",
     apply_clock},
    {"stop-at", "SECONDS",
     "stop the board at this board time, at most 1000000000 seconds (decimals allowed, down to "
     "the nanosecond), and exit 0",
     apply_stop_at},
    {"uart-baud", "N",
     "the console UART's rate, 1 to 100000000, for its character time (default 115200)",
     apply_uart_baud},
    {"fail", "POINT@N",
     "make the N-th call (from 1) of POINT fail as the platform would; repeatable; POINT as "
     "below",
     apply_fail},
    {"spw-controllers", "N",
     "how many SpaceWire link controllers the board's bus carries, 0 to 8; their nodes are "
     "/dev/vlink0, /dev/vlink1, ... in bus order",
     apply_spw_controllers},
    {"cable", "loop|none|listen:[HOST:]PORT|connect:[HOST:]PORT",
     "loop joins controller 0 and controller 1 of this board; none leaves them unconnected; "
     "listen and connect join this board's controller to another board's over TCP, this board "
     "waiting for the other on HOST:PORT (HOST 127.0.0.1 unless given, an IPv6 address in "
     "brackets, port 0 for any free port) or reaching out to it there",
     apply_cable},
    {"pci-quill-boards", "N",
     "the PCI board: beside the default board's cores a second-generation PCI host core, an "
     "Ethernet MAC and a general-purpose I/O core, and N quill boards (0 to 4) on the PCI bus, "
     "each with a memory controller, a timer and a MIL-STD-1553 core",
     apply_pci_quill_boards},
    {"no-interrupt-controller", nullptr,
     "leave the interrupt controller out of the board: start-up stops with a fatal error",
     apply_no_interrupt_controller},
    {"show-drivers", nullptr,
     "print the driver manager's view after start-up on standard error: the drivers in "
     "registration order, each bus and its devices, the driver that took each device and the "
     "resources and keys it used",
     apply_show_drivers},
    {"help", nullptr, "print this help and exit", apply_help},
};

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 28;  // where an option's description starts

// Appends `words` to `text`, whose last line is `column` characters long so far,
// breaking lines at blanks to keep within the help's width and starting each new
// line at `indent`; ends the last line.
void append_wrapped(std::string& text, std::string_view words, std::size_t column,
                    std::size_t indent) {
  while (!words.empty()) {
    const std::size_t end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
    // A word at the start of a line is never moved on, so one wider than the line stands alone
    // instead of leaving a blank line. The 1 counts the blank before the word: from column 75 a
    // word of 4 characters still fits in 80, one of 5 does not.
    if (column > indent && column + 1 + word.size() > kHelpWidth) {
      text += '\n';
      text.append(indent, ' ');
      column = indent;
    } else if (column > indent) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  text += '\n';
}

// Builds the option list from kOptions and the request list from kLinkRequests, so a new row in
// either shows up here without further work.
std::string help_text(const BoardDefaults& defaults) {
  std::string text = "Usage: ";
  text += defaults.program;
  text += " [OPTION]...\n";
  append_wrapped(text, defaults.description, 0, 0);
  append_wrapped(text,
                 "The run goes on until --stop-at, or until it is stopped (Ctrl-C). The options "
                 "are the host board's; the application never sees them.",
                 0, 0);
  text += "\nOptions:\n";
  for (const OptionEntry& entry : kOptions) {
    std::string left = std::string("  --") + entry.name;
    if (entry.value_name != nullptr) {
      left += std::string("=") + entry.value_name;
    }
    text += left;
    // Strictly less, so at least one blank parts the option from its description: "
    // --clock=real|virtual" has 22 characters and gets 6 blanks. Longer ones, such as --cable,
    // take a line of their own.
    if (left.size() < kHelpColumn) {
      text.append(kHelpColumn - left.size(), ' ');
    } else {
      text += '\n';
      text.append(kHelpColumn, ' ');
    }
    append_wrapped(text, entry.help, kHelpColumn, kHelpColumn);
  }
  text += "\nDefaults for ";
  text += defaults.program;
  text += ": --spw-controllers=" + std::to_string(defaults.spw_controllers) +
          " --cable=" + defaults.cable + "\n";
  text += '\n';
  append_wrapped(text,
                 "--fail points: " + fail_point_list() +
                     ", REQUEST being the number of one of the link requests that the "
                     "application makes:",
                 0, 0);
  for (const LinkRequest& request : kLinkRequests) {
    std::string line = std::to_string(request.number);
    // Right-aligns the number in four columns. The subtraction is unsigned, so a request number
    // may have at most four digits.
    line.insert(0, 4 - line.size(), ' ');
    line += "  ";
    line += request.name;
    // Pads to column 40. With six characters already taken, a name may have at most 34, or this
    // unsigned subtraction wraps; the longest one now has 32.
    line.append(40 - line.size(), ' ');
    line += request.made_by;
    text += line + '\n';
  }
  text += '\n';
  append_wrapped(text,
                 "Exit status: 0 at --stop-at, the application's status at exit(), 2 on a usage "
                 "error, 3 when the board halts on a fatal error or a host call that it depends "
                 "on fails.",
                 0, 0);
  return text;
}

}  // namespace

// Starts from the program's defaults, then applies the arguments from left to right, a later
// setting replacing an earlier one. The first error or --help ends the parse at once. Checks that
// involve several options wait until after the loop, so the order in which they are given does not
// matter.
ParseResult parse_board_options(int argc, const char* const* argv, const BoardDefaults& defaults) {
  ParseResult result;
  result.options.spw_controllers = defaults.spw_controllers;
  result.options.cable_controller = defaults.cable_controller;
  result.options.cable_role = defaults.cable_role;
  {
    std::string error;
    // The default is written as a --cable value and read by the same handler, but leaves
    // cable_given false. The result is not acted on, so defaults.cable must be a value that
    // --cable accepts.
    [[maybe_unused]] const bool parsed = apply_cable(result.options, defaults.cable, error);
  }
  bool cable_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const OptionEntry* matched = nullptr;
    std::string_view value;
    bool has_value = false;
    // An argument without the two dashes leaves matched null and is reported as an unknown option;
    // the board takes no positional arguments.
    if (argument.substr(0, 2) == "--") {
      const std::string_view body = argument.substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      // Tells "--cable=" from "--cable": the first passes an empty value on to the handler, the
      // second is reported below as lacking one. Only the first "=" splits, so a value may contain
      // others.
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
    if (matched->value_name == nullptr && has_value) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text = std::string("--") + matched->name + " takes no value";
      return result;
    }
    // Recognised by its handler's address, so the help row must keep apply_help. An error in an
    // earlier argument is reported instead of the help, while later arguments are not looked at.
    if (matched->apply == apply_help) {
      result.outcome = ParseResult::Outcome::help;
      result.text = help_text(defaults);
      return result;
    }
    // A value must be joined with "=": in "--stop-at 5" the 5 is a separate argument, and the
    // parse ends here before reaching it.
    if (!has_value && matched->value_name != nullptr) {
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
    // Notes that the user chose a cable, even one equal to the default; the loop check below
    // treats the two differently.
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
    // For example, --spw-controllers=1 alone turns a default loop into no cable, while adding
    // --cable=loop makes it a usage error.
    result.options.cable = CableMode::none;
  }
  if (result.options.cable == CableMode::listen || result.options.cable == CableMode::connect) {
    if (!defaults.cable_to_peer) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text =
          "this board's two controllers are cabled to each other; --cable=listen and "
          "--cable=connect are for duolink-tx and duolink-rx";
      return result;
    }
    // Compares an index with a count: controller 1 needs at least two controllers. Board's
    // constructor asks the bus for this controller without checking the index itself.
    if (result.options.cable_controller >= result.options.spw_controllers) {
      result.outcome = ParseResult::Outcome::usage_error;
      result.text =
          "the cable to another board joins link controller " +
          std::to_string(result.options.cable_controller) +
          ", which needs --spw-controllers=" + std::to_string(result.options.cable_controller + 1) +
          " or more";
      return result;
    }
  }
  return result;
}

}  // namespace board
