// The calls of the 2D graphics engine library that the program makes, as the
// program uses them. Every call returns a status: 0 for success, negative for
// a failure (the value is only logged). On this machine they are served by
// the software engine of host/gal2d.cpp.
//
// Engine addresses are 32-bit; surfaces are linear A8R8G8B8 (format code
// GAL_FORMAT_ARGB8888) with a pitch in bytes. Engine rectangles are {left,
// top, right, bottom}, right and bottom exclusive. Every operation is queued
// on the engine; gcoHAL_Commit(hal, 1) returns after the engine finished.
#pragma once

#include <cstdint>

using galstatus = int32_t;
constexpr galstatus GAL_OK = 0;
constexpr galstatus GAL_TRUE = 1;  // a yes from gcoHAL_IsFeatureAvailable

struct galos;
struct galhal;
struct gal2d;

struct galrect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr uint32_t GAL_FORMAT_ARGB8888 = 212;
constexpr uint32_t GAL_FEATURE_PE20 = 14;  // the pixel engine with the advanced blend calls
constexpr uint32_t GAL_HW_2D = 2;

// Source rotations of the engine: how the source is turned before it is read.
enum : uint32_t {
  GAL_ROT_0 = 0,
  GAL_ROT_CCW = 1,    // quarter turn counter-clockwise
  GAL_ROT_HALF = 2,
  GAL_ROT_CW = 3,     // quarter turn clockwise
  GAL_FLIP_X = 4,     // left-right mirror
  GAL_FLIP_Y = 5,     // top-bottom mirror
};

// Blend factors and alpha modes of gco2D_EnableAlphaBlendAdvanced.
enum : uint32_t {
  GAL_FACTOR_ZERO = 0,
  GAL_FACTOR_ONE = 1,
  GAL_FACTOR_DST_ALPHA = 2,
  GAL_FACTOR_INV_SRC_ALPHA = 3,
  GAL_FACTOR_DST_COLOR = 4,
};
enum : uint32_t { GAL_ALPHA_NORMAL = 0 };
enum : uint32_t { GAL_GLOBAL_OFF = 0, GAL_GLOBAL_SCALE = 2 };

// Requests of gcoHAL_Call and gcoHAL_ScheduleEvent.
enum : uint32_t {
  GAL_CMD_ALLOCATE_LINEAR = 7,
  GAL_CMD_FREE = 8,
  GAL_CMD_LOCK = 13,
  GAL_CMD_UNLOCK = 14,
};
constexpr uint32_t GAL_SURF_BITMAP = 6;
constexpr uint32_t GAL_POOL_DEFAULT = 1;

struct galrequest {
  uint32_t command;
  // GAL_CMD_ALLOCATE_LINEAR: in bytes, alignment, type, pool; out node.
  uint64_t bytes;
  uint32_t alignment;
  uint32_t type;
  uint32_t pool;
  uint64_t node;  // also the node of FREE, LOCK and UNLOCK
  // GAL_CMD_LOCK: in cacheable; out address (engine) and memory (CPU).
  uint32_t cacheable;
  uint32_t address;
  void* memory;
  // GAL_CMD_UNLOCK: in type and asynchronous; out asynchronous set when the
  // unlock must be completed by an event.
  uint32_t asynchronous;
};

galstatus gcoOS_Construct(void* context, galos** os);
galstatus gcoOS_Destroy(galos* os);
galstatus gcoHAL_Construct(void* context, galos* os, galhal** hal);
galstatus gcoHAL_Destroy(galhal* hal);
galstatus gcoHAL_IsFeatureAvailable(galhal* hal, uint32_t feature);
galstatus gcoHAL_SetHardwareType(galhal* hal, uint32_t type);
galstatus gcoHAL_Get2DEngine(galhal* hal, gal2d** engine);
galstatus gcoHAL_Call(galhal* hal, galrequest* request);
galstatus gcoHAL_ScheduleEvent(galhal* hal, galrequest* request);
galstatus gcoHAL_Commit(galhal* hal, uint32_t stall);

galstatus gco2D_SetKernelSize(gal2d* engine, uint8_t horizontal, uint8_t vertical);
galstatus gco2D_SetFilterType(gal2d* engine, uint32_t type);
galstatus gco2D_SetPixelMultiplyModeAdvanced(gal2d* engine, uint32_t srcPremultiply, uint32_t dstPremultiply,
                                             uint32_t srcGlobalPremultiply, uint32_t dstDemultiply);
galstatus gco2D_SetTargetGlobalColorAdvanced(gal2d* engine, uint32_t color);
galstatus gco2D_SetSourceGlobalColorAdvanced(gal2d* engine, uint32_t color);
galstatus gco2D_EnableAlphaBlendAdvanced(gal2d* engine, uint32_t srcAlphaMode, uint32_t dstAlphaMode,
                                         uint32_t srcGlobalMode, uint32_t dstGlobalMode, uint32_t srcFactor,
                                         uint32_t dstFactor);
galstatus gco2D_DisableAlphaBlend(gal2d* engine);
galstatus gco2D_SetGenericTarget(gal2d* engine, const uint32_t* addresses, uint32_t addressCount,
                                 const uint32_t* strides, uint32_t strideCount, uint32_t tiling, uint32_t format,
                                 uint32_t rotation, uint32_t width, uint32_t height);
galstatus gco2D_SetGenericSource(gal2d* engine, const uint32_t* addresses, uint32_t addressCount,
                                 const uint32_t* strides, uint32_t strideCount, uint32_t tiling, uint32_t format,
                                 uint32_t rotation, uint32_t width, uint32_t height);
galstatus gco2D_SetSource(gal2d* engine, const galrect* srcRect);
galstatus gco2D_SetClipping(gal2d* engine, const galrect* clip);
galstatus gco2D_Clear(gal2d* engine, uint32_t rectCount, const galrect* rects, uint32_t color, uint8_t fgRop,
                      uint8_t bgRop, uint32_t format);
galstatus gco2D_Blit(gal2d* engine, uint32_t rectCount, const galrect* dstRects, uint8_t fgRop, uint8_t bgRop,
                     uint32_t format);
galstatus gco2D_FilterBlitEx2(gal2d* engine, const uint32_t* srcAddresses, uint32_t srcAddressCount,
                              const uint32_t* srcStrides, uint32_t srcStrideCount, uint32_t srcTiling,
                              uint32_t srcFormat, uint32_t srcRotation, uint32_t srcWidth, uint32_t srcHeight,
                              const galrect* srcRect, const uint32_t* dstAddresses, uint32_t dstAddressCount,
                              const uint32_t* dstStrides, uint32_t dstStrideCount, uint32_t dstTiling,
                              uint32_t dstFormat, uint32_t dstRotation, uint32_t dstWidth, uint32_t dstHeight,
                              const galrect* dstRect, const galrect* dstSubRect);
galstatus gco2D_Destroy(gal2d* engine);
