/*
 * The resources of the processor's on-chip bus: what the driver manager hands to
 * the drivers of the second-generation PCI host core, the Ethernet MAC and the
 * general-purpose I/O core. Devices without an entry get their drivers' defaults.
 */
#include <drvmgr/drivers.h>

/* The PCI host core's driver takes all its defaults. */
static const struct drvmgr_key tessel_drv_res_arbor2_0[] = {
    DRVMGR_KEY_EMPTY,
};

static const struct drvmgr_key tessel_drv_res_pindle0[] = {
    {"int1", DRVMGR_KT_INT, {.i = 1}},
    {"ptr2", DRVMGR_KT_POINTER, {.ptr = reinterpret_cast<void*>(0x23334445)}},
    {"str3", DRVMGR_KT_STRING, {.str = "STRING_ValUe"}},
    DRVMGR_KEY_EMPTY,
};

extern "C" const struct drvmgr_bus_res tessel_drv_resources = {
    NULL,
    {
        {DRIVER_TESSEL_ARBOR2_ID, 0, tessel_drv_res_arbor2_0},
        {DRIVER_TESSEL_ETHMAC_ID, 1, NULL}, /* the MAC is to get no driver */
        {DRIVER_TESSEL_PINDLE_ID, 0, tessel_drv_res_pindle0},
        DRVMGR_RES_EMPTY,
    },
};
