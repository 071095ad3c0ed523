// rovac --lsp with a real client: neovim's own, headless, scripted by
// lsp_nvim_session.lua, and the set-up lines of the README as they stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"

namespace {

using json = nlohmann::json;

// A source in UTF-8 with LF line ends, an umlaut in its first line.
constexpr std::string_view kSource =
    "; Lauflicht, n\xC3\xA4" "chste Lampe\n"
    "start\n"
    "springe\n"
    "\n"
    "unterprogramm zeige ; Akku an Port 1\n"
    "  aus 1\n"
    "  warte 20\n"
    "zurueck\n"
    "\n"
    "weiter\n"
    "  lade 8\n"
    "  rufe zeige\n"
    "  zeige 0\n"
    "  ende\n";

// Neovim with nothing of the user's: its own folders in `dir`.
e2e::RunOptions Neovim(const test_support::TempDir& dir, std::vector<std::string> args) {
  e2e::RunOptions o;
  o.argv = {ROVA_NVIM, "--headless", "-i", "NONE", "-n"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = dir.str();
  const std::string home = dir.File("home");
  std::filesystem::create_directories(home);
  o.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
           "XDG_STATE_HOME=" + home + "/state", "XDG_CACHE_HOME=" + home + "/cache"};
  return o;
}

std::string Labels(const json& hints) {
  std::string s;
  for (const json& h : hints)
    s += std::to_string(h["position"]["line"].get<int>()) + ":" + h["label"].get<std::string>() + " ";
  return s;
}

TEST(LspNeovim, ASessionShowsTheErrorTheListingAndTheTable) {
  test_support::TempDir dir("rova-nvim");
  dir.Write("ROVA.TAB", test_support::ReadFile(std::string(ROVA_EXAMPLES_DIR) + "/ROVA.TAB"));
  dir.Write("LAUF.ROV", kSource);
  e2e::RunOptions o = Neovim(dir, {"-u", "NONE", "-c", "luafile " + std::string(ROVA_NVIM_SESSION)});
  o.env.push_back(std::string("ROVAC=") + ROVAC_PATH);
  o.env.push_back("ROVA_DIR=" + dir.str());
  o.env.push_back("ROVA_SOURCE=LAUF.ROV");
  o.env.push_back("ROVA_FINDINGS=" + dir.File("findings.json"));
  const e2e::RunResult r = e2e::Run(o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const json f = json::parse(dir.Read("findings.json"), nullptr, false);
  ASSERT_TRUE(f.is_object()) << dir.Read("findings.json") << r.err;
  ASSERT_FALSE(f.contains("failure")) << f["failure"];

  EXPECT_EQ(f["opened"], true);
  EXPECT_EQ(f["encoding"], "utf-16");
  EXPECT_EQ(f["first"], json::array()) << "an error-free source";
  EXPECT_EQ(Labels(f["hints"]),
            "2:0009   0000 5:000B   5A01 6:000D   3114 7:000F   60 9:0010     00:10 "
            "10:0010   2308 11:0012   140B 12:0014   2300140B 13:0018   76 ");
  EXPECT_EQ(f["hints"][1]["position"]["character"], 7) << "at the end of the line";

  // The comment of line 1 is one token of 26 UTF-16 units, then the command
  // START on line 2 (the legend's "keyword").
  const json& data = f["tokens"]["data"];
  ASSERT_GE(data.size(), 10u) << f["tokens"];
  EXPECT_EQ(std::vector<int>(data.begin(), data.begin() + 10),
            (std::vector<int>{0, 0, 26, 4, 0, 1, 0, 5, 0, 0}));
  EXPECT_EQ(f["legend"]["tokenTypes"][4], "comment");

  EXPECT_EQ(f["broken_seen"], true);
  ASSERT_EQ(f["broken"].size(), 1u) << f["broken"];
  EXPECT_EQ(f["broken"][0]["message"], "Fehler 7 in Zeile 11 :Unerlaubter Wert");
  EXPECT_EQ(f["broken"][0]["range"]["start"]["line"], 10);
  EXPECT_EQ(f["client_view"], json::parse(R"([{"lnum":10,"message":"Fehler 7 in Zeile 11 :Unerlaubter Wert"}])"));
  EXPECT_EQ(Labels(f["broken_hints"]).substr(Labels(f["broken_hints"]).rfind("10:")), "10:0010   23IC ")
      << "the failing line shows what it placed, nothing after it";
  EXPECT_EQ(f["mended_seen"], true);
  EXPECT_EQ(f["mended"], json::array());

  const std::string hover = f["hover"]["contents"]["value"];
  EXPECT_NE(hover.find("LADE"), std::string::npos) << hover;
  EXPECT_NE(hover.find("23XX"), std::string::npos) << hover;
  EXPECT_NE(hover.find("Adresse 0010, Code `2308`"), std::string::npos) << hover;
  const json& items = f["completion"]["items"];
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]["label"], "lade");
  EXPECT_EQ(items[0]["textEdit"]["range"]["start"], json::parse(R"({"line":13,"character":2})"));
  EXPECT_EQ(items.back()["label"], "zeige") << "the procedure above";
  EXPECT_EQ(f["definition"]["range"]["start"], json::parse(R"({"line":4,"character":14})"));
  ASSERT_EQ(f["symbols"].size(), 1u);
  EXPECT_EQ(f["symbols"][0]["name"], "ZEIGE");
  EXPECT_EQ(f["symbols"][0]["range"]["end"]["line"], 7);
  EXPECT_EQ(f["exit_code"], 0) << "shutdown and exit from the client";
}

// The neovim lines of the README, as they stand: the first ```lua block
// after its heading, as the init file, with rovac on the PATH.
TEST(LspNeovim, TheReadmesSetUpLinesWork) {
  const std::string readme = test_support::ReadFile(std::string(ROVA_SOURCE_DIR) + "/README.md");
  const std::size_t heading = readme.find("### neovim");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t open = readme.find("```lua\n", heading);
  const std::size_t close = readme.find("```\n", open + 7);
  ASSERT_NE(close, std::string::npos);
  test_support::TempDir dir("rova-nvim");
  const std::string init = dir.Write("init.lua", readme.substr(open + 7, close - open - 7));
  dir.Write("ROVA.TAB", test_support::ReadFile(std::string(ROVA_EXAMPLES_DIR) + "/ROVA.TAB"));
  dir.Write("FEHLER.ROV", "lade 1\r\nfalsch 2\r\n");
  std::filesystem::create_directories(dir.File("bin"));
  std::filesystem::create_symlink(ROVAC_PATH, dir.File("bin/rovac"));
  e2e::RunOptions o = Neovim(
      dir, {"-u", init, "FEHLER.ROV", "-c",
            "lua vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 5)"
            " local d = vim.diagnostic.get(0)[1]"
            " vim.fn.writefile({d and (d.lnum .. ': ' .. d.message) or 'keine'}, 'found.txt')",
            "-c", "qa!"});
  o.env.push_back("PATH=" + dir.File("bin") + ":" + std::string(std::getenv("PATH")));
  const e2e::RunResult r = e2e::Run(o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("found.txt"), "1: Fehler 1 in Zeile 2 :Befehl unbekannt\n") << r.err;
}

}  // namespace
