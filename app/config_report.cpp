/*
 * The configuration report that both test tasks print after reading the link
 * driver's configuration, and the names of the SpaceWire link states that they
 * print in their link state line.
 */
#include <stdio.h>

#include "duolink.h"

/* Indexed by the link state number that the link driver reports. */
const char* const lstates[6] = {"Error-reset", "Error-wait", "Ready",
                                "Started",     "Connecting", "Run"};

/*
 * The driver's link state field is three bits wide, so it can also report 6 and
 * 7, which have no name; those and any other number outside the table get this
 * text rather than a read past the table's end.
 */
static const char unknown_link_state[] = "Unknown";

const char* link_status(int32_t status) {
  if (status < 0 || status >= (int32_t)(sizeof lstates / sizeof lstates[0])) {
    return unknown_link_state;
  }
  return lstates[status];
}

/*
 * Prints twenty of the record's fields, each read just before its line is
 * written. The line order is the operator's reading order, not the record's:
 * linkdisabled and linkstart follow the timer, and the RMAP CRC capability comes
 * before the unaligned-receive one. Every field is unsigned and prints as such.
 */
void print_config(spw_config* cnf) {
  putchar('\n');
  puts(" ******** CONFIG ********  ");
  printf("Node Address: %u\n", cnf->nodeaddr);
  printf("Destination Key: %u\n", cnf->destkey);
  printf("Clock Divider: %u\n", cnf->clkdiv);
  printf("Rx Maximum Packet: %u\n", cnf->rxmaxlen);
  printf("Timer: %u\n", cnf->timer);
  printf("Linkdisabled: %u\n", cnf->linkdisabled);
  printf("Linkstart: %u\n", cnf->linkstart);
  printf("Disconnect: %u\n", cnf->disconnect);
  printf("Promiscuous: %u\n", cnf->promiscuous);
  printf("RMAP Enable: %u\n", cnf->rmapen);
  printf("RMAP Buffer Disable: %u\n", cnf->rmapbufdis);
  printf("Check Rmap Error: %u\n", cnf->check_rmap_err);
  printf("Remove Protocol ID: %u\n", cnf->rm_prot_id);
  printf("Blocking Transmit: %u\n", cnf->tx_blocking);
  printf("Disable when Link Error: %u\n", cnf->disable_err);
  printf("Link Error IRQ Enabled: %u\n", cnf->link_err_irq);
  printf("Link Error Event Task ID: %u\n", cnf->event_id);
  printf("RMAP Available: %u\n", cnf->is_rmap);
  printf("RMAP CRC Available: %u\n", cnf->is_rmapcrc);
  printf("Unaligned Receive Buffer Support: %u\n", cnf->is_rxunaligned);
  putchar('\n');
}
