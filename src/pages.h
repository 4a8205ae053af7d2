// The page registry as the platform modules see it: synchronous messages to
// one page or to all of them.
#pragma once

#include <cstdint>

#include "msgcodes.h"

namespace pages {

constexpr uint32_t PAGE_COUNT = 29;
// Page index that reaches every page.
constexpr uint32_t PAGE_ALL = 0xFFFFFFFFu;

// Message codes that the platform, configuration and graphics modules send
// to pages (the definitions, with a and b, are in msgcodes.h).
using ::MSG_FORMATS_CHANGED;
using ::MSG_IMAGES_RELOADED;
using ::MSG_MAIN;
using ::MSG_POUR_DONE;
using ::MSG_SHOW;
using ::MSG_SOLDOUT;
using ::MSG_START;
using ::MSG_TEXT_RELOAD;
using ::MSG_USB_ADDED;
using ::MSG_VALVES_CHANGED;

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
