#include <gtest/gtest.h>

#include <vector>

#include "ui_fixture.h"

using namespace ui;
namespace scan = platform::scan;

namespace {

struct KeyReaderTest : ui_test::UiFixture {
  std::vector<int> ReadAll() {
    std::vector<int> out;
    while (keys.pending() > 0 || !ui.reader.PendingKeys.empty()) {
      out.push_back(ReadKeyCode(ui));
      EXPECT_EQ(ui.reader.LastKey, out.back());
    }
    return out;
  }
};

TEST_F(KeyReaderTest, ExtendedKeysFollowTheTable) {
  struct Case {
    std::uint8_t scan;
    std::vector<int> codes;
  } cases[] = {
      {scan::kHome, {17, 19}},     {scan::kUp, {5}},          {scan::kPgUp, {18}},
      {scan::kLeft, {19}},         {scan::kRight, {4}},       {scan::kEnd, {17, 4}},
      {scan::kDown, {24}},         {scan::kPgDn, {3}},        {scan::kIns, {22}},
      {scan::kDel, {7}},           {scan::kCtrlLeft, {1}},    {scan::kCtrlRight, {6}},
      {scan::kCtrlEnd, {17, 24}},  {scan::kCtrlPgDn, {17, 3}}, {scan::kCtrlHome, {17, 5}},
      {scan::kCtrlPgUp, {17, 18}}, {scan::kF1, {0, 59}},      {scan::kF10, {0, 68}},
      {scan::kAltX, {0, 45}},      {scan::kF12, {0, 134}},
  };
  for (const auto& c : cases) {
    keys.Extended(c.scan);
    EXPECT_EQ(ReadAll(), c.codes) << int(c.scan);
  }
}

TEST_F(KeyReaderTest, PairsAndScanCodesWaitInPendingKeys) {
  keys.Extended(scan::kHome).Extended(scan::kF1).Type("a");
  EXPECT_EQ(ReadKeyCode(ui), 17);
  EXPECT_EQ(ui.reader.PendingKeys, "\x13");
  EXPECT_EQ(ReadKeyCode(ui), 19);
  EXPECT_EQ(ui.reader.LastKey, 19);
  EXPECT_TRUE(ui.reader.PendingKeys.empty());
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_EQ(ui.reader.PendingKeys, ";");
  const auto reads = keys.reads();
  EXPECT_EQ(ReadKeyCode(ui), 59);  // from PendingKeys, without reading the keyboard
  EXPECT_EQ(keys.reads(), reads);
  EXPECT_EQ(ReadKeyCode(ui), 'a');
}

TEST_F(KeyReaderTest, OrdinaryKeysAndControlKeysPassUnchanged) {
  keys.Type("\x05xZ\x84\r\x1b\x08");
  keys.Extended(scan::kUp);
  EXPECT_EQ(ReadAll(), (std::vector<int>{5, 'x', 'Z', 0x84, 13, 27, 8, 5}));
}

TEST_F(KeyReaderTest, LoneZeroWithNothingAfterItIsZero) {
  keys.Key(0);
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_TRUE(ui.reader.PendingKeys.empty());
  EXPECT_EQ(ui.reader.LastKey, 0);
}

TEST_F(KeyReaderTest, PendingKeysPutThereByOthersComeFirst) {
  ui.reader.PendingKeys = std::string_view("ab");
  keys.Type("c");
  EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 'c'}));
}


}  // namespace
