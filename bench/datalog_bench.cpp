// Per-tick cost of the data-log link and client poll while connected to the
// simulated service: idle, and with an event queued every tick (built, sent
// and acknowledged). The baseline, measured in the same run, is one
// non-blocking recv on an empty stream socket (the least a connected link
// poll can cost); "x_recv" is each tick's cost in those.
//
// Oversized dictionaries (48,000 languages; 25,000 languages x 56,000
// phrases, each under the link's 1 MiB): the whole receive side, parse and
// refusal, against libxml2 parsing the same bytes alone ("x_parse"), so a
// refusal that costs more than counting shows as a ratio well above 1.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include <libxml/parser.h>

#include "base/xpathdoc.h"
#include "datalog.h"
#include "dloglink.h"
#include "support/dlogdoc.h"
#include "texttable.h"

namespace {

double g_recvSeconds;

void MeasureBaseline() {
  if (g_recvSeconds > 0) return;
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  char buf[2048];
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
  dloglink::Poll();
  datalog::Poll();
}

struct service {
  pid_t pid = -1;
  service() {
    // A name of our own, away from a host run on this machine.
    benchmark::DoNotOptimize(unshare(CLONE_NEWNET));
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    std::string path(self);
    path.erase(path.rfind('/'));
    path += "/sim/dlogpeer";
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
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
    datalog::Init();
    dloglink::Init();
    // Connect and get past the boot wait with the first dispstatus sent.
    for (int i = 0; i < 100000 && !datalog::IsConnected(); ++i) {
      Tick();
      usleep(100);
    }
    datalog::LogEvent(widestr(L"bench"), widestr(L"start"), widestr());
    for (int i = 0; i < 3000; ++i) {
      Tick();
      usleep(100);
    }
  }
  ~service() {
    dloglink::Close();
    datalog::Shutdown();
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

service& Service() {
  static service s;
  return s;
}

void BM_BaselineEmptyRecv(benchmark::State& state) {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  char buf[2048];
  for (auto _ : state) benchmark::DoNotOptimize(recv(sv[0], buf, sizeof buf, MSG_DONTWAIT));
  close(sv[0]);
  close(sv[1]);
  MeasureBaseline();
  ReportRatio(state);
}
BENCHMARK(BM_BaselineEmptyRecv)->UseRealTime();

void BM_TickConnectedIdle(benchmark::State& state) {
  MeasureBaseline();
  Service();
  for (auto _ : state) Tick();
  ReportRatio(state);
}
BENCHMARK(BM_TickConnectedIdle)->UseRealTime();

// One event a tick: its document, its serialisation and the service's ack.
void BM_TickEventEveryTick(benchmark::State& state) {
  MeasureBaseline();
  Service();
  const widestr subsystem(L"security"), type(L"login"), details(L"as master");
  for (auto _ : state) {
    datalog::LogEvent(subsystem, type, details);
    Tick();
  }
  ReportRatio(state);
  state.counters["queued"] = datalog::GetQueueCount();
}
BENCHMARK(BM_TickEventEveryTick)->UseRealTime();

const std::string& OversizedInfo(int64_t which) {
  static const std::string s_languages = testsupport::InfoDocument(48000, 1, "many");
  static const std::string s_product = testsupport::InfoDocument(25000, 56000, "product");
  return which == 0 ? s_languages : s_product;
}

xmlDocPtr ParseAlone(const std::string& doc) {
  return xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
}

// The baseline of the same run: libxml2 parsing the document alone.
double ParseSeconds(const std::string& doc) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) xmlFreeDoc(ParseAlone(doc));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 5;
}

void ReportParseRatio(benchmark::State& state, double parse) {
  state.counters["x_parse"] =
      benchmark::Counter(parse, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BaselineParseOnly(benchmark::State& state) {
  const std::string& doc = OversizedInfo(state.range(0));
  for (auto _ : state) {
    xmlDocPtr d = ParseAlone(doc);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  state.counters["bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_BaselineParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The receive side without a socket: the document and its NUL as one chunk.
void BM_RefuseOversizedInfo(benchmark::State& state) {
  const std::string& doc = OversizedInfo(state.range(0));
  const double parse = ParseSeconds(doc);
  datalog::Init();
  dloglink::Init();
  for (auto _ : state) {
    dloglink::OnBytes(doc.data(), static_cast<uint32_t>(doc.size()));
    dloglink::OnBytes("", 1);
  }
  // 0: the refused dictionaries left the empty table as it was.
  state.counters["langs"] = datalog::GetDictionary().GetLangCount();
  dloglink::Close();
  datalog::Shutdown();
  ReportParseRatio(state, parse);
}
BENCHMARK(BM_RefuseOversizedInfo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's part alone: counting and refusing a parsed document (its
// parse and copy are outside the timing), against the parse.
void BM_RefuseParsedInfo(benchmark::State& state) {
  const std::string& doc = OversizedInfo(state.range(0));
  xmlDocPtr parsed = ParseAlone(doc);
  const double parse = ParseSeconds(doc);
  datalog::Init();
  for (auto _ : state) {
    state.PauseTiming();
    xpathdoc* copy = xpathdoc::Attach(xmlCopyDoc(parsed, 1));
    state.ResumeTiming();
    datalog::OnDocument(copy);
  }
  datalog::Shutdown();
  xmlFreeDoc(parsed);
  ReportParseRatio(state, parse);
}
BENCHMARK(BM_RefuseParsedInfo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
