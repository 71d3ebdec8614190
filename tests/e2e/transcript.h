// Expected console transcripts of the link test, written from what each task is
// meant to print, piece by piece, so that a test can put the pieces together in
// the order the scheduling gives. Nothing here is recorded from the program.
#pragma once

#include <bsp/spacewire.h>

#include <string>

namespace duolink_e2e {

std::string banner();

// The configuration report of one record: an empty line, the heading, twenty
// field lines (every field unsigned) and a closing empty line.
std::string config_report(const spw_config& cnf);

// What the link driver reports right after open: the values the driver fixes,
// and the modelled controller's own values for the rest.
spw_config config_after_open();

// The transmit task, in the order it prints.
namespace tx {
std::string started();        // up to "Opening /dev/vlink0: ", which has no line end
std::string opened();         // completes the open line, then the checking line and an empty line
std::string first_report();   // the report of the first configuration read
std::string trying();         // "Trying to bring link up"
std::string link_up();        // "Link is up"
std::string disabling();      // "Disabling transmitter and receiver"
std::string trying_again();   // "Trying to bring link up again"
std::string second_report();  // the second read: node address 1, transmit blocking 0
std::string link_state();     // "Spacewire link 1 is in Run state"
std::string sending();        // the send loop's separator
std::string sleeping();       // "Sleeping 1s"
// Everything up to and including the first "Trying to bring link up".
std::string until_first_start();
// From the first successful start to the link state line.
std::string from_first_link_up();
}  // namespace tx

// The receive task, in the order it prints.
namespace rx {
std::string started();        // the first line and the blank that begins the open line
std::string opening();        // "Opening /dev/vlink1: "
std::string opened();         // completes the open line
std::string checking();       // the checking line and the first report
std::string trying();         // "Trying to bring link up"
std::string link_up();        // "Link is up, Changing speed"
std::string second_report();  // node address 2, clock divisor 0
std::string link_state();     // "Spacewire link 2 is in Run state"
std::string receiving();      // the receive loop's separator
// The two lines a test packet with `digit` prints.
std::string test_packet(char digit);
// Everything up to and including "Trying to bring link up".
std::string until_first_start();
// From "Link is up, Changing speed" to the link state line.
std::string from_link_up();
}  // namespace rx

// A whole run of duolink without failures in which `passes` packets have been
// sent and printed, and the board stopped before the next pass began.
std::string duolink_run(int passes);

}  // namespace duolink_e2e
