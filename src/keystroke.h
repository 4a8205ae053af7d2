// The hardware buttons as debounced key events: key n (bit n - 1 of the
// button mask) once per accepted press, repeated while held (every 250 ms
// from 500 ms, every 100 ms from 5000 ms), and the time of the last key
// activity. Only the first button of a press counts until it is released;
// after a release every button must be up for 25 ms before the next press.
//
// Main thread only; the button mask comes from the GPIO worker's sampled
// word. Progress is printed on standard output.
#pragma once

#include <cstdint>

namespace keystroke {

constexpr uint32_t DEBOUNCE_MS = 25;
constexpr uint32_t HOLD1_MS = 500;
constexpr uint32_t HOLD2_MS = 5000;
constexpr uint32_t REPEAT1_MS = 250;
constexpr uint32_t REPEAT2_MS = 100;

// Start-up (after the GPIO lines): no key, waiting for every button up.
void Init();
// Per tick: one step of the debounce machine.
void Poll();
// A new press once, then repeats while held; 0 when there is nothing.
uint32_t GetKey();
// Now while a key is held, else the time of the last release (or of Init or
// Flush).
uint32_t GetLastActivity();
// Forgets the held and pending keys; the next key needs every button up first.
void Flush();

}  // namespace keystroke
