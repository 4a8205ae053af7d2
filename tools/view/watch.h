// Wakes the viewer's event loop when a framebuffer's pan record or the file
// itself changes: a thread waits on inotify for the folder that holds them and
// posts one SDL event of the given type per change (never more than one
// waiting in the queue). While the folder cannot be watched it tries again
// every second.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class watch {
 public:
  watch(const std::string& fbPath, uint32_t eventType);
  ~watch();
  watch(const watch&) = delete;
  watch& operator=(const watch&) = delete;

  // The event loop took the posted event: the next change posts again.
  void Taken() { m_bPosted.store(false); }

 private:
  void Run();
  void Post();

  std::string m_sFolder, m_sFile, m_sPan;
  uint32_t m_uEventType;
  int m_iStop;  // eventfd that ends the thread
  std::atomic<bool> m_bPosted{false};
  std::thread m_thread;
};
