#include "controls/cphys.h"

#include <cmath>
#include <initializer_list>

#include "linux/assertion.h"

namespace {

constexpr double kEps = 1e-6;
const double kOmega = std::sqrt(10.0);  // spring angular frequency, per second
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;
// Relative distance below which a settling body has arrived: a few float
// steps of the position.
constexpr double kArrive = 1e-6;
constexpr int kMaxInstantSteps = 64;  // state changes without time, a guard only

bool Near(double a, double b) { return std::fabs(a - b) <= kEps; }
double Sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

bool LowerInUse(const cphysparams& s) { return (s.uFlags & CPHYS_LOWER) != 0; }
bool UpperInUse(const cphysparams& s) { return (s.uFlags & CPHYS_UPPER) != 0; }
bool Snaps(const cphysparams& s) { return (s.uFlags & (CPHYS_LOWER_SNAP | CPHYS_UPPER_SNAP | CPHYS_GRID)) != 0; }

double RestPoint(const cphysparams& s, double x, double v) { return x + Sign(v) * v * v / (2.0 * s.fDecel); }

bool InBounds(const cphysparams& s, double p) {
  if (LowerInUse(s) && p < s.fLowerBound - kEps) return false;
  if (UpperInUse(s) && p > s.fUpperBound + kEps) return false;
  return true;
}

// The nearest targets at or below and at or above r.
void Targets(const cphysparams& s, double r, bool* hasBelow, double* below, bool* hasAbove, double* above) {
  *hasBelow = *hasAbove = false;
  auto offer = [&](double t) {
    if (t <= r + kEps && (!*hasBelow || t > *below)) *below = t, *hasBelow = true;
    if (t >= r - kEps && (!*hasAbove || t < *above)) *above = t, *hasAbove = true;
  };
  if (s.uFlags & CPHYS_GRID) {
    const double o = s.fGridOrigin, step = s.fGridStep;
    const double k = std::floor((r - o) / step);
    for (double t : {o + k * step, o + (k + 1) * step})
      if (InBounds(s, t)) offer(t);
    // r on a grid point within the rounding of the division.
    const double n = std::round((r - o) / step);
    if (Near(o + n * step, r) && InBounds(s, o + n * step)) offer(o + n * step);
  }
  if (LowerInUse(s) && (s.uFlags & CPHYS_LOWER_SNAP)) offer(s.fLowerBound);
  if (UpperInUse(s) && (s.uFlags & CPHYS_UPPER_SNAP)) offer(s.fUpperBound);
}

// The target a body at x moving at v aims at; false when there is none.
bool Aim(const cphysparams& s, double x, double v, double* target) {
  const double r = RestPoint(s, x, v);
  bool hb, ha;
  double b = 0, a = 0;
  Targets(s, r, &hb, &b, &ha, &a);
  if (!hb && !ha) return false;
  if (v > 0)
    *target = ha ? a : b;
  else if (v < 0)
    *target = hb ? b : a;
  else if (hb && ha)
    *target = r - b <= a - r ? b : a;
  else
    *target = hb ? b : a;
  return true;
}

// Whether a body at x moving at v settles onto target now: it lies ahead
// (or the body is at rest on it), within the approach distance of the rest
// point, and the body is fast enough that settling needs at least half the
// friction deceleration (slower bodies first approach, rather than creep).
// A body that would pass the target under friction always settles.
bool SettleNow(const cphysparams& s, double x, double v, double target) {
  if (v == 0) return Near(target, x);
  const double sigma = Sign(v), distance = sigma * (target - x);
  if (distance < -kEps) return false;
  const double r = RestPoint(s, x, v);
  if (sigma * (r - target) >= 0) return true;
  const bool close = (s.uFlags & CPHYS_NO_APPROACH) || std::fabs(target - r) <= s.fApproach;
  return close && v * v >= s.fDecel * distance;
}

uint32_t Classify(const cphysparams& s, double x, double v, double* target) {
  const double r = RestPoint(s, x, v);
  if ((LowerInUse(s) && r < s.fLowerBound) || (UpperInUse(s) && r > s.fUpperBound) || !Snaps(s)) return CPHYS_COAST;
  double t = 0;
  if (!Aim(s, x, v, &t)) return CPHYS_COAST;
  *target = t;
  return SettleNow(s, x, v, t) ? CPHYS_SETTLE : CPHYS_APPROACH;
}

// Constant acceleration a for t seconds.
void Advance(double* x, double* v, double a, double t) {
  *x += *v * t + a * t * t / 2;
  *v += a * t;
}

// The smallest root in (0, limit] of a t^2 / 2 + v t = d, or a negative value.
double CrossingTime(double a, double v, double d, double limit) {
  double best = -1;
  auto offer = [&](double t) {
    if (t > 0 && t <= limit && (best < 0 || t < best)) best = t;
  };
  if (std::fabs(a) < 1e-12) {
    if (v != 0) offer(d / v);
    return best;
  }
  const double disc = v * v + 2 * a * d;
  if (disc < 0) return best;
  const double q = std::sqrt(disc);
  offer((-v + q) / a);
  offer((-v - q) / a);
  return best;
}

struct body {
  const cphysparams& s;
  double x, v;
  uint32_t state;
  double target;
};

// One piece of coasting within t seconds: the time used, or -1 at rest.
double Coast(body& b, double t) {
  const double a = b.v > 0 ? -b.s.fDecel : b.s.fDecel;
  const double stop = -b.v / a;  // >= 0
  const double span = std::fmin(t, stop);
  // A bound in use met within the piece ends it there, in its spring.
  if (b.v > 0 && UpperInUse(b.s)) {
    const double tc = b.x >= b.s.fUpperBound - kEps ? 0 : CrossingTime(a, b.v, b.s.fUpperBound - b.x, span);
    if (tc >= 0) {
      Advance(&b.x, &b.v, a, tc);
      b.x = b.s.fUpperBound;
      b.state = CPHYS_SPRING_UPPER;
      return tc;
    }
  }
  if (b.v < 0 && LowerInUse(b.s)) {
    const double tc = b.x <= b.s.fLowerBound + kEps ? 0 : CrossingTime(a, b.v, b.s.fLowerBound - b.x, span);
    if (tc >= 0) {
      Advance(&b.x, &b.v, a, tc);
      b.x = b.s.fLowerBound;
      b.state = CPHYS_SPRING_LOWER;
      return tc;
    }
  }
  if (stop <= t) {
    Advance(&b.x, &b.v, a, stop);
    b.v = 0;
    return -1;
  }
  Advance(&b.x, &b.v, a, t);
  return t;
}

// One piece of spring motion about the bound: the time used, or -1 at rest.
double Spring(body& b, double t) {
  const bool lower = b.state == CPHYS_SPRING_LOWER;
  const double bound = lower ? b.s.fLowerBound : b.s.fUpperBound;
  const double limit = lower ? b.s.fLowerLimit : b.s.fUpperLimit;
  const double sigma = lower ? 1.0 : -1.0;  // mirrored above the upper bound
  const bool bounce = (b.s.uFlags & (lower ? CPHYS_LOWER_BOUNCE : CPHYS_UPPER_BOUNCE)) != 0;
  const bool rest = (b.s.uFlags & (lower ? CPHYS_LOWER_REST : CPHYS_UPPER_REST)) != 0;
  // Outside the bound d <= 0; d = A cos(w t + phi), vm = -A w sin(w t + phi).
  const double d = sigma * (b.x - bound), vm = sigma * b.v;
  const double A = std::sqrt(vm * vm / 10.0 + d * d);
  if (A <= kEps) {
    b.x = bound;
    b.v = 0;
    b.state = CPhysClassify(b.s, static_cast<float>(b.x));
    return 0;
  }
  double phi = std::atan2(-vm / kOmega, d);
  if (phi < 0) phi += kTwoPi;
  auto follow = [&](double dt) {
    const double ang = kOmega * dt + phi;
    b.x = bound + sigma * A * std::cos(ang);
    b.v = sigma * (-A * kOmega * std::sin(ang));
  };
  // The hard limit on the outward swing (angles between 0 and pi).
  const double dl = sigma * (limit - bound);  // <= 0
  if (A > -dl + kEps && phi < kPi) {
    const double angLimit = std::acos(dl / A);
    if (phi < angLimit) {
      const double tl = (angLimit - phi) / kOmega;
      if (tl <= t) {
        follow(tl);
        b.x = limit;
        b.v = bounce ? -b.v : 0;
        return tl;
      }
    }
  }
  // Back on the bound at the angle 3 pi / 2, moving inwards.
  double angBound = 1.5 * kPi;
  if (phi > angBound) angBound += kTwoPi;
  const double tb = (angBound - phi) / kOmega;
  if (tb > t) {
    follow(t);
    return t;
  }
  b.x = bound;
  if (rest) {
    b.v = 0;
    return -1;
  }
  b.v = sigma * A * kOmega;
  b.state = CPhysClassifyMoving(b.s, static_cast<float>(b.x), static_cast<float>(b.v));
  return tb;
}

// Accelerating towards the target at twice the deceleration until settling
// would begin (SettleNow), while the rest point is still short of the target.
double Approach(body& b, double t) {
  const double dec = b.s.fDecel, a = 2.0 * dec;
  const double toward = b.target - b.x;
  if (std::fabs(toward) <= kEps && std::fabs(b.v) <= kEps) {
    b.x = b.target;
    b.v = 0;
    return -1;
  }
  const double sigma = toward >= 0 ? 1.0 : -1.0;
  if (sigma * b.v < 0) {  // moving away: turn round first
    const double turn = std::fabs(b.v) / a;
    const double span = std::fmin(turn, t);
    Advance(&b.x, &b.v, sigma * a, span);
    if (span >= turn) b.v = 0;
    return span;
  }
  if (SettleNow(b.s, b.x, b.v, b.target)) {
    b.state = CPHYS_SETTLE;
    return 0;
  }
  // After a distance s under the acceleration: v^2 + 4 dec s squared speed,
  // the rest point 3 s + v^2 / (2 dec) ahead of the start.
  const double speed = std::fabs(b.v), distance = sigma * toward, coast = speed * speed / (2 * dec);
  const double close = (b.s.uFlags & CPHYS_NO_APPROACH) ? 0.0 : (distance - b.s.fApproach - coast) / 3;
  const double fast = (dec * distance - speed * speed) / (5 * dec);
  const double shortOf = (distance - coast) / 3;
  double s = std::fmax(std::fmax(close, fast), 0.0) + 1e-6 * std::fmax(1.0, distance);
  if (shortOf > 0) s = std::fmin(s, shortOf);
  const double ts = (-speed + std::sqrt(speed * speed + 4 * dec * s)) / (2 * dec);
  const double span = std::fmin(ts, t);
  Advance(&b.x, &b.v, sigma * a, span);
  if (span >= ts) b.state = CPHYS_SETTLE;
  return span;
}

// Decelerating at exactly v^2 / (2 distance), so the body stops on the target.
double Settle(body& b, double t) {
  const double toward = b.target - b.x;
  if (b.v == 0 || std::fabs(toward) <= kEps) {
    if (std::fabs(toward) <= kEps) {
      b.x = b.target;
      b.v = 0;
      return -1;
    }
    b.state = CPHYS_APPROACH;
    return 0;
  }
  const double sigma = Sign(b.v);
  const double distance = sigma * toward;
  if (distance < 0) {  // the target lies behind
    b.state = CPHYS_APPROACH;
    return 0;
  }
  const double speed = std::fabs(b.v);
  const double stop = 2 * distance / speed;
  // What would be left after the piece; so little that the caller's float
  // could not hold it short of the target counts as arrived.
  const double left = stop > t ? distance * (1 - t / stop) * (1 - t / stop) : 0;
  if (stop <= t || left <= kArrive * std::fmax(1.0, std::fabs(b.target))) {
    b.x = b.target;
    b.v = 0;
    return -1;
  }
  Advance(&b.x, &b.v, -sigma * speed * speed / (2 * distance), t);
  return t;
}

}  // namespace

uint32_t CPhysValidate(const cphysparams& s) {
  const uint32_t f = s.uFlags;
  if (((f & 0xFEu) && !(f & CPHYS_LOWER)) || ((f & 0xFE00u) && !(f & CPHYS_UPPER))) return 1;
  if ((f & CPHYS_LOWER) && (f & CPHYS_UPPER) && !(s.fLowerBound < s.fUpperBound)) return 1;
  if ((f & CPHYS_LOWER) && s.fLowerLimit > s.fLowerBound) return 3;
  if ((f & CPHYS_UPPER) && s.fUpperLimit < s.fUpperBound) return 5;
  if ((f & CPHYS_GRID) && !(s.fGridStep > 0)) return 7;
  if ((f & (CPHYS_LOWER_SNAP | CPHYS_UPPER_SNAP | CPHYS_GRID)) && !(f & CPHYS_NO_APPROACH) && !(s.fApproach > 0))
    return 8;
  if (!(s.fDecel > 0)) return 9;
  return 0;
}

void CPhysRestTargets(const cphysparams& s, float x, float v, cphystargets* out) {
  bool hb, ha;
  double b = 0, a = 0;
  Targets(s, RestPoint(s, x, v), &hb, &b, &ha, &a);
  out->fBelow = static_cast<float>(b);
  out->fAbove = static_cast<float>(a);
  out->uHasBelow = hb;
  out->uHasAbove = ha;
}

uint32_t CPhysClassifyMoving(const cphysparams& s, float x, float v) {
  double target = 0;
  return Classify(s, x, v, &target);
}

uint32_t CPhysClassify(const cphysparams& s, float x) { return CPhysClassifyMoving(s, x, 0); }

uint32_t CPhysStep(const cphysparams& s, float* px, float* pv, uint32_t ms) {
  if (CPhysValidate(s)) assertion::Fail("!CPhysValidate(s)", "controls/cphys", __LINE__);
  body b{s, *px, *pv, CPHYS_COAST, 0};
  auto done = [&](uint32_t result) {
    *px = static_cast<float>(b.x);
    *pv = static_cast<float>(b.v);
    return result;
  };
  const bool lower = LowerInUse(s), upper = UpperInUse(s);
  if (lower && b.x < s.fLowerLimit) {
    b.x = s.fLowerLimit, b.v = 0, b.state = CPHYS_SPRING_LOWER;
  } else if (upper && b.x > s.fUpperLimit) {
    b.x = s.fUpperLimit, b.v = 0, b.state = CPHYS_SPRING_UPPER;
  } else if (lower && Near(b.x, s.fLowerLimit) && b.v < 0) {
    b.v = (s.uFlags & CPHYS_LOWER_BOUNCE) ? -b.v : 0, b.state = CPHYS_SPRING_LOWER;
  } else if (upper && Near(b.x, s.fUpperLimit) && b.v > 0) {
    b.v = (s.uFlags & CPHYS_UPPER_BOUNCE) ? -b.v : 0, b.state = CPHYS_SPRING_UPPER;
  } else if (lower && (s.uFlags & CPHYS_LOWER_REST) && Near(b.x, s.fLowerBound) && b.v == 0) {
    b.x = s.fLowerBound;
    return done(1);
  } else if (upper && (s.uFlags & CPHYS_UPPER_REST) && Near(b.x, s.fUpperBound) && b.v == 0) {
    b.x = s.fUpperBound;
    return done(1);
  } else if (lower && b.x < s.fLowerBound) {
    b.state = CPHYS_SPRING_LOWER;
  } else if (upper && b.x > s.fUpperBound) {
    b.state = CPHYS_SPRING_UPPER;
  } else {
    b.state = Classify(s, b.x, b.v, &b.target);
  }

  double left = static_cast<double>(ms);  // milliseconds
  int instant = 0;
  while (left >= 0.5) {
    const uint32_t before = b.state;
    double used = 0;
    switch (b.state) {
      case CPHYS_SPRING_LOWER:
      case CPHYS_SPRING_UPPER: used = Spring(b, left / 1000); break;
      case CPHYS_APPROACH: used = Approach(b, left / 1000); break;
      case CPHYS_SETTLE: used = Settle(b, left / 1000); break;
      default: used = Coast(b, left / 1000); break;
    }
    if (used < 0) return done(1);
    // A body that enters approaching or settling from a spring aims afresh;
    // between those two it keeps its target.
    const bool aiming = b.state == CPHYS_APPROACH || b.state == CPHYS_SETTLE;
    if (aiming && before != CPHYS_APPROACH && before != CPHYS_SETTLE) Classify(s, b.x, b.v, &b.target);
    left -= used * 1000;
    if (used > 0) {
      instant = 0;
    } else if (++instant > kMaxInstantSteps) {
      b.v = 0;
      return done(1);
    }
  }
  return done(0);
}
