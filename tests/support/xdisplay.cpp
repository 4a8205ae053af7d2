/*
 * Starts child programs with their output on pipes, and a private X server for them to draw on.
 * Every child goes through fork and Exec, which adds the environment entries and then replaces the
 * process. ChildProcess leaves its output in the pipe until Output, WaitFor or Stop collects it,
 * so a talkative child needs one of them called now and then. VirtualDisplay learns its display
 * number from Xvfb and hands it to clients through Env.
 */
#include "support/xdisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/target.h"

namespace testsupport {

namespace {

using clk = std::chrono::steady_clock;

// The child side of a fork: the environment entries, then the program.
[[noreturn]] void Exec(const std::vector<std::string>& command, const std::vector<std::string>& env, bool target) {
  // putenv keeps the pointer instead of copying, so env must live until the exec.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (target) {
    ExecTarget(command[0], std::vector<std::string>(command.begin() + 1, command.end()));
  } else {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
  }
  _exit(127);
}

bool ReadSome(int fd, std::string& into) {
  char buf[4096];
  ssize_t n;
  bool any = false;
  // Meant for a non-blocking descriptor: the loop ends when the pipe is empty for now as well as
  // at end of file.
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    into.append(buf, static_cast<size_t>(n));
    any = true;
  }
  return any;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  int out[2];
  // Both ends close on exec, but the copies dup2 makes on 1 and 2 do not carry the flag and stay
  // open in the program.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  m_pid = fork();
  if (m_pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    Exec(command, env, true);
  }
  close(out[1]);
  m_fd = out[0];
  // Only the parent's reading end becomes non-blocking; the child writes to an ordinary blocking
  // pipe.
  fcntl(m_fd, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  // A process already reaped must not be signalled, since its pid may belong to another by now.
  if (m_pid > 0 && !m_bDone) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fd >= 0) close(m_fd);
}

const std::string& ChildProcess::Output() {
  if (m_fd >= 0) ReadSome(m_fd, m_output);
  return m_output;
}

bool ChildProcess::WaitFor(const std::string& text, size_t from) {
  auto end = clk::now() + std::chrono::seconds(20);
  while (clk::now() < end) {
    if (Output().find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int ChildProcess::Stop(int sig) {
  if (m_pid <= 0) return -1;
  if (sig && !m_bDone) kill(m_pid, sig);
  int status = 0;
  auto end = clk::now() + std::chrono::seconds(20);
  while (!m_bDone && clk::now() < end) {
    // Draining while waiting keeps a child that writes much on its way out from blocking on a full
    // pipe and never ending.
    Output();
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_bDone = true;
      // Picks up what was written between the last drain and the exit.
      Output();
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -2;
}

VirtualDisplay::VirtualDisplay() {
  // A folder of socket files of this process's own, so that no other server
  // and no other test ever sees or removes them.
  mkdir("/tmp/.X11-unix", 01777);
  // The order matters: the new namespace comes first, then private propagation, and only then the
  // tmpfs, which would otherwise show up in the parent namespace where mounts are shared.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/tmp/.X11-unix", "tmpfs", 0, "mode=1777") != 0) {
    m_problem = "cannot make a private /tmp/.X11-unix (not root?)";
    return;
  }
  // Xvfb writes the display number it took to the descriptor -displayfd names.
  int fds[2];
  // A plain pipe without close-on-exec, because Xvfb has to inherit the writing end under the same
  // number.
  if (pipe(fds) != 0) {
    m_problem = "no pipe";
    return;
  }
  m_pid = fork();
  if (m_pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    Exec({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
         false);
  }
  // Without this, an Xvfb that dies early would not give end of file, and the loop would run its
  // full 20 s.
  close(fds[1]);
  std::string number;
  auto end = clk::now() + std::chrono::seconds(20);
  struct pollfd p = {fds[0], POLLIN, 0};
  // The newline marks a complete number: "12\n" becomes ":12", while a lone "1" might be only its
  // first digit. poll wakes every 100 ms so that the deadline is checked again.
  while (number.find('\n') == std::string::npos && clk::now() < end && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    m_problem = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  m_name = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

bool VirtualDisplay::XdoTool(const std::vector<std::string>& args, std::string* output) const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    Exec(command, {Env()}, false);
  }
  close(out[1]);
  // A guard against hanging: xdotool gets 20 s.
  std::string text;
  auto end = clk::now() + std::chrono::seconds(20);
  struct pollfd p = {out[0], POLLIN, 0};
  // Reading ends when the last writing end closes or the deadline passes; the wait for the exit
  // below shares that same deadline.
  while (clk::now() < end && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (clk::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (output) *output = text;
  // A run killed at the deadline did not exit normally, so it counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
