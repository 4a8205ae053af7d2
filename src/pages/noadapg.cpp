/*
 * Paints a flat 1024 x 768 stack black with one fill.
 */
#include "pages/noadapg.h"

noadapg::noadapg() : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}), m_Fill(this) {
  m_Fill.SetColor(0xFF000000, 0);
  m_Fill.SetZ(-1);
}

noadapg::~noadapg() = default;
