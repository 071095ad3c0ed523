#include "platform/files.h"
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "tests/platform/file_fixtures.h"

#include "tests/support/files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct FilesTest : ::testing::Test {
  test_support::TempDir tmp{"rova_files"};
  // Refers into tmp, so tmp has to be declared, and thereby constructed, first.
  const fs::path& dir = tmp.path();
  std::string P(const std::string& name) { return tmp.File(name); }
};

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string Content(const std::string& path) {
  std::string s;
  // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning void.
  EXPECT_TRUE(ReadWholeFile(path, s)) << path;
  return s;
}

// The names in a directory: what a write left there.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  // A directory iterator promises no order; sorting makes the lists comparable.
  std::sort(v.begin(), v.end());
  return v;
}

// The word struct is required in the return type, since the function stat hides the type of the
// same name. If the call fails, the caller gets a zeroed struct.
struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

}  // namespace

TEST_F(FilesTest, WriteThenReadByteByByte) {
  // Values that text handling tends to damage: a zero byte, a CR LF pair, and 0xFF, which equals
  // EOF when taken as a signed char.
  const std::vector<std::uint8_t> bytes = {0, 13, 10, 0xFF, 'a'};
  ASSERT_TRUE(WriteWholeFile(P("x.bin"), bytes));
  InputFile f;
  ASSERT_TRUE(f.Open(P("x.bin")));
  EXPECT_EQ(f.Size(), 5);
  std::vector<std::uint8_t> got;
  std::uint8_t b;
  while (f.ReadByte(b)) got.push_back(b);
  EXPECT_EQ(got, bytes);
  // ReadByte returns false at the end of the file and on an error alike; Error() tells which it
  // was.
  EXPECT_EQ(f.Error(), 0);
}

TEST_F(FilesTest, DosNamesFindFilesWhateverTheirCase) {
  std::ofstream(P("rova.tab")) << "x";
  std::vector<std::uint8_t> got;
  EXPECT_TRUE(ReadWholeFile(P("ROVA.TAB"), got));
  EXPECT_EQ(got.size(), 1u);
  // Replacing keeps the existing name; a new file gets the name as given.
  ASSERT_TRUE(WriteWholeFile(P("ROVA.TAB"), std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(fs::file_size(P("rova.tab")), 2u);
  // On a case-sensitive file system the upper-case name must not exist. On one that ignores case
  // both names exist and must be the same file.
  EXPECT_FALSE(fs::exists(P("ROVA.TAB")) && !fs::equivalent(P("ROVA.TAB"), P("rova.tab")));
  ASSERT_TRUE(WriteWholeFile(P("NEW.BIN"), std::vector<std::uint8_t>{}));
  EXPECT_TRUE(fs::exists(P("NEW.BIN")));
}

TEST_F(FilesTest, FailuresAreResultsNotExceptions) {
  InputFile f;
  EXPECT_FALSE(f.Open(P("missing")));
  EXPECT_NE(f.Error(), 0);
  EXPECT_FALSE(f.Open(dir.string()));  // a directory is no file
  EXPECT_FALSE(WriteWholeFile(P("no/such/dir/x"), std::vector<std::uint8_t>{1}));
}

TEST_F(FilesTest, ReadWriteOpenRejectsDirectoriesAndProtectedFiles) {
  std::ofstream(P("rw")) << "x";
  std::ofstream(P("ro")) << "x";
  chmod(P("ro").c_str(), 0444);
  EXPECT_TRUE(CanOpenReadWrite(P("rw")));
  EXPECT_FALSE(CanOpenReadWrite(P("ro")));
  EXPECT_FALSE(CanOpenReadWrite(dir.string()));
  EXPECT_FALSE(CanOpenReadWrite(P("missing")));
}

TEST_F(FilesTest, WriteRefusalFollowsTheReadWriteOpen) {
  std::ofstream(P("rw")) << "x";
  std::ofstream(P("ro")) << "x";
  chmod(P("ro").c_str(), 0444);
  const struct {
    std::string name;
    int refusal;
  } cases[] = {
      {P("rw"), 0},           {P("missing"), 0},     {"/dev/null", 0},
      {P("ro"), EACCES},      {dir.string(), EISDIR},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteRefusal(c.name), c.refusal) << c.name;
}

TEST_F(FilesTest, StampsTellAChangedFileFromAnUnchangedOne) {
  EXPECT_FALSE(StampOf(P("f")).exists);
  std::ofstream(P("f")) << "one";
  const FileStamp one = StampOf(P("f"));
  EXPECT_TRUE(one.exists);
  EXPECT_TRUE(one.readable);
  EXPECT_EQ(one, StampOfBytes("one"));
  EXPECT_EQ(StampOf(P("f")), one) << "a second look finds the same";
  std::ofstream(P("f")) << "two";  // same size, other bytes
  EXPECT_NE(StampOf(P("f")), one);
  EXPECT_NE(HashBytes("abcdefgh1"), HashBytes("abcdefgh2"));
  EXPECT_NE(HashBytes(std::string(9, '\0')), HashBytes(std::string(10, '\0')));
}

TEST_F(FilesTest, AnAtomicWriteLeavesOnlyTheWholeFile) {
  ASSERT_TRUE(WriteFileAtomically(P("j"), "first", nullptr, 0600));
  EXPECT_EQ(Content(P("j")), "first");
  EXPECT_EQ(fs::status(P("j")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomically(P("j"), "second"));
  EXPECT_EQ(Content(P("j")), "second");
  int error = 0;
  EXPECT_FALSE(WriteFileAtomically(P("no/such/dir/j"), "x", &error));
  EXPECT_EQ(error, ENOENT);
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Of two writers that want one name, the second finds it taken and leaves
// the first one's bytes alone.
TEST_F(FilesTest, ANewFileWriteTakesOnlyAFreeName) {
  int error = 0;
  ASSERT_TRUE(WriteNewFileAtomically(P("j"), "first", &error, 0600));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Content(P("j")), "first");
  EXPECT_EQ(fs::status(P("j")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(WriteNewFileAtomically(P("j"), "second", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(Content(P("j")), "first");
  fs::create_symlink(dir / "nowhere", dir / "link");
  EXPECT_FALSE(WriteNewFileAtomically(P("link"), "third", &error)) << "a link takes the name too";
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_FALSE(WriteNewFileAtomically(P("no/such/dir/j"), "x", &error));
  EXPECT_EQ(error, ENOENT);
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(HostPath, TurnsCodePageNamesIntoUtf8Paths) {
  // Two conversions at once: the backslash becomes a slash, and byte 0x84, "ä" in code page 437,
  // becomes its UTF-8 form.
  EXPECT_EQ(HostPath("..\\M\x84rz.ROV"), "../März.ROV");
}

// A host name goes into the program and back out as the same bytes, whatever
// they are; what has no CP437 form is shown as the replacement.
TEST(HostPath, AHostNameComesBackAsTheBytesItIs) {
  struct Case {
    const char* what;
    std::string host;  // the bytes as the command line gives them
    std::string cp437;
    std::string shown;
    std::string path = {};  // empty: the host bytes
  } cases[] = {
      {"text of the code page", "März.ROV", "M\x84rz.ROV", "M\x84rz.ROV"},
      {"bytes of no UTF-8", "\xFF\xFE" "B", std::string("\0\xFF\0\xFE" "B", 5), "??B"},
      {"a character the code page lacks", "\xE2\x82\xAC.ROV", std::string("\0\xE2\0\x82\0\xAC.ROV", 10),
       "???.ROV"},
      // Drawn like a code page character, but not the same bytes back.
      {"beta, drawn as sharp s", "\xCE\xB2", std::string("\0\xCE\0\xB2", 4), "??"},
      {"a PC glyph of a control code", "\xE2\x98\xBA", std::string("\0\xE2\0\x98\0\xBA", 6), "???"},
      {"a cut sequence before text", "\xC3" "A", std::string("\0\xC3" "A", 3), "?A"},
      {"the replacement character itself", "\xEF\xBF\xBD", std::string("\0\xEF\0\xBF\0\xBD", 6), "???"},
      {"a DOS path", "sub\\DEMO", "sub\\DEMO", "sub\\DEMO", "sub/DEMO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = HostNameToCp437(c.host);
    EXPECT_EQ(name, c.cp437);
    EXPECT_EQ(ShownName(name), c.shown);
    EXPECT_EQ(HostPath(name), c.path.empty() ? c.host : c.path);
  }
  // A mark cut off at the end of a full name stands for nothing.
  EXPECT_EQ(HostPath(std::string("A\0", 2)), "A");
}

// A disk that fills up while the new text is written: the old file must come
// through whole, and nothing else may be left beside it.
TEST(FilesReplace, ADiskThatRunsFullKeepsTheOldFile) {
  // The sizes fit the limit set below: 16 KB of old text passes under 32 KB, while 48 KB of new
  // text fails partway.
  const std::string old_text(16 * 1024, 'o');
  const std::string new_text(48 * 1024, 'n');
  const struct {
    const char* what;
    int error;  // ENOSPC: a tmpfs of 64 KB, filled; EFBIG: the file size limit
  } cases[] = {
      {"a full tmpfs", ENOSPC},
      {"the file size limit", EFBIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled only in the tmpfs case; its destructor unmounts the disk at the end of that pass
    // through the loop.
    std::optional<file_test::SmallDisk> disk;
    std::string dir;
    rlimit saved_limit{};
    const bool by_limit = c.error == EFBIG;
    if (by_limit) {
      char tmpl[] = "/tmp/rova_limit_XXXXXX";
      dir = ::mkdtemp(tmpl);
    } else {
      disk.emplace();
      if (!disk->mounted()) {
        std::cout << "skipped: " << disk->why_not() << '\n';
        // Goes on to the next case instead of skipping the test, because the size limit needs no
        // mount rights.
        continue;
      }
      dir = disk->path();
    }
    const std::string file = dir + "/src.rov";
    // Must come before the disk is filled or the limit lowered, so that there is an intact old
    // file to lose.
    ASSERT_TRUE(WriteWholeFile(file, Bytes(old_text)));
    ::chmod(file.c_str(), 0640);
    // Writing past the limit raises SIGXFSZ, which kills the process by default. With the signal
    // ignored, write fails with EFBIG instead.
    if (by_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      ::getrlimit(RLIMIT_FSIZE, &saved_limit);
      rlimit small = saved_limit;
      // Only the soft limit is lowered; the hard one stays, so the process may raise it again
      // afterwards.
      small.rlim_cur = 32 * 1024;
      ::setrlimit(RLIMIT_FSIZE, &small);
    } else {
      disk->Fill();
    }
    int error = 0;
    EXPECT_FALSE(WriteWholeFile(file, Bytes(new_text), &error));
    EXPECT_EQ(error, c.error);
    // The same through the streaming writer, closed by hand.
    {
      OutputFile out;
      ASSERT_TRUE(out.Create(file));
      // 48 blocks of 1 KB make up the same 48 KB. The results of the single writes are not looked
      // at: a failure in any of them must still be known to Close() and Error().
      for (int i = 0; i < 48; ++i) out.Write(std::string_view(new_text).substr(0, 1024));
      EXPECT_FALSE(out.Close());
      EXPECT_EQ(out.Error(), c.error);
    }
    // The limit holds for the whole process, so it is lifted before the checks.
    if (by_limit) ::setrlimit(RLIMIT_FSIZE, &saved_limit);
    const std::string now = Content(file);
    EXPECT_TRUE(now == old_text) << "the old file now has " << now.size() << " bytes, "
                                 << std::count(now.begin(), now.end(), 'n') << " of them new";
    EXPECT_EQ(Stat(file).st_mode & 07777, 0640u);
    const std::vector<std::string> left =
        by_limit ? std::vector<std::string>{"src.rov"} : std::vector<std::string>{"filler", "src.rov"};
    EXPECT_EQ(Entries(dir), left);
    if (by_limit) fs::remove_all(dir);
  }
}

TEST_F(FilesTest, ReplacingKeepsThePermissionBits) {
  ::umask(022);
  for (const mode_t mode : {0600, 0640, 0751, 02755}) {
    SCOPED_TRACE(mode);
    // The name holds the mode in decimal: 0600 gives "f384".
    const std::string file = P("f" + std::to_string(mode));
    ASSERT_TRUE(WriteWholeFile(file, Bytes("old")));
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    const ino_t before = Stat(file).st_ino;
    ASSERT_TRUE(WriteWholeFile(file, Bytes("new text")));
    EXPECT_EQ(Content(file), "new text");
    EXPECT_EQ(Stat(file).st_mode & 07777, mode);
    EXPECT_NE(Stat(file).st_ino, before);  // replaced, not written over
  }
  ASSERT_TRUE(WriteWholeFile(P("fresh"), Bytes("x")));
  // A file with no predecessor follows the umask: 0666 without 022 is 0644.
  EXPECT_EQ(Stat(P("fresh")).st_mode & 07777, 0644u);
  // Four files from the loop and "fresh".
  EXPECT_EQ(Entries(dir.string()).size(), 5u);  // no temporary file left
}

TEST_F(FilesTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
  fs::create_directory(dir / "sub");
  ASSERT_TRUE(WriteWholeFile(P("real.rov"), Bytes("old")));
  ::chmod(P("real.rov").c_str(), 0640);
  fs::create_symlink("real.rov", dir / "link.rov");
  // A relative target counts from the link's own directory, so the chain runs from sub/chain.rov
  // to link.rov and on to real.rov.
  fs::create_symlink("../link.rov", dir / "sub" / "chain.rov");
  fs::create_symlink("missing.rov", dir / "dangling.rov");

  ASSERT_TRUE(WriteWholeFile(P("sub/chain.rov"), Bytes("through two links")));
  EXPECT_TRUE(fs::is_symlink(dir / "sub" / "chain.rov"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.rov"));
  EXPECT_EQ(Content(P("real.rov")), "through two links");
  EXPECT_EQ(Stat(P("real.rov")).st_mode & 07777, 0640u);

  // Writing through a link whose target does not exist creates the target and leaves the link
  // alone.
  ASSERT_TRUE(WriteWholeFile(P("dangling.rov"), Bytes("created")));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.rov"));
  EXPECT_EQ(Content(P("missing.rov")), "created");
  EXPECT_EQ(Entries(dir.string()),
            (std::vector<std::string>{"dangling.rov", "link.rov", "missing.rov", "real.rov", "sub"}));
}

// Where the file cannot be replaced as it is, it is written in place: in a
// directory the user may not write (no file can be made beside it; nor can a
// new file), and for a file of another owner that could not be handed back.
// Root may do both: the writer then runs as nobody.
TEST_F(FilesTest, WritesInPlaceWhereTheFileCannotBeReplaced) {
  const bool root = ::geteuid() == 0;
  ::chmod(dir.c_str(), 0755);
  fs::create_directory(dir / "ro");
  fs::create_directory(dir / "rw");
  const std::string locked = P("ro/f.rov"), foreign = P("rw/g.rov"), own = P("rw/own.rov");
  // Mode 0666 lets any user change the content. What stands in the way of a replacement is the
  // directory or the owner, not the file itself.
  for (const auto& f : {locked, foreign}) {
    ASSERT_TRUE(WriteWholeFile(f, Bytes("old")));
    ::chmod(f.c_str(), 0666);
  }
  ::chmod(P("ro").c_str(), 0555);
  ::chmod(P("rw").c_str(), 0777);
  const ino_t locked_ino = Stat(locked).st_ino, foreign_ino = Stat(foreign).st_ino;

  // The writer runs in a child because root cannot come back after setuid. Its exit code names the
  // step that failed, 10 to 14, and _exit keeps it from running the fixture's cleanup on the
  // directory the parent still needs.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user is changed, the right to change the group is gone.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    int error = 0;
    if (!WriteWholeFile(locked, Bytes("new in place"), &error)) ::_exit(11);
    if (WriteWholeFile(P("ro/other.rov"), Bytes("x"), &error) || error != EACCES) ::_exit(12);
    if (!WriteWholeFile(foreign, Bytes("still theirs"), &error)) ::_exit(13);
    if (!WriteWholeFile(own, Bytes("1")) || !WriteWholeFile(own, Bytes("2"))) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Content(locked), "new in place");
  EXPECT_EQ(Stat(locked).st_ino, locked_ino);
  EXPECT_EQ(Entries(P("ro")), std::vector<std::string>{"f.rov"});
  EXPECT_EQ(Content(foreign), "still theirs");
  // Without root the child is the same user as the owner of g.rov and may replace it, so an
  // unchanged inode is expected only under root.
  if (root) {
    EXPECT_EQ(Stat(foreign).st_ino, foreign_ino);
    EXPECT_EQ(Stat(foreign).st_uid, 0u);
  }
  EXPECT_EQ(Content(own), "2");
  EXPECT_EQ(Entries(P("rw")), (std::vector<std::string>{"g.rov", "own.rov"}));
  ::chmod(P("ro").c_str(), 0755);
}

TEST_F(FilesTest, DevicesAreWrittenInPlaceAndDirectoriesRefused) {
  ASSERT_TRUE(WriteWholeFile(P("busy"), Bytes("old")));
  int error = 0;
  EXPECT_FALSE(WriteWholeFile(dir.string(), Bytes("x"), &error));
  EXPECT_EQ(error, EISDIR);
  // /dev/full refuses every write with ENOSPC, which gives a full disk without mounting one.
  EXPECT_FALSE(WriteWholeFile("/dev/full", Bytes("x"), &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(WriteWholeFile("/dev/null", Bytes("x")));
  // Neither the refused directory nor the devices may leave a temporary file here.
  EXPECT_EQ(Entries(dir.string()), std::vector<std::string>{"busy"});
}

// What a reader that takes only regular files finds at a name: the open never
// waits (a FIFO without a writer), a link at the name itself is told where it
// is not to be followed, and the descriptor tells owner, mode and size.
TEST_F(FilesTest, AReadableFileTellsWhatItOpenedWithoutWaiting) {
  tmp.Write("plain", "twelve bytes");
  ::chmod(P("plain").c_str(), 0640);
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  fs::create_symlink(P("plain"), P("to-plain"));
  fs::create_symlink("/dev/zero", P("to-zero"));
  fs::create_symlink(P("gone"), P("dangling"));
  fs::create_directory(P("sub"));
  const struct {
    std::string path;
    bool follow;
    bool opened;
    FileKind kind;
  } cases[] = {
      {P("plain"), true, true, FileKind::kRegular},
      {P("plain"), false, true, FileKind::kRegular},
      {P("to-plain"), true, true, FileKind::kRegular},
      {P("to-plain"), false, false, FileKind::kLink},
      {P("fifo"), true, true, FileKind::kSpecial},
      {P("fifo"), false, true, FileKind::kSpecial},
      {"/dev/zero", true, true, FileKind::kSpecial},
      {P("to-zero"), true, true, FileKind::kSpecial},
      {P("to-zero"), false, false, FileKind::kLink},
      {P("dangling"), true, false, FileKind::kMissing},
      {P("dangling"), false, false, FileKind::kLink},
      {P("missing"), true, false, FileKind::kMissing},
      {P("plain/below"), true, false, FileKind::kMissing},
      {P("sub"), true, false, FileKind::kDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.follow ? " (followed)" : " (not followed)"));
    ReadableFile f;
    EXPECT_EQ(f.Open(c.path, c.follow), c.opened);
    EXPECT_EQ(f.kind(), c.kind);
    EXPECT_EQ(f.error() != 0, !c.opened);
  }
  ReadableFile f;
  ASSERT_TRUE(f.Open(P("plain")));
  EXPECT_EQ(f.size(), 12u);
  EXPECT_EQ(f.owner(), ::geteuid());
  EXPECT_EQ(f.mode(), 0640u);
  std::string got = "<";
  EXPECT_TRUE(f.Read(got, 5));
  EXPECT_EQ(got, "<twelv");
  EXPECT_TRUE(f.Read(got, 100));
  EXPECT_EQ(got, "<twelve bytes");
  // A FIFO nobody writes to reads as empty; a device gives as much as asked.
  ReadableFile fifo;
  ASSERT_TRUE(fifo.Open(P("fifo")));
  std::string none;
  EXPECT_TRUE(fifo.Read(none, 100));
  EXPECT_EQ(none, "");
  ReadableFile zero;
  ASSERT_TRUE(zero.Open(P("to-zero")));
  std::string zeros;
  EXPECT_TRUE(zero.Read(zeros, 3 << 20));
  EXPECT_EQ(zeros, std::string(3 << 20, '\0'));
}

TEST_F(FilesTest, SpecialFilesAreFifosDevicesAndSocketsAlsoBehindALink) {
  tmp.Write("plain", "x");
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", P("to-null"));
  fs::create_symlink(P("plain"), P("to-plain"));
  fs::create_directory(P("sub"));
  const struct {
    std::string name;
    bool special;
  } cases[] = {
      {P("plain"), false},  {P("to-plain"), false}, {P("sub"), false}, {P("missing"), false},
      {P("fifo"), true},    {P("to-null"), true},   {"/dev/zero", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSpecialFile(c.name), c.special) << c.name;
}

// A stamp never waits for a FIFO nor reads a device, and a file too large to
// read whole each time is told by its size and its time of last change.
TEST_F(FilesTest, AStampReadsNoSpecialFileAndNoHugeOne) {
  ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", P("to-zero"));
  for (const std::string& name : {P("fifo"), P("to-zero")}) {
    const FileStamp st = StampOf(name);
    EXPECT_TRUE(st.exists) << name;
    EXPECT_FALSE(st.readable) << name;
    EXPECT_EQ(st.size, 0u) << name;
  }
  tmp.Write("huge", "");
  fs::resize_file(P("huge"), std::uintmax_t{64} << 30);
  const FileStamp one = StampOf(P("huge"));
  EXPECT_TRUE(one.exists);
  EXPECT_TRUE(one.readable);
  EXPECT_EQ(one.size, std::uint64_t{64} << 30);
  EXPECT_EQ(StampOf(P("huge")), one) << "a second look finds the same";
  timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, P("huge").c_str(), times, 0), 0);
  EXPECT_NE(StampOf(P("huge")), one) << "changed since";
  // At the limit a file is still told by its bytes.
  tmp.Write("limit", "");
  fs::resize_file(P("limit"), kStampReadLimit);
  EXPECT_EQ(StampOf(P("limit")), StampOfBytes(std::string(kStampReadLimit, '\0')));
}
