// rova and the target board: Run, Terminal and Reset through a real RFC 2217
// connection to rovasim, checked against what the simulated board logged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/serial/slow_server.h"
#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

// One change of the modem control value reaches the simulator as one command
// per line; a state that gave way within 2 ms is the in-between state of such
// a change, not one the board was meant to see.
bool Passing(const std::vector<LogEvent>& log, std::size_t i) {
  for (std::size_t j = i + 1; j < log.size(); ++j)
    if (log[j].event == "lines") return log[j].t_ms - log[i].t_ms < 2.0;
  return false;
}

// The settled line states (DTR bit 0, RTS bit 1).
std::vector<long> LineStates(const std::vector<LogEvent>& log) {
  std::vector<long> states;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].event == "lines" && !Passing(log, i)) states.push_back(log[i].Number("state"));
  return states;
}

// The bytes received while DTR alone was first on, and all others.
struct Bytes {
  std::string in_frame, outside;
};
Bytes SplitBytes(const std::vector<LogEvent>& log) {
  Bytes b;
  enum { kBefore, kIn, kAfter } phase = kBefore;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const LogEvent& e = log[i];
    if (e.event == "lines" && !Passing(log, i)) {
      const long state = e.Number("state");
      if (phase == kBefore && state == 1) phase = kIn;
      else if (phase == kIn && state != 1) phase = kAfter;
    } else if (e.event == "byte") {
      (phase == kIn ? b.in_frame : b.outside).push_back(static_cast<char>(e.Number("value")));
    }
  }
  return b;
}

std::string Hex(std::string_view bytes) {
  std::string s;
  constexpr char d[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    s += d[b >> 4];
    s += d[b & 15];
    s += ' ';
  }
  return s;
}

class LinkE2e : public RovaSession {
 protected:
  // Quits rova and waits until the simulator has seen the connection end,
  // so that its log is complete.
  void QuitAndDisconnect() {
    Quit();
    ASSERT_TRUE(WaitForEvent("disconnect")) << SimLogText();
  }
};

TEST_P(LinkE2e, RunSendsTheCompiledProgramInOneLoadFrame) {
  const std::string expected = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  ASSERT_GT(expected.size(), 26u);
  StartSim();
  Launch({"2", "DEMO"}, sim->address());
  Ready();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(e2e::Count(SimLog(), "lines"), 0) << SimLogText();

  // Run compiles quietly, then shows each byte in hex as it goes out: 26 to a
  // row of the window titled with the source.
  const unsigned mark = Mark();
  s.Send("r");
  const std::string hex = Hex(expected);
  ASSERT_TRUE(s.WaitFor([&] {
    return RowHas(4, "═DEMO.ROV═") && s.RowText(5) == Framed(hex.substr(0, 78)) &&
           s.RowText(6) == Framed(hex.substr(78, 78));
  }, 30000)) << s.Describe();
  ASSERT_TRUE(WaitForEvent("frame")) << SimLogText();
  Settled(mark, 30000);
  ASSERT_TRUE(BarAlone()) << s.Describe();

  EXPECT_EQ(ReadBytes(dir / "got.bin"), expected);
  const std::vector<LogEvent> log = SimLog();
  EXPECT_EQ(LineStates(log), (std::vector<long>{3, 1, 3, 2, 0})) << SimLogText();
  const Bytes bytes = SplitBytes(log);
  EXPECT_EQ(bytes.in_frame, expected);
  EXPECT_EQ(bytes.outside, "");
  for (const LogEvent& e : log) {
    if (e.event == "frame") {
      EXPECT_EQ(e.Number("bytes"), static_cast<long>(expected.size()));
      EXPECT_NE(e.line.find("\"short_gaps\":[]"), std::string::npos) << e.line;
    }
    if (e.event == "format") {
      EXPECT_NE(e.line.find("\"baud\":9600,\"data_bits\":8,\"parity\":\"N\",\"stop_bits\":2"),
                std::string::npos)
          << e.line;
    }
  }
  EXPECT_EQ(e2e::Count(log, "frame"), 1);
  EXPECT_EQ(e2e::Count(log, "aborted"), 0);
  EXPECT_EQ(sim->Output().find("short"), std::string::npos) << sim->Output();
  QuitAndDisconnect();
}

TEST_P(LinkE2e, TerminalSendsTypedNumbersAndShowsWhatComesBack) {
  const std::string expected = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  StartSim();
  Launch({"2", "DEMO"}, sim->address());
  Ready();
  Press(Key::kEsc);
  // After an edit Terminal compiles and transfers first.
  Press("t", 30000);
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();
  ASSERT_TRUE(WaitForEvent("frame")) << SimLogText();
  EXPECT_EQ(ReadBytes(dir / "got.bin"), expected);
  EXPECT_TRUE(RowHas(4, "═ Senden ═")) << s.Describe();
  EXPECT_TRUE(RowHas(4, "═ Empfangen ═"));

  // The simulator echoes every byte outside a frame; the echo appears on the
  // right as a decimal number and a blank.
  auto receive_row = [&](const std::string& text) {
    return s.WaitFor([&] { return Cells(5, 36, 44) == Padded(text, 44); });
  };
  Type("65");
  Press(Key::kEnter);
  ASSERT_TRUE(receive_row("65 ")) << s.Describe();
  Type("300");  // 300 mod 256
  Press(Key::kEnter);
  ASSERT_TRUE(receive_row("65 44 ")) << s.Describe();
  Type("256");
  Press(Key::kEnter);
  ASSERT_TRUE(receive_row("65 44 0 ")) << s.Describe();
  Press(Key::kEnter);  // an empty line sends nothing
  // Letters, blanks and arrows are neither shown nor taken.
  Type("a7 b");
  Press(Key::kUp);
  Press(Key::kEnter);
  ASSERT_TRUE(receive_row("65 44 0 7 ")) << s.Describe();
  // Alt+B comes as 0 and the scan code 48, the character "0".
  Type("1");
  Press("\x1b" "b");
  Press(Key::kEnter);
  ASSERT_TRUE(receive_row("65 44 0 7 10 ")) << s.Describe();
  Type("12");
  const char* sent[] = {"Bytes eingeben,  Esc = Ende", "65", "300", "256", "", "7", "10", "12"};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Cells(5 + i, 2, 28), Padded(sent[i], 28)) << s.Describe();
  // Esc in the middle of a number ends the terminal without sending it.
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();

  // Again: no second transfer, and nothing is left of the last session.
  Press("t");
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();
  EXPECT_TRUE(receive_row("")) << s.Describe();
  EXPECT_FALSE(RowHas(6, "65"));
  Press(Key::kEsc);
  QuitAndDisconnect();

  const std::vector<LogEvent> log = SimLog();
  EXPECT_EQ(e2e::Count(log, "frame"), 1) << SimLogText();
  const Bytes bytes = SplitBytes(log);
  EXPECT_EQ(bytes.in_frame, expected);
  EXPECT_EQ(bytes.outside, std::string("\x41\x2C\x00\x07\x0A", 5));
  std::string answers;
  for (const LogEvent& e : log)
    if (e.event == "answer") answers.push_back(static_cast<char>(e.Number("value")));
  EXPECT_EQ(answers, bytes.outside);
}

// Terminal sends the program and opens the byte terminal; a paste sends a
// stream of bytes, and SIGTERM comes while the server, reading slowly, has
// not yet taken them. rova waits for it to take what was sent and closes the
// line before it ends: every byte the session log has as sent arrives, and
// the connection ends as an end, not a reset that drops what is on its way.
TEST_P(LinkE2e, ASignalWhileBytesAreOnTheirWayLosesNoneOfThem) {
  const std::string program = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  // The server pauses at the terminal's first byte.
  serial_test::SlowComPortServer server(800, program.size() + 1);
  const fs::path rova_log = dir / "rova.json";
  Launch({"2", "DEMO"}, server.address(), {"ROVA_LOG=" + rova_log.string()});
  Ready();
  Press(Key::kEsc);
  Press("t", 30000);
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();
  const auto sent = [&] {
    std::string bytes;
    for (const LogEvent& e : e2e::ReadLog(rova_log))
      if (e.event == "byte") bytes.push_back(static_cast<char>(e.Number("value")));
    return bytes;
  };
  std::string paste;
  for (int i = 0; i < 3000; ++i) paste += std::to_string(i % 200) + "\r";
  s.Paste(paste);
  ASSERT_TRUE(s.WaitFor([&] { return sent().size() >= program.size() + 300; }, 30000)) << s.Describe();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  ASSERT_TRUE(server.WaitForEnd(10000));
  EXPECT_EQ(server.end(), serial_test::SlowComPortServer::End::kClosed);
  const std::string logged = sent();
  const std::string got = server.data();
  EXPECT_EQ(got.size(), logged.size());
  EXPECT_TRUE(got == logged);
  EXPECT_EQ(Hex(got.substr(0, program.size())), Hex(program));
}

TEST_P(LinkE2e, NoProgramNoLineActivityAndResetPulsesRtsAlone) {
  // A 13 from the target is a number like any other, not a line end.
  StartSim({"--answer", "13"});
  Launch({}, sim->address());
  Ready();
  // Nothing compiled: Terminal's transfer has no program to send.
  Press("t", 30000);
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();
  Type("1");
  Press(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(5, "║13 "); })) << s.Describe();
  Type("2");
  Press(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(5, "║13 13 "); })) << s.Describe();
  EXPECT_FALSE(RowHas(6, "13")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(e2e::Count(SimLog(), "lines"), 0) << SimLogText();

  // Hexedit > Reset, the third item.
  Press("h");
  ASSERT_TRUE(RowHas(6, "Reset")) << s.Describe();
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kEnter);
  ASSERT_TRUE(WaitForEvent("reset")) << SimLogText();
  EXPECT_TRUE(RowHas(6, "Reset")) << s.Describe();  // the menu stays
  Press(Key::kEsc);
  QuitAndDisconnect();

  const std::vector<LogEvent> log = SimLog();
  EXPECT_EQ(LineStates(log), (std::vector<long>{2, 0})) << SimLogText();
  EXPECT_EQ(e2e::Count(log, "frame"), 0);
  for (const LogEvent& e : log)
    if (e.event == "reset") {
      EXPECT_NE(e.line.find("\"short_gaps\":[]"), std::string::npos) << e.line;
    }
  EXPECT_EQ(SplitBytes(log).outside, "\x01\x02");
  EXPECT_EQ(sim->Output().find("short"), std::string::npos) << sim->Output();
}

TEST_P(LinkE2e, RunAfterACompileErrorSendsNothingUntilTheSourceIsRight) {
  WriteBytes(dir / "FEHLER.ROV", "start\r\nlade 1\r\nquatsch 5\r\nende");
  const std::string fixed = BatchCompile("FIXED", "start\r\nlade 1\r\nende");
  StartSim();
  Launch({"2", "FEHLER"}, sim->address());
  Ready();
  Press(Key::kEsc);
  // Run compiles, fails, and opens the editor at the error instead of sending.
  Press("r", 30000);
  ASSERT_TRUE(RowHas(4, "═Fehler 1 in Zeile 3 :Befehl unbekannt ═")) << s.Describe();
  ASSERT_TRUE(RowHas(5, "Zeile 3 ")) << s.Describe();
  Press("\x19");  // Ctrl+Y: away with the faulty line
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  EXPECT_EQ(e2e::Count(SimLog(), "lines"), 0) << SimLogText();
  // The source still counts as edited: Run compiles the correction and sends it.
  Press("r", 30000);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  ASSERT_TRUE(WaitForEvent("frame")) << SimLogText();
  EXPECT_EQ(ReadBytes(dir / "got.bin"), fixed);
  QuitAndDisconnect();
  EXPECT_EQ(LineStates(SimLog()), (std::vector<long>{3, 1, 3, 2, 0})) << SimLogText();
}

TEST_P(LinkE2e, MissingPortIsReportedAndWaitsForAKey) {
  Launch({"2", "DEMO"});
  Ready();
  Press(Key::kEsc);
  const std::string device = Utf8(platform::Utf8ToCp437((dir / "no-such-port").string()));
  Press("r", 30000);
  EXPECT_TRUE(RowHas(4, "═DEMO.ROV═")) << s.Describe();
  EXPECT_EQ(s.RowText(5), Framed("Schnittstelle COM2 nicht vorhanden."));
  EXPECT_EQ(s.RowText(6).rfind("║Gerät: " + device, 0), 0u) << s.Describe();
  EXPECT_EQ(s.RowText(7), Framed(Utf8("Ger\x84t angeschlossen? Sonst ROVA_COM2 auf das Ger\x84t setzen.")));
  // Then the serial devices of this machine, whatever they are, and the key.
  const bool some = s.RowText(8) == Framed("Vorhanden (rova --ports):");
  EXPECT_TRUE(some || s.RowText(8) == Framed("Keine serielle Schnittstelle gefunden (rova --ports)."))
      << s.Describe();
  int prompt = 9;
  while (prompt < 23 && s.RowText(prompt).rfind("║ROVA_COM2=", 0) == 0) ++prompt;
  EXPECT_EQ(some, prompt > 9) << s.Describe();
  EXPECT_EQ(s.RowText(prompt), Framed(Utf8("Bitte eine Taste dr\x81" "cken."))) << s.Describe();
  // The key is taken whole: F9's scan code is a "C" that must not reach the
  // bar and open the Compile menu.
  Press(Key::kF9);
  EXPECT_TRUE(BarAlone()) << s.Describe();

  // Terminal: its transfer fails, and so does the terminal itself.
  Press("t");
  EXPECT_EQ(s.RowText(5), Framed("Schnittstelle COM2 nicht vorhanden.")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_TRUE(RowHas(4, "═ Senden ═")) << s.Describe();
  // In a box that fits it, not wrapped in the narrow send window.
  EXPECT_TRUE(s.screen().Contains("║ Schnittstelle COM2 nicht vorhanden.")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains(Utf8("Bitte eine Taste dr\x81")));
  Press(Key::kEnter);
  EXPECT_TRUE(BarAlone()) << s.Describe();

  // Reset: a window of its own.
  Press("h");
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kEnter);
  EXPECT_TRUE(s.screen().Contains("═ Reset ═")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("║ Schnittstelle COM2 nicht vorhanden."));
  Press(Key::kEnter);
  EXPECT_FALSE(s.screen().Contains("Reset ═")) << s.Describe();
  EXPECT_TRUE(RowHas(6, "Reset")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// The hex editor over the compiled code: a patched byte saved as a code file,
// that file loaded over a fresh compile, and Hexedit > Run sending it.
TEST_P(LinkE2e, PatchedCodeSavedLoadedAndRunReachesTheTarget) {
  const std::string compiled = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  ASSERT_GT(compiled.size(), 16u);
  StartSim();
  Launch({"2", "DEMO"}, sim->address());
  Ready();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();

  const auto compile = [&] {
    Press("c");
    ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
    const unsigned mark = Mark();
    s.SendKey(Key::kEnter);
    ASSERT_TRUE(s.WaitForText("Stop/continue <Space>")) << s.Describe();
    ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Stop/continue"); }, 30000))
        << s.Describe();
    Settled(mark, 30000);
    Press(Key::kEsc);
    ASSERT_TRUE(BarAlone()) << s.Describe();
  };
  ASSERT_NO_FATAL_FAILURE(compile());

  // The editor shows the compiled bytes, positions from 0000.
  std::string image = compiled;
  image.resize(256, '\0');
  Press("h");
  ASSERT_TRUE(RowHas(4, "Edit")) << s.Describe();
  Press("e");
  ASSERT_TRUE(RowHas(5, "Programm-Code")) << s.Describe();
  ASSERT_TRUE(RowHas(7, "0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F")) << s.Describe();
  for (int r = 0; r < 16; ++r) {
    const std::string address = Hex(std::string{static_cast<char>(r * 16)}).substr(0, 2);
    ASSERT_TRUE(RowHas(9 + r, " 00" + address + "   " + Hex(image.substr(16 * r, 16))))
        << r << "\n" << s.Describe();
  }

  // Byte 9, the first of the program, becomes C3.
  const char patched_byte = compiled[9] == '\xC3' ? '\x3C' : '\xC3';
  ASSERT_EQ(s.screen().cursor_col(), 19) << "on the high digit of byte 0";
  ASSERT_EQ(s.screen().cursor_row(), 9);
  for (int i = 0; i < 18; ++i) Press(Key::kRight);
  EXPECT_TRUE(s.screen().cursor_visible());
  EXPECT_EQ(s.screen().cursor_col(), 19 + 27);
  EXPECT_EQ(s.screen().cursor_row(), 9);
  Type(Hex(std::string{patched_byte}).substr(0, 2));
  image[9] = patched_byte;
  ASSERT_TRUE(RowHas(9, " 0000   " + Hex(image.substr(0, 16)))) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(RowHas(8, "Save")) << s.Describe();

  // Saved whole pages under a new name.
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: ")) << s.Describe();
  Type("PATCHED");
  Press(Key::kEnter);
  ASSERT_TRUE(WaitGone("Dateiname:")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "PATCHED.BIN"), image);
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();

  // A new compile puts the unpatched code back; Load brings the file again.
  ASSERT_NO_FATAL_FAILURE(compile());
  Press("h");
  Press("l");
  ASSERT_TRUE(s.screen().Contains("PATCHED .BIN")) << s.Describe();
  // The picker holds "../", "batch/", then the file.
  Press(Key::kRight);
  Press(Key::kRight);
  Press(Key::kEnter);
  ASSERT_TRUE(s.screen().Contains("geladen")) << s.Describe();
  ASSERT_TRUE(s.screen().Contains("PATCHED.BIN")) << s.Describe();
  // The key that closes the box moves the menu's highlight up, to Reset;
  // once more to Run.
  Press(Key::kUp);
  ASSERT_FALSE(s.screen().Contains("geladen")) << s.Describe();
  Press(Key::kUp);
  const unsigned mark = Mark();
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(WaitForEvent("frame")) << SimLogText();
  Settled(mark, 30000);

  const std::vector<LogEvent> log = SimLog();
  EXPECT_EQ(SplitBytes(log).in_frame, image) << SimLogText();
  EXPECT_EQ(ReadBytes(dir / "got.bin"), image);
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  QuitAndDisconnect();
}

// How a received byte shows in each view (code page 437): decimal, hex, hex
// with the printable character or a middle dot.
std::string Unit(int view, unsigned char b) {
  char buf[16];
  if (view == 0) std::snprintf(buf, sizeof buf, "%u ", b);
  if (view == 1) std::snprintf(buf, sizeof buf, "%02X ", b);
  if (view == 2) std::snprintf(buf, sizeof buf, "%02X=%c ", b, b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '\xFA');
  return buf;
}

// The receive window's 44-column rows: no unit broken, each view from a row
// of its own, a full row followed by the next.
struct ReceiveRows {
  std::vector<std::string> rows{""};
  void Switch() {
    if (!rows.back().empty()) rows.emplace_back();
  }
  void Add(int view, unsigned char b) {
    const std::string u = Unit(view, b);
    if (!rows.back().empty() && rows.back().size() + u.size() > 44) rows.emplace_back();
    rows.back() += u;
    if (rows.back().size() == 44) rows.emplace_back();
  }
  // Row r (0..18) of the window as the screen shows it.
  std::string Shown(int r) const {
    const std::size_t first = rows.size() > 19 ? rows.size() - 19 : 0;
    const std::size_t i = first + static_cast<std::size_t>(r);
    const std::string row = i < rows.size() ? rows[i] : "";
    return Utf8(row + std::string(44 - row.size(), ' '));
  }
};

std::vector<long> Values(const std::vector<LogEvent>& log, const std::string& event) {
  std::vector<long> v;
  for (const LogEvent& e : log)
    if (e.event == event) v.push_back(e.Number("value"));
  return v;
}

TEST_P(LinkE2e, TerminalViewsBackspaceAndTheSessionLogBesideTheSimulatorsLog) {
  StartSim();
  const fs::path rova_log = dir / "rova.json";
  Launch({}, sim->address(), {"ROVA_LOG=" + rova_log.string()});
  Ready();
  Press("t", 30000);
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();

  // Every byte value in each view: typed in the view's base, echoed by the
  // simulator, shown whole on its row.
  const char* titles[] = {"═ Empfangen ═", "═ Empfangen (hex) ═", "═ Empfangen (hex+Zeichen) ═"};
  ReceiveRows rows;
  std::vector<long> all;
  for (int view = 0; view < 3; ++view) {
    SCOPED_TRACE(view);
    if (view > 0) {
      Press(Key::kF2);
      rows.Switch();
    }
    ASSERT_TRUE(RowHas(4, titles[view])) << s.Describe();
    std::string typed;
    for (int v = 0; v < 256; ++v) {
      char number[16];
      std::snprintf(number, sizeof number, view == 0 ? "%d\r" : v % 2 ? "%X\r" : "%x\r", v);
      typed += number;
      rows.Add(view, static_cast<unsigned char>(v));
      all.push_back(v);
    }
    s.Send(typed);
    ASSERT_TRUE(s.WaitFor([&] {
      for (int r = 0; r < 19; ++r)
        if (Cells(5 + r, 36, 44) != rows.Shown(r)) return false;
      return true;
    }, 30000)) << s.Describe();
  }
  // Backspace takes back a digit: 1 2 Backspace 3 sends 0x13.
  Type("12");
  Press(Key::kBackspace);
  EXPECT_EQ(Cells(23, 2, 28), Padded("1", 28)) << s.Describe();
  Type("3");
  Press(Key::kEnter);
  rows.Add(2, 0x13);
  all.push_back(0x13);
  ASSERT_TRUE(s.WaitFor([&] { return Cells(23, 36, 44) == rows.Shown(18); })) << s.Describe();
  EXPECT_EQ(Cells(22, 2, 28), Padded("13", 28)) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  QuitAndDisconnect();

  // Both logs in the same words: what rova sent is what the board got, and
  // what the board answered is what rova received.
  const std::vector<LogEvent> board = SimLog();
  const std::vector<LogEvent> own = e2e::ReadLog(rova_log);
  EXPECT_EQ(Values(own, "byte"), all);
  EXPECT_EQ(Values(own, "byte"), Values(board, "byte"));
  EXPECT_EQ(Values(own, "answer"), all);
  EXPECT_EQ(Values(own, "answer"), Values(board, "answer"));
  ASSERT_GE(own.size(), 5u);
  EXPECT_EQ(own[0].event, "start");
  // Terminal's transfer first, with no program to send.
  EXPECT_EQ(own[1].event, "transfer_start");
  EXPECT_EQ(own[1].Number("bytes"), 0);
  EXPECT_EQ(own[2].event, "transfer_end");
  EXPECT_EQ(own[3].event, "terminal_start");
  EXPECT_EQ(own.back().event, "terminal_end");
  for (std::size_t i = 1; i < own.size(); ++i) EXPECT_GE(own[i].t_ms, own[i - 1].t_ms) << own[i].line;
}

TEST_P(LinkE2e, RunWithTheSessionLogKeepsItsLineStatesAndBytes) {
  const std::string expected = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  StartSim();
  const fs::path rova_log = dir / "rova.json";
  WriteBytes(rova_log, "{\"earlier\":1}\n");
  Launch({"2", "DEMO"}, sim->address(), {"ROVA_LOG=" + rova_log.string()});
  Ready();
  Press(Key::kEsc);
  const unsigned mark = Mark();
  s.Send("r");
  ASSERT_TRUE(WaitForEvent("frame")) << SimLogText();
  Settled(mark, 30000);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  QuitAndDisconnect();

  const std::vector<LogEvent> own = e2e::ReadLog(rova_log);
  ASSERT_GE(own.size(), 3u);
  EXPECT_EQ(own[0].line, "{\"earlier\":1}");  // appended to
  EXPECT_EQ(own[1].event, "start");
  std::vector<long> states;
  std::string bytes;
  for (const LogEvent& e : own) {
    if (e.event == "lines") states.push_back(e.Number("state"));
    if (e.event == "byte") bytes.push_back(static_cast<char>(e.Number("value")));
  }
  EXPECT_EQ(states, (std::vector<long>{3, 1, 3, 2, 0}));
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(LineStates(SimLog()), states);
  EXPECT_EQ(SplitBytes(SimLog()).in_frame, bytes);
  EXPECT_EQ(e2e::Count(own, "transfer_start"), 1);
  EXPECT_EQ(e2e::Count(own, "transfer_end"), 1);
  EXPECT_EQ(sim->Output().find("short"), std::string::npos) << sim->Output();
}

// A virtual serial port (a pseudo-terminal, as a simulator or socat makes
// one): the terminal works on it; the first transfer says once that the load
// frame cannot reach a board there, and the bytes still go out.
TEST_P(LinkE2e, PseudoTerminalIsAPortWithoutModemLines) {
  const std::string expected = BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV"));
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string port = ::ptsname(master);
  // What rova has sent so far.
  std::string sent;
  const auto drain = [&] {
    char buf[256];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) sent.append(buf, static_cast<std::size_t>(n));
  };
  Launch({"2", "DEMO"}, port);
  Ready();
  EXPECT_EQ(s.RowText(25).rfind("Ende <Esc>,   Help <F1>,  ", 0), 0u) << "no port problem\n"
                                                                    << s.Describe();
  Press(Key::kEsc);

  // Terminal after the edit transfers first: the notice, then the bytes.
  Press("t", 30000);
  EXPECT_TRUE(s.screen().Contains("═ Run ═")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Schnittstelle COM2 hat keine Steuerleitungen (Pseudo-Terminal)."))
      << s.Describe();
  EXPECT_TRUE(s.screen().Contains(Utf8("Ger\x84t: ") + port)) << s.Describe();
  drain();
  EXPECT_EQ(sent, "") << "nothing before the key";
  Press(Key::kEnter, 30000);
  ASSERT_TRUE(s.screen().Contains("Bytes eingeben,  Esc = Ende")) << s.Describe();
  drain();
  EXPECT_EQ(Hex(sent), Hex(expected));
  sent.clear();

  Type("65");
  Press(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([&] {
    drain();
    return sent == "A";
  })) << Hex(sent);
  ASSERT_EQ(::write(master, "\x07\xFF", 2), 2);
  ASSERT_TRUE(s.WaitFor([&] { return Cells(5, 36, 8) == "7 255   "; })) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();

  // Run again: said once, so straight to the bytes.
  sent.clear();
  Press("r", 30000);
  EXPECT_FALSE(s.screen().Contains("Steuerleitungen")) << s.Describe();
  ASSERT_TRUE(BarAlone()) << s.Describe();
  drain();
  EXPECT_EQ(Hex(sent), Hex(expected));
  Quit();
  ::close(master);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LinkE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
