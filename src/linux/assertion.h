// The assertion report of every module: logs
// "<file>:<line> Assertion failure <expression>" at LOG_ERR and ends the
// process with status 255 at once (_exit, so no static destructor runs while
// other threads still use the objects). Safe to call from any thread.
#pragma once

#include <cstdint>

namespace assertion {
[[noreturn]] void Fail(const char* expression, const char* file, uint32_t line);
}

// file is the module's source path without extension ("gfx/rectrgn", "price").
#define UI_ASSERT(expr, file) ((expr) ? (void)0 : assertion::Fail(#expr, file, __LINE__))
