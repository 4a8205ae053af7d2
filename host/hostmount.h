// Host stand-in of mounting the USB stick. A "partition" is any non-folder
// file standing for the device node; the stick's files are the folder beside
// it named as the node plus ".stick". Mounting makes <root>/usb a link to that
// folder and adds "<device> /usb vfat rw,nosuid,nodev 0 0" to <root>/etc/mtab;
// unmounting removes both. Paths are system paths, taken under the root.
#pragma once

#include "base/filesys.h"

namespace hostmount {

class mounter : public filesys::usbmounter {
 public:
  bool Mount(const char* device, const char* folder) override;
  bool Unmount(const char* folder) override;
};

}  // namespace hostmount
