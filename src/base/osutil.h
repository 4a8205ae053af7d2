// Thread handle, mutex and the program clock.
//
// The program clock is an unsigned 32-bit millisecond count that wraps; every
// time-out compares GetElapsedMs(start) with a bound. The monotonic reading and
// the wall-clock reading both go through one replaceable source, so tests can
// step time instead of sleeping (SetTimeSource).
#pragma once

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>

namespace osutil {

using timefn = void (*)(struct timeval*);

uint32_t GetTickMs();
inline uint32_t GetElapsedMs(uint32_t start) { return GetTickMs() - start; }

// The wall clock (seconds and microseconds since the epoch).
void GetWallTime(struct timeval* tv);

// Replaces the monotonic and wall readers; null restores the system's.
void SetTimeSource(timefn monotonic, timefn wall);

}  // namespace osutil

// Reference-counted handle of a detached worker thread. The thread starts with
// every signal blocked, so SIGINT and SIGTERM reach the main thread. Whichever
// of handle and thread lets go last runs the cleanup function.
class osthread {
 public:
  using entryfn = int32_t (*)(void*);
  using cleanupfn = void (*)(void*);

  osthread() : m_pBlock(nullptr) {}
  osthread(const osthread& o);
  osthread& operator=(const osthread& o);
  ~osthread() { Release(); }

  // On an empty handle: false (handle stays empty, cleanup not called) when the
  // thread could not be created.
  bool Start(entryfn entry, void* arg, cleanupfn cleanup);
  bool IsDone() const;
  // Spins until the entry function has returned (at once for an empty handle).
  void WaitDone() const;
  int32_t GetResult() const;
  void Release();

  struct block;

 private:
  block* m_pBlock;
};

// Non-recursive mutex used only through its try-lock.
class osmutex {
 public:
  osmutex();
  ~osmutex();
  osmutex(const osmutex&) = delete;
  osmutex& operator=(const osmutex&) = delete;
  bool TryLock();
  void Unlock();

 private:
  pthread_mutex_t* m_pMutex;
};
