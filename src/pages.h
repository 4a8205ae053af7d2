// The page registry as the platform modules see it: synchronous messages to
// one page or to all of them.
#pragma once

#include <cstdint>

namespace pages {

constexpr uint32_t PAGE_COUNT = 29;
// Page index that reaches every page.
constexpr uint32_t PAGE_ALL = 0xFFFFFFFFu;

// Message codes broadcast by the platform, configuration and graphics modules
// (b is 0 for all of them).
constexpr int32_t MSG_IMAGES_RELOADED = 1;  // a: reloaded image-category mask
constexpr int32_t MSG_TEXT_RELOAD = 2;
constexpr int32_t MSG_VALVES_CHANGED = 3;
constexpr int32_t MSG_FORMATS_CHANGED = 4;
constexpr int32_t MSG_SHOW = 20;
constexpr int32_t MSG_START = 21;
constexpr int32_t MSG_MAIN = 23;
constexpr int32_t MSG_SOLDOUT = 90;
constexpr int32_t MSG_POUR_DONE = 100;  // a: 0 finished, 1 sold out, 2 no flow
constexpr int32_t MSG_USB_ADDED = 170;

// Delivers synchronously: page below PAGE_COUNT to that page, PAGE_ALL to
// every page; anything else, or a call before the pages exist, does nothing.
void SendMessage(uint32_t page, int32_t code, uint32_t a, uint32_t b);

// Builds every page once; shows and starts the home page; deletes them.
void CreateAll();
void Start();
void DestroyAll();
void ShowPage(uint32_t page);

// Makes main page uIdx (only 0 exists) the page of the home slot.
void SetMainPage(uint32_t uIdx);

}  // namespace pages
