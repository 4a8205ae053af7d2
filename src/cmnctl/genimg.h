// Images drawn in code at the size the screen metrics call for (the arrow
// triangles of scrollbars and paging radio groups), cached per image set, id
// and metrics record.
//
// Image set 0 is the only set; its ids 0 to 7 are orientation flags values,
// and each image is a solid black triangle pointing to logical up under those
// flags. Ids 0 and 4 are drawn; the others are derived from them by a blit
// transform, or share their base's pixels when the transform is none. An
// image is made on its first request and kept until Release for its record,
// so each screen manager has its own images at its own scale.
//
// Main thread only. A set other than 0 or an id of 8 or more is fatal
// ("uIdx<8").
#pragma once

#include <cstdint>

#include "cmnctl/screenmetrics.h"

class gfxdc;

namespace genimg {

constexpr uint32_t IMAGES_PER_SET = 8;

// The cached image; drawn or derived on the first request. It stays valid
// until Release for the record (or Clear).
gfxdc& Get(uint32_t set, uint32_t id, const screenmetrics* record);
// Deletes the images made for the record and forgets them; the others keep
// their places. Derived images hold their own share of the pixels, so any
// order is safe.
void Release(const screenmetrics* record);
// Deletes every image (nothing in the system calls it).
void Clear();

// Tests: the cache in the order its entries were made.
uint32_t GetCount();
// False past the end.
bool GetEntry(uint32_t index, uint32_t* set, uint32_t* id, const screenmetrics** record);

}  // namespace genimg
