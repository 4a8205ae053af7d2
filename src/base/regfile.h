// Opening files that must be regular files (images, packages): the open never
// blocks (O_NONBLOCK until fstat has shown a regular file), so a FIFO or a
// device put in place of an image cannot stall the main loop.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace regfile {

// The host path of a path as the program names it: under the root
// (uiroot::Resolve), except the program's own file, which is already a path
// of this machine.
std::string HostPath(const char* path);

// A descriptor for reading (close-on-exec, still non-blocking) of the program
// path with its status in st, or -1 when it cannot be opened or is not a
// regular file (errno is then EINVAL). With noFollow a link at the path is
// not followed either (errno ELOOP).
int OpenReadFd(const char* path, struct stat& st, bool noFollow = false);

// A stdio stream for reading ("rb") of the program path, or null when it
// cannot be opened or is not a regular file (errno is then EINVAL). When st
// is given it receives the file's status.
FILE* OpenRead(const char* path, struct stat* st = nullptr);

}  // namespace regfile
