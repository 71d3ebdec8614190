// Every allocation of a test program that links counted_allocations.cpp is
// counted (operator new is replaced), so that a test can show which code
// allocates and which allocates nothing.
#pragma once

#include <cstddef>

namespace board::testing {

// The allocations made through operator new since the program started.
std::size_t allocations();

}  // namespace board::testing
