// The editor fixture for commands that prompt in the first row and wait by
// the clock: the first row is recorded at every key the script hands out, a
// wait on the clock lets the next scripted key arrive (an empty entry lets the
// time pass without a key), and a command that never ends fails the test
// instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor_fixture.h"

namespace editor_test {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fputs("editor command did not end\n", stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

struct RecordingFixture : EditorFixture {
  // The first row of the window (78 cells) when each scripted key was handed out.
  std::vector<std::string> first_rows;
  // Screen cursor (column, row) at each wait on the clock, and the wait's length.
  struct Wait {
    int col, row;
    std::uint16_t ms;
    std::string first_row;
    std::string text_row1;
  };
  std::vector<Wait> waits;
  bool unanswered = false;  // a wait found the script empty
  Watchdog watchdog{std::chrono::seconds(60)};

  RecordingFixture() {
    keys.before_read = [this] {
      if (keys.pending() == 0 && !script.empty()) {
        first_rows.push_back(StatusRow(78));
        for (auto k : script.front()) keys.Key(k);
        script.pop_front();
      }
    };
    clock.on_delay = [this](std::uint16_t ms) {
      waits.push_back({screen.cursor_col, screen.cursor_row, ms, StatusRow(78), TextRow(1, 78)});
      if (script.empty()) {
        unanswered = true;
        keys.Key(21);  // nobody answers: Ctrl+U ends the command
        return;
      }
      for (auto k : script.front()) keys.Key(k);
      script.pop_front();
    };
  }

  // Lets the clock pass one wait without a key.
  RecordingFixture& Pause() {
    script.push_back({});
    return *this;
  }
  // Text typed into a prompt, then Enter.
  RecordingFixture& Enter(std::string_view s) {
    T(s);
    K({13});
    return *this;
  }
  // Checks and forgets that a wait found the script empty.
  void ExpectAnswered() {
    EXPECT_FALSE(unanswered) << "a wait found no key";
    unanswered = false;
  }
  bool AnyFirstRow(const std::string& prefix) const {
    for (const auto& r : first_rows)
      if (r.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

}  // namespace editor_test
