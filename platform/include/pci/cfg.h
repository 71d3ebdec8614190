/*
 * The PCI library's configuration: the routines with which a host-bridge driver
 * configures its bus, and the library's record of the host bridge's bus, which
 * that configuration fills.
 */
#ifndef DUOLINK_PLATFORM_PCI_CFG_H
#define DUOLINK_PLATFORM_PCI_CFG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a host-bridge driver tells the automatic configuration about its bus. */
struct pci_auto_setup {
  uint32_t options;
  uint32_t board_count; /* boards that the host bridge's scan of the bus found */
  uint32_t mem_start;
  uint32_t mem_size;
  uint32_t io_start;
  uint32_t io_size;
  uint8_t irq_map[4];
};

/* The host bridge's bus as configuration leaves it. */
struct pci_bus {
  uint32_t configured; /* 1 once configured */
  uint32_t bus_number;
  uint32_t device_count; /* boards found on the bus */
  uint32_t mem_start;
  uint32_t mem_next; /* the first address not given to a board */
  uint32_t io_start;
};

int pci_config_auto_register(void* config);
int pci_config_auto(void);

extern int (*const pci_config_lib_register)(void* config);
extern int (*const pci_config_lib_init)(void);
extern struct pci_bus pci_hb;

#ifdef __cplusplus
}
#endif

#endif
