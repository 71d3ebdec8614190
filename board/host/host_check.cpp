// Reports a failed host call on standard error and ends the process.
#include "host/host_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/exit_status.h"
#include "host/host_output.h"

namespace board {

void host_check_failed(const char* expression, const char* file, int line) {
  const int saved = errno;
  // What the console has shown so far goes out before the report, as before any
  // kernel message.
  HostOutput::the().flush_console();
  std::fprintf(stderr, "host board: %s failed at %s:%d: %s\n", expression, file, line,
               std::strerror(saved));
  std::fflush(stderr);
  std::_Exit(kExitFatal);
}

}  // namespace board
