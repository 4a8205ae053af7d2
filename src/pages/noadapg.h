// The blank page: a black full-screen stack the registry builds and deletes
// but never shows.
#pragma once

#include "winman/simplecontrols.h"

class noadapg : public controlstack {
 public:
  // 1024 x 768, no parent, flat.
  noadapg();
  ~noadapg() override;
  void DeleteThis() override { delete this; }

 private:
  controlfill m_Fill;
};
