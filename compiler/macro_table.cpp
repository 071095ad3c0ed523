#include "compiler/macro_table.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/files.h"

namespace compiler {

using namespace platform::literals;

int FindCommand(const MacroTable& table, std::string_view name) {
  const int count = std::min<int>(table.EntryCount, MacroTable::kCapacity);
  for (int n = 1; n <= count; ++n)
    if (table.Entry(n).Name == name) return n;
  return 0;
}

int FindProcedure(const MacroTable& table, std::string_view name) {
  for (int n = std::min<int>(table.EntryCount, MacroTable::kCapacity); n >= 1; --n)
    if (table.Entry(n).Name == name) return n;
  return 0;
}

bool AppendEntry(MacroTable& table, std::string_view name, std::string_view templ) {
  if (table.EntryCount < 0 || table.EntryCount >= MacroTable::kCapacity) return false;
  ++table.EntryCount;
  table.Entry(table.EntryCount) = MacroEntry{platform::String20(name), platform::String20(templ)};
  return true;
}

TableReader::TableReader(MacroTable& table) : table_(table) {}

void TableReader::Append(platform::String20& field, std::uint8_t c) {
  field.push_back(platform::UpperAscii(static_cast<char>(c)));
}

void TableReader::Feed(std::uint8_t c, bool last) {
  if (in_name_ && c > 32) Append(name_, c);
  if (in_name_ && c == 32) in_name_ = false;
  if (!in_name_ && c > 32) in_template_ = true;
  if (in_template_ && c == ';') in_comment_ = true;
  if (!in_comment_ && in_template_ && c > 32) Append(templ_, c);
  if (c == 13 || last) {
    if (k_ <= MacroTable::kCapacity)
      table_.Entry(k_++) = MacroEntry{name_, templ_};
    else if (!name_.empty() || !templ_.empty())
      overflow_ = true;
    name_.clear();
    templ_.clear();
    in_name_ = true;
    in_template_ = in_comment_ = false;
  }
}

void TableReader::Finish() {
  table_.EntryCount = static_cast<std::int16_t>(k_ - 1);
  table_.BaseCount = table_.EntryCount;
}

void ReadMacroTable(MacroTable& table, std::span<const std::uint8_t> bytes) {
  TableReader reader(table);
  for (std::size_t i = 0; i < bytes.size(); ++i) reader.Feed(bytes[i], i + 1 == bytes.size());
  reader.Finish();
}

TableLoadResult LoadMacroTable(MacroTable& table, std::string_view file_name, TextOut& out) {
  TableLoadResult result;
  platform::InputFile file;
  if (!file.OpenText(file_name)) {
    table.EntryCount = table.BaseCount = 0;
    out.Write("Tabelle nicht gefunden"_cp);
    out.LineEnd();
    result.status = TableLoadResult::kNotFound;
    result.error = file.Error();
    return result;
  }
  TableReader reader(table);
  const std::int64_t size = file.Size();
  for (std::int64_t i = 0; i < size; ++i) {
    std::uint8_t c;
    if (!file.ReadByte(c)) {
      // A file that shrank while being read ends early like a read error.
      result.status = TableLoadResult::kReadError;
      result.error = file.Error();
      break;
    }
    reader.Feed(c, i + 1 == size);
  }
  file.Close();
  reader.Finish();
  result.overflow = reader.overflow();
  out.LineEnd();
  return result;
}

}  // namespace compiler
