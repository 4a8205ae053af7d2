/*
 * Tests the tick and wall clocks, the thread handle and the mutex. The clock tests put a FakeClock
 * in scope, which stands in for the real time until the object is destroyed. Two thread tests
 * share the counter vCleanups and one also uses the gate vGo; both are globals, so each test
 * resets what it uses before it starts a thread.
 */
#include "base/osutil.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "support/fakeclock.h"

namespace {

TEST(Clock, ElapsedAcrossThe32BitWrap) {
  testsupport::FakeClock clock(0xFFFFFFF0u);
  uint32_t start = osutil::GetTickMs();
  EXPECT_EQ(start, 0xFFFFFFF0u);
  clock.Advance(0x20);
  // 0xFFFFFFF0 + 0x20 wraps to 0x10; the unsigned difference 0x10 - 0xFFFFFFF0 is again 0x20.
  EXPECT_EQ(osutil::GetTickMs(), 0x10u);
  EXPECT_EQ(osutil::GetElapsedMs(start), 0x20u);
}

TEST(Clock, FakeWallClockAndRestore) {
  {
    testsupport::FakeClock clock(5, 1234);
    struct timeval tv;
    osutil::GetWallTime(&tv);
    EXPECT_EQ(tv.tv_sec, 1234);
    clock.Advance(1500);
    osutil::GetWallTime(&tv);
    EXPECT_EQ(tv.tv_sec, 1235);
    EXPECT_EQ(tv.tv_usec, 500000);
  }
  // The real clock is back: two readings a few milliseconds apart advance.
  uint32_t a = osutil::GetTickMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(osutil::GetElapsedMs(a), 4u);
}

std::atomic<int> vCleanups{0};
std::atomic<bool> vGo{false};

TEST(Thread, EmptyHandle) {
  osthread t;
  EXPECT_TRUE(t.IsDone());
  // With no thread behind it, the handle reports -1, and WaitDone must return at once.
  EXPECT_EQ(t.GetResult(), -1);
  t.WaitDone();
}

TEST(Thread, RunsWithEverySignalBlockedAndReturnsResult) {
  // Static because only a lambda without captures converts to a plain function pointer. The -1
  // would show that the thread never stored its answer.
  static std::atomic<int> blocked{-1};
  osthread t;
  ASSERT_TRUE(t.Start(
      [](void*) -> int32_t {
        sigset_t cur;
        pthread_sigmask(SIG_SETMASK, nullptr, &cur);
        blocked = sigismember(&cur, SIGINT) && sigismember(&cur, SIGTERM) && sigismember(&cur, SIGUSR1);
        return 42;
      },
      nullptr, nullptr));
  // No WaitDone comes first, so GetResult itself has to wait for the thread.
  EXPECT_EQ(t.GetResult(), 42);
  EXPECT_TRUE(t.IsDone());
  EXPECT_EQ(blocked.load(), 1);
  // The caller's mask is unchanged.
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
}

TEST(Thread, ReleaseBeforeEndLetsTheThreadCleanUpOnce) {
  vCleanups = 0;
  vGo = false;
  static int arg = 1;
  {
    osthread t;
    ASSERT_TRUE(t.Start(
        [](void*) -> int32_t {
          while (!vGo) std::this_thread::yield();
          return 0;
        },
        &arg, [](void*) { ++vCleanups; }));
    // The thread is still spinning on vGo, so cleanup at this point would come too early.
    t.Release();
    EXPECT_TRUE(t.IsDone());  // empty now
    EXPECT_EQ(vCleanups.load(), 0);
  }
  vGo = true;
  // No handle is left to wait on, so the count is polled for about two seconds at most.
  for (int i = 0; i < 2000 && vCleanups == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(vCleanups.load(), 1);
}

TEST(Thread, HandleReleasedLastCleansUp) {
  vCleanups = 0;
  static int arg = 1;
  osthread t;
  ASSERT_TRUE(t.Start([](void*) -> int32_t { return 3; }, &arg, [](void*) { ++vCleanups; }));
  t.WaitDone();
  t.Release();
  for (int i = 0; i < 2000 && vCleanups == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(vCleanups.load(), 1);
}

TEST(Mutex, TryLockNeverBlocks) {
  osmutex m;
  ASSERT_TRUE(m.TryLock());
  EXPECT_FALSE(m.TryLock());  // held by the caller itself
  std::atomic<int> other{-1};
  std::thread([&] { other = m.TryLock(); }).join();
  EXPECT_EQ(other.load(), 0);
  m.Unlock();
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
}

}  // namespace
