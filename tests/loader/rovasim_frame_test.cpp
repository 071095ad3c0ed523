#include "tools/rovasim_frame.h"

#include <gtest/gtest.h>

namespace {

using rovasim::FrameRecognizer;
using rovasim::Report;

struct Step {
  double t;
  int lines;  // -1: a byte
  std::uint8_t byte = 0;
};

void FeedInto(FrameRecognizer& f, const std::vector<Step>& steps, double offset = 0) {
  for (const auto& s : steps) {
    if (s.lines >= 0)
      f.Lines(offset + s.t, static_cast<std::uint8_t>(s.lines));
    else
      f.Byte(offset + s.t, s.byte);
  }
}

std::vector<Report> Feed(const std::vector<Step>& steps, double end) {
  FrameRecognizer f;
  FeedInto(f, steps);
  f.Tick(end);
  f.End(end);
  return f.TakeReports();
}

// rova: 3 (100), 1 (200), bytes 20 apart, 3 (100), 2 (100), 0.
std::vector<Step> RovaFrame(int bytes, double gap = 20, double first = 200) {
  std::vector<Step> s = {{50, 1}, {50.01, 3}, {150, 1}};
  double t = 150 + first;
  for (int i = 0; i < bytes; ++i, t += gap) s.push_back({t, -1, static_cast<std::uint8_t>(i)});
  if (bytes == 0) t = 350;
  s.push_back({t, 3});
  s.push_back({t + 100, 2});
  s.push_back({t + 200, 0});
  return s;
}

TEST(FrameRecognizer, TheFramesOfRovaAndRovaload) {
  auto r = Feed(RovaFrame(10), 5000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Report::Kind::kFrame);
  EXPECT_EQ(r[0].program.size(), 10u);
  EXPECT_TRUE(r[0].short_gaps.empty());

  // rovaload: RTS a moment before DTR, 400 ms before the first byte.
  r = Feed({{0, 2}, {0.02, 3}, {100, 1}, {500, -1, 0x41}, {520, -1, 0x42}, {540, 3}, {640, 2}, {740, 0}},
           1000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Report::Kind::kFrame);
  EXPECT_EQ(r[0].program, (std::vector<std::uint8_t>{0x41, 0x42}));
  EXPECT_TRUE(r[0].short_gaps.empty());

  r = Feed(RovaFrame(0), 5000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].program.empty());
  EXPECT_TRUE(r[0].short_gaps.empty());
}

TEST(FrameRecognizer, ReportsEveryPauseThatIsTooShort) {
  struct Case {
    std::vector<Step> steps;
    std::string what;
  } cases[] = {
      {RovaFrame(3, 19), "between bytes 0 and 1"},  // and 1-2, and after the last
      {RovaFrame(3, 20, 150), "DTR alone before the first byte"},
      {{{0, 3}, {90, 1}, {290, -1, 1}, {310, 3}, {410, 2}, {510, 0}}, "both lines on before loading"},
      {{{0, 3}, {100, 1}, {300, -1, 1}, {310, 3}, {410, 2}, {510, 0}}, "after the last byte"},
      {{{0, 3}, {100, 1}, {300, -1, 1}, {320, 3}, {400, 2}, {500, 0}}, "both lines on after loading"},
      {{{0, 3}, {100, 1}, {300, -1, 1}, {320, 3}, {420, 2}, {460, 0}}, "RTS alone after loading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Feed(c.steps, 5000);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Report::Kind::kFrame);
    ASSERT_EQ(r[0].short_gaps.size(), c.what == "between bytes 0 and 1" ? 3u : 1u);
    EXPECT_EQ(r[0].short_gaps[0].what, c.what);
  }
}

// A frame whose every byte comes too early lists the first short pauses and
// counts the rest, so that its report stays short however long the frame.
TEST(FrameRecognizer, ShortPausesAreListedUpToABoundAndTheRestCounted) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t listed, more;
  } cases[] = {
      // 999 gaps between the bytes, and the one after the last.
      {"every byte too early", RovaFrame(1000, 1), rovasim::kMaxShortGapsListed,
       1000 - rovasim::kMaxShortGapsListed},
      {"just within the bound", RovaFrame(static_cast<int>(rovasim::kMaxShortGapsListed), 1),
       rovasim::kMaxShortGapsListed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Feed(c.steps, 100000);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, Report::Kind::kFrame);
    EXPECT_EQ(r[0].short_gaps.size(), c.listed);
    EXPECT_EQ(r[0].more_short_gaps, c.more);
    EXPECT_EQ(r[0].short_gaps[0].what, "between bytes 0 and 1");
  }
  // Bytes outside the DTR-alone phase, one entry each: bounded alike; the
  // next frame starts its count afresh.
  FrameRecognizer f;
  f.Lines(0, 3);
  for (int i = 0; i < 500; ++i) f.Byte(10 + i * 0.01, 7);
  f.Lines(50, 0);
  FeedInto(f, RovaFrame(3, 1), 1000);
  f.Tick(5000);
  const auto reports = f.TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].kind, Report::Kind::kAborted);
  EXPECT_EQ(reports[0].short_gaps.size(), rovasim::kMaxShortGapsListed);
  EXPECT_EQ(reports[0].more_short_gaps, 500 - rovasim::kMaxShortGapsListed);
  EXPECT_EQ(reports[1].kind, Report::Kind::kFrame);
  EXPECT_EQ(reports[1].short_gaps.size(), 3u);
  EXPECT_EQ(reports[1].more_short_gaps, 0u);
}

TEST(FrameRecognizer, ResetPulsesAndBrokenFrames) {
  auto r = Feed({{10, 2}, {110.2, 0}}, 1000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Report::Kind::kReset);
  EXPECT_NEAR(r[0].pulse_ms, 100.2, 1e-9);
  EXPECT_TRUE(r[0].short_gaps.empty());

  r = Feed({{10, 2}, {60, 0}}, 1000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].short_gaps.size(), 1u);

  r = Feed({{0, 3}, {100, 1}, {300, -1, 5}, {320, 0}}, 1000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Report::Kind::kAborted);
  EXPECT_EQ(r[0].reason, "both lines off while loading");

  r = Feed({{0, 3}, {100, 1}, {300, -1, 5}}, 1000);  // connection closed
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, Report::Kind::kAborted);
  EXPECT_EQ(r[0].program.size(), 1u);
}

TEST(FrameRecognizer, BytesOutsideAFrameAreNotPartOfOne) {
  FrameRecognizer f;
  EXPECT_FALSE(f.Byte(0, 1));
  f.Lines(10, 3);
  EXPECT_TRUE(f.InProgress());
  EXPECT_TRUE(f.Byte(11, 2));  // during the frame, though out of place
  f.Lines(200, 0);
  f.Tick(300);
  EXPECT_FALSE(f.InProgress());
  EXPECT_FALSE(f.Byte(400, 3));
}

}  // namespace
