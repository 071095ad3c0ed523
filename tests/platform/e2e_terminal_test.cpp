#include <gtest/gtest.h>

#include "tests/platform/e2e_harness.h"

namespace {
TEST(E2eSmoke, Starts) {
  e2e::PtySession s;
  e2e::LaunchOptions o; o.program = TERM_DEMO_PATH; ASSERT_TRUE(s.Start(o));
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  std::cout << s.Describe();
  s.Send("\033[A");
  ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();
  std::cout << s.RowText(25) << "\n";
  s.Send("!");
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  std::cout << s.Describe();
}
}  // namespace
