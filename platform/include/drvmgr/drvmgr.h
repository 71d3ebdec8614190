/*
 * The driver manager's records as a configuration writes them: the driver list
 * that the driver manager calls at start-up, and the resource tables that it
 * hands to drivers, each entry naming a driver identity, an instance number on
 * the bus and a list of keys that the driver reads by name and type.
 */
#ifndef DUOLINK_PLATFORM_DRVMGR_DRVMGR_H
#define DUOLINK_PLATFORM_DRVMGR_DRVMGR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A driver's identity: the kind of bus in the upper half, the kind of core or board in the lower.
 */
#define DRVMGR_BUS_TYPE_TESSEL 1
#define DRVMGR_BUS_TYPE_PCI 2
#define DRIVER_ID(bus_type, bus_id) ((((uint64_t)(bus_type)) << 32) | (uint64_t)(bus_id))

typedef enum {
  DRVMGR_KT_NONE = 0,
  DRVMGR_KT_INT = 1,
  DRVMGR_KT_STRING = 2,
  DRVMGR_KT_POINTER = 3
} drvmgr_kt;

union drvmgr_key_value {
  unsigned int i;
  const char* str;
  void* ptr;
};

/* One key; a list of keys ends with a key whose name is null. */
struct drvmgr_key {
  const char* key_name;
  drvmgr_kt key_type;
  union drvmgr_key_value key_value;
};
#define DRVMGR_KEY_EMPTY        \
  {                             \
    NULL, DRVMGR_KT_NONE, { 0 } \
  }

/* The resources of one device: a null key list leaves the device without a driver. */
struct drvmgr_drv_res {
  uint64_t drv_id;
  int minor_bus;
  const struct drvmgr_key* keys;
};
#define DRVMGR_RES_EMPTY \
  { 0, 0, NULL }

/* The resources of one bus; the first entry whose drv_id is 0 ends it. */
struct drvmgr_bus_res {
  const struct drvmgr_bus_res* next;
  struct drvmgr_drv_res resource[];
};

/* A driver's registration routine; the driver list ends with a null entry. */
typedef void (*drvmgr_drv_reg_func)(void);

extern const drvmgr_drv_reg_func drvmgr_drivers[];

#ifdef __cplusplus
}
#endif

#endif
