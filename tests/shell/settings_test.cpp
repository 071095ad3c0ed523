/*
 * Checks when a file name gets the default extension and how the extension is cut off at the
 * string's capacity.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

using namespace shell;

TEST(CompleteFileName, AddsTheDefaultExtensionOnlyWithoutAnyDot) {
  const Settings settings;
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"DEMO", "DEMO.ROV"}, {"DEMO.X", "DEMO.X"}, {"..\\DEMO", "..\\DEMO"}, {"", ".ROV"}};
  for (const auto& c : cases) {
    platform::String255 name(c.in);
    CompleteFileName(name, settings);
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(CompleteFileName, StaysWithinTheCapacity) {
  const Settings settings;
  // 254 characters leave room for one more, so of .ROV only the dot fits.
  platform::String255 name(std::string(254, 'A'));
  CompleteFileName(name, settings);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.back(), '.');
}
