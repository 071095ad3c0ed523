// A fresh rova over an in-memory screen, scripted keys and the virtual clock,
// working in a directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "serial/serial_memory.h"
#include "shell/app.h"
#include "tests/support/files.h"
#include "tests/support/screen_rows.h"

namespace shell_test {

struct ShellFixture : ::testing::Test {
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  std::unique_ptr<shell::App> app = std::make_unique<shell::App>(keys, clock);
  test_support::TempDir tmp{"rova_shell"};
  const std::filesystem::path& dir = tmp.path();
  std::filesystem::path old_dir;

  // The serial line of the run, in memory; none while the port is missing.
  serial::MemorySerialLine* line = nullptr;
  bool port_missing = false;
  // Any other reason the port cannot be opened (kNone: it opens).
  serial::SerialFault port_fault = serial::SerialFault::kNone;
  std::vector<std::string> opened_devices;

  ShellFixture() {
    app->port.opener = [this](const std::string& device, serial::SerialError& error)
        -> std::unique_ptr<serial::SerialLine> {
      opened_devices.push_back(device);
      if (port_missing) {
        error = {serial::SerialFault::kMissing, 2, "No such file or directory"};
        return nullptr;
      }
      if (port_fault != serial::SerialFault::kNone) {
        error = {port_fault, 0, ""};
        return nullptr;
      }
      auto l = std::make_unique<serial::MemorySerialLine>(clock);
      line = l.get();
      return l;
    };
  }

  void SetUp() override {
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
  }

  platform::Screen& screen() { return app->screen; }

  static void WriteFile(const std::string& name, std::string_view bytes) {
    test_support::WriteFile(name, bytes);
  }
  static std::vector<std::uint8_t> ReadFile(const std::string& name) {
    return test_support::ReadBytes(name);
  }

  // Characters of one screen row, columns from..to.
  static std::string RowOf(const platform::Screen& s, int row, int from = 1, int to = 80) {
    return test_support::RowText(s, row, from, to);
  }
  std::string Row(int row, int from = 1, int to = 80) { return RowOf(screen(), row, from, to); }
  std::uint8_t AttrAt(int col, int row) { return screen().at(col, row).attr; }

  // The start-up up to the main loop, without the banner's pause (its time is
  // checked on its own).
  void Start(std::vector<std::string> params = {}) {
    shell::StartOptions o;
    o.banner_pause = false;
    shell::StartUpToMainLoop(*app, params, o);
  }
};

}  // namespace shell_test
