// Runs a program without a terminal: stdin from /dev/null, stdout and stderr
// into files, TERM unset, so that a program that takes the screen fails.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

extern char** environ;

namespace programs_test {

struct Output {
  // Stays -1 when the program could not be started, which differs from any exit status or signal
  // value that Run computes.
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) { return test_support::ReadFile(path); }

// `args` must not be empty: its first element is the path to start, and posix_spawn does not
// search PATH for it.
inline Output Run(const std::vector<std::string>& args) {
  const test_support::TempDir dir("rova-run");
  const std::string out = dir.File("out"), err = dir.File("err");
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TERM=", 0) != 0) env_s.push_back(*e);
  std::vector<char*> envp;
  // The pointers are taken only once `env_s` is complete, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_s = args;
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // no controlling terminal
  Output r;
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data()) == 0) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A program ended by a signal reports 128 plus the signal number, as shells do, so signal 9
    // gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The files are read after waitpid, when the program has finished writing, and before `dir` goes
  // out of scope.
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace programs_test
