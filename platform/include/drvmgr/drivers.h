/*
 * The registration routines of the board support package's drivers, by which a
 * driver list names them, and the identities of the cores and boards that the
 * drivers and the resource tables address.
 */
#ifndef DUOLINK_PLATFORM_DRVMGR_DRIVERS_H
#define DUOLINK_PLATFORM_DRVMGR_DRIVERS_H

#include <drvmgr/drvmgr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cores on a tessel on-chip bus. */
#define TESSEL_CORE_IRQCTRL 0x001 /* interrupt controller */
#define TESSEL_CORE_OSTLER 0x002  /* general-purpose timer */
#define TESSEL_CORE_UART 0x003    /* UART */
#define TESSEL_CORE_SPW 0x004     /* SpaceWire link controller */
#define TESSEL_CORE_TRELLIS 0x005 /* PCI host core */
#define TESSEL_CORE_ARBOR 0x006   /* first-generation PCI host core */
#define TESSEL_CORE_ARBOR2 0x007  /* second-generation PCI host core */
#define TESSEL_CORE_ETHMAC 0x008  /* Ethernet MAC */
#define TESSEL_CORE_PINDLE 0x009  /* general-purpose I/O */
#define TESSEL_CORE_TAMBER 0x00a  /* memory controller */
#define TESSEL_CORE_HALVOR 0x00b  /* MIL-STD-1553 */

#define DRIVER_TESSEL_ID(core) DRIVER_ID(DRVMGR_BUS_TYPE_TESSEL, core)
#define DRIVER_TESSEL_IRQCTRL_ID DRIVER_TESSEL_ID(TESSEL_CORE_IRQCTRL)
#define DRIVER_TESSEL_OSTLER_ID DRIVER_TESSEL_ID(TESSEL_CORE_OSTLER)
#define DRIVER_TESSEL_UART_ID DRIVER_TESSEL_ID(TESSEL_CORE_UART)
#define DRIVER_TESSEL_SPW_ID DRIVER_TESSEL_ID(TESSEL_CORE_SPW)
#define DRIVER_TESSEL_TRELLIS_ID DRIVER_TESSEL_ID(TESSEL_CORE_TRELLIS)
#define DRIVER_TESSEL_ARBOR_ID DRIVER_TESSEL_ID(TESSEL_CORE_ARBOR)
#define DRIVER_TESSEL_ARBOR2_ID DRIVER_TESSEL_ID(TESSEL_CORE_ARBOR2)
#define DRIVER_TESSEL_ETHMAC_ID DRIVER_TESSEL_ID(TESSEL_CORE_ETHMAC)
#define DRIVER_TESSEL_PINDLE_ID DRIVER_TESSEL_ID(TESSEL_CORE_PINDLE)
#define DRIVER_TESSEL_TAMBER_ID DRIVER_TESSEL_ID(TESSEL_CORE_TAMBER)
#define DRIVER_TESSEL_HALVOR_ID DRIVER_TESSEL_ID(TESSEL_CORE_HALVOR)

/* Boards on a PCI bus: vendor in the upper 16 bits of the lower half, device in the lower 16. */
#define PCIID_VENDOR_WREN 0x1ac8
#define PCIID_DEVICE_WREN_QUILL_IO 0x0010
#define PCIID_DEVICE_WREN_LINNET 0x0011
#define DRIVER_PCI_ID(vendor, device) \
  DRIVER_ID(DRVMGR_BUS_TYPE_PCI, (((uint32_t)(vendor)) << 16) | (uint32_t)(device))
#define DRIVER_PCIID_WREN_QUILL_IO DRIVER_PCI_ID(PCIID_VENDOR_WREN, PCIID_DEVICE_WREN_QUILL_IO)
#define DRIVER_PCIID_WREN_LINNET DRIVER_PCI_ID(PCIID_VENDOR_WREN, PCIID_DEVICE_WREN_LINNET)

/* The drivers' registration routines, as a driver list names them. */
void ostler_timer_register_drv(void);
void tessel_uart_register_drv(void);
void tessel_spw_register_drv(void);
void trellis_pci_register_drv(void);
void arbor_pci_register_drv(void);
void arbor2_pci_register_drv(void);
void wren_quill_io_register_drv(void);
void wren_linnet_register_drv(void);

/* The resources of the processor's on-chip bus. */
extern const struct drvmgr_bus_res tessel_drv_resources;
/* The resources of every PCI bus that a host-bridge driver registers. */
extern const struct drvmgr_bus_res pcibus_drv_resources;
/* The resources of the quill boards' on-chip buses, board by board; a null entry ends them. */
extern const struct drvmgr_bus_res* const wren_quill_io_resources[];

#ifdef __cplusplus
}
#endif

#endif
