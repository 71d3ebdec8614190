// AddressSanitizer's annotations of a switch between fiber stacks, which let it
// follow the running stack, keep each fiber's fake frames apart and clear a
// stack's shadow when the stack goes; in a build without the sanitizer they are
// nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace board::fiber_sanitizer {

#if defined(__SANITIZE_ADDRESS__)

inline constexpr bool kActive = true;

// Before a switch to the stack at [bottom, bottom + bytes): the running fiber's
// fake stack is saved in *fake_stack.
inline void start_switch(void** fake_stack, const void* bottom, std::size_t bytes) {
  __sanitizer_start_switch_fiber(fake_stack, bottom, bytes);
}
// On the stack switched to: restores its fake stack (nullptr on a first entry)
// and gives the bounds of the stack left, where asked.
inline void finish_switch(void* fake_stack, const void** left_bottom, std::size_t* left_bytes) {
  __sanitizer_finish_switch_fiber(fake_stack, left_bottom, left_bytes);
}
inline void forget_stack(void* bottom, std::size_t bytes) {
  __asan_unpoison_memory_region(bottom, bytes);
}

#else

inline constexpr bool kActive = false;

inline void start_switch(void**, const void*, std::size_t) {}
inline void finish_switch(void*, const void**, std::size_t*) {}
inline void forget_stack(void*, std::size_t) {}

#endif

}  // namespace board::fiber_sanitizer
