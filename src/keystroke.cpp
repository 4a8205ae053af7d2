/*
 * Turns the sampled button mask into key numbers through a state machine that Poll advances by at
 * most one step a call. An accepted press puts its number in a pending slot and a held slot;
 * GetKey empties the pending slot first, then repeats the held key at the rate of the hold level
 * Poll has reached. Debounce and hold times are tested only in Poll, so it has to run often. All
 * functions share one keystate record, and both a release and Flush send the machine back to
 * waiting until no button is down.
 */
#include "keystroke.h"

#include <cstdio>

#include "base/osutil.h"
#include "linux/assertion.h"
#include "linux/gpio.h"

namespace {

// 0 wait for all up, 1 release debounce before idle, 2 idle, 3 press
// debounce, then held at hold level 0, 1, 2 (4, 6, 8), each with its release
// debounce (5, 7, 9).
enum : uint16_t {
  // The numbers matter: Tail moves on by adding one and Releasing goes back by subtracting one, so
  // each debounce state must directly follow the state it belongs to.
  KS_WAITUP = 0,
  KS_UPDEBOUNCE = 1,
  KS_IDLE = 2,
  KS_DOWNDEBOUNCE = 3,
  KS_HELD0 = 4,
  KS_RELEASE0 = 5,
  KS_HELD1 = 6,
  KS_RELEASE1 = 7,
  KS_HELD2 = 8,
  KS_RELEASE2 = 9,
};

struct keystate {
  uint32_t m_uHeld;
  uint32_t m_uCandidate;
  uint32_t m_uPending;
  uint16_t m_uState;
  uint8_t m_uHoldLevel;
  uint32_t m_uLastRelease;
  uint32_t m_uTimer;
  uint32_t m_uKeyBit;
  uint32_t m_uLastRepeat;
  uint32_t m_uPressTime;
};

keystate vKey;
uint16_t vPrevState = 65535;

uint32_t Since(uint32_t t) { return osutil::GetElapsedMs(t); }

void Tail() {
  vKey.m_uTimer = osutil::GetTickMs();
  ++vKey.m_uState;
}

// The pending key is left alone, so a short press that ends before GetKey is called is still
// delivered.
void Release() {
  printf("key up %u\n", vKey.m_uHeld);
  vKey.m_uHeld = 0;
  vKey.m_uState = KS_WAITUP;
  vKey.m_uLastRelease = osutil::GetTickMs();
}

// Held at a level: stays, rises to the next level at its threshold, or starts
// the release debounce.
void Held(bool down, uint32_t threshold, uint16_t next, uint8_t level) {
  if (!down)
    Tail();
  else if (threshold && Since(vKey.m_uPressTime) >= threshold) {
    vKey.m_uState = next;
    vKey.m_uHoldLevel = level;
  }
}

// Release debounce from a held level: back to it on contact, release after
// 25 ms up; the level may still rise meanwhile.
void Releasing(bool down, uint32_t threshold, uint16_t next, uint8_t level) {
  if (down)
    --vKey.m_uState;
  else if (Since(vKey.m_uTimer) >= keystroke::DEBOUNCE_MS)
    Release();
  else if (threshold && Since(vKey.m_uPressTime) >= threshold) {
    // The level rises although the button reads up; the next Poll then starts a fresh release
    // debounce from the new level.
    vKey.m_uState = next;
    vKey.m_uHoldLevel = level;
  }
}

}  // namespace

namespace keystroke {

void Init() {
  vKey = keystate{};
  vKey.m_uState = KS_WAITUP;
  vKey.m_uLastRelease = osutil::GetTickMs();
  vPrevState = 65535;
}

void Poll() {
  if (vKey.m_uState != vPrevState) {
    printf("Keystroke %u=>%u\n", vPrevState, vKey.m_uState);
    vPrevState = vKey.m_uState;
  }
  uint32_t mask = gpio::GetButtons();
  bool down = (mask & vKey.m_uKeyBit) != 0;
  switch (vKey.m_uState) {
    case KS_WAITUP:
      if (!mask) Tail();
      break;
    case KS_UPDEBOUNCE:
      if (mask)
        vKey.m_uState = KS_WAITUP;
      else if (Since(vKey.m_uTimer) >= DEBOUNCE_MS)
        vKey.m_uState = KS_IDLE;
      break;
    case KS_IDLE:
      if (mask) {
        // Isolates the lowest set bit when several buttons are down: mask 6 gives bit 2, so n is 1
        // and the key is 2.
        uint32_t bit = mask & (~mask + 1);
        uint32_t n = 0;
        while (!(bit >> n & 1u)) ++n;
        vKey.m_uCandidate = n + 1;
        vKey.m_uKeyBit = bit;
        Tail();
      }
      break;
    case KS_DOWNDEBOUNCE:
      if (!down) {
        vKey.m_uState = KS_IDLE;
      } else if (Since(vKey.m_uTimer) >= DEBOUNCE_MS) {
        printf("key down %u\n", vKey.m_uCandidate);
        vKey.m_uPending = vKey.m_uHeld = vKey.m_uCandidate;
        vKey.m_uTimer = vKey.m_uLastRepeat = vKey.m_uPressTime = osutil::GetTickMs();
        vKey.m_uHoldLevel = 0;
        vKey.m_uState = KS_HELD0;
      }
      break;
    case KS_HELD0: Held(down, HOLD1_MS, KS_HELD1, 1); break;
    case KS_RELEASE0: Releasing(down, HOLD1_MS, KS_HELD1, 1); break;
    case KS_HELD1: Held(down, HOLD2_MS, KS_HELD2, 2); break;
    case KS_RELEASE1: Releasing(down, HOLD2_MS, KS_HELD2, 2); break;
    case KS_HELD2: Held(down, 0, KS_HELD2, 2); break;
    case KS_RELEASE2: Releasing(down, 0, KS_HELD2, 2); break;
    default: UI_ASSERT(0, "keystroke"); break;
  }
}

uint32_t GetKey() {
  if (vKey.m_uPending) {
    uint32_t k = vKey.m_uPending;
    vKey.m_uPending = 0;
    return k;
  }
  if (!vKey.m_uHeld) return 0;
  // Level 0 has no repeat. The repeat clock starts at the press, so on reaching level 1 at 500 ms
  // the 250 ms period has already passed and the first repeat is due at once.
  uint32_t period = vKey.m_uHoldLevel == 1 ? REPEAT1_MS : vKey.m_uHoldLevel == 2 ? REPEAT2_MS : 0;
  if (!period || Since(vKey.m_uLastRepeat) < period) return 0;
  vKey.m_uLastRepeat = osutil::GetTickMs();
  return vKey.m_uHeld;
}

uint32_t GetLastActivity() { return vKey.m_uHeld ? osutil::GetTickMs() : vKey.m_uLastRelease; }

void Flush() {
  vKey.m_uHeld = vKey.m_uPending = 0;
  vKey.m_uState = KS_WAITUP;
  vKey.m_uLastRelease = osutil::GetTickMs();
}

}  // namespace keystroke
