// Expected console transcripts of the link test (see transcript.h).
#include "transcript.h"

#include <cstdio>

namespace duolink_e2e {

namespace {

// The modelled link controller's values after open where the driver leaves them
// to the controller (board/models/include/models/link_timing.h,
// board/drivers/spacewire_channel.cpp): the run divisor after reset is the start-up divisor, the
// timer and disconnect registers count a 50 MHz system clock (6.4 us and 840 ns), and the
// controller has no RMAP target but takes unaligned receive buffers.
constexpr std::uint32_t kModelClockDivisor = 9;
constexpr std::uint32_t kModelTimer = 320;
constexpr std::uint32_t kModelDisconnect = 42;
constexpr std::uint32_t kModelHasRmap = 0;
constexpr std::uint32_t kModelHasUnalignedReceive = 1;
constexpr std::uint32_t kModelHasRmapCrc = 0;
constexpr std::uint32_t kModelNodeMask = 255;

std::string line(const char* label, std::uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s: %u\n", label, value);
  return text;
}

}  // namespace

std::string banner() { return "******** Starting RTEMS Spacewire test 2 ********\n"; }

std::string config_report(const spw_config& cnf) {
  return "\n"
         " ******** CONFIG ********  \n" +
         line("Node Address", cnf.nodeaddr) + line("Destination Key", cnf.destkey) +
         line("Clock Divider", cnf.clkdiv) + line("Rx Maximum Packet", cnf.rxmaxlen) +
         line("Timer", cnf.timer) + line("Linkdisabled", cnf.linkdisabled) +
         line("Linkstart", cnf.linkstart) + line("Disconnect", cnf.disconnect) +
         line("Promiscuous", cnf.promiscuous) + line("RMAP Enable", cnf.rmapen) +
         line("RMAP Buffer Disable", cnf.rmapbufdis) +
         line("Check Rmap Error", cnf.check_rmap_err) + line("Remove Protocol ID", cnf.rm_prot_id) +
         line("Blocking Transmit", cnf.tx_blocking) +
         line("Disable when Link Error", cnf.disable_err) +
         line("Link Error IRQ Enabled", cnf.link_err_irq) +
         line("Link Error Event Task ID", cnf.event_id) + line("RMAP Available", cnf.is_rmap) +
         line("RMAP CRC Available", cnf.is_rmapcrc) +
         line("Unaligned Receive Buffer Support", cnf.is_rxunaligned) + "\n";
}

spw_config config_after_open() {
  spw_config cnf{};
  cnf.nodeaddr = 254;
  cnf.destkey = 0;
  cnf.clkdiv = kModelClockDivisor;
  cnf.rxmaxlen = 1024;
  cnf.timer = kModelTimer;
  cnf.disconnect = kModelDisconnect;
  cnf.linkstart = 1;
  cnf.is_rmap = kModelHasRmap;
  cnf.is_rxunaligned = kModelHasUnalignedReceive;
  cnf.is_rmapcrc = kModelHasRmapCrc;
  cnf.nodemask = kModelNodeMask;
  return cnf;
}

namespace tx {

std::string started() { return "**** Transmit test task started ****\n\nOpening /dev/vlink0: "; }
std::string opened() {
  return "opened successfully\n**** Checking initial configuration for /dev/vlink0 ****\n\n";
}
std::string first_report() { return config_report(config_after_open()); }
std::string trying() { return "Trying to bring link up\n"; }
std::string link_up() { return "Link is up\n"; }
std::string disabling() { return "Disabling transmitter and receiver\n"; }
std::string trying_again() { return "Trying to bring link up again\n"; }
std::string second_report() {
  // Read after the node address was set, before transmit blocking and the clock divisor were.
  spw_config cnf = config_after_open();
  cnf.nodeaddr = 1;
  return config_report(cnf);
}
std::string link_state() { return "Spacewire link 1 is in Run state\n"; }
std::string sending() { return "-------------- Sending Initiator ----------------\n"; }
std::string sleeping() { return "Sleeping 1s\n"; }

std::string until_first_start() { return started() + opened() + first_report() + trying(); }
std::string from_first_link_up() {
  return link_up() + disabling() + trying_again() + link_up() + second_report() + link_state();
}

}  // namespace tx

namespace rx {

std::string started() { return " **** Receive test task started ****\n "; }
std::string opening() { return "Opening /dev/vlink1: "; }
std::string opened() { return "opened /dev/vlink1 successfully\n"; }
std::string checking() {
  return " Checking initial configuration for Spacewire 2 ****\n" +
         config_report(config_after_open());
}
std::string trying() { return "Trying to bring link up\n"; }
std::string link_up() { return "Link is up, Changing speed\n"; }
std::string second_report() {
  spw_config cnf = config_after_open();
  cnf.nodeaddr = 2;
  cnf.clkdiv = 0;
  cnf.rx_blocking = 1;  // not printed
  return config_report(cnf);
}
std::string link_state() { return "Spacewire link 2 is in Run state\n"; }
std::string receiving() { return "-------------- Receiving Initiator ----------------\n"; }

// The driver drops the address byte, so the first byte shown is "B" (66) and the
// hex fields are "R" and "E"; the text stops at the packet's zero byte.
std::string test_packet(char digit) {
  return std::string("Got Message of length 13, to address 66\n") +
         "Message data: [ 0x52 0x45 ...] (BRELLON SPW" + digit + ")\n";
}

std::string until_first_start() { return started() + opening() + opened() + checking() + trying(); }
std::string from_link_up() { return link_up() + second_report() + link_state(); }

}  // namespace rx

// The order of the two tasks' lines on one board. Both run at priority 1 without
// time slicing, so the processor passes only where a task yields, sleeps or waits
// in the driver:
// - The transmit task runs first, up to its first start request. That fails (the
//   far end is not open yet) and it yields.
// - The receive task then runs its whole set-up. Its first start request comes
//   after it has printed its first report, some five hundred console characters
//   (over 40 ms at 115200 baud) after its open set its end going; the link
//   reaches Run within tens of microseconds, so that request succeeds and the task
//   goes on without yielding, to its first blocking read under a separator.
// - The transmit task's next start request succeeds; it stops, starts again (the
//   link stays in Run, so at once), prints its second report and link state and
//   enters the send loop.
// - Each pass: the separator, a write that waits until the packet has left and
//   wakes the sender before the receiver has the packet, "Sleeping 1s"; the
//   sleep gives the processor to the receive task, which prints the packet's two
//   lines and a new separator and waits in its read again. The digits run 0 to 9
//   and then 0 again.
std::string duolink_run(int passes) {
  std::string text = banner() + tx::until_first_start() + rx::until_first_start() +
                     rx::from_link_up() + rx::receiving() + tx::from_first_link_up();
  for (int pass = 0; pass < passes; ++pass) {
    text += tx::sending() + tx::sleeping() + rx::test_packet(static_cast<char>('0' + pass % 10)) +
            rx::receiving();
  }
  return text;
}

}  // namespace duolink_e2e
