// --help and --version of each program, run without a terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/platform/e2e_harness.h"

namespace {

struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"rova", ROVA_PATH},
    {"rovac", ROVAC_PATH},
    {"rovaload", ROVALOAD_PATH},
    {"rovasim", ROVASIM_PATH},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class ProgramAnswers : public testing::TestWithParam<Program> {};

TEST_P(ProgramAnswers, VersionIsOneLineWithTheName) {
  const Program& p = GetParam();
  const auto r = e2e::Run({p.path, "--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(p.name) + " 1.1\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(ProgramAnswers, HelpIsGermanAndNamesTheProgram) {
  const Program& p = GetParam();
  for (const char* flag : {"--help", "-h"}) {
    const auto r = e2e::Run({p.path, flag});
    EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
    EXPECT_NE(r.out.find("Aufruf"), std::string::npos) << flag << ":\n" << r.out;
    EXPECT_NE(r.out.find(std::string(p.name) + " "), std::string::npos) << flag;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << flag;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << flag << ": no terminal control";
    EXPECT_EQ(r.err, "") << flag;
    // UTF-8 on the way out: "ü" as its two bytes, never the code page's 0x81.
    EXPECT_EQ(r.out.find('\x81'), std::string::npos) << flag;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFour, ProgramAnswers, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RovaCommandLine, HelpAmongOtherParametersIsNoAnswer) {
  // "rova 2 --help" is an ordinary command line: port 2 and a source file
  // named --help. It needs the screen, and there is none here.
  for (const char* flag : {"--help", "--ports"}) {
    const auto r = e2e::Run({ROVA_PATH, "2", flag});
    EXPECT_NE(r.status, 0) << flag;
    EXPECT_EQ(r.out.find("Aufruf:"), std::string::npos) << flag;
    EXPECT_EQ(r.out.find("Schnittstelle"), std::string::npos) << flag;
  }
}

// The list itself is tried over a device tree of the tests' own; here the
// program answers on this machine's devices without opening any of them.
TEST(RovaCommandLine, PortsListsTheSerialDevicesWithoutTheScreen) {
  const auto r = e2e::Run({ROVA_PATH, "--ports"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const bool some = r.out.rfind("Serielle Schnittstellen:\n", 0) == 0;
  const bool none = r.out.rfind("Keine serielle Schnittstelle gefunden.\n", 0) == 0;
  EXPECT_TRUE(some || none) << r.out;
  if (some) {
    EXPECT_NE(r.out.find("  ROVA_COM2=/dev/"), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << "no terminal control";
  EXPECT_EQ(r.out.find('\x84'), std::string::npos) << "UTF-8, not the code page";
}

}  // namespace
