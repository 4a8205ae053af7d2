// A screen for the edit-field tests: the control harness, a flags-5 screen
// manager attached under a page stack and a numeric keypad docked at its
// logical bottom, as the application docks it. Keys reach the focused field
// through the screen manager, as the keypad sends them.
//
// Key names: one character is SendCharKey; "Enter", "Clear" and "Back" are
// SendCommandKey; "AM" and "PM" press the command key of code 1 or 2 that
// the focused field added (PressKey); "" sends nothing.
//
// Key-sequence tables: a keyseq is a named list of steps, each a key and
// the text and value expected after it; RunSequence feeds the keys and
// checks both after every key, with the field's value given as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmnctl/editbase.h"
#include "cmnctl/numpad.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "support/ctlharness.h"
#include "texttable.h"

namespace testsupport {

struct keystep {
  const char* key;
  const char* text;
  const char* value;
};

struct keyseq {
  const char* what;
  std::vector<keystep> steps;
};

// A field's text as UTF-8.
inline std::string TextOf(const widestr& t) {
  char* s = t.ToUtf8Array();
  std::string out(s);
  delete[] s;
  return out;
}

class EditFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t FLAGS = ORIENT_MIRRORX | ORIENT_ROTATE;

  EditFixture() {
    vTextTable.SetBuiltin(vTextLanguages);
    m_man.SetParent(&m_page);
    m_man.AddKeypad(&m_pad, EDGE_BOTTOM, 1);
  }

  void Key(const std::string& k) {
    if (k.empty()) return;
    if (k == "Enter") return m_man.SendCommandKey(cmnctl::KEYCMD_ENTER);
    if (k == "Clear") return m_man.SendCommandKey(cmnctl::KEYCMD_CLEAR);
    if (k == "Back") return m_man.SendCommandKey(cmnctl::KEYCMD_BACKSPACE);
    if (k == "AM" || k == "PM") {
      const uint32_t code = k == "AM" ? 1 : 2;
      for (uint32_t i = 0; i < m_man.GetKeyCount(); ++i)
        if (m_man.GetKey(i)->uCode == code) return m_man.PressKey(i);
      ADD_FAILURE() << "no command key " << k;
      return;
    }
    ASSERT_EQ(k.size(), 1u) << k;
    m_man.SendCharKey(static_cast<unsigned char>(k[0]));
  }

  // Focuses the field and feeds the steps; value gives the field's value.
  void RunSequence(cmnctl::editbase& field, const keyseq& seq, const std::function<std::string()>& value) {
    m_man.SetFocus(&field);
    for (size_t i = 0; i < seq.steps.size(); ++i) {
      const keystep& s = seq.steps[i];
      SCOPED_TRACE(std::string(seq.what) + ", step " + std::to_string(i) + " key \"" + s.key + "\"");
      Key(s.key);
      EXPECT_EQ(TextOf(field.GetText()), s.text);
      EXPECT_EQ(value(), s.value);
    }
  }

  ControlHarness m_h;
  cmnctl::screenman m_man{vScreenMetrics, FLAGS};
  cmnctl::numpad m_pad{31, 29, 30};
  controlstack m_page{&m_h.Root(), controlstack::FLAT, rect{0, 0, 1024, 768}};
};

}  // namespace testsupport
