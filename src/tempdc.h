// Two off-screen surfaces of screen size, lent out for drawing that needs a
// scratch canvas. A caller borrows one by handle and gives it back; the
// surfaces get their 1024 x 768 buffers (engine memory once the screen is
// open) on the first Acquire and keep them to process exit. Borrowing a third
// surface is fatal (assertion report): callers never hold more than two.
//
// Main thread only.
#pragma once

#include <cstdint>

class gfxdc;

namespace tempdc {

constexpr int32_t WIDTH = 1024;
constexpr int32_t HEIGHT = 768;

// Lends surface 0 when it is free, else surface 1, with origin 0, 0 and the
// whole clip; colours, operations and pixels are as the last borrower left
// them. Stores the index in *handle and returns handle.
uint32_t* Acquire(uint32_t* handle);
// The surface of a handle (null for a handle that is not 0 or 1).
gfxdc* Get(const uint32_t* handle);
void Release(const uint32_t* handle);

}  // namespace tempdc
