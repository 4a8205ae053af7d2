/*
 * Runs a helper program as a child whose standard output arrives through a non-blocking pipe. The
 * constructor writes the script to a temporary file, forks and polls until the first line is
 * "ready", which it takes off the list. After that Lines() drains the pipe on each call, and both
 * search methods go through it, so they see the output up to that moment. The destructor kills a
 * child not yet reaped and deletes the script.
 */
#include "support/peerproc.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/target.h"

namespace testsupport {

bool EnterPrivateNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  // A new namespace has its loopback device down: bring it up for UDP and
  // TCP on 127.0.0.1.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  // The flags were read first so that setting these two keeps the others.
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  close(fd);
  return up;
}

PeerProcess::PeerProcess(const std::string& program, const std::string& script, const std::vector<std::string>& extra)
    : m_pid(-1), m_fd(-1), m_bReady(false) {
  char tmpl[] = "/tmp/peerscriptXXXXXX";
  int sfd = mkstemp(tmpl);
  if (sfd < 0) return;
  close(sfd);
  m_script = tmpl;
  std::ofstream(m_script) << script;
  std::vector<std::string> args = {"--script", m_script};
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  m_pid = fork();
  if (m_pid == 0) {
    dup2(out[1], 1);
    ExecTarget(program, args);  // through the emulator in a cross build
    _exit(127);
  }
  // While this copy of the write end stayed open, the child's exit would never raise POLLHUP or
  // end of file.
  close(out[1]);
  m_fd = out[0];
  fcntl(m_fd, F_SETFL, O_NONBLOCK);
  // Wait (bounded; slow under an emulator) for the peer's "ready" line.
  for (int i = 0; i < 3000 && !m_bReady; ++i) {
    struct pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, 10) < 0) break;
    Lines();
    if (!m_lines.empty() && m_lines[0] == "ready") {
      m_lines.erase(m_lines.begin());
      m_bReady = true;
    }
    // Tested after Lines(), so a peer that prints ready and exits at once still counts as ready.
    if (p.revents & POLLHUP) break;
  }
}

PeerProcess::~PeerProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fd >= 0) close(m_fd);
  if (!m_script.empty()) unlink(m_script.c_str());
}

const std::vector<std::string>& PeerProcess::Lines() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(m_fd, buf, sizeof buf);
    if (n <= 0) break;
    m_partial.append(buf, static_cast<size_t>(n));
  }
  // A line cut by a read waits in m_partial: "ab\nc" and then "d\n" yield "ab" and "cd".
  size_t nl;
  while ((nl = m_partial.find('\n')) != std::string::npos) {
    m_lines.push_back(m_partial.substr(0, nl));
    m_partial.erase(0, nl + 1);
  }
  return m_lines;
}

bool PeerProcess::HasLine(const std::string& line) {
  for (const std::string& l : Lines())
    if (l == line) return true;
  return false;
}

bool PeerProcess::HasLineStarting(const std::string& start) {
  for (const std::string& l : Lines())
    if (l.compare(0, start.size(), start) == 0) return true;
  return false;
}

int PeerProcess::Wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  waitpid(m_pid, &status, 0);
  // The child is reaped: the destructor must not signal a pid the system may reuse, and a second
  // Wait returns -1.
  m_pid = -1;
  Lines();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
