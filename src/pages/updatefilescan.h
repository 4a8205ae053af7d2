// The update packages on the USB stick: the regular files of the stick's
// root whose extension is "update" in any letter case, in the folder's own
// order. A link or anything else that is not a regular file never counts,
// so the system manager is only ever pointed at a file on the stick itself.
// Used as a local object. Main thread only.
#pragma once

#include "base/widestr.h"

class filesysdiritt;

class updatefilescan {
 public:
  // Opens the stick's root; no entries when it cannot be opened.
  updatefilescan();
  ~updatefilescan();
  updatefilescan(const updatefilescan&) = delete;
  updatefilescan& operator=(const updatefilescan&) = delete;

  // The next package's name as stored; false at the end.
  bool Next(widestr& name);

  // Whether a stick entry's name and type make it a package.
  static bool IsPackage(const widestr& name);

 private:
  filesysdiritt* m_pIter;
  widestr m_sName;
};
