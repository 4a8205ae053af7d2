/*
 * Imitates mounting with a symbolic link and an edited mount table. Mount checks the stick's
 * folder, puts the link in place and then records the line; Unmount removes the link first and the
 * line after. Both finish in the same rewrite, whose result they return.
 */
#include "hostmount.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/uiroot.h"

namespace hostmount {
namespace {

const char kMtab[] = "/etc/mtab";

// Rewrites mtab without the lines for folder, then appends line.
bool RewriteMtab(const char* folder, const std::string& line) {
  std::string path = uiroot::Resolve(kMtab);
  std::string kept, text;
  {
    std::ifstream in(path);
    while (std::getline(in, text)) {
      std::istringstream fields(text);
      std::string device, dir;
      fields >> device >> dir;
      if (dir != folder) kept += text + "\n";
    }
  }
  kept += line;
  // Written beside the table and renamed over it, so a reader finds the old table or the new one,
  // not half of one.
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << kept;
    if (!out.flush()) return false;
  }
  return rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool mounter::Mount(const char* device, const char* folder) {
  std::string stick = uiroot::Resolve(std::string(device) + ".stick");
  std::string target = uiroot::Resolve(folder);
  struct stat st;
  if (stat(stick.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  rmdir(target.c_str());  // an empty mount point gives way to the link
  // A folder that still holds files survives the rmdir, so the name exists and this fails instead
  // of hiding them.
  if (symlink(stick.c_str(), target.c_str()) != 0) return false;
  return RewriteMtab(folder, std::string(device) + " " + folder + " vfat rw,nosuid,nodev 0 0\n");
}

bool mounter::Unmount(const char* folder) {
  std::string target = uiroot::Resolve(folder);
  struct stat st;
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  unlink(target.c_str());
  return RewriteMtab(folder, std::string());
}

}  // namespace hostmount
