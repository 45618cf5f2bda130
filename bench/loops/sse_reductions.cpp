// The reductions written with the SSE intrinsics of one level in V independent 128-bit
// accumulators a side (V = 2, 4 or 6): the strongest 128-bit form of each, which the compiler does
// not reach from the plain loops at these levels (GCC 12 keeps every index-tracking loop and parts
// of the extremes' loops in 8 and 16 partials scalar, and spills the extremes' 32 partials). CMake
// compiles this file once per path level and names the tables with TORVEL_SSE_REDUCTIONS and
// TORVEL_SSE_BLOCK_REDUCTIONS; everything else has internal linkage.
//
// - Sums and dot products: accumulator j takes elements 2j and 2j + 1 of every block of 2V, the
//   accumulators are added pairwise at the end, then the two lanes, then a last odd element.
// - Extremes: every accumulator starts from the first element and takes MAXPD (MINPD) of itself
//   and the elements met, held first: the value is always an element; with +0 and -0 both the
//   extreme either may come out, and a NaN element may come out or be passed over, depending on
//   where it falls among the lanes.
// - Extremes with indices: two passes, the extremes as above, then a scan for the first element
//   holding each (bit for bit for the maximum with index; equal for the minimum and maximum with
//   indices, bit for bit where the extreme is a NaN).
// - Extremes with indices that note blocks (TORVEL_SSE_BLOCK_REDUCTIONS, the maximum with index
//   and the minimum and maximum with indices only; V = 4, 6 or 8, blocks of B = 512 or 2048
//   elements): one pass keeps the extremes in V accumulators a side and, at the end of every
//   block, notes the block in which each side's folded extreme last moved; the scan for the first
//   element holding it (as above) starts there, as the library's does. Here the accumulators take
//   MAXPD (MINPD) with the element first, so that a NaN element is passed over and every side
//   holds the extreme of all the elements met so far: no element before the noted block can hold
//   the final extreme, and no check for NaNs is needed (a NaN first element is held throughout,
//   comes out, and its scan starts at the first element). With +0 and -0 both the extreme the one
//   that comes out may first lie after the noted block; the scan goes on to the end of the vector.
//
// A vector on a 16-byte boundary is read with aligned loads; one 8 bytes past a boundary takes
// its first element apart and the rest aligned; any other (off its 8-byte boundary too) is read
// with unaligned loads throughout. Single elements move through memcpy.
#include <emmintrin.h>
#include <pmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "loops/plain_loops.h"

#if !defined(TORVEL_SSE_REDUCTIONS) || !defined(TORVEL_SSE_BLOCK_REDUCTIONS)
#error "define TORVEL_SSE_REDUCTIONS and TORVEL_SSE_BLOCK_REDUCTIONS as the tables this compilation fills"
#endif

namespace torvel::bench {
namespace {

template <typename T>
T At(const T* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

template <bool kAligned>
__m128d Load(const double* p) {
  return kAligned ? _mm_load_pd(p) : _mm_loadu_pd(p);
}

// Bytes past a 16-byte boundary.
unsigned Phase(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p) & 15); }

// Calls body.template operator()<kAligned>(skip) with skip the elements taken apart before the
// rest can be read aligned (0 or 1), for vectors read in step: aligned when every one of them is
// on a 16-byte boundary after the same skip, else unaligned from the start.
template <typename Body, typename... P>
auto ByAlignment(int n, Body&& body, const P*... p) {
  const unsigned phases[] = {Phase(p)...};
  const unsigned first = phases[0];
  bool same = true;
  for (const unsigned phase : phases) same = same && phase == first;
  if (same && first == 0) return body.template operator()<true>(0);
  if (same && first == 8 && n > 1) return body.template operator()<true>(1);
  return body.template operator()<false>(0);
}

double Lanes(__m128d v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// The V accumulators added pairwise into s[0].
template <int V>
__m128d AddUp(__m128d* s) {
  for (int w = 1; w < V; w *= 2)
    for (int j = 0; j + w < V; j += 2 * w) s[j] = _mm_add_pd(s[j], s[j + w]);
  return s[0];
}

// The sum of the terms of the elements from `skip` (0 or 1) to n: pair(i) gives the terms of
// elements i and i + 1 as one vector, one(i) the term of element i alone, and quad(i), where given,
// those of elements i to i + 3 as two vectors from one reading (otherwise two pairs serve).
// Accumulator j takes the pairs 2j of every block of 2V elements (V is even), the last pairs go to
// the first accumulator, and the terms of a first element taken apart and of a last odd one are
// added after the lanes.
template <int V, typename Pair, typename One, typename Quad = std::nullptr_t>
double AddTerms(int skip, int n, Pair pair, One one, Quad quad = nullptr) {
  static_assert(V % 2 == 0);
  __m128d s[V];
  for (__m128d& v : s) v = _mm_setzero_pd();
  int i = skip;
  for (; i + 2 * V <= n; i += 2 * V)
    for (int j = 0; j < V; j += 2) {
      __m128d lo, hi;
      if constexpr (std::is_null_pointer_v<Quad>)
        lo = pair(i + 2 * j), hi = pair(i + 2 * j + 2);
      else
        quad(i + 2 * j, &lo, &hi);
      s[j] = _mm_add_pd(s[j], lo);
      s[j + 1] = _mm_add_pd(s[j + 1], hi);
    }
  for (; i + 2 <= n; i += 2) s[0] = _mm_add_pd(s[0], pair(i));
  double r = Lanes(AddUp<V>(s));
  if (skip) r += one(0);
  if (i < n) r += one(i);
  return r;
}

template <int V>
double Sum(const double* x, int n) {
  return ByAlignment(
      n,
      [&]<bool kA>(int skip) {
        return AddTerms<V>(
            skip, n, [&](int i) { return Load<kA>(x + i); }, [&](int i) { return At(x + i); });
      },
      x);
}

template <int V>
double Dot(const double* x, const double* y, int n) {
  return ByAlignment(
      n,
      [&]<bool kA>(int skip) {
        return AddTerms<V>(
            skip, n, [&](int i) { return _mm_mul_pd(Load<kA>(x + i), Load<kA>(y + i)); },
            [&](int i) { return At(x + i) * At(y + i); });
      },
      x, y);
}

// Two floats at any address, widened to doubles (CVTPS2PD reads 8 bytes, no alignment asked).
__m128d TwoAsDouble(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Four floats read at once and widened to doubles in two vectors, low pair first.
void FourAsDouble(const float* p, __m128d* lo, __m128d* hi) {
  const __m128 v = _mm_loadu_ps(p);
  *lo = _mm_cvtps_pd(v);
  *hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
}

template <int V>
double Dot32f64f(const float* x, const float* y, int n) {
  return AddTerms<V>(
      0, n, [&](int i) { return _mm_mul_pd(TwoAsDouble(x + i), TwoAsDouble(y + i)); },
      [&](int i) { return double(At(x + i)) * double(At(y + i)); },
      [&](int i, __m128d* lo, __m128d* hi) {
        __m128d xl, xh, yl, yh;
        FourAsDouble(x + i, &xl, &xh);
        FourAsDouble(y + i, &yl, &yh);
        *lo = _mm_mul_pd(xl, yl);
        *hi = _mm_mul_pd(xh, yh);
      });
}

// MAXPD and MINPD with the held extreme first: held > met ? held : met (and <).
template <bool kMax>
__m128d Pick(__m128d held, __m128d met) {
  return kMax ? _mm_max_pd(held, met) : _mm_min_pd(held, met);
}
template <bool kMax>
__m128d PickLow(__m128d held, __m128d met) {
  return kMax ? _mm_max_sd(held, met) : _mm_min_sd(held, met);
}

// The V accumulators of one side folded into one lane (the accumulators are left as they are).
template <bool kMax, int V>
double Fold(const __m128d* m) {
  __m128d r = m[0];
  for (int j = 1; j < V; ++j) r = Pick<kMax>(r, m[j]);
  return _mm_cvtsd_f64(PickLow<kMax>(r, _mm_unpackhi_pd(r, r)));
}

// The minimum (with kMin) and the maximum (with kMax) of the n >= 1 elements. With B = 0 the
// accumulators hold their extreme first and nothing is noted. With B > 0 (even) they take the
// element first and the pass runs in blocks of B elements (from the first one read aligned): at
// the end of each, where the folded extreme of a side has moved past the one noted last (by IEEE
// comparison), the block's first index goes to *loFrom (*hiFrom), which start at 0.
template <int V, int B, bool kMin, bool kMax>
void Extremes(const double* x, int n, double* lo, double* hi, int* loFrom = nullptr,
              int* hiFrom = nullptr) {
  static_assert(B % 2 == 0);
  // One element pair met by one side's accumulator.
  const auto meet = []<bool kSide>(__m128d held, __m128d met) {
    return B > 0 ? Pick<kSide>(met, held) : Pick<kSide>(held, met);
  };
  ByAlignment(
      n,
      [&]<bool kA>(int skip) {
        __m128d l[V], h[V], l2[V], h2[V];
        for (int j = 0; j < V; ++j) l[j] = h[j] = _mm_set1_pd(At(x));
        // Elements p[0] to p[2V - 1], a pair to each accumulator of a side: out[j] = in[j] met.
        const auto step = [&](const double* p, const __m128d* hIn, __m128d* hOut,
                              const __m128d* lIn, __m128d* lOut) {
          for (int j = 0; j < V; ++j) {
            const __m128d v = Load<kA>(p + 2 * j);
            if (kMax) hOut[j] = meet.template operator()<true>(hIn[j], v);
            if (kMin) lOut[j] = meet.template operator()<false>(lIn[j], v);
          }
        };
        double low = At(x), high = low;  // the extremes noted last
        if (kMin && B > 0) *loFrom = 0;
        if (kMax && B > 0) *hiFrom = 0;
        for (int start = skip; start < n; start += B > 0 ? B : n) {
          const int end = B > 0 && n - start > B ? start + B : n;
          int i = start;
          // With the element first, MAXPD (MINPD) leaves its result where the element was loaded:
          // two steps at a time, the accumulators taking turns in two sets, need no copy back.
          if constexpr (B > 0)
            for (; i + 4 * V <= end; i += 4 * V) {
              step(x + i, h, h2, l, l2);
              step(x + i + 2 * V, h2, h, l2, l);
            }
          for (; i + 2 * V <= end; i += 2 * V) step(x + i, h, h, l, l);
          for (; i + 2 <= end; i += 2) {
            const __m128d v = Load<kA>(x + i);
            if (kMax) h[0] = meet.template operator()<true>(h[0], v);
            if (kMin) l[0] = meet.template operator()<false>(l[0], v);
          }
          if (i < end) {
            const __m128d v = _mm_set1_pd(At(x + i));
            if (kMax) h[0] = B > 0 ? Pick<true>(v, h[0]) : PickLow<true>(h[0], v);
            if (kMin) l[0] = B > 0 ? Pick<false>(v, l[0]) : PickLow<false>(l[0], v);
          }
          if constexpr (B > 0) {
            if (kMax) {
              const double e = Fold<true, V>(h);
              if (e > high) high = e, *hiFrom = start;
            }
            if (kMin) {
              const double e = Fold<false, V>(l);
              if (e < low) low = e, *loFrom = start;
            }
          }
        }
        if (kMax) *hi = Fold<true, V>(h);
        if (kMin) *lo = Fold<false, V>(l);
        return 0;
      },
      x);
}

template <int V>
double Max(const double* x, int n) {
  double hi;
  Extremes<V, 0, false, true>(x, n, nullptr, &hi);
  return hi;
}

template <int V>
void MinMax(const double* x, int n, double* lo, double* hi) {
  Extremes<V, 0, true, true>(x, n, lo, hi);
}

// Whether element e holds key: by IEEE equality, or bit for bit with kBits or where key is a NaN
// (equal to nothing).
template <bool kBits>
bool Holds(double e, double key) {
  return (kBits || key != key) ? SameBits(e, key) : e == key;
}

// at[k] = the index of the first element that holds keys[k], for `count` keys (1 or 2) each of
// which some element holds. Four elements a step are compared with CMPEQPD; a lane that compares
// equal (or every lane, for a NaN key) is then checked element by element, which passes over a
// zero of the other sign where kBits asks for the same bits.
template <bool kBits>
void FirstHolding(const double* x, int n, const double* keys, int count, int* at) {
  ByAlignment(
      n,
      [&]<bool kA>(int skip) {
        int open = 0;  // the keys not found yet, one bit each
        __m128d key[2];
        for (int k = 0; k < count; ++k) {
          open |= 1 << k;
          key[k] = _mm_set1_pd(keys[k]);
        }
        const auto note = [&](int i) {
          for (int k = 0; k < count; ++k)
            if ((open >> k & 1) && Holds<kBits>(At(x + i), keys[k])) at[k] = i, open &= ~(1 << k);
        };
        int i = 0;
        for (; i < skip; ++i) note(i);
        for (; open && i + 4 <= n; i += 4) {
          const __m128d a = Load<kA>(x + i), b = Load<kA>(x + i + 2);
          int hits = 0;
          for (int k = 0; k < count; ++k) {
            if (!(open >> k & 1)) continue;
            hits |= keys[k] != keys[k] ? 15
                                       : _mm_movemask_pd(_mm_cmpeq_pd(a, key[k])) |
                                             _mm_movemask_pd(_mm_cmpeq_pd(b, key[k])) << 2;
          }
          for (; hits; hits &= hits - 1) note(i + __builtin_ctz(unsigned(hits)));
        }
        for (; open && i < n; ++i) note(i);
        return 0;
      },
      x);
}

template <int V>
int MaxIndx(const double* x, int n, double* m) {
  *m = Max<V>(x, n);
  int at = 0;
  FirstHolding<true>(x, n, m, 1, &at);
  return at;
}

template <int V>
void MinMaxIndx(const double* x, int n, int* loAt, int* hiAt) {
  double keys[2];
  int at[2] = {0, 0};
  MinMax<V>(x, n, &keys[0], &keys[1]);
  FirstHolding<false>(x, n, keys, 2, at);
  *loAt = at[0], *hiAt = at[1];
}

// The index of the first element holding key (as FirstHolding<kBits> compares) at or after
// `from`, where one lies.
template <bool kBits>
int FirstHoldingFrom(const double* x, int n, double key, int from) {
  int at = 0;
  FirstHolding<kBits>(x + from, n - from, &key, 1, &at);
  return from + at;
}

template <int V, int B>
int BlockMaxIndx(const double* x, int n, double* m) {
  int from;
  Extremes<V, B, false, true>(x, n, nullptr, m, nullptr, &from);
  return FirstHoldingFrom<true>(x, n, *m, from);
}

template <int V, int B>
void BlockMinMaxIndx(const double* x, int n, int* loAt, int* hiAt) {
  double lo, hi;
  int loFrom, hiFrom;
  Extremes<V, B, true, true>(x, n, &lo, &hi, &loFrom, &hiFrom);
  *loAt = FirstHoldingFrom<false>(x, n, lo, loFrom);
  *hiAt = FirstHoldingFrom<false>(x, n, hi, hiFrom);
}

template <int V>
constexpr ReductionLoops kReductions = {
    .accumulators = V,
    .sum = &Sum<V>,
    .dot = &Dot<V>,
    .dot32f64f = &Dot32f64f<V>,
    .max = &Max<V>,
    .minMax = &MinMax<V>,
    .maxIndx = &MaxIndx<V>,
    .minMaxIndx = &MinMaxIndx<V>,
};

// The index reductions that note blocks, in V accumulators a side and blocks of B elements.
template <int V, int B>
constexpr ReductionLoops kBlockReductions = {
    .accumulators = V,
    .block = B,
    .sum = nullptr,
    .dot = nullptr,
    .dot32f64f = nullptr,
    .max = nullptr,
    .minMax = nullptr,
    .maxIndx = &BlockMaxIndx<V, B>,
    .minMaxIndx = &BlockMinMaxIndx<V, B>,
};

}  // namespace

extern const ReductionLoops TORVEL_SSE_REDUCTIONS[3] = {kReductions<2>, kReductions<4>,
                                                        kReductions<6>};

extern const ReductionLoops TORVEL_SSE_BLOCK_REDUCTIONS[kSseBlockForms] = {
    kBlockReductions<4, 512>,  kBlockReductions<6, 512>,  kBlockReductions<8, 512>,
    kBlockReductions<4, 2048>, kBlockReductions<6, 2048>, kBlockReductions<8, 2048>,
};

}  // namespace torvel::bench
