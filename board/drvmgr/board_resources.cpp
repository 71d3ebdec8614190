// The board's own resource tables, empty, under the names by which the board
// support package, the PCI bus driver and the quill board driver read them. They
// are weak: an application's tables of the same names take their place.
#include <drvmgr/drivers.h>

extern "C" {

extern __attribute__((weak))
const drvmgr_bus_res tessel_drv_resources = {nullptr, {DRVMGR_RES_EMPTY}};
extern __attribute__((weak))
const drvmgr_bus_res pcibus_drv_resources = {nullptr, {DRVMGR_RES_EMPTY}};
extern __attribute__((weak)) const drvmgr_bus_res* const wren_quill_io_resources[] = {nullptr};

}  // extern "C"
