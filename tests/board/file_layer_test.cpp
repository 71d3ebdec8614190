// The file and device layer in front of the drivers, shown on a test board with
// the console in slot 0, the clock in slot 1 and slots 2 to 15 free: device nodes
// for major numbers that have no driver, open's access modes, and control
// requests that the console does not know.
#include <gtest/gtest.h>
#include <rtems.h>
#include <rtems/io.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "board.h"
#include "target/target_api.h"
#include "target/target_errno.h"
#include "test_board.h"

namespace {

namespace errnos = board::target_errno;
using board::Board;
using board::testing::run_on_board;

int error_number() { return *target_errno_location(); }

struct NodeCase {
  const char* name;
  std::uint32_t (*major)(std::uint32_t table_size);
  rtems_status_code registered;
  int open_result;  // -1, or the descriptor that open gives
  int open_error;
};

// Regression: a node for a major number beyond the table was registered, and its
// open indexed past the driver table; a node of a free slot opened.
TEST(FileLayer, ANodeWhoseMajorNumberHasNoDriverDoesNotOpen) {
  const NodeCase cases[] = {
      {"the first number beyond the table", [](std::uint32_t size) { return size; },
       RTEMS_INVALID_NUMBER, -1, errnos::enoent},
      {"the largest number", [](std::uint32_t) { return 0xffff'ffffu; }, RTEMS_INVALID_NUMBER, -1,
       errnos::enoent},
      {"a free slot", [](std::uint32_t) { return 5u; }, RTEMS_SUCCESSFUL, -1, errnos::einval},
      {"the console's slot", [](std::uint32_t) { return 0u; }, RTEMS_SUCCESSFUL, 3, 0},
  };
  struct Outcome {
    rtems_status_code registered;
    int open_result;
    int open_error;
  };
  std::vector<Outcome> outcomes;
  const auto run = run_on_board([&] {
    const std::uint32_t table_size = Board::current().config().driver_count;
    for (const NodeCase& c : cases) {
      const std::string path = std::string("/dev/node ") + c.name;
      Outcome outcome{rtems_io_register_name(path.c_str(), c.major(table_size), 0), 0, 0};
      outcome.open_result = target_open(path.c_str(), 2);
      outcome.open_error = outcome.open_result == -1 ? error_number() : 0;
      outcomes.push_back(outcome);
    }
  });
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  ASSERT_EQ(std::size(cases), outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].registered, outcomes[i].registered);
    EXPECT_EQ(cases[i].open_result, outcomes[i].open_result);
    EXPECT_EQ(cases[i].open_error, outcomes[i].open_error);
  }
}

// Regression: the count that a driver without a write entry takes was cut to 32
// bits (2^32 + 14 gave 14) and, past the largest int, came back as a negative
// result. It takes as much as one call's result can tell. The clock driver's slot
// has no read or write entry.
TEST(FileLayer, ADriverWithoutAWriteEntryTakesTheCountWholeUpToTheLargestResult) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  std::vector<std::pair<std::size_t, int>> cases{
      {14, 14}, {std::size_t{kLargest}, kLargest}, {SIZE_MAX, kLargest}};
  if (sizeof(std::size_t) > 4) {
    cases.emplace_back((std::size_t{1} << 16 << 16) + 14, kLargest);
  }
  std::vector<int> results;
  const auto run = run_on_board([&] {
    ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_io_register_name("/dev/clock", 1, 0));
    const int fd = target_open("/dev/clock", 2);
    ASSERT_EQ(3, fd);
    const char byte = 0;
    for (const auto& [count, result] : cases) {
      results.push_back(target_write(fd, &byte, count));
    }
  });
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  ASSERT_EQ(cases.size(), results.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].second, results[i]) << "count " << cases[i].first;
  }
}

// Regression: an access mode of 3, or flags of -1 (whose access bits are 3), opened
// the node for reading and writing.
TEST(FileLayer, OpenRefusesAnAccessModeThatIsNoneOfReadWriteAndReadWrite) {
  struct Case {
    int flags;
    int result;  // -1, or the descriptor
  };
  const Case cases[] = {{3, -1}, {-1, -1}, {0x200 | 3, -1}, {0, 3}, {1, 4}, {2, 5}};
  std::vector<std::pair<int, int>> results;
  const auto run = run_on_board([&] {
    for (const Case& c : cases) {
      const int fd = target_open("/dev/console", c.flags);
      results.emplace_back(fd, fd == -1 ? error_number() : 0);
    }
  });
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  ASSERT_EQ(std::size(cases), results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("flags " + std::to_string(cases[i].flags));
    EXPECT_EQ(cases[i].result, results[i].first);
    EXPECT_EQ(cases[i].result == -1 ? errnos::einval : 0, results[i].second);
  }
}

// Regression: a link driver request on a console descriptor gave 0 and left its
// record as it was, as though the console had filled it.
TEST(FileLayer, TheConsoleRefusesARequestItDoesNotKnowWithEinval) {
  const unsigned long requests[] = {1, 23, 25, 64, 65, 0x5401};
  struct Outcome {
    int result;
    int error;
    std::uint32_t record;
  };
  std::vector<Outcome> outcomes;
  const auto run = run_on_board([&] {
    for (const unsigned long request : requests) {
      for (int fd = 0; fd <= 2; ++fd) {
        std::uint32_t record = 0xdead'beef;
        const int result = target_ioctl(fd, request, &record);
        outcomes.push_back({result, result == -1 ? error_number() : 0, record});
      }
    }
  });
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  ASSERT_EQ(3 * std::size(requests), outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(requests[i / 3]) + " on descriptor " +
                 std::to_string(i % 3));
    EXPECT_EQ(-1, outcomes[i].result);
    EXPECT_EQ(errnos::einval, outcomes[i].error);
    EXPECT_EQ(0xdead'beefu, outcomes[i].record);
  }
}

}  // namespace
