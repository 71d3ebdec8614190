// --fail=POINT@N: the N-th call of one kind on the board fails as the platform
// would fail it. Calls of each kind are counted from 1 for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace board {

class FaultInjector final {
 public:
  void add(std::string point, std::uint64_t call);
  // Counts one call of `point`; true when this call is to fail.
  bool fires(std::string_view point);

 private:
  std::map<std::string, std::set<std::uint64_t>, std::less<>> planned_;
  std::map<std::string, std::uint64_t, std::less<>> calls_;
};

}  // namespace board
