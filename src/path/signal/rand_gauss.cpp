// Normally distributed pseudo-random doubles by the polar method, from a subtract-with-borrow
// generator combined with a congruential one; the caller's seed word carries the stream.
#include "path/signal/rand_gauss.h"

#include <cmath>

#include "path/path.h"
#include "path/simd/checks.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// 4.656612873077e-10, slightly below 2^-31, so that U stays inside (-1, 1).
constexpr double kUniformScale = __builtin_bit_cast(double, uint64_t{0x3DFFFFFFFFFFFD09});

inline uint32_t Lcg(uint32_t x) { return 69069u * x + 1013904243u; }

// Both generators; every value advances each by one step.
struct GaussGenerator {
  uint32_t v1, v2, v3;  // v(n-1), v(n-2), v(n-3) of the subtract-with-borrow generator
  uint32_t borrow;      // c(n-1)
  uint32_t e;           // E(n-1) of the congruential generator
};

GaussGenerator StartGenerator(uint32_t seed) {
  const uint32_t older = Lcg(seed);
  return GaussGenerator{seed, older, Lcg(older), 1, 1131199209u};
}

// U(n) in (-1, 1): the combined word read as a signed integer, times slightly less than 2^-31.
double NextUniform(GaussGenerator* g) {
  uint32_t d = g->v2 - g->v3 - g->borrow;
  g->borrow = static_cast<int32_t>(d) < 0 ? 1 : 0;
  if (g->borrow) d -= 18;
  g->v3 = g->v2;
  g->v2 = g->v1;
  g->v1 = d;
  g->e = Lcg(g->e);
  return static_cast<double>(static_cast<int32_t>(d + g->e)) * kUniformScale;
}

struct GaussPair {
  double a, b, f;
};

// Draws until a pair falls strictly inside the unit circle and off its centre.
GaussPair DrawPair(GaussGenerator* g) {
  for (;;) {
    const double a = NextUniform(g);
    const double b = NextUniform(g);
    const double s = a * a + b * b;
    if (s >= 1.0 || s == 0.0) continue;
    return GaussPair{a, b, std::sqrt((std::log(s) * -2.0) / s)};
  }
}

inline double Scale(double u, double mean, double stdDev, double f) {
  return u * stdDev * f + mean;
}

}  // namespace

// Every call takes floor(len / 2) + 1 accepted pairs: the pair drawn after the last two elements
// of an even length is not used, but its steps count towards the new seed.
StatusCode vyxsRandGauss_Direct_64f(double* pDst, int len, double mean, double stdDev,
                                    unsigned int* pSeed) {
  if (const StatusCode st = CheckVectorArgs(len, pDst, pSeed); st != vyxStsNoErr) return st;
  GaussGenerator g = StartGenerator(*pSeed);
  GaussPair pair = DrawPair(&g);
  int64_t i = 0;
  for (; i + 2 <= len; i += 2) {
    StoreUnaligned(pDst + i, Scale(pair.b, mean, stdDev, pair.f));
    StoreUnaligned(pDst + i + 1, Scale(pair.a, mean, stdDev, pair.f));
    pair = DrawPair(&g);
  }
  if (i < len) StoreUnaligned(pDst + i, Scale(pair.b, mean, stdDev, pair.f));
  *pSeed = g.v1;
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
