/*
 * Supplies time readings, worker threads and a try-lock mutex on top of POSIX calls. Time is read
 * through two atomic function pointers that SetTimeSource can swap; the monotonic one starts at
 * ChooseClock, which replaces itself on the first reading. A running thread and the handles to it
 * share one counted block, and whoever drops the last reference frees it. GetResult waits for done
 * before it reads the result.
 */
#include "base/osutil.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <new>

namespace osutil {
namespace {

void ReadMonotonic(struct timeval* tv) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  tv->tv_sec = ts.tv_sec;
  tv->tv_usec = ts.tv_nsec / 1000;
}

void ReadWall(struct timeval* tv) { gettimeofday(tv, nullptr); }

void ChooseClock(struct timeval* tv);

std::atomic<timefn> vMonotonic{ChooseClock};
std::atomic<timefn> vWall{ReadWall};

// First reading: picks the monotonic clock when the system has one. The choice
// is idempotent, so a race between threads on the first call is harmless.
void ChooseClock(struct timeval* tv) {
  timefn chosen;
  if (sysconf(_SC_MONOTONIC_CLOCK) > 0) {
    chosen = ReadMonotonic;
  } else {
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      ssize_t r = write(2, "Monotonic clock not supported\n", 30);
      (void)r;
    }
    chosen = ReadWall;
  }
  timefn expected = ChooseClock;
  // Stores the choice only while ChooseClock is still in place, so a source set meanwhile by
  // SetTimeSource is kept and used for this reading.
  vMonotonic.compare_exchange_strong(expected, chosen);
  vMonotonic.load()(tv);
}

}  // namespace

uint32_t GetTickMs() {
  struct timeval tv;
  vMonotonic.load(std::memory_order_acquire)(&tv);
  // 5 s and 250000 us give 5250. Cutting to 32 bits makes the count wrap after about 49.7 days;
  // unsigned subtraction in GetElapsedMs still gives the right span across one wrap.
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

void GetWallTime(struct timeval* tv) { vWall.load(std::memory_order_acquire)(tv); }

void SetTimeSource(timefn monotonic, timefn wall) {
  vMonotonic.store(monotonic ? monotonic : ChooseClock);
  vWall.store(wall ? wall : ReadWall);
}

}  // namespace osutil

struct osthread::block {
  void* arg;
  cleanupfn cleanup;
  entryfn entry;
  int32_t result;
  std::atomic<bool> done;
  pthread_mutex_t mutex;
  uint32_t refs;
};

namespace {

// Drops one reference; the last one cleans up and frees the block.
void DropRef(osthread::block* b) {
  pthread_mutex_lock(&b->mutex);
  uint32_t left = --b->refs;
  pthread_mutex_unlock(&b->mutex);
  if (left) return;
  if (b->cleanup && b->arg) b->cleanup(b->arg);
  pthread_mutex_destroy(&b->mutex);
  delete b;
}

void* ThreadBody(void* p) {
  osthread::block* b = static_cast<osthread::block*>(p);
  pthread_detach(pthread_self());
  b->result = b->entry(b->arg);
  // The release store comes after the result is written, so a thread that sees done set also sees
  // the result.
  b->done.store(true, std::memory_order_release);
  DropRef(b);
  return nullptr;
}

}  // namespace

osthread::osthread(const osthread& o) : m_pBlock(o.m_pBlock) {
  if (m_pBlock) {
    pthread_mutex_lock(&m_pBlock->mutex);
    ++m_pBlock->refs;
    pthread_mutex_unlock(&m_pBlock->mutex);
  }
}

osthread& osthread::operator=(const osthread& o) {
  if (&o == this || o.m_pBlock == m_pBlock) return *this;
  Release();
  osthread copy(o);
  m_pBlock = copy.m_pBlock;
  // The reference taken by copy now belongs to this handle; without this its destructor would drop
  // it again.
  copy.m_pBlock = nullptr;
  return *this;
}

bool osthread::Start(entryfn entry, void* arg, cleanupfn cleanup) {
  if (m_pBlock) return false;
  block* b = new block;
  b->arg = arg;
  b->cleanup = cleanup;
  b->entry = entry;
  b->result = -1;
  b->done.store(false);
  pthread_mutex_init(&b->mutex, nullptr);
  // Both are counted before the thread exists, as it may finish before pthread_create returns.
  b->refs = 2;  // the handle and the thread
  m_pBlock = b;

  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so the signals are blocked just around
  // pthread_create and the old mask is then put back.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t t;
  int rc = pthread_create(&t, nullptr, ThreadBody, b);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // No thread exists to drop its reference, so the block is freed directly and arg stays with the
  // caller.
  if (rc != 0) {
    b->cleanup = nullptr;
    pthread_mutex_destroy(&b->mutex);
    delete b;
    m_pBlock = nullptr;
    return false;
  }
  return true;
}

bool osthread::IsDone() const { return !m_pBlock || m_pBlock->done.load(std::memory_order_acquire); }

void osthread::WaitDone() const {
  while (!IsDone()) sched_yield();
}

int32_t osthread::GetResult() const {
  if (!m_pBlock) return -1;
  WaitDone();
  return m_pBlock->result;
}

void osthread::Release() {
  if (!m_pBlock) return;
  block* b = m_pBlock;
  m_pBlock = nullptr;
  DropRef(b);
}

osmutex::osmutex() : m_pMutex(new pthread_mutex_t) { pthread_mutex_init(m_pMutex, nullptr); }

osmutex::~osmutex() {
  if (!m_pMutex) return;
  pthread_mutex_destroy(m_pMutex);
  delete m_pMutex;
}

bool osmutex::TryLock() { return pthread_mutex_trylock(m_pMutex) == 0; }

void osmutex::Unlock() { pthread_mutex_unlock(m_pMutex); }
