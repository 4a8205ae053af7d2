// Recording controls for the control tests: every call of interest is written
// to a shared journal, and hooks let a test act inside a handler (remove,
// destroy, add controls). A fake touch screen and a press event for tests
// that drive the recogniser or the hit test themselves; support/ctlharness.h
// builds a whole screen from these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winman/control.h"
#include "winman/gesttouchsrc.h"

namespace testsupport {

struct drawcall {
  std::string m_sName;
  uint32_t m_uFrame;   // journal frame number when drawn
  rect m_rClip;        // bounds of the clip region in screen coordinates
  rect m_rScreen;      // the screen rect handed to Draw
  int32_t m_iOriginX;
  int32_t m_iOriginY;
};

// A notice as a control received it or as control::SendMessage was called
// (target and mode known only there; -1 and null otherwise).
struct notice {
  control* m_pTarget;
  control* m_pSource;
  int32_t m_iCode;
  uint32_t m_uA;
  int32_t m_iB;
  int32_t m_iMode;
};

struct journal {
  std::vector<std::string> m_asLines;  // messages, frame hooks, input
  std::vector<drawcall> m_aDraws;
  uint32_t m_uFrame = 0;

  void Clear() {
    m_asLines.clear();
    m_aDraws.clear();
  }
  // The names drawn in frame f, in order.
  std::vector<std::string> DrawnIn(uint32_t f) const {
    std::vector<std::string> out;
    for (const drawcall& d : m_aDraws)
      if (d.m_uFrame == f) out.push_back(d.m_sName);
    return out;
  }
  // The frames in which name was drawn.
  std::vector<uint32_t> FramesOf(const std::string& name) const {
    std::vector<uint32_t> out;
    for (const drawcall& d : m_aDraws)
      if (d.m_sName == name) out.push_back(d.m_uFrame);
    return out;
  }
};

template <class Base>
class recorder : public Base {
 public:
  template <class... A>
  recorder(journal* j, std::string name, A... args) : Base(args...), m_pJournal(j), m_sName(std::move(name)) {}
  ~recorder() override {
    if (m_pbDestroyed) *m_pbDestroyed = true;
  }

  // The hooks run last, from a copy, so they may delete this control.
  void OnFrame() override {
    if (m_bLogFrames) m_pJournal->m_asLines.push_back("frame " + m_sName);
    std::function<void()> fn = m_fnFrame;
    Base::OnFrame();
    if (fn) fn();
  }
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override {
    if (!m_bLogDraws) return Base::Draw(dc, screenRect, renderer);
    rect clip;
    dc.GetClip().GetBounds(&clip);
    m_pJournal->m_aDraws.push_back(
        {m_sName, m_pJournal->m_uFrame, clip, screenRect, dc.GetOriginX(), dc.GetOriginY()});
    Base::Draw(dc, screenRect, renderer);
  }
  uint32_t OnInput(inputevent& ev) override {
    uint32_t r = Base::OnInput(ev);
    if (r) return r;
    m_pJournal->m_asLines.push_back(m_sName + " input " + std::to_string(ev.m_uType));
    m_aEvents.push_back(ev);
    if (ev.m_uType == inputevent::PRESS && m_uAccept) ev.m_uWanted = m_uWant;
    r = ev.m_uType == inputevent::PRESS ? m_uAccept : m_uKeep;
    std::function<void(inputevent&)> fn = m_fnInput;
    if (fn) fn(ev);
    return r;
  }
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override {
    m_pJournal->m_asLines.push_back(m_sName + " msg " + std::to_string(code));
    m_aNotices.push_back({nullptr, source, code, a, b, -1});
    uint32_t r = m_uMsgResult;
    std::function<void()> fn = m_fnMessage;
    if (fn) fn();
    return r;
  }

  journal* m_pJournal;
  std::string m_sName;
  bool m_bLogFrames = false;
  bool m_bLogDraws = true;
  uint32_t m_uMsgResult = 0;
  uint32_t m_uAccept = 0;  // result for a press
  uint32_t m_uWant = 0;    // gesture bits set when accepting
  uint32_t m_uKeep = 1;    // result for every later event
  bool* m_pbDestroyed = nullptr;
  std::vector<inputevent> m_aEvents;
  std::vector<notice> m_aNotices;  // every OnMessage, in order
  std::function<void()> m_fnFrame;
  std::function<void()> m_fnMessage;
  std::function<void(inputevent&)> m_fnInput;
};

using reccontrol = recorder<control>;
using recstack = recorder<controlstack>;

// A plain recording control with a rect.
inline reccontrol* NewControl(journal* j, const std::string& name, control* parent, const rect& r, int32_t z = 0,
                              uint8_t visual = 1) {
  reccontrol* c = new reccontrol(j, name, parent, visual);
  c->SetRect(r);
  c->SetZ(z);
  return c;
}

// A touch screen under the test's hand.
class faketouch : public gesttouchsrc {
 public:
  bool GetTouch(int32_t& x, int32_t& y) override {
    ++m_iReads;
    x = m_iX;
    y = m_iY;
    return m_bDown;
  }
  bool IsOpen() override { return m_bOpen; }

  int m_iReads = 0;
  bool m_bOpen = true;
  bool m_bDown = false;
  int32_t m_iX = 5;
  int32_t m_iY = 5;
};

// A press at x, y as the recogniser hands it out.
inline inputevent Press(float x, float y) {
  inputevent ev;
  ev.m_uType = inputevent::PRESS;
  ev.m_fX = x;
  ev.m_fY = y;
  return ev;
}

}  // namespace testsupport
