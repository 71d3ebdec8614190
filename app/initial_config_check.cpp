/*
 * The initial-configuration check: compares a configuration record with what
 * the link driver reports right after open and ends the program at the first
 * field that differs. The application carries it for use while debugging a
 * driver; no task calls it.
 */
#include <stdio.h>
#include <stdlib.h>

#include "duolink.h"

/*
 * Compares one field in all 32 bits. A mismatch is a fault of the driver under
 * test, so the program ends with a failure status after naming the field.
 */
__attribute__((format(printf, 3, 0))) static void check_field(uint32_t found, uint32_t expected,
                                                              const char* message) {
  if (found != expected) {
    printf(message, expected, found);
    exit(EXIT_FAILURE);
  }
}

/*
 * The fields are compared in the order of the configuration report, so
 * linkdisabled and linkstart come before promiscuous, and each is read at its
 * turn. The thirteen fields not compared may hold anything.
 */
void check_init_config(spw_config* cnf) {
  check_field(cnf->nodeaddr, 254, "Incorrect initial node address! Expected: %u Got: %u\n");
  check_field(cnf->destkey, 0, "Incorrect initial destination key! Expected: %u Got: %u\n");
  check_field(cnf->rxmaxlen, 1024,
              "Incorrect initial Rx maximum packet length! Expected: %u Got: %u\n");
  check_field(cnf->linkdisabled, 0, "Incorrect initial linkdisabled value! Expected: %u Got: %u\n");
  check_field(cnf->linkstart, 1, "Incorrect initial linkstart value! Expected: %u Got: %u\n");
  check_field(cnf->promiscuous, 0,
              "Incorrect initial promiscuous mode value! Expected: %u Got: %u\n");
  check_field(cnf->check_rmap_err, 0,
              "Incorrect initial check rmap error value! Expected: %u Got: %u\n");
  check_field(cnf->rm_prot_id, 0,
              "Incorrect initial remove protocol id value! Expected: %u Got: %u\n");
  check_field(cnf->tx_blocking, 0, "Incorrect initial tx blocking! Expected: %u Got: %u\n");
  check_field(cnf->disable_err, 0,
              "Incorrect initial disable when link error value! Expected: %u Got: %u\n");
  check_field(cnf->link_err_irq, 0,
              "Incorrect initial link error enable value! Expected: %u Got: %u\n");
  check_field(cnf->event_id, 0, "Incorrect initial event id! Expected: %u Got: %u\n");
}
