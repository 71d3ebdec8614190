// The board's implementations of the C library and POSIX calls that target code
// makes. The build renames each such reference in the application's objects to
// the name here (target_symbols.map), so that the host's own C library keeps its
// functions. Types are the target's: int counts and results, long time fields.
#pragma once

#include <cstddef>

extern "C" {

struct target_timespec {
  long tv_sec;
  long tv_nsec;
};

int target_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int target_puts(const char* text);
int target_putchar(int c);
void* target_malloc(std::size_t size);
void target_free(void* block);
[[noreturn]] void target_exit(int status);
int* target_errno_location();
int target_open(const char* path, int flags, ...);
int target_close(int fd);
int target_read(int fd, void* buffer, std::size_t count);
int target_write(int fd, const void* buffer, std::size_t count);
int target_ioctl(int fd, unsigned long command, ...);
unsigned int target_sleep(unsigned int seconds);
int target_nanosleep(const target_timespec* request, target_timespec* remaining);
int target_sched_yield();
}
