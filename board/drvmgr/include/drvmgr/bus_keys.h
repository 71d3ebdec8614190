// Lookups in the resource tables: a bus's entry for one device, and a key by name
// and type in an entry's key list.
#pragma once

#include <drvmgr/drvmgr.h>

#include <cstdint>

namespace board {

// The first entry of `resources` for identity `drv_id` and instance `minor_bus`,
// or null; the table ends at the first entry whose drv_id is 0.
const drvmgr_drv_res* find_resource(const drvmgr_bus_res* resources, std::uint64_t drv_id,
                                    int minor_bus);

// The key named `name` of type `type` in `keys`, or null: a key of that name but
// of another type is not the one asked for. The list ends with a null name.
const drvmgr_key* find_key(const drvmgr_key* keys, const char* name, drvmgr_kt type);

}  // namespace board
