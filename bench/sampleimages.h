// The sample tower laid out and loaded with the built-in texts and every
// image category, for the benchmarks that draw pages (output silenced).
#pragma once

#include <memory>

#include "framebudget.h"
#include "images.h"
#include "support/sampletower.h"
#include "texttable.h"

namespace framebudget {

inline std::unique_ptr<testsupport::SampleTower> LoadSample() {
  quiet q;
  vTextTable.SetBuiltin(vTextLanguages);
  images::Init();
  auto tower = std::make_unique<testsupport::SampleTower>();
  images::Reload(IMGCAT_ALL);
  images::EndDeferredReload();
  return tower;
}

}  // namespace framebudget
