// Opening files that must be regular files (images, packages): the open never
// blocks (O_NONBLOCK until fstat has shown a regular file), so a FIFO or a
// device put in place of an image cannot stall the main loop.
#pragma once

#include <sys/stat.h>

#include <cstdio>

namespace regfile {

// A stdio stream for reading ("rb"), or null when the path cannot be opened or
// is not a regular file (errno is then EINVAL). The path is used as given: it
// has already been built under the root (uiroot::Resolve) by its caller. When
// st is given it receives the file's status.
FILE* OpenRead(const char* path, struct stat* st = nullptr);

}  // namespace regfile
