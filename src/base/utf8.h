// UTF-8 encoding and decoding between 32-bit characters and bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utf8 {

// Encodes the terminated wide text; with a null output it only counts. Writes
// a 0 byte after the last character when there is an output. Characters above
// 0x10FFFF are dropped; surrogates are encoded like any other value. Returns
// the byte count without the terminator.
size_t Encode(const wchar_t* text, char* out);

// Decodes one character starting at *p (not at the terminator) and advances
// *p. Malformed input gives U+FFFD: a cut sequence stops before the byte that
// broke it, any other invalid byte is consumed.
uint32_t DecodeOne(const unsigned char** p);

// Number of characters that decoding the terminated bytes gives.
size_t CountChars(const char* text);

}  // namespace utf8
