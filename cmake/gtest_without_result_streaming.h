// Forced in ahead of GoogleTest's sources where the build compiles them (the cross
// build), to leave out the streaming of results to a socket: it calls getaddrinfo,
// which the linker warns about in every static test program, and nothing here uses
// it. GoogleTest turns the feature on from the target system with no setting of its
// own, so this reads its port header first and turns the feature off; only the
// library's sources test it, not its public headers.
#include "gtest/internal/gtest-port.h"

#undef GTEST_CAN_STREAM_RESULTS_
#define GTEST_CAN_STREAM_RESULTS_ 0
