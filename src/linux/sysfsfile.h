// Writes to sysfs attribute files (GPIO lines, PWM duty cycles). An attribute
// is rewritten whole at offset 0; a plain file standing in for one (host runs,
// tests) is cut to the written length so that it reads back like sysfs.
#pragma once

#include <cstddef>

namespace sysfsfile {

// True when all n bytes were written.
bool Write(int fd, const void* data, size_t n);

}  // namespace sysfsfile
