/*
 * The PCI side of the configuration: the resources of every PCI bus (none), the
 * PCI library's automatic configuration, and the library's record of the host
 * bridge's bus, which that configuration fills.
 */
#include <drvmgr/drivers.h>
#include <pci/cfg.h>

extern "C" {

const struct drvmgr_bus_res pcibus_drv_resources = {
    NULL,
    {
        DRVMGR_RES_EMPTY,
    },
};

int (*const pci_config_lib_register)(void* config) = pci_config_auto_register;
int (*const pci_config_lib_init)(void) = pci_config_auto;

struct pci_bus pci_hb;

}  // extern "C"
