// File and device layer (see file_layer.h).
#include "io/file_layer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "executive/executive.h"
#include "executive/kernel_port.h"
#include "target/target_errno.h"

namespace board {

namespace {

// The most that one read or write can report: the target's ssize_t is an int. A
// driver moves no more than the caller's buffer holds, far less than this.
constexpr std::size_t kLargestTransfer = std::numeric_limits<int>::max();

// Doubles as the mask and as the one access value that open refuses: flags & 3 gives 0, 1 or 2 for
// a valid mode.
constexpr int kAccessModeMask = 3;  // O_RDONLY 0, O_WRONLY 1, O_RDWR 2; 3 is none of them

// A slot counts as free only when all six entries are null, so a driver that supplies just one of
// them still occupies its slot. register_driver uses this to find room, open to refuse a node with
// no driver behind it.
bool empty_slot(const rtems_driver_address_table& table) {
  return table.initialization_entry == nullptr && table.open_entry == nullptr &&
         table.close_entry == nullptr && table.read_entry == nullptr &&
         table.write_entry == nullptr && table.control_entry == nullptr;
}

}  // namespace

// The driver table is copied, so later registrations change only this layer's copy, and its size
// stays at driver_count. The descriptor array is not copied: it remains the caller's and must
// outlive this object.
FileLayer::FileLayer(KernelPort& kernel, Executive& executive,
                     const rtems_driver_address_table* drivers, std::uint32_t driver_count,
                     rtems_libio_t* iops, std::uint32_t iop_count)
    : kernel_(kernel),
      executive_(executive),
      drivers_(drivers, drivers + driver_count),
      iops_(iops),
      iop_count_(iop_count) {
  // Zero flags mark a descriptor as free, so every descriptor starts out closed.
  std::memset(iops_, 0, sizeof(rtems_libio_t) * iop_count_);
}

void FileLayer::initialize_drivers() {
  initialized_ = true;
  for (rtems_device_major_number major = 0; major < drivers_.size(); ++major) {
    if (drivers_[major].initialization_entry != nullptr) {
      // Each driver is told its own slot number as its major, the number register_name needs for
      // its device nodes.
      const rtems_status_code status = drivers_[major].initialization_entry(major, 0, nullptr);
      if (status != RTEMS_SUCCESSFUL) {
        kernel_.fatal(RTEMS_FATAL_SOURCE_BSP, status);
      }
    }
  }
}

// Fills a free slot and reports its number through `registered`, which is written before the
// driver's initialisation entry runs. An explicit major must lie inside the table and name a free
// slot.
rtems_status_code FileLayer::register_driver(rtems_device_major_number major,
                                             const rtems_driver_address_table* table,
                                             rtems_device_major_number* registered) {
  if (table == nullptr || registered == nullptr) {
    return RTEMS_INVALID_ADDRESS;
  }
  if (major == 0) {
    // 0 asks for the first free slot; slot 0 itself is the console's.
    for (major = 1; major < drivers_.size() && !empty_slot(drivers_[major]); ++major) {
    }
    // The search ran off the end: in a table of 4 slots with 1 to 3 taken, major stops at 4.
    if (major == drivers_.size()) {
      return RTEMS_TOO_MANY;
    }
  } else if (major >= drivers_.size()) {
    return RTEMS_INVALID_NUMBER;
  } else if (!empty_slot(drivers_[major])) {
    return RTEMS_RESOURCE_IN_USE;
  }
  drivers_[major] = *table;
  *registered = major;
  // A driver registered during start-up initialises with the others.
  if (initialized_ && table->initialization_entry != nullptr) {
    // Here a failing initialisation goes back to the caller as a status, whereas in
    // initialize_drivers it is fatal.
    return table->initialization_entry(major, 0, nullptr);
  }
  return RTEMS_SUCCESSFUL;
}

// Only the range of `major` is checked, so a name may be registered before its slot has a driver;
// open checks for that. The range check also lets open index the driver table with a node's major
// directly.
rtems_status_code FileLayer::register_name(const char* path, rtems_device_major_number major,
                                           rtems_device_minor_number minor) {
  if (path == nullptr) {
    return RTEMS_INVALID_ADDRESS;
  }
  // As the I/O manager refuses a major number beyond its table.
  if (major >= drivers_.size()) {
    return RTEMS_INVALID_NUMBER;
  }
  // emplace leaves an existing node untouched, so a second registration of the same path fails and
  // the first one stays in force.
  if (!nodes_.emplace(path, Node{major, minor}).second) {
    return RTEMS_TOO_MANY;
  }
  return RTEMS_SUCCESSFUL;
}

// Several statuses share one error number, so the driver's exact status can't be recovered from
// errno. Any status not listed becomes eio.
int FileLayer::errno_for(rtems_status_code status) {
  switch (status) {
    case RTEMS_SUCCESSFUL:
      return 0;
    case RTEMS_TIMEOUT:
      return target_errno::etimedout;
    case RTEMS_RESOURCE_IN_USE:
      return target_errno::ebusy;
    case RTEMS_INVALID_NAME:
    case RTEMS_INVALID_SIZE:
    case RTEMS_INVALID_ADDRESS:
    case RTEMS_INVALID_NUMBER:
    case RTEMS_NOT_DEFINED:
    case RTEMS_INVALID_PRIORITY:
      return target_errno::einval;
    case RTEMS_INVALID_ID:
      return target_errno::ebadf;
    case RTEMS_TOO_MANY:
    case RTEMS_UNSATISFIED:
      return target_errno::enospc;
    case RTEMS_NO_MEMORY:
      return target_errno::enomem;
    case RTEMS_NOT_IMPLEMENTED:
      return target_errno::enosys;
    case RTEMS_NOT_CONFIGURED:
      return target_errno::enodev;
    default:
      return target_errno::eio;
  }
}

// Returns -1 so that a caller can set errno and return in one statement. Successful calls don't
// come through here and leave errno as it was.
int FileLayer::fail(int error_number) const {
  *executive_.errno_location() = error_number;
  return -1;
}

// Gives null for a negative, out-of-range or closed descriptor. The range tests come first because
// the flags may only be read for an index inside the array.
rtems_libio_t* FileLayer::descriptor(int fd) {
  if (fd < 0 || static_cast<std::uint32_t>(fd) >= iop_count_ ||
      (iops_[fd].flags & LIBIO_FLAGS_OPEN) == 0) {
    return nullptr;
  }
  return &iops_[fd];
}

int FileLayer::open(const char* path, int flags) {
  if (path == nullptr) {
    return fail(target_errno::efault);
  }
  const auto node = nodes_.find(path);
  if (node == nodes_.end()) {
    return fail(target_errno::enoent);
  }
  const int access = flags & kAccessModeMask;
  if (access == kAccessModeMask) {
    return fail(target_errno::einval);  // none of read, write or read-write
  }
  // A node whose slot holds no driver has nothing to open it: the I/O manager
  // refuses its major number as one beyond the table.
  if (empty_slot(drivers_[node->second.major])) {
    return fail(errno_for(RTEMS_INVALID_NUMBER));
  }
  // The lowest free descriptor is taken, so the order of opens decides the numbers: on a fresh
  // table the second open gets 1, the descriptor that TargetStdout writes to.
  std::uint32_t fd = 0;
  while (fd < iop_count_ && (iops_[fd].flags & LIBIO_FLAGS_OPEN) != 0) {
    ++fd;
  }
  if (fd == iop_count_) {
    return fail(target_errno::emfile);
  }
  rtems_libio_t& iop = iops_[fd];
  // Clears what an earlier use of the slot left behind, its offset included.
  iop = rtems_libio_t{};
  // Access 0 sets the read flag, 1 the write flag and 2 both. The open flag is set before the
  // driver's entry runs, so the slot is already taken during that call.
  iop.flags = LIBIO_FLAGS_OPEN | (access != 1 ? LIBIO_FLAGS_READ : 0u) |
              (access != 0 ? LIBIO_FLAGS_WRITE : 0u);
  iop.major = node->second.major;
  iop.minor = node->second.minor;
  const rtems_driver_address_table& driver = drivers_[iop.major];
  if (driver.open_entry != nullptr) {
    rtems_libio_open_close_args_t args{&iop, static_cast<std::uint32_t>(flags), 0};
    const rtems_status_code status = driver.open_entry(iop.major, iop.minor, &args);
    if (status != RTEMS_SUCCESSFUL) {
      // Gives the descriptor back when the driver refuses the open.
      iop.flags = 0;
      return fail(errno_for(status));
    }
  }
  return static_cast<int>(fd);
}

int FileLayer::close(int fd) {
  rtems_libio_t* iop = descriptor(fd);
  if (iop == nullptr) {
    return fail(target_errno::ebadf);
  }
  const rtems_driver_address_table& driver = drivers_[iop->major];
  rtems_status_code status = RTEMS_SUCCESSFUL;
  if (driver.close_entry != nullptr) {
    rtems_libio_open_close_args_t args{iop, iop->flags, 0};
    status = driver.close_entry(iop->major, iop->minor, &args);
  }
  // The descriptor is released only after the driver's entry has returned, and even when that
  // entry fails: a close that returns -1 from the driver has still closed it.
  iop->flags = 0;
  return status == RTEMS_SUCCESSFUL ? 0 : fail(errno_for(status));
}

int FileLayer::read(int fd, void* buffer, std::size_t count) {
  rtems_libio_t* iop = descriptor(fd);
  if (iop == nullptr || (iop->flags & LIBIO_FLAGS_READ) == 0) {
    return fail(target_errno::ebadf);
  }
  if (buffer == nullptr) {
    return fail(target_errno::einval);
  }
  const rtems_driver_address_table& driver = drivers_[iop->major];
  if (driver.read_entry == nullptr) {
    // A driver without a read entry reads as end of file, not as an error.
    return 0;
  }
  rtems_libio_rw_args_t args{iop, iop->offset, static_cast<char*>(buffer), count, iop->flags, 0};
  const rtems_status_code status = driver.read_entry(iop->major, iop->minor, &args);
  if (status != RTEMS_SUCCESSFUL) {
    return fail(errno_for(status));
  }
  return static_cast<int>(args.bytes_moved);
}

// May report fewer bytes than asked, as the driver's count is passed on; TargetStdout then sends
// the rest in further calls. With no write entry the data is discarded and reported as written.
int FileLayer::write(int fd, const void* buffer, std::size_t count) {
  rtems_libio_t* iop = descriptor(fd);
  if (iop == nullptr || (iop->flags & LIBIO_FLAGS_WRITE) == 0) {
    return fail(target_errno::ebadf);
  }
  if (buffer == nullptr) {
    return fail(target_errno::einval);
  }
  const rtems_driver_address_table& driver = drivers_[iop->major];
  if (driver.write_entry == nullptr) {
    // Taken whole, as far as one call's result can tell.
    return static_cast<int>(std::min<std::size_t>(count, kLargestTransfer));
  }
  // The argument block shared with read holds a non-const pointer, hence the cast.
  rtems_libio_rw_args_t args{
      iop, iop->offset, const_cast<char*>(static_cast<const char*>(buffer)), count, iop->flags, 0};
  const rtems_status_code status = driver.write_entry(iop->major, iop->minor, &args);
  if (status != RTEMS_SUCCESSFUL) {
    return fail(errno_for(status));
  }
  return static_cast<int>(args.bytes_moved);
}

// Needs only an open descriptor, whatever its access mode. Command and argument go to the driver
// unexamined, and the call's result is the value the driver leaves in ioctl_return, which starts
// at 0.
int FileLayer::ioctl(int fd, unsigned long command, void* argument) {
  rtems_libio_t* iop = descriptor(fd);
  if (iop == nullptr) {
    return fail(target_errno::ebadf);
  }
  const rtems_driver_address_table& driver = drivers_[iop->major];
  if (driver.control_entry == nullptr) {
    return fail(target_errno::enotty);
  }
  rtems_libio_ioctl_args_t args{iop, command, argument, 0};
  const rtems_status_code status = driver.control_entry(iop->major, iop->minor, &args);
  if (status != RTEMS_SUCCESSFUL) {
    return fail(errno_for(status));
  }
  return args.ioctl_return;
}

}  // namespace board
