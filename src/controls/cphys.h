// The kinetic motion model: a one-dimensional position moved by a velocity
// over elapsed time. It coasts under a constant deceleration, is pulled back
// by a spring when it passes a bound, bounces or stops at hard limits beyond
// the bounds, and can come to rest on snap targets (the points of a grid
// and the bounds marked as snap points). Free functions over a parameter
// record; the caller keeps position and velocity between steps.
//
// Snap targets: the grid points (with CPHYS_GRID) that lie within the bounds
// in use, and each bound in use whose snap flag is set. A moving body aims at
// the target on the side of its motion beyond its friction rest point (or at
// the one on the other side when there is none); a body at rest at the
// nearest. It settles (decelerates to stop exactly on the target) when the
// target lies within the approach distance of the rest point, or always with
// CPHYS_NO_APPROACH; otherwise it first accelerates towards the target at
// twice the deceleration until it does.
#pragma once

#include <cstdint>

// Flags of cphysparams::uFlags.
constexpr uint32_t CPHYS_LOWER = 0x1;         // lower bound in use
constexpr uint32_t CPHYS_LOWER_BOUNCE = 0x2;  // bounce at the lower hard limit (else stop)
constexpr uint32_t CPHYS_LOWER_REST = 0x4;    // rest exactly on the lower bound when sprung back
constexpr uint32_t CPHYS_LOWER_SNAP = 0x8;    // the lower bound is a snap target
constexpr uint32_t CPHYS_UPPER = 0x100;
constexpr uint32_t CPHYS_UPPER_BOUNCE = 0x200;
constexpr uint32_t CPHYS_UPPER_REST = 0x400;
constexpr uint32_t CPHYS_UPPER_SNAP = 0x800;
constexpr uint32_t CPHYS_GRID = 0x10000;         // snap to the grid
constexpr uint32_t CPHYS_NO_APPROACH = 0x20000;  // no approach distance

// Motion states.
constexpr uint32_t CPHYS_SPRING_LOWER = 0;
constexpr uint32_t CPHYS_SPRING_UPPER = 1;
constexpr uint32_t CPHYS_APPROACH = 2;
constexpr uint32_t CPHYS_SETTLE = 3;
constexpr uint32_t CPHYS_COAST = 4;

struct cphysparams {
  uint32_t uFlags;
  float fLowerBound;
  float fLowerLimit;  // at most the lower bound
  float fUpperBound;
  float fUpperLimit;  // at least the upper bound
  float fGridOrigin;
  float fGridStep;
  float fApproach;  // distance over which a target is approached
  float fDecel;     // position units per second squared
};

struct cphystargets {
  float fBelow;  // nearest target at or below the rest point
  float fAbove;  // nearest target at or above it
  uint8_t uHasBelow;
  uint8_t uHasAbove;
};

// 0 for valid parameters; else the first problem found: 1 flags that need a
// bound not in use, or bounds not in order; 3 the lower hard limit above the
// lower bound; 5 the upper hard limit below the upper bound; 7 a grid step
// not above 0; 8 snapping without an approach distance above 0; 9 a
// deceleration not above 0.
uint32_t CPhysValidate(const cphysparams& s);
// Moves the body for ms milliseconds (time is used in pieces of at least
// 0.5 ms; less is left unused). 1 once the body has come to rest, else 0.
// Invalid parameters are fatal.
uint32_t CPhysStep(const cphysparams& s, float* x, float* v, uint32_t ms);
// The state in which a body in the free region between the bounds starts:
// CPHYS_APPROACH, CPHYS_SETTLE or CPHYS_COAST.
uint32_t CPhysClassifyMoving(const cphysparams& s, float x, float v);
uint32_t CPhysClassify(const cphysparams& s, float x);
// The snap targets around the friction rest point of a body at x moving at v.
void CPhysRestTargets(const cphysparams& s, float x, float v, cphystargets* out);
