// Start-up of the three deliverables, run as processes.
#include <gtest/gtest.h>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

const char kBanner[] = "******** Starting RTEMS Spacewire test 2 ********\n";

TEST(Startup, EveryDeliverablePrintsTheBannerFirst) {
  for (const char* program : {"duolink", "duolink-tx", "duolink-rx"}) {
    const auto result = run_deliverable(program, {"--clock=virtual", "--stop-at=2"});
    EXPECT_EQ(0, result.exit_status) << program << result.err;
    EXPECT_EQ(0u, result.out.rfind(kBanner, 0)) << program << ": " << result.out;
  }
}

}  // namespace
