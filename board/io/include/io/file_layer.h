// The file and device layer: the I/O manager's driver table, the device nodes
// that drivers register in the root file system, and the descriptor table. A
// call on a descriptor goes to its driver's entry; a driver's status becomes -1
// and the calling task's errno.
#pragma once

#include <rtems.h>
#include <rtems/io.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace board {

class Executive;
class KernelPort;

class FileLayer final {
 public:
  // A driver that fails to initialise is fatal on `kernel`; a failed call sets the
  // errno of `executive`'s running task.
  FileLayer(KernelPort& kernel, Executive& executive, const rtems_driver_address_table* drivers,
            std::uint32_t driver_count, rtems_libio_t* iops, std::uint32_t iop_count);

  // Calls the initialisation entry of every driver in the table, slot by slot.
  void initialize_drivers();

  // Puts a driver's entries in slot `major` (0: the first free). Once the table
  // has initialised, the driver's initialisation entry runs at once.
  rtems_status_code register_driver(rtems_device_major_number major,
                                    const rtems_driver_address_table* table,
                                    rtems_device_major_number* registered);
  rtems_status_code register_name(const char* path, rtems_device_major_number major,
                                  rtems_device_minor_number minor);

  // POSIX calls; each returns the result or -1 with the calling task's errno set.
  int open(const char* path, int flags);
  int close(int fd);
  int read(int fd, void* buffer, std::size_t count);
  int write(int fd, const void* buffer, std::size_t count);
  int ioctl(int fd, unsigned long command, void* argument);

  // The driver status that a failed driver call gives, as an error number.
  static int errno_for(rtems_status_code status);

 private:
  struct Node {
    rtems_device_major_number major;
    rtems_device_minor_number minor;
  };
  int fail(int error_number) const;
  rtems_libio_t* descriptor(int fd);

  KernelPort& kernel_;
  Executive& executive_;
  std::vector<rtems_driver_address_table> drivers_;
  rtems_libio_t* iops_;
  std::uint32_t iop_count_;
  std::map<std::string, Node> nodes_;
  bool initialized_ = false;
};

}  // namespace board
