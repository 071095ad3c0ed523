#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/platform/file_fixtures.h"
#include "tests/support/files.h"

using namespace platform;
using namespace std::literals;

namespace {

constexpr TextFormat kCrLf437{};
constexpr TextFormat kLf437{LineEnds::kLf, Encoding::kCp437, false};
constexpr TextFormat kCrLfUtf8{LineEnds::kCrLf, Encoding::kUtf8, false};
constexpr TextFormat kLfUtf8{LineEnds::kLf, Encoding::kUtf8, false};
constexpr TextFormat kLfUtf8Bom{LineEnds::kLf, Encoding::kUtf8, true};

std::string Decode(std::string_view raw, TextFormat& f, TextReading reading = TextReading::kDetect) {
  std::string canonical;
  f = DecodeText(raw, canonical, reading);
  return canonical;
}

std::string Encode(std::string_view canonical, TextFormat f) {
  std::string out;
  EncodeText(canonical, f, out);
  return out;
}

struct FormatCase {
  const char* what;
  std::string raw;
  TextFormat format;
  std::string canonical;
};

TEST(TextFormat, EveryAcceptedFileComesBackByteForByte) {
  const std::string long_utf8 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xC3\xA4";
    return s + "\n";
  }();
  const FormatCase cases[] = {
      {"empty", "", kCrLf437, ""},
      {"CR LF", "AB\r\nCD\r\n", kCrLf437, "AB\r\nCD\r\n"},
      {"LF", "AB\nCD\n", kLf437, "AB\r\nCD\r\n"},
      {"LF, no final line end", "AB\n\nCD", kLf437, "AB\r\n\r\nCD"},
      {"a single LF", "\n", kLf437, "\r\n"},
      {"no line end at all", "AB", kCrLf437, "AB"},
      {"mixed: one CR makes it a CR LF file", "AB\nCD\r\nEF\n", kCrLf437, "AB\nCD\r\nEF\n"},
      {"lone CR", "AB\rCD\n", kCrLf437, "AB\rCD\n"},
      {"ASCII only is no UTF-8 file", "led 5\r\n", kCrLf437, "led 5\r\n"},
      {"UTF-8, CR LF", "M\xC3\xA4rz\r\n\xC3\x9C", kCrLfUtf8, "M\x84rz\r\n\x9A"},
      {"UTF-8, LF", "gr\xC3\xBC\xC3\x9F\nx", kLfUtf8, "gr\x81\xE1\r\nx"},
      {"box drawing and shades (three bytes each)", "\xE2\x95\x94\xE2\x95\x90\xE2\x96\x91\n",
       kLfUtf8, "\xC9\xCD\xB0\r\n"},
      {"no-break space is 0xFF", "\xC2\xA0", kCrLfUtf8, "\xFF"},
      {"byte-order mark kept", "\xEF\xBB\xBF" "a\xC3\xA4\n", kLfUtf8Bom, "a\x84\r\n"},
      {"control bytes and DEL stay themselves", "\x01\x1B\x7F\xC3\xA4\x09\x00"s, kCrLfUtf8,
       "\x01\x1B\x7F\x84\x09\x00"s},
      {"Ctrl+Z is a byte like any other here", "\xC3\xA4\n\x1A" "rest", kLfUtf8, "\x84\r\n\x1A" "rest"},
      {"300 umlauts in one line", long_utf8, kLfUtf8, std::string(300, '\x84') + "\r\n"},
      // Not UTF-8 as accepted: read and written as the bytes they are.
      {"invalid: a lead byte alone", "M\xC3rz\n", kLf437, "M\xC3rz\r\n"},
      {"invalid: a lead byte at the end", "ab\xC3", kCrLf437, "ab\xC3"},
      {"invalid: a lone continuation byte", "a\x84 b\r\n", kCrLf437, "a\x84 b\r\n"},
      {"invalid: overlong two bytes", "\xC0\xAF\xC3\xA4", kCrLf437, "\xC0\xAF\xC3\xA4"},
      {"invalid: overlong three bytes", "\xE0\x81\xA4\xC3\xA4", kCrLf437, "\xE0\x81\xA4\xC3\xA4"},
      {"invalid: a surrogate", "\xED\xA0\x80", kCrLf437, "\xED\xA0\x80"},
      {"outside the code page: euro sign", "\xE2\x82\xAC 5\n", kLf437, "\xE2\x82\xAC 5\r\n"},
      {"outside the accepted set: the smiley glyph of 0x01", "\xE2\x98\xBA", kCrLf437,
       "\xE2\x98\xBA"},
      {"outside the accepted set: the house glyph of 0x7F", "\xE2\x8C\x82\xC3\xA4", kCrLf437,
       "\xE2\x8C\x82\xC3\xA4"},
      {"outside the accepted set: beta, drawn like sharp s", "\xCE\xB2", kCrLf437, "\xCE\xB2"},
      {"outside the code page: four bytes", "\xF0\x9F\x98\x80\xC3\xA4", kCrLf437,
       "\xF0\x9F\x98\x80\xC3\xA4"},
      {"a byte-order mark in the middle", "a\xEF\xBB\xBF", kCrLf437, "a\xEF\xBB\xBF"},
      {"CP437 text that is no UTF-8", "\x84\x94\x81\r\n", kCrLf437, "\x84\x94\x81\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextFormat f;
    const std::string canonical = Decode(c.raw, f);
    EXPECT_EQ(f, c.format);
    EXPECT_EQ(canonical, c.canonical);
    EXPECT_EQ(Encode(canonical, f), c.raw);
    // Read plainly, every file is its own canonical form.
    TextFormat plain;
    EXPECT_EQ(Decode(c.raw, plain, TextReading::kPlain), c.raw);
    EXPECT_EQ(plain, kCrLf437);
  }
}

// The canonical bytes of `raw` taken in blocks of `size` through a decoder.
std::string DecodeInBlocks(std::string_view raw, std::size_t size,
                           TextReading reading = TextReading::kDetect) {
  TextDecoder decoder(reading, raw.size());
  std::string out;
  for (std::size_t at = 0; at < raw.size(); at += size) out += decoder.Take(raw.substr(at, size));
  out += decoder.Finish();
  return out;
}

// Whatever the blocks a file is read in, and wherever reading stops, the
// decoder gives the bytes the whole read so far converts to, including where
// the format shows only late in the file.
TEST(TextDecoder, BlocksGiveWhatTheWholeGives) {
  const std::string lines = "led 5\r\n; Kommentar\r\n\r\nnop\r\n";
  const std::string lf_lines = "led 5\n; Kommentar\n\nnop\n";
  const struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"CR LF, ASCII", lines + lines},
      {"an umlaut in UTF-8 after many lines", lines + lines + "gr\xC3\xBCn\r\n"},
      {"an umlaut in code page 437 after many lines", lines + lines + "gr\x81n\r\n"},
      {"UTF-8 that breaks off at the end", lines + "\xC3\xA4" + lines + "\xC3"},
      {"a byte-order mark after the start", lines + "\xEF\xBB\xBF" "a\xC3\xA4\r\n"},
      {"a byte-order mark at the start", "\xEF\xBB\xBF" + lines + "\xC3\xA4"},
      {"LF", lf_lines + lf_lines},
      {"LF and UTF-8", lf_lines + "gr\xC3\xBCn\n"},
      {"LF lines, then one CR", lf_lines + lf_lines + "x\r\n"},
      {"a high byte before the first CR", "\xC3\xA4" + lines},
      {"no line end", "led 5"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t size : {1, 2, 3, 7, 64, 4096}) {
      TextFormat f;
      EXPECT_EQ(DecodeInBlocks(c.raw, size), Decode(c.raw, f)) << size;
      EXPECT_EQ(DecodeInBlocks(c.raw, size, TextReading::kPlain), c.raw) << size;
      // Reading stopped after `n` bytes (a read error).
      for (std::size_t n = 0; n < c.raw.size(); n += 5) {
        const std::string_view part = std::string_view(c.raw).substr(0, n);
        ASSERT_EQ(DecodeInBlocks(part, size), Decode(part, f)) << size << " " << n;
      }
    }
  }
}

// What the decoder says the file was, whatever the blocks: the listing of the
// batch compiler takes its encoding from it.
TEST(TextDecoder, TellsWhatTheBytesWereOnDisk) {
  using Seen = TextDecoder::Seen;
  const std::string lines = "led 5\r\n; Kommentar\r\n";
  const struct {
    const char* what;
    std::string raw;
    Seen detected, plain;
  } cases[] = {
      {"CR LF, ASCII", lines + lines, Seen::kAscii, Seen::kAscii},
      {"LF, ASCII", "led 5\nnop\n", Seen::kAscii, Seen::kAscii},
      {"UTF-8 after ASCII lines", lines + "gr\xC3\xBCn\r\n", Seen::kUtf8, Seen::kCp437},
      {"LF and UTF-8", "gr\xC3\xBCn\nnop\n", Seen::kUtf8, Seen::kCp437},
      {"code page 437 after ASCII lines", lines + "gr\x81n\r\n", Seen::kCp437, Seen::kCp437},
      {"code page 437 before the first CR", "gr\x81n\r\n" + lines, Seen::kCp437, Seen::kCp437},
      {"empty", "", Seen::kAscii, Seen::kAscii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t size : {1, 3, 4096}) {
      for (const TextReading reading : {TextReading::kDetect, TextReading::kPlain}) {
        TextDecoder decoder(reading, c.raw.size());
        for (std::size_t at = 0; at < c.raw.size(); at += size) decoder.Take(c.raw.substr(at, size));
        decoder.Finish();
        EXPECT_EQ(decoder.seen(), reading == TextReading::kDetect ? c.detected : c.plain)
            << size << (reading == TextReading::kDetect ? " detected" : " plain");
      }
    }
  }
}

// A CR LF file in code page 437 is never held: from the block with the first
// CR on, each block comes back as it went in.
TEST(TextDecoder, ACrLfFilePassesAsItIsRead) {
  TextDecoder decoder(TextReading::kDetect);
  const std::string blocks[] = {"led 5\r\n", "; Kommentar", "\r\nnop\r\n"};
  for (const std::string& b : blocks) {
    const std::string_view out = decoder.Take(b);
    EXPECT_EQ(out.data(), b.data());
    EXPECT_EQ(out.size(), b.size());
  }
  EXPECT_TRUE(decoder.Finish().empty());
}

TEST(TextFormat, EveryByteSurvivesAUtf8File) {
  std::string canonical = "\r\n";
  for (int b = 0; b < 256; ++b)
    if (b != '\r') canonical += static_cast<char>(b);
  const std::string file = Encode(canonical, kCrLfUtf8);
  TextFormat f;
  EXPECT_EQ(Decode(file, f), canonical);
  EXPECT_EQ(f, kCrLfUtf8);
  // The upper half goes out as the characters the screen shows for it.
  EXPECT_NE(file.find("\xC3\x84"), std::string::npos);      // 0x8E, Ä
  EXPECT_NE(file.find("\xE2\x96\xA0"), std::string::npos);  // 0xFE, ■
}

TEST(TextFormat, LinePiecesTakeTheFilesLineEnd) {
  std::string out;
  EncodeChars("gr\x81\xE1", kLfUtf8, out);
  out += LineEndBytes(kLfUtf8);
  EncodeChars("gr\x81\xE1", kCrLf437, out);
  out += LineEndBytes(kCrLf437);
  EXPECT_EQ(out, "gr\xC3\xBC\xC3\x9F\ngr\x81\xE1\r\n");
  EXPECT_EQ(ByteOrderMark(kLfUtf8Bom), "\xEF\xBB\xBF");
  EXPECT_EQ(ByteOrderMark(kLfUtf8), "");
}

TEST(TextFormat, TheEnvironmentForcesThePlainReading) {
  const struct {
    const char* value;  // nullptr: unset
    TextReading reading;
  } cases[] = {
      {nullptr, TextReading::kDetect},
      {"", TextReading::kDetect},
      {"0", TextReading::kDetect},
      {"1", TextReading::kPlain},
      {"yes", TextReading::kPlain},
  };
  file_test::PlainReading restore_afterwards;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      ::setenv(kPlainReadingVariable, c.value, 1);
    else
      ::unsetenv(kPlainReadingVariable);
    EXPECT_EQ(ReadingFromEnvironment(), c.reading);
  }
}

struct TextFileTest : ::testing::Test {
  test_support::TempDir tmp{"rova_text"};
  const std::filesystem::path& dir = tmp.path();
  std::string P(const std::string& name) { return tmp.File(name); }
  void Put(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(WriteWholeFile(
        P(name), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
};

TEST_F(TextFileTest, ReadersGetTheCanonicalBytes) {
  Put("t.rov", "led 5 ; gr\xC3\xBCn\nnop\n");
  const std::string canonical = "led 5 ; gr\x81n\r\nnop\r\n";
  TextFile t;
  ASSERT_TRUE(ReadTextFile(P("t.rov"), t));
  EXPECT_EQ(t.bytes, canonical);
  EXPECT_EQ(t.format, kLfUtf8);

  std::vector<std::uint8_t> vec;
  TextFormat vec_format;
  ASSERT_TRUE(ReadTextFile(P("t.rov"), vec, nullptr, &vec_format));
  EXPECT_EQ(std::string(vec.begin(), vec.end()), canonical);
  EXPECT_EQ(vec_format, kLfUtf8);

  InputFile in;
  ASSERT_TRUE(in.OpenText(P("t.rov")));
  EXPECT_EQ(in.Size(), static_cast<std::int64_t>(canonical.size()));
  std::string got;
  for (std::uint8_t b; in.ReadByte(b);) got += static_cast<char>(b);
  EXPECT_EQ(got, canonical);
  EXPECT_EQ(in.Error(), 0);

  {
    file_test::PlainReading plain;
    ASSERT_TRUE(ReadTextFile(P("t.rov"), t));
    EXPECT_EQ(t.bytes, "led 5 ; gr\xC3\xBCn\nnop\n");
    EXPECT_EQ(t.format, kCrLf437);
  }

  ASSERT_TRUE(WriteTextFile(P("back.rov"), canonical, kLfUtf8));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(P("back.rov"), back));
  EXPECT_EQ(back, "led 5 ; gr\xC3\xBCn\nnop\n");

  // Where Ctrl+Z ends the text, what follows it neither counts nor decides.
  Put("z.rov", "gr\xC3\xBCn\n\x1A\r\xFF");
  ASSERT_TRUE(ReadTextFile(P("z.rov"), t, nullptr, TextEnd::kCtrlZ));
  EXPECT_EQ(t.bytes, "gr\x81n\r\n");
  EXPECT_EQ(t.format, kLfUtf8);
  ASSERT_TRUE(in.OpenText(P("z.rov"), true));
  EXPECT_EQ(in.Size(), 6);
  ASSERT_TRUE(ReadTextFile(P("z.rov"), t));
  EXPECT_EQ(t.bytes, "gr\xC3\xBCn\n\x1A\r\xFF");
  EXPECT_EQ(t.format, kCrLf437);

  EXPECT_FALSE(in.OpenText(P("missing")));
  EXPECT_NE(in.Error(), 0);
  EXPECT_FALSE(in.OpenText(dir.string()));
}

}  // namespace

namespace {

// Each of the text's characters n times; `line` after every `per_line` of
// them.
std::string Repeated(std::string_view ch, std::size_t n, std::string_view line = "",
                     std::size_t per_line = 0) {
  std::string s;
  for (std::size_t i = 1; i <= n; ++i) {
    s += ch;
    if (per_line != 0 && i % per_line == 0) s += line;
  }
  return s;
}

}  // namespace

// A text read no further than a room of canonical bytes asks: whole when it
// gives no more, else up to a point past the room and not far past it, in the
// format of the whole and as its start.
TEST_F(TextFileTest, AReadUpToARoomStopsOnlyPastTheRoom) {
  const struct {
    const char* what;
    std::string raw;
  } files[] = {
      {"CR LF, ASCII", Repeated("a", 200000, "\r\n", 37)},
      {"LF, ASCII", Repeated("b", 200000, "\n", 37)},
      {"LF, UTF-8 of two bytes", Repeated("\xC3\xA4", 200000, "\n", 37)},
      {"CR LF, UTF-8 of three bytes", Repeated("\xE2\x94\x80", 200000, "\r\n", 37)},
      {"UTF-8 with a mark, no line ends", "\xEF\xBB\xBF" + Repeated("\xE2\x96\x88", 200000)},
      {"code page 437", Repeated("\x84\x94", 100000, "\r\n", 20)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    Put("t.rov", f.raw);
    TextFile whole;
    ASSERT_TRUE(ReadTextFile(P("t.rov"), whole));
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                                   std::size_t{65537}, whole.bytes.size() - 1,
                                   whole.bytes.size(), std::size_t{1} << 40}) {
      SCOPED_TRACE(room);
      ReadableFile in;
      ASSERT_TRUE(in.Open(P("t.rov")));
      TextFile part;
      const TextRead how = ReadTextUpTo(in, room, part, TextEnd::kFileEnd);
      EXPECT_EQ(part.format, whole.format);
      EXPECT_EQ(whole.bytes.rfind(part.bytes, 0), 0u) << "the start of the whole";
      if (how == TextRead::kWhole) {
        EXPECT_EQ(part.bytes, whole.bytes);
      } else {
        ASSERT_EQ(how, TextRead::kStopped);
        EXPECT_GT(part.bytes.size(), room);
        EXPECT_LE(part.bytes.size(), 2 * room + (8 << 20)) << "read far past the room";
      }
      if (whole.bytes.size() <= room) {
        EXPECT_EQ(how, TextRead::kWhole);
      }
    }
  }
}

TEST_F(TextFileTest, AReadUpToARoomEndsAtCtrlZAndAtTheRoomOnADevice) {
  Put("z.rov", "ab\x1A" + std::string(1 << 20, 'x'));
  ReadableFile in;
  ASSERT_TRUE(in.Open(P("z.rov")));
  TextFile t;
  EXPECT_EQ(ReadTextUpTo(in, 10, t, TextEnd::kCtrlZ), TextRead::kWhole);
  EXPECT_EQ(t.bytes, "ab");

  Put("empty.rov", "");
  ASSERT_TRUE(in.Open(P("empty.rov")));
  EXPECT_EQ(ReadTextUpTo(in, 0, t, TextEnd::kCtrlZ), TextRead::kWhole);
  EXPECT_EQ(t.bytes, "");

  // A file that never ends.
  ASSERT_TRUE(in.Open("/dev/zero"));
  EXPECT_EQ(ReadTextUpTo(in, 100000, t, TextEnd::kCtrlZ), TextRead::kStopped);
  EXPECT_GT(t.bytes.size(), 100000u);
  EXPECT_LT(t.bytes.size(), 200000u);
  EXPECT_EQ(t.bytes.find_first_not_of('\0'), std::string::npos);
}
