// A compile of any source, against the shipped macro table (ROVA_FUZZ_TABLE,
// or the first input byte being even) or against a table taken from the input
// itself (the bytes before the first NUL). Properties: the compile ends with
// a status the batch compiler documents, it is deterministic (a second run
// gives the same listing, status and code file), and only a successful
// compile writes a code file, of at most 2048 bytes.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/batch.h"
#include "fuzz_support.h"

namespace {

struct Run {
  int status = -1;
  std::string listing;
  std::vector<std::uint8_t> code;
};

Run Compile(const std::string& table, const std::string& source, const std::string& code) {
  std::remove(code.c_str());
  std::ostringstream out, err;
  Run r;
  const std::vector<std::string> args{"--table", table, "-o", code, source};
  r.status = compiler::RunBatch(args, {out, err, false});
  r.listing = out.str();
  r.code = fuzz::ReadFile(code);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string source = fuzz::ScratchFile("SRC.ROV");
  const std::string code = fuzz::ScratchFile("SRC.BIN");
  std::string table;
  const bool own_table = (data[0] & 1) != 0;
  ++data;
  --size;
  if (own_table) {
    const void* nul = std::memchr(data, 0, size);
    const std::size_t tsize = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size / 2;
    table = fuzz::ScratchFile("FUZZ.TAB");
    fuzz::WriteFile(table, data, tsize);
    const std::size_t skip = nul ? tsize + 1 : tsize;
    data += skip;
    size -= skip;
  } else {
    const char* env = std::getenv("ROVA_FUZZ_TABLE");
    table = env ? env : ROVA_FUZZ_DEFAULT_TABLE;
  }
  fuzz::WriteFile(source, data, size);

  const Run a = Compile(table, source, code);
  const Run b = Compile(table, source, code);
  FUZZ_CHECK(a.status == b.status);
  FUZZ_CHECK(a.listing == b.listing);
  FUZZ_CHECK(a.code == b.code);
  FUZZ_CHECK((a.status >= 0 && a.status <= 11) || a.status == compiler::kExitNoInput);
  if (a.status == 0) {
    FUZZ_CHECK(a.code.size() <= 2048);
  } else {
    FUZZ_CHECK(a.code.empty());
  }
  return 0;
}
