// Link driver records for the report tests: one with every field set to one
// value, one with distinct values that show which field each line prints, and
// the configuration that the link driver reports right after open.
#pragma once

#include <bsp/spacewire.h>

#include <cstdint>

namespace duolink_test {

// Every one of the 25 fields holds `value`.
spw_config config_with_every_field(std::uint32_t value);

// Field n of the record (counting from 1 in the record's order) holds 100 + n:
// nodeaddr 101, destkey 102, ..., rtimeout 125.
spw_config config_numbered_in_record_order();

// Node address 254, destination key 0, receive limit 1024, link start 1, the
// rest 0.
spw_config config_after_open();

// Every one of the 14 counters holds `value`.
spw_stats stats_with_every_counter(std::uint32_t value);

// Counter n of the record (counting from 1 in the record's order) holds 200 + n:
// tx_link_err 201, ..., packets_received 214.
spw_stats stats_numbered_in_record_order();

}  // namespace duolink_test
