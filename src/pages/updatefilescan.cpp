/*
 * Walks the root folder of the USB stick and hands out update packages one at a time; Next skips
 * folders and entries that fail IsPackage.
 */
#include "pages/updatefilescan.h"

#include "base/filesys.h"
#include "base/strutil.h"

updatefilescan::updatefilescan() : m_pIter(filesys::OpenDir(filesys::GetPath(FOLDER_DATA, nullptr, nullptr, filesys::ON_USB))) {}

updatefilescan::~updatefilescan() { delete m_pIter; }

bool updatefilescan::IsPackage(const widestr& name) {
  if (!strutil::GetExtension(name.GetText()).IsEqualLatin1("update")) return false;
  // Checked without following a link.
  return filesys::IsRegularFile(filesys::GetPath(FOLDER_DATA, nullptr, name.GetText(), filesys::ON_USB));
}

bool updatefilescan::Next(widestr& name) {
  if (!m_pIter) return false;
  bool isDir = false;
  while (m_pIter->Next(m_sName, isDir)) {
    if (isDir || !IsPackage(m_sName)) continue;
    // name is written only on success, so it keeps its former text at the end.
    name = m_sName;
    return true;
  }
  return false;
}
