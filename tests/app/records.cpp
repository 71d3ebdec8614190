// Link driver records for the report tests (see records.h).
#include "records.h"

namespace duolink_test {

namespace {

// Sets the fields in the record's order to first, first + step, first + 2 step, ...
spw_config config_in_record_order(std::uint32_t first, std::uint32_t step) {
  std::uint32_t next = first;
  // Hands out the current number and then advances, so the first call returns first itself; a step
  // of 0 repeats one value for the whole record.
  const auto take = [&next, step] {
    const std::uint32_t value = next;
    next += step;
    return value;
  };
  spw_config cnf{};
  // The order of these statements is what numbers the fields. From 101 in steps of 1, nodeaddr
  // gets 101, rxmaxlen 104 and rtimeout 125; swapping two lines would swap their numbers.
  cnf.nodeaddr = take();
  cnf.destkey = take();
  cnf.clkdiv = take();
  cnf.rxmaxlen = take();
  cnf.timer = take();
  cnf.disconnect = take();
  cnf.promiscuous = take();
  cnf.rmapen = take();
  cnf.rmapbufdis = take();
  cnf.linkdisabled = take();
  cnf.linkstart = take();
  cnf.check_rmap_err = take();
  cnf.rm_prot_id = take();
  cnf.tx_blocking = take();
  cnf.tx_block_on_full = take();
  cnf.rx_blocking = take();
  cnf.disable_err = take();
  cnf.link_err_irq = take();
  cnf.event_id = take();
  cnf.is_rmap = take();
  cnf.is_rxunaligned = take();
  cnf.is_rmapcrc = take();
  cnf.nodemask = take();
  cnf.keep_source = take();
  cnf.rtimeout = take();
  return cnf;
}

// Same scheme for the counters. Starting at 201, write_sync_err gets 209 and disconnect_err 210,
// which the report prints the other way round.
spw_stats stats_in_record_order(std::uint32_t first, std::uint32_t step) {
  std::uint32_t next = first;
  const auto take = [&next, step] {
    const std::uint32_t value = next;
    next += step;
    return value;
  };
  spw_stats stats{};
  stats.tx_link_err = take();
  stats.rx_rmap_header_crc_err = take();
  stats.rx_rmap_data_crc_err = take();
  stats.rx_eep_err = take();
  stats.rx_truncated = take();
  stats.parity_err = take();
  stats.escape_err = take();
  stats.credit_err = take();
  stats.write_sync_err = take();
  stats.disconnect_err = take();
  stats.early_ep = take();
  stats.invalid_address = take();
  stats.packets_sent = take();
  stats.packets_received = take();
  return stats;
}

}  // namespace

spw_config config_with_every_field(std::uint32_t value) { return config_in_record_order(value, 0); }

spw_config config_numbered_in_record_order() { return config_in_record_order(101, 1); }

spw_config config_after_open() {
  // Starts from zero everywhere, so only the three fields that are nonzero after open need
  // setting. The configuration check's tests take this as the passing record, so a change here
  // shifts what they expect.
  spw_config cnf = config_with_every_field(0);
  cnf.nodeaddr = 254;
  cnf.rxmaxlen = 1024;
  cnf.linkstart = 1;
  return cnf;
}

spw_stats stats_with_every_counter(std::uint32_t value) { return stats_in_record_order(value, 0); }

spw_stats stats_numbered_in_record_order() { return stats_in_record_order(201, 1); }

}  // namespace duolink_test
