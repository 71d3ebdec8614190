// Lookups in the resource tables (see bus_keys.h).
#include "drvmgr/bus_keys.h"

#include <cstring>

namespace board {

const drvmgr_drv_res* find_resource(const drvmgr_bus_res* resources, std::uint64_t drv_id,
                                    int minor_bus) {
  // Tables are chained through next and searched in order, so an entry in an earlier table hides
  // one for the same device in a later table.
  for (; resources != nullptr; resources = resources->next) {
    for (const drvmgr_drv_res* entry = resources->resource; entry->drv_id != 0; ++entry) {
      if (entry->drv_id == drv_id && entry->minor_bus == minor_bus) {
        return entry;
      }
    }
  }
  return nullptr;
}

const drvmgr_key* find_key(const drvmgr_key* keys, const char* name, drvmgr_kt type) {
  // A null list counts as an empty one, so Device::key_int() can ask on behalf of a device that
  // has no resource entry.
  if (keys == nullptr) {
    return nullptr;
  }
  for (const drvmgr_key* key = keys; key->key_name != nullptr; ++key) {
    if (key->key_type == type && std::strcmp(key->key_name, name) == 0) {
      return key;
    }
  }
  return nullptr;
}

}  // namespace board
