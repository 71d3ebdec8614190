/*
 * The SpaceWire link driver's interface: its control requests and the two records
 * it fills. Every field of both records is an unsigned 32-bit value, in the order
 * the driver lays them out.
 */
#ifndef DUOLINK_PLATFORM_BSP_SPACEWIRE_H
#define DUOLINK_PLATFORM_BSP_SPACEWIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t nodeaddr;
  uint32_t destkey;
  uint32_t clkdiv;
  uint32_t rxmaxlen;
  uint32_t timer;
  uint32_t disconnect;
  uint32_t promiscuous;
  uint32_t rmapen;
  uint32_t rmapbufdis;
  uint32_t linkdisabled;
  uint32_t linkstart;
  uint32_t check_rmap_err;
  uint32_t rm_prot_id;
  uint32_t tx_blocking;
  uint32_t tx_block_on_full;
  uint32_t rx_blocking;
  uint32_t disable_err;
  uint32_t link_err_irq;
  uint32_t event_id; /* task identifier */
  uint32_t is_rmap;  /* capabilities */
  uint32_t is_rxunaligned;
  uint32_t is_rmapcrc;
  uint32_t nodemask;
  uint32_t keep_source;
  uint32_t rtimeout;
} spw_config;

typedef struct {
  uint32_t tx_link_err;
  uint32_t rx_rmap_header_crc_err;
  uint32_t rx_rmap_data_crc_err;
  uint32_t rx_eep_err;
  uint32_t rx_truncated;
  uint32_t parity_err;
  uint32_t escape_err;
  uint32_t credit_err;
  uint32_t write_sync_err;
  uint32_t disconnect_err;
  uint32_t early_ep;
  uint32_t invalid_address;
  uint32_t packets_sent;
  uint32_t packets_received;
} spw_stats;

/* Control requests. Setters take the integer itself in place of the pointer. */
#define SPACEWIRE_IOCTRL_SET_NODEADDR 1     /* 0 to 255 */
#define SPACEWIRE_IOCTRL_SET_RXBLOCK 2      /* 0 or 1: read waits for a packet */
#define SPACEWIRE_IOCTRL_SET_CLKDIV 5       /* 0 to 255: clock divisor in Run */
#define SPACEWIRE_IOCTRL_SET_TXBLOCK 14     /* 0 or 1: write returns once sent */
#define SPACEWIRE_IOCTRL_GET_LINK_STATUS 23 /* uint32_t *: link state number */
#define SPACEWIRE_IOCTRL_GET_CONFIG 25      /* spw_config * */
#define SPACEWIRE_IOCTRL_START 64           /* time-out in ticks, 0: no waiting */
#define SPACEWIRE_IOCTRL_STOP 65            /* argument ignored */

#ifdef __cplusplus
}
#endif

#endif
