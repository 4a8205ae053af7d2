/*
 * Runs programs built for the target, by way of an emulator when one is configured. TargetCommand
 * makes the words, ExecTarget replaces the current process with them, and RunTarget does so in a
 * forked child and reads its standard output through a pipe.
 */
#include "support/target.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace testsupport {

std::vector<std::string> TargetCommand(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
#ifdef UI_TARGET_EMULATOR
  // The setting is split at white space with no quoting, so "emu -L /x" gives three words.
  std::istringstream emulator(UI_TARGET_EMULATOR);
  for (std::string word; emulator >> word;) argv.push_back(word);
#endif
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void ExecTarget(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = TargetCommand(program, args);
  std::vector<char*> argv;
  // The pointers lead into words, which must stay unchanged until execvp.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
}

targetrun RunTarget(const std::string& program, const std::vector<std::string>& args) {
  targetrun run{-1, {}};
  int p[2];
  if (pipe(p) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
    ExecTarget(program, args);
    // Reached only when exec failed; _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
  // While the parent holds a write end, the read loop would never see end of file.
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return run;
  }
  char buf[512];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  // Waiting comes after the reading, so a child with much output cannot block on a full pipe.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

void UseThreadSafeDeathTests() {
#ifndef UI_TARGET_EMULATOR
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

}  // namespace testsupport
