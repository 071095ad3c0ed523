// What the listing and the code file of the whole programs under cases/ do
// not show: the compiler's state after them (cases_test.cpp checks the rest).
#include <gtest/gtest.h>

#include <filesystem>

#include "compiler/compiler.h"
#include "support.h"
#include "tests/support/files.h"

using namespace compiler;
using compiler_test::Compilation;

namespace {

std::string CaseFile(const char* name, const char* file) {
  return test_support::ReadFile(std::filesystem::path(ROVA_COMPILER_CASES) / name / file);
}

// One compile of the case's source with its table.
struct CaseCompilation : Compilation {
  explicit CaseCompilation(const char* name)
      : Compilation(CaseFile(name, "source"), CaseFile(name, "table")) {}
};

}  // namespace

TEST(Programs, NestedLoopsAreAllClosed) {
  CaseCompilation r("nested_loops_with_forward_exits");
  r.Go();
  ASSERT_EQ(r.c.ErrorCode, 0);
  EXPECT_EQ(r.c.LoopDepth, 0);
}

TEST(Programs, TheSizeLimit) {
  {
    CaseCompilation r("size_limit_reached");  // the final line feed is an empty line that pads to 0x200
    r.Go();
    EXPECT_EQ(r.c.ErrorCode, 0);
    EXPECT_EQ(r.c.code.CodeCounter, 512);
    EXPECT_EQ(r.c.code.HighestAddress, 511);
  }
  {
    CaseCompilation r("size_limit_passed");
    r.Go();
    EXPECT_EQ(r.c.ErrorCode, 6);
    EXPECT_EQ(r.c.LineNumber, 17u);
    EXPECT_EQ(r.c.code.CodeCounter, 513);
  }
}

TEST(Programs, ThousandsOfProceduresFillTheTable) {
  CaseCompilation r("procedures_fill_the_table");
  r.Go();
  const int room = MacroTable::kCapacity - r.c.table.BaseCount;
  EXPECT_EQ(r.c.ErrorCode, 6);
  EXPECT_EQ(r.c.LineNumber, static_cast<std::uint32_t>(room + 1));
  EXPECT_EQ(r.c.table.EntryCount, MacroTable::kCapacity);
}
