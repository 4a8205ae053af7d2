// Per-tick cost of the system-manager and video-player links and the request
// machine: with the services absent, connected and idle, and while the
// simulated system manager answers a request after request. The baseline,
// measured in the same run, is one non-blocking recv on an empty socket (the
// least an idle link poll can cost); "x_recv" is each tick's cost in those.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "sysman/requests.h"
#include "sysman/sysmanlink.h"
#include "videoctl.h"
#include "videolink.h"

namespace {

double g_recvSeconds;  // one empty recv

void MeasureBaseline() {
  if (g_recvSeconds > 0) return;
  int sv[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
  char buf[64];
  const int n = 200000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(recv(sv[0], buf, sizeof buf, MSG_DONTWAIT));
  g_recvSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
  close(sv[0]);
  close(sv[1]);
}

void ReportRatio(benchmark::State& state) {
  state.counters["x_recv"] =
      benchmark::Counter(g_recvSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Tick() {
  sysmanlink::Poll();
  sysman::PollRequests();
  videolink::Poll();
  videoctl::Tick();
}

pid_t StartPeer(const char* name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  std::string dir(self);
  dir.erase(dir.rfind('/'));
  std::string path = dir + "/sim/" + name;
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(path.c_str(), path.c_str(), "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char ready[8];
  benchmark::DoNotOptimize(read(out[0], ready, sizeof ready));  // "ready"
  close(out[0]);
  return pid;
}

struct peers {
  pid_t sysman = -1, video = -1;
  peers() {
    // Names of our own, away from a host run on this machine.
    benchmark::DoNotOptimize(unshare(CLONE_NEWNET));
    sysmanlink::Init();
    sysman::InitRequests();
    videolink::Init();
    videoctl::Init();
  }
  void Start() {
    if (sysman >= 0) return;
    sysman = StartPeer("sysmanpeer");
    video = StartPeer("videopeer");
    // Connect, subscribe and send the video setting.
    for (int i = 0; i < 100000 && !(sysmanlink::IsConnected() && videolink::IsConnected()); ++i) {
      Tick();
      usleep(100);
    }
    for (int i = 0; i < 200; ++i) {
      Tick();
      usleep(100);
    }
  }
  ~peers() {
    sysmanlink::Close();
    videolink::Close();
    for (pid_t p : {sysman, video}) {
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    }
  }
};

peers& Peers() {
  static peers p;
  return p;
}

void BM_BaselineEmptyRecv(benchmark::State& state) {
  int sv[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
  char buf[64];
  for (auto _ : state) benchmark::DoNotOptimize(recv(sv[0], buf, sizeof buf, MSG_DONTWAIT));
  close(sv[0]);
  close(sv[1]);
  MeasureBaseline();
  ReportRatio(state);
}
BENCHMARK(BM_BaselineEmptyRecv)->UseRealTime();

// Both services absent: each tick makes one connection attempt per link.
void BM_TickServicesAbsent(benchmark::State& state) {
  MeasureBaseline();
  Peers();
  for (auto _ : state) Tick();
  ReportRatio(state);
}
BENCHMARK(BM_TickServicesAbsent)->UseRealTime();

void BM_TickConnectedIdle(benchmark::State& state) {
  MeasureBaseline();
  Peers().Start();
  for (auto _ : state) Tick();
  ReportRatio(state);
}
BENCHMARK(BM_TickConnectedIdle)->UseRealTime();

int g_answered;
void OnZone(void*, uint32_t, const wchar_t*) { ++g_answered; }

// A time-zone query outstanding at all times, and a video state change every
// tick; the simulated system manager answers as fast as it can.
void BM_TickWhilePeerAnswers(benchmark::State& state) {
  MeasureBaseline();
  Peers().Start();
  g_answered = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    sysman::RequestTimeZone(OnZone, nullptr);
    videoctl::SetState(++n % 3);
    Tick();
  }
  ReportRatio(state);
  state.counters["answers"] = benchmark::Counter(g_answered, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickWhilePeerAnswers)->UseRealTime();

}  // namespace
