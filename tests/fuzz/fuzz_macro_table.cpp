// The macro table reader on any bytes: the table stays within its capacity
// and its field sizes, reading byte by byte gives the same table as reading
// the whole text, and every entry can be found again by its name.
#include <cstdint>
#include <span>

#include "compiler/macro_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static compiler::MacroTable whole, fed;
  whole = {};
  fed = {};
  compiler::ReadMacroTable(whole, std::span(data, size));

  compiler::TableReader reader(fed);
  for (std::size_t i = 0; i < size; ++i) reader.Feed(data[i], i + 1 == size);
  reader.Finish();

  FUZZ_CHECK(whole.EntryCount >= 0 && whole.EntryCount <= compiler::MacroTable::kCapacity);
  FUZZ_CHECK(whole.BaseCount == whole.EntryCount);
  FUZZ_CHECK(fed.EntryCount == whole.EntryCount);
  for (int n = 1; n <= whole.EntryCount; ++n) {
    const auto& e = whole.Entry(n);
    FUZZ_CHECK(e.Name.size() <= 20 && e.Template.size() <= 20);
    FUZZ_CHECK(e.Name.view() == fed.Entry(n).Name.view());
    FUZZ_CHECK(e.Template.view() == fed.Entry(n).Template.view());
    // The first entry of a name wins a command lookup, the last a procedure lookup.
    const int first = compiler::FindCommand(whole, e.Name.view());
    const int last = compiler::FindProcedure(whole, e.Name.view());
    FUZZ_CHECK(first >= 1 && first <= n);
    FUZZ_CHECK(last >= n && last <= whole.EntryCount);
  }
  return 0;
}
