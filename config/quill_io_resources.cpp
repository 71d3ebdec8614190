/*
 * The resources of the quill boards' on-chip buses, one table per board in the
 * order in which the quill board driver finds the boards: the first board's
 * memory controller settings, timer prescaler and 1553 core, the second board's
 * memory controller settings. A third board gets no table.
 */
#include <drvmgr/drivers.h>

static const struct drvmgr_key quillioN_tamber0_res[] = {
    {"mcfg1", DRVMGR_KT_INT, {.i = 0x2ff}},
    {"mcfg2", DRVMGR_KT_INT, {.i = 0x82206000}},
    {"mcfg3", DRVMGR_KT_INT, {.i = 0xe8000}},
    DRVMGR_KEY_EMPTY,
};

static const struct drvmgr_key quillioN_ostler0_res[] = {
    {"prescaler", DRVMGR_KT_INT, {.i = 4}},
    DRVMGR_KEY_EMPTY,
};

static const struct drvmgr_key quillio0_halvorbrm_res[] = {
    DRVMGR_KEY_EMPTY,
};

static const struct drvmgr_bus_res wren_quill_io0_res = {
    NULL,
    {
        {DRIVER_TESSEL_TAMBER_ID, 0, quillioN_tamber0_res},
        {DRIVER_TESSEL_OSTLER_ID, 0, quillioN_ostler0_res},
        {DRIVER_TESSEL_HALVOR_ID, 0, quillio0_halvorbrm_res},
        DRVMGR_RES_EMPTY,
    },
};

static const struct drvmgr_bus_res wren_quill_io1_res = {
    NULL,
    {
        {DRIVER_TESSEL_TAMBER_ID, 0, quillioN_tamber0_res},
        DRVMGR_RES_EMPTY,
    },
};

extern "C" const struct drvmgr_bus_res* const wren_quill_io_resources[] = {
    &wren_quill_io0_res,
    &wren_quill_io1_res,
    NULL,
};
