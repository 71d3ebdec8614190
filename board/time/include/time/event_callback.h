// What an event does when it is due, held in place in the event scheduler's own
// memory: any callable of at most kCapacity bytes that is copied and dropped as
// plain bytes, such as a lambda that captures a model's `this` and a few values.
// Scheduling an event therefore allocates nothing; a callable that does not fit
// is refused when it is compiled.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace board {

class EventCallback final {
 public:
  static constexpr std::size_t kCapacity = 48;

  EventCallback() = default;

  template <typename Function>
  requires(!std::is_same_v<std::remove_cvref_t<Function>, EventCallback> &&
           std::is_invocable_r_v<void, Function&>)
      EventCallback(Function function) {  // NOLINT(google-explicit-constructor): a lambda converts
    static_assert(sizeof(Function) <= kCapacity, "the event callback's captures do not fit");
    static_assert(alignof(Function) <= alignof(std::max_align_t));
    static_assert(
        std::is_trivially_copyable_v<Function> && std::is_trivially_destructible_v<Function>,
        "an event callback is copied and dropped as plain bytes");
    ::new (static_cast<void*>(storage_)) Function(function);
    invoke_ = [](void* storage) { (*std::launder(static_cast<Function*>(storage)))(); };
  }

  void operator()() { invoke_(storage_); }

 private:
  alignas(std::max_align_t) unsigned char storage_[kCapacity];
  void (*invoke_)(void*) = nullptr;
};

}  // namespace board
