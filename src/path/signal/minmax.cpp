// Maxima and minima of float vectors and the indices of their first occurrences.
#include "path/signal/minmax.h"

#include <bit>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// vyxsMaxIndx_64f takes the two-pass form (a vector maximum, then a scan for it) on 8-byte
// aligned vectors from this length on, and the single compare-and-track loop below it.
constexpr int kMaxIndxTwoPassMin = 32;

// The extrema instructions with the running extreme first and the element met second.
template <bool kMax>
inline __m128d PickPair(__m128d held, __m128d met) {
  return kMax ? Max(held, met) : Min(held, met);
}
template <bool kMax>
inline __m128d PickLow(__m128d held, __m128d met) {
  return kMax ? MaxLow(held, met) : MinLow(held, met);
}

// Lanes of v (two doubles) whose 64-bit pattern equals key's, as a two-bit mask.
inline int BitEqualMask(__m128d v, __m128i key) {
#if TORVEL_PATH_LEVEL >= 3
  return _mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi64(_mm_castpd_si128(v), key)));
#else
  const __m128i halves = _mm_cmpeq_epi32(_mm_castpd_si128(v), key);
  const __m128i both = _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_movemask_pd(_mm_castsi128_pd(both));
#endif
}

// Index of the first element that holds value: bit for bit with kBitEqual, else by IEEE
// equality. len when there is none.
template <bool kBitEqual>
int FirstIndexOf(const double* src, int len, double value) {
  const __m128i key = _mm_castpd_si128(_mm_set1_pd(value));
  const __m128d v = _mm_set1_pd(value);
  auto mask = [&](const double* p) {
    const __m128d x = LoadU(p);
    return kBitEqual ? BitEqualMask(x, key) : _mm_movemask_pd(_mm_cmpeq_pd(x, v));
  };
  // 64-bit steps: i + 4 must not overflow at lengths near the int range.
  int64_t i = 0;
  for (; i + 4 <= len; i += 4) {
    const int m = mask(src + i) | mask(src + i + 2) << 2;
    if (m != 0) return static_cast<int>(i + __builtin_ctz(m));
  }
  for (; i < len; ++i) {
    const double x = LoadUnaligned(src + i);
    if (kBitEqual ? std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(value) : x == value)
      return static_cast<int>(i);
  }
  return len;
}

// The first element holding value at or after index from (which no earlier element holds when
// the extreme pass says so); should the guess ever miss, the whole vector is searched. An
// extreme is always one of the elements, so the search ends inside the vector.
template <bool kBitEqual>
int FirstHolding(const double* src, int len, double value, int64_t from) {
  const int rest = static_cast<int>(len - from);
  const int i = FirstIndexOf<kBitEqual>(src + from, rest, value);
  if (i < rest) return static_cast<int>(from + i);
  const int any = from > 0 ? FirstIndexOf<kBitEqual>(src, len, value) : len;
  return any < len ? any : 0;
}

// Long vectors are out of cache, and a second pass from the start would read most of them
// again. The extreme passes therefore run in chunks and note the chunk in which their running
// extreme, by IEEE comparison, last moved: with no NaN in the vector, every element before that
// chunk is strictly below the maximum (above the minimum), so the first element holding it lies
// in that chunk. A NaN anywhere makes the scan start from the beginning.
constexpr int64_t kTrackChunk = 4096;  // elements, 32 KiB: a multiple of every block size

struct ScanStart {
  __m128d running;  // lane 0: the extreme of the chunks so far
  int64_t from;
};

template <bool kMax>
inline void NoteChunk(ScanStart& t, __m128d extreme, int64_t chunkStart) {
  if (kMax ? _mm_comigt_sd(extreme, t.running) : _mm_comilt_sd(extreme, t.running)) {
    t.running = extreme;
    t.from = chunkStart;
  }
}

// The two-pass form: a vector extreme with two pair accumulators, then the first element bit-equal
// to it.
template <bool kMax>
void ExtremeIndexTwoPass(const double* src, int len, double* pValue, int* pIndx) {
  const double* s = src;
  int64_t n = len;
  __m128d p = _mm_set1_pd(LoadUnaligned(s));
  __m128d q = p;
  __m128d unordered = _mm_cmpunord_pd(p, p);
  ScanStart track{p, 0};
  if (AddressOf(s) & 8) {
    p = PickLow<kMax>(p, LoadOne(s));
    ++s;
    --n;
  }
  while (n >= 4) {
    const int64_t chunkStart = s - src;
    for (int64_t m = n < kTrackChunk ? n : kTrackChunk; m >= 4; m -= 4, n -= 4, s += 4) {
      const __m128d a = LoadU(s), b = LoadU(s + 2);
      p = PickPair<kMax>(p, a);
      q = PickPair<kMax>(q, b);
      unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(a, b));
    }
    const __m128d pq = PickPair<kMax>(p, q);
    NoteChunk<kMax>(track, PickLow<kMax>(pq, HighToLow(pq)), chunkStart);
  }
  for (; n > 0; --n, ++s) {
    const __m128d x = LoadOne(s);
    p = PickLow<kMax>(p, x);
    unordered = _mm_or_pd(unordered, _mm_cmpunord_sd(x, x));
    NoteChunk<kMax>(track, x, s - src);
  }
  p = PickPair<kMax>(p, q);
  const double value = Lane0(PickLow<kMax>(p, HighToLow(p)));
  *pValue = value;
  *pIndx = FirstHolding<true>(src, len, value, _mm_movemask_pd(unordered) ? 0 : track.from);
}

// A lane state of the compare-and-track loop: the maximum met so far and, in the low 32 bits of
// the lane, the index where it was first met.
struct MaxTrack {
  __m128d value;
  __m128i index;
};

// Merges b into a as the scalar loop would have ended on their union: the greater maximum wins,
// and of equal maxima the one met first (the smaller index), value and index together.
inline MaxTrack MergeTracks(MaxTrack a, MaxTrack b) {
  const __m128d greater = _mm_cmpgt_pd(b.value, a.value);
  const __m128d equal = _mm_cmpeq_pd(b.value, a.value);
#if TORVEL_PATH_LEVEL >= 3
  const __m128i earlier = _mm_cmpeq_epi32(_mm_min_epi32(a.index, b.index), b.index);
#else
  const __m128i earlier = _mm_cmplt_epi32(b.index, a.index);
#endif
  // The comparison sits in the low 32 bits of each 64-bit lane; spread it over the lane.
  const __m128d bEarlier = _mm_castsi128_pd(_mm_shuffle_epi32(earlier, _MM_SHUFFLE(2, 2, 0, 0)));
  const __m128d takeB = _mm_or_pd(greater, _mm_and_pd(equal, bEarlier));
  return {Blend(takeB, b.value, a.value), Blend(takeB, b.index, a.index)};
}

// The compare-and-track loop: max = src[0], index 0, and every later element replaces it only when
// strictly greater. Evaluated in eight lanes that all start from src[0]: each lane runs the loop on
// its own share of the elements in ascending order, so merging the lanes by greater maximum, then
// smaller index, gives exactly the scalar loop's result (a NaN src[0] is never replaced, and
// no other NaN is ever taken).
void MaxIndexTracked(const double* src, int len, double* pMax, int* pIndx) {
  const __m128d first = _mm_set1_pd(LoadUnaligned(src));
  // Accumulator k meets the elements at i + 2k and i + 2k + 1 of each step, so its lanes keep
  // the step's start i and add their own offset (2k, 2k + 1) once at the end; a lane still at
  // src[0] is primed to come out as index 0.
  MaxTrack t[4];
  __m128i offset[4];
  for (int k = 0; k < 4; ++k) {
    offset[k] = _mm_set_epi32(0, 2 * k + 1, 0, 2 * k);
    t[k] = {first, _mm_sub_epi32(_mm_setzero_si128(), offset[k])};
  }
  int64_t i = 1;
  __m128i start = _mm_set1_epi32(1);
  for (; i + 8 <= len; i += 8) {
    for (int k = 0; k < 4; ++k) {
      const __m128d x = LoadU(src + i + 2 * k);
      const __m128d greater = _mm_cmpgt_pd(x, t[k].value);
      // x > held ? x : held, which is MAXPD with the element first.
      t[k].value = Max(x, t[k].value);
      t[k].index = Blend(greater, start, t[k].index);
    }
    start = _mm_add_epi32(start, _mm_set1_epi32(8));
  }
  for (; i + 2 <= len; i += 2) {
    const __m128d x = LoadU(src + i);
    const __m128d greater = _mm_cmpgt_pd(x, t[0].value);
    t[0].value = Max(x, t[0].value);
    t[0].index = Blend(greater, start, t[0].index);
    start = _mm_add_epi32(start, _mm_set1_epi32(2));
  }
  for (int k = 0; k < 4; ++k) t[k].index = _mm_add_epi32(t[k].index, offset[k]);
  MaxTrack m = MergeTracks(MergeTracks(t[0], t[1]), MergeTracks(t[2], t[3]));
  m = MergeTracks(m, {HighToLow(m.value), _mm_unpackhi_epi64(m.index, m.index)});
  double value = Lane0(m.value);
  int index = _mm_cvtsi128_si32(m.index);
  if (i < len) {
    const double x = LoadUnaligned(src + i);
    if (x > value) {
      value = x;
      index = static_cast<int>(i);
    }
  }
  *pMax = value;
  *pIndx = index;
}

}  // namespace

// The maximum: eight lanes in four pairs, all starting as src[0]; src[0] counts as met when it lies
// before the 16-byte boundary, and is met again by the first pair otherwise.
void ownvyxsMax_64f(const double* src, int len, double* pMax) {
  int64_t n = len;
  __m128d p = _mm_set1_pd(LoadUnaligned(src));
  if (AddressOf(src) & 8) {
    ++src;
    --n;
  }
  if (n >= 8) {
    __m128d q = p, r = p, s = p;
    do {
      p = Max(p, LoadU(src));
      q = Max(q, LoadU(src + 2));
      r = Max(r, LoadU(src + 4));
      s = Max(s, LoadU(src + 6));
      src += 8;
      n -= 8;
    } while (n >= 8);
    p = Max(Max(p, q), Max(r, s));
  }
  if (n >= 4) {
    p = Max(p, LoadU(src));
    p = Max(p, LoadU(src + 2));
    src += 4;
    n -= 4;
  }
  if (n >= 2) {
    p = Max(p, LoadU(src));
    src += 2;
    n -= 2;
  }
  if (n == 1) p = MaxLow(p, LoadOne(src));
  *pMax = Lane0(MaxLow(HighToLow(p), p));
}

void ownsMaxIndx_64f_M7(const double* src, int len, double* pMax, int* pIndx) {
  ExtremeIndexTwoPass<true>(src, len, pMax, pIndx);
}

void ownsMinIndx_64f_M7(const double* src, int len, double* pMin, int* pIndx) {
  ExtremeIndexTwoPass<false>(src, len, pMin, pIndx);
}

namespace {

// The minimum and maximum together: one pair for the maximum and one for the minimum, both starting
// as src[0], which the first pair meets again. With kTrack, the chunks where the running extremes
// last moved are noted for the index scans, and whether a NaN was met.
struct MinMaxScan {
  int64_t fromMin, fromMax;
  bool unordered;
};

template <bool kTrack>
void MinMaxPass(const double* src, int len, double* pMin, double* pMax, MinMaxScan* scan) {
  const double* s = src;
  int64_t n = len;
  __m128d x = _mm_set1_pd(LoadUnaligned(s));
  __m128d m = x;
  __m128d unordered = _mm_cmpunord_pd(x, x);
  ScanStart high{x, 0};
  ScanStart low{x, 0};
  while (n >= 4) {
    const int64_t chunkStart = s - src;
    for (int64_t k = n < kTrackChunk ? n : kTrackChunk; k >= 4; k -= 4, n -= 4, s += 4) {
      const __m128d a = LoadU(s), b = LoadU(s + 2);
      x = Max(x, a);
      m = Min(m, a);
      x = Max(x, b);
      m = Min(m, b);
      if constexpr (kTrack) unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(a, b));
    }
    if constexpr (kTrack) {
      NoteChunk<true>(high, MaxLow(x, HighToLow(x)), chunkStart);
      NoteChunk<false>(low, MinLow(m, HighToLow(m)), chunkStart);
    }
  }
  for (; n > 0; --n, ++s) {
    const __m128d a = LoadOne(s);
    x = MaxLow(x, a);
    m = MinLow(m, a);
    if constexpr (kTrack) {
      unordered = _mm_or_pd(unordered, _mm_cmpunord_sd(a, a));
      NoteChunk<true>(high, a, s - src);
      NoteChunk<false>(low, a, s - src);
    }
  }
  *pMax = Lane0(MaxLow(HighToLow(x), x));
  *pMin = Lane0(MinLow(HighToLow(m), m));
  if constexpr (kTrack) *scan = {low.from, high.from, _mm_movemask_pd(unordered) != 0};
}

}  // namespace

void MiniMax_64f_M7(const double* src, int len, double* pMin, double* pMax) {
  MinMaxPass<false>(src, len, pMin, pMax, nullptr);
}

// The float maximum. With a 4-byte aligned start, single floats go to lane 0 up to the 16-byte
// boundary and the result is lane 0 when they use up the vector; an odd multiple of 16 then takes
// one block of four (or ends in lane 0); blocks of 16 go to four accumulators that start as copies
// of P. Finally the lanes fold as (0 with 2, 1 with 3), then 0 with 1, and the 0 to 3 floats
// left meet that result.
void ownvyxsMax_32f(const float* src, int len, float* pMax) {
  int64_t n = len;
  __m128 p = _mm_set1_ps(LoadUnaligned(src));
  if (IsAligned<4>(src)) {
    for (; !IsAligned(src) && n > 0; ++src, --n) p = MaxLow(p, LoadOne(src));
    if (n == 0) {
      *pMax = Lane0(p);
      return;
    }
    if (AddressOf(src) & 16) {
      if (n < 4) {
        for (; n > 0; --n, ++src) p = MaxLow(p, LoadOne(src));
        *pMax = Lane0(p);
        return;
      }
      p = Max(p, LoadA(src));
      src += 4;
      n -= 4;
    }
    if (n >= 16) {
      __m128 q = p, r = p, s = p;
      do {
        p = Max(p, LoadA(src));
        q = Max(q, LoadA(src + 4));
        r = Max(r, LoadA(src + 8));
        s = Max(s, LoadA(src + 12));
        src += 16;
        n -= 16;
      } while (n >= 16);
      p = Max(Max(p, r), Max(q, s));
    }
  }
  for (; n >= 4; n -= 4, src += 4) p = Max(p, LoadU(src));
  p = Max(p, _mm_movehl_ps(p, p));
  p = MaxLow(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  for (; n > 0; --n, ++src) p = MaxLow(p, LoadOne(src));
  *pMax = Lane0(p);
}

// The float minimum and maximum: four-lane accumulators from src[0] (met again), blocks of eight,
// the rest into lane 0; lanes fold as (2 with 0, 3 with 1), then 1 with 0.
void MiniMax_32f_M7(const float* src, int len, float* pMin, float* pMax) {
  int64_t n = len;
  __m128 x = _mm_set1_ps(LoadUnaligned(src));
  __m128 m = x;
  for (; n >= 8; n -= 8, src += 8) {
    const __m128 a = LoadU(src), b = LoadU(src + 4);
    x = Max(x, a);
    m = Min(m, a);
    x = Max(x, b);
    m = Min(m, b);
  }
  for (; n > 0; --n, ++src) {
    const __m128 a = LoadOne(src);
    x = MaxLow(x, a);
    m = MinLow(m, a);
  }
  x = Max(_mm_movehl_ps(x, x), x);
  m = Min(_mm_movehl_ps(m, m), m);
  *pMax = Lane0(MaxLow(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)), x));
  *pMin = Lane0(MinLow(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)), m));
}

namespace {

// Two four-lane accumulators from the first eight floats, eight per step; the two combined,
// then lanes (0, 1) against (2, 3), then lane 0 against lane 1.
template <bool kMax>
float FindExtreme32f(const float* src, unsigned len) {
  auto pick = [](__m128 a, __m128 b) { return kMax ? Max(a, b) : Min(a, b); };
  __m128 a = LoadA(src), b = LoadA(src + 4);
  for (unsigned i = 8; i < len; i += 8) {
    a = pick(a, LoadA(src + i));
    b = pick(b, LoadA(src + i + 4));
  }
  a = pick(a, b);
  a = pick(a, _mm_movehl_ps(a, a));
  return Lane0(pick(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1))));
}

}  // namespace

void ownsMaxFind_32f_M7(const float* src, unsigned len, float* pResult) {
  *pResult = FindExtreme32f<true>(src, len);
}

void ownsMinFind_32f_M7(const float* src, unsigned len, float* pResult) {
  *pResult = FindExtreme32f<false>(src, len);
}

// Blocks of eight compared by bit pattern, then the last few one by one; the search stops at
// len.
int ownsIndx_32f_M7(const float* src, int len, const float* pValue) {
  const __m128i key = _mm_set1_epi32(LoadUnaligned<int32_t>(pValue));
  int64_t i = 0;
  for (; i + 8 <= len; i += 8) {
    const __m128i a = _mm_castps_si128(LoadU(src + i));
    const __m128i b = _mm_castps_si128(LoadU(src + i + 4));
    const int m = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, key))) |
                  _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, key))) << 4;
    if (m != 0) return static_cast<int>(i + __builtin_ctz(m));
  }
  const int32_t bits = _mm_cvtsi128_si32(key);
  for (; i < len; ++i)
    if (LoadUnaligned<int32_t>(src + i) == bits) return static_cast<int>(i);
  return -1;
}

StatusCode vyxsMax_64f(const double* src, int len, double* pMax) {
  if (const StatusCode st = CheckVectorArgs(len, src, pMax); st != vyxStsNoErr) return st;
  ownvyxsMax_64f(src, len, pMax);
  return vyxStsNoErr;
}

StatusCode vyxsMaxIndx_64f(const double* src, int len, double* pMax, int* pIndx) {
  if (const StatusCode st = CheckVectorArgs(len, src, pMax); st != vyxStsNoErr) return st;
  if (pIndx == nullptr)
    ownvyxsMax_64f(src, len, pMax);
  else if (IsAligned<8>(src) && len >= kMaxIndxTwoPassMin)
    ownsMaxIndx_64f_M7(src, len, pMax, pIndx);
  else
    MaxIndexTracked(src, len, pMax, pIndx);
  return vyxStsNoErr;
}

StatusCode vyxsMinMax_64f(const double* src, int len, double* pMin, double* pMax) {
  if (const StatusCode st = CheckVectorArgs(len, src, pMin, pMax); st != vyxStsNoErr) return st;
  MiniMax_64f_M7(src, len, pMin, pMax);
  return vyxStsNoErr;
}

// Each index is the first element equal to its extreme. An extreme that is a NaN equals nothing
// by IEEE comparison; it was copied from the vector, so its index is that of the first element
// with its bit pattern.
StatusCode vyxsMinMaxIndx_64f(const double* src, int len, double* pMin, int* pMinIndx, double* pMax,
                              int* pMaxIndx) {
  if (const StatusCode st = CheckVectorArgs(len, src, pMin, pMinIndx, pMax, pMaxIndx);
      st != vyxStsNoErr)
    return st;
  double lo, hi;
  MinMaxScan scan;
  MinMaxPass<true>(src, len, &lo, &hi, &scan);
  auto indexOf = [&](double value, int64_t from) {
    return value == value ? FirstHolding<false>(src, len, value, scan.unordered ? 0 : from)
                          : FirstHolding<true>(src, len, value, 0);
  };
  *pMin = lo;
  *pMinIndx = indexOf(lo, scan.fromMin);
  *pMax = hi;
  *pMaxIndx = indexOf(hi, scan.fromMax);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
