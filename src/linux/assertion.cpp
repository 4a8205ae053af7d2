/*
 * Logs a failed check, then ends the process without unwinding or flushing stdio buffers.
 */
#include "linux/assertion.h"

#include <syslog.h>
#include <unistd.h>

namespace assertion {

void Fail(const char* expression, const char* file, uint32_t line) {
  syslog(LOG_ERR, "%s:%lu Assertion failure %s\n", file, static_cast<unsigned long>(line), expression);
  _exit(255);
}

}  // namespace assertion
