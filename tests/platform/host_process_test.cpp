// Telling whether the process that wrote something still runs, on the host's
// own /proc: this process, a child before and after its end, a process
// number taken again later, another boot, another machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"

namespace {

using platform::LifeOf;
using platform::ProcessIdentity;
using platform::ProcessLife;

TEST(Process, ThisProcessIsNamedByNumberStartAndBoot) {
  const ProcessIdentity me = platform::ThisProcess();
  EXPECT_EQ(me.pid, static_cast<long>(::getpid()));
  EXPECT_FALSE(me.host.empty());
  EXPECT_NE(me.start, 0u);
  EXPECT_EQ(me.boot.size(), 36u) << me.boot;
  EXPECT_EQ(platform::RunningProcess(me.pid), me);
  EXPECT_EQ(LifeOf(me), ProcessLife::kRunning);
}

TEST(Process, AChildRunsUntilItHasEnded) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const ProcessIdentity running = platform::RunningProcess(child);
  EXPECT_EQ(running.pid, static_cast<long>(child));
  EXPECT_EQ(LifeOf(running), ProcessLife::kRunning);
  ::kill(child, SIGKILL);
  // Ended but not yet reaped: it runs no more.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(LifeOf(running), ProcessLife::kGone);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(LifeOf(running), ProcessLife::kGone);
  EXPECT_EQ(platform::RunningProcess(child).pid, 0);
}

struct LifeCase {
  const char* what;
  void (*change)(ProcessIdentity&);
  ProcessLife life;
};

const LifeCase kLives[] = {
    {"as it is", [](ProcessIdentity&) {}, ProcessLife::kRunning},
    {"its number taken by a later process", [](ProcessIdentity& p) { p.start += 1; },
     ProcessLife::kGone},
    {"of an earlier boot",
     [](ProcessIdentity& p) { p.boot = "00000000-0000-0000-0000-000000000000"; },
     ProcessLife::kGone},
    {"of another machine", [](ProcessIdentity& p) { p.host += "-else"; },
     ProcessLife::kElsewhere},
    {"without a start time (read nowhere)", [](ProcessIdentity& p) { p.start = 0; },
     ProcessLife::kRunning},
    {"no process", [](ProcessIdentity& p) { p.pid = 0; }, ProcessLife::kGone},
};

TEST(Process, WhatTellsARunningProcessApart) {
  for (const LifeCase& c : kLives) {
    ProcessIdentity p = platform::ThisProcess();
    c.change(p);
    EXPECT_EQ(LifeOf(p), c.life) << c.what;
  }
}

}  // namespace
