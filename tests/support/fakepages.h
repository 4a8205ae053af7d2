// Recording pages for the page-class and registry tests: every message, frame
// hook and input call is written to a shared journal as "name:stack:code"
// (name:code for a plain control stack).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pages/page.h"

namespace pagestest {

using journal = std::vector<std::string>;

// A control stack that records its messages, frame hooks and input. Answers
// presses with accept.
class fakestack : public controlstack {
 public:
  fakestack(journal* j, std::string name, control* parent = nullptr, const rect& r = {0, 0, 1024, 768})
      : controlstack(parent, HIERARCHICAL, r), m_pJournal(j), m_sName(std::move(name)) {}
  uint32_t OnMessage(control*, int32_t code, uint32_t, int32_t) override {
    m_pJournal->push_back(m_sName + ":" + std::to_string(code));
    return 0;
  }
  void OnFrame() override {
    m_pJournal->push_back(m_sName + ":frame");
    controlstack::OnFrame();
  }
  uint32_t OnInput(inputevent& ev) override {
    m_pJournal->push_back(m_sName + ":input" + std::to_string(ev.m_uType));
    uint32_t r = controlstack::OnInput(ev);
    return r ? r : m_uAccept;
  }
  uint32_t m_uAccept = 0;

 private:
  journal* m_pJournal;
  std::string m_sName;
};

// A page-type page: owns a pagestack (stack id 1) over the whole screen.
// m_fnOnMessage, when set, runs after each recorded message.
class fakepage : public page {
 public:
  fakepage(journal* j, std::string name)
      : m_Stack(this, 1, controlstack::HIERARCHICAL, rect{0, 0, 1024, 768}), m_pJournal(j), m_sName(std::move(name)) {}
  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  void OnFrame(uint32_t id) override { m_pJournal->push_back(m_sName + ":" + std::to_string(id) + ":frame"); }
  bool OnInput(uint32_t id, bool handled, inputevent& ev) override {
    m_pJournal->push_back(m_sName + ":" + std::to_string(id) + ":input" + std::to_string(ev.m_uType) +
                          (handled ? "+" : "-"));
    return handled;
  }
  bool OnMessage(uint32_t id, control*, int32_t code, uint32_t, int32_t) override {
    m_pJournal->push_back(m_sName + ":" + std::to_string(id) + ":" + std::to_string(code));
    if (m_fnOnMessage) m_fnOnMessage(id, code);
    return false;
  }
  pagestack& Stack() { return m_Stack; }
  std::function<void(uint32_t id, int32_t code)> m_fnOnMessage;

 private:
  pagestack m_Stack;
  journal* m_pJournal;
  std::string m_sName;
};

}  // namespace pagestest
