// The board options of the driver manager, run as processes: the driver
// manager's view that --show-drivers prints on the default board and on the PCI
// board, the same transcripts on both boards, the board without an interrupt
// controller, and the options' usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

// Expected when the command line is refused: the usage test below pairs this status with empty
// standard output, so the board must not have printed its banner by then.
constexpr int kUsageExitStatus = 2;
constexpr int kFatalExitStatus = 3;

// Opens the expected view on either board and is compared byte for byte. Registering another
// driver, or changing the order, alters the count or the numbered rows, and both DriverView tests
// then fail until this text follows.
const char kDrivers[] =
    "driver manager: 8 drivers registered\n"
    "  1 general-purpose timer driver\n"
    "  2 UART console driver\n"
    "  3 SpaceWire link controller driver\n"
    "  4 PCI host-bridge driver (trellis)\n"
    "  5 PCI host-bridge driver (arbor)\n"
    "  6 PCI host-bridge driver (arbor2)\n"
    "  7 quill PCI I/O board driver\n"
    "  8 linnet PCI board driver\n";

// The PCI board's expected view goes on with more devices of this same bus directly after this
// text, so it must end with the last device row and a line end.
const char kDefaultOnChipBus[] =
    "bus tessel0 on the processor, resources tessel_drv_resources\n"
    "  interrupt controller 0: no driver\n"
    "  general-purpose timer 0: general-purpose timer driver, no resources; prescaler 49\n"
    "  UART 0: UART console driver, no resources; console\n"
    "  SpaceWire link controller 0: SpaceWire link controller driver, no resources; "
    "/dev/vlink0\n"
    "  SpaceWire link controller 1: SpaceWire link controller driver, no resources; "
    "/dev/vlink1\n";

// The view comes before the console's first line, on standard error.
std::string view_of(const std::vector<std::string>& options) {
  std::vector<std::string> arguments = options;
  // One millisecond of board time is enough because the view precedes the console output; at
  // 115200 baud only about 11 characters could leave the UART by then.
  arguments.insert(arguments.end(), {"--show-drivers", "--clock=virtual", "--stop-at=0.001"});
  const auto result = run_deliverable("duolink", arguments);
  // A non-fatal check is needed here: Google Test's ASSERT macros return without a value, which a
  // function returning a string cannot do. After a failure the caller still compares the text.
  EXPECT_EQ(0, result.exit_status) << result.err;
  return result.err;
}

TEST(DriverView, TheDefaultBoardsDriversRunWithTheirDefaults) {
  EXPECT_EQ(std::string(kDrivers) + kDefaultOnChipBus, view_of({}));
}

// The host core takes its defaults from its empty list; no quill board gets
// resources from pcibus_drv_resources; the first board's bus gets the first
// table, whose timer runs with prescaler 4, the second the second, the third
// none; the MAC, the I/O core, the memory controllers and the 1553 cores get no
// driver.
TEST(DriverView, ThePciBoardsQuillBoardsGetTheirTablesInTheOrderFound) {
  // Shared by the second and third boards' buses, whose timers both show the default prescaler 49
  // although the second bus has a table. The first bus is spelled out below because its timer row
  // differs.
  const std::string quill_bus_devices =
      "  memory controller 0: no driver\n"
      "  general-purpose timer 0: general-purpose timer driver, no resources; prescaler 49\n"
      "  MIL-STD-1553 core 0: no driver\n";
  // Three boards are one more than the tables, so boards 0 and 1 take entries [0] and [1] and
  // board 2 shows the case with none left. The expected order is by level: pci0 lists all its
  // boards before quill0, quill1 and quill2 list their devices.
  EXPECT_EQ(std::string(kDrivers) + kDefaultOnChipBus +
                "  second-generation PCI host core 0: PCI host-bridge driver (arbor2), resources: "
                "no keys used; PCI memory from 0xe0000000\n"
                "  Ethernet MAC 0: no driver\n"
                "  general-purpose I/O core 0: no driver\n"
                "bus pci0 behind second-generation PCI host core 0, resources "
                "pcibus_drv_resources\n"
                "  quill PCI I/O board 0: quill PCI I/O board driver, no resources; its bus gets "
                "wren_quill_io_resources[0]\n"
                "  quill PCI I/O board 1: quill PCI I/O board driver, no resources; its bus gets "
                "wren_quill_io_resources[1]\n"
                "  quill PCI I/O board 2: quill PCI I/O board driver, no resources; its bus gets "
                "no table\n"
                "bus quill0 behind quill PCI I/O board 0, resources wren_quill_io_resources[0]\n"
                "  memory controller 0: no driver\n"
                "  general-purpose timer 0: general-purpose timer driver, resources: "
                "prescaler=4; prescaler 4\n"
                "  MIL-STD-1553 core 0: no driver\n"
                "bus quill1 behind quill PCI I/O board 1, resources wren_quill_io_resources[1]\n" +
                quill_bus_devices + "bus quill2 behind quill PCI I/O board 2, no resources\n" +
                quill_bus_devices,
            view_of({"--pci-quill-boards=3"}));
}

TEST(PciBoard, TheDeliverablesPrintTheSameTranscriptsAsOnTheDefaultBoard) {
  for (const char* program : {"duolink", "duolink-tx", "duolink-rx"}) {
    // Three seconds let duolink complete send passes 0, 1 and 2, so the comparison covers packet
    // traffic as well as start-up.
    const std::vector<std::string> run{"--clock=virtual", "--stop-at=3"};
    std::vector<std::string> on_pci_board = run;
    on_pci_board.push_back("--pci-quill-boards=3");
    const auto default_board = run_deliverable(program, run);
    const auto pci_board = run_deliverable(program, on_pci_board);
    EXPECT_EQ(0, default_board.exit_status) << program << default_board.err;
    EXPECT_EQ(0, pci_board.exit_status) << program << pci_board.err;
    // Guards the equality checks that follow, which two empty outputs would also satisfy.
    EXPECT_NE(std::string::npos, default_board.out.find("Starting RTEMS")) << program;
    EXPECT_EQ(default_board.out, pci_board.out) << program;
    // Without --show-drivers the additional PCI devices must leave standard error unchanged too.
    EXPECT_EQ(default_board.err, pci_board.err) << program;
  }
}

TEST(PciBoard, WithoutAnInterruptControllerStartUpStopsWithAFatalError) {
  // The empty vector is the default board. Both boards must fail alike, since the missing
  // controller is on the on-chip bus, which a quill board does not alter.
  for (const std::vector<std::string>& board :
       {std::vector<std::string>{}, std::vector<std::string>{"--pci-quill-boards=1"}}) {
    std::vector<std::string> arguments = board;
    arguments.insert(arguments.end(),
                     {"--no-interrupt-controller", "--clock=virtual", "--stop-at=3"});
    const auto result = run_deliverable("duolink", arguments);
    EXPECT_EQ(kFatalExitStatus, result.exit_status);
    // Empty output shows that the stop comes before even the banner. Had start-up gone on, the run
    // would have printed it and lasted until the stop at 3 s.
    EXPECT_EQ("", result.out);
    EXPECT_EQ(
        "board support package: no interrupt controller on the on-chip bus\n"
        "fatal error: source 6, code 1\n",
        result.err);
  }
}

TEST(PciBoard, OptionsOutOfRangeAreUsageErrors) {
  struct Case {
    std::string argument;
    std::string message;
  };
  const std::string quill_range = "--pci-quill-boards takes a number from 0 to 4";
  // The values 5 and -1 lie just outside the range 0 to 4. An empty value after the equals sign
  // gets the range message, whereas leaving out the sign gets the message that a value is needed;
  // the last two rows are flags that refuse any value.
  const Case cases[] = {
      {"--pci-quill-boards=5", quill_range},
      {"--pci-quill-boards=-1", quill_range},
      {"--pci-quill-boards=two", quill_range},
      {"--pci-quill-boards=", quill_range},
      {"--pci-quill-boards", "--pci-quill-boards needs a value (--pci-quill-boards=N)"},
      {"--show-drivers=yes", "--show-drivers takes no value"},
      {"--no-interrupt-controller=1", "--no-interrupt-controller takes no value"},
  };
  for (const Case& c : cases) {
    const auto result = run_deliverable("duolink", {c.argument});
    EXPECT_EQ(kUsageExitStatus, result.exit_status) << c.argument;
    // The whole of standard error is compared: --show-drivers=yes must give "duolink:
    // --show-drivers takes no value" and then the pointer to help, with nothing before or after.
    EXPECT_EQ("duolink: " + c.message + "\nTry --help\n", result.err) << c.argument;
    EXPECT_EQ("", result.out) << c.argument;
  }
}

}  // namespace
