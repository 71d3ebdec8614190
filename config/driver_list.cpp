/*
 * The driver manager's driver list for every duolink deliverable: the drivers
 * that exist on the board, registered at start-up in this order. The drivers of
 * the PCI host cores and PCI boards serve boards with a PCI host.
 */
#include <drvmgr/drivers.h>

extern "C" const drvmgr_drv_reg_func drvmgr_drivers[] = {
    ostler_timer_register_drv,  /* general-purpose timers: the clock tick */
    tessel_uart_register_drv,   /* the console UART */
    tessel_spw_register_drv,    /* SpaceWire link controllers: /dev/vlink0, ... */
    trellis_pci_register_drv,   /* PCI host core */
    arbor_pci_register_drv,     /* first-generation PCI host core */
    arbor2_pci_register_drv,    /* second-generation PCI host core */
    wren_quill_io_register_drv, /* quill PCI I/O board */
    wren_linnet_register_drv,   /* linnet PCI board */
    NULL,
};
