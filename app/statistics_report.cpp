/*
 * The statistics report: the fourteen counters of one link driver statistics
 * record, in the layout of the configuration report. The application carries it
 * for use while debugging a link; no task calls it.
 */
#include <stdio.h>

#include "duolink.h"

/*
 * Each counter is read just before its line is written. Disconnect errors come
 * before write synchronisation errors, the reverse of the record's order. No
 * closing empty line follows the last counter.
 */
void print_statistics(spw_stats* stats) {
  putchar('\n');
  puts(" ******** STATISTICS ********  ");
  printf("Transmit link errors: %u\n", stats->tx_link_err);
  printf("Receiver RMAP header CRC errors: %u\n", stats->rx_rmap_header_crc_err);
  printf("Receiver RMAP data CRC errors: %u\n", stats->rx_rmap_data_crc_err);
  printf("Receiver EEP errors: %u\n", stats->rx_eep_err);
  printf("Receiver truncation errors: %u\n", stats->rx_truncated);
  printf("Parity errors: %u\n", stats->parity_err);
  printf("Escape errors: %u\n", stats->escape_err);
  printf("Credit errors: %u\n", stats->credit_err);
  printf("Disconnect errors: %u\n", stats->disconnect_err);
  printf("Write synchronization errors: %u\n", stats->write_sync_err);
  printf("Early EOP/EEP: %u\n", stats->early_ep);
  printf("Invalid Node Address: %u\n", stats->invalid_address);
  printf("Packets transmitted: %u\n", stats->packets_sent);
  printf("Packets received: %u\n", stats->packets_received);
}
