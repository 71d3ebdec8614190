// Fault injection by call count (see fault_injector.h).
#include "boot/fault_injector.h"

namespace board {

void FaultInjector::add(std::string point, std::uint64_t call) {
  planned_[std::move(point)].insert(call);
}

bool FaultInjector::fires(std::string_view point) {
  auto planned = planned_.find(point);
  if (planned == planned_.end()) {
    return false;
  }
  auto count = calls_.find(point);
  if (count == calls_.end()) {
    count = calls_.emplace(std::string(point), 0).first;
  }
  return planned->second.count(++count->second) != 0;
}

}  // namespace board
