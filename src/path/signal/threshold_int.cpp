// Thresholds of int16 and int32 vectors: signed minima and maxima and mask selections.
#include "path/path.h"
#include "path/signal/threshold.h"
#include "path/simd/elementwise.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// In place, writing a block of kVectors vectors (or a single element) back only when the
// threshold changed one of its elements.
template <int kVectors, typename Op>
void MapInPlaceIfChanged(int32_t* v, int len, Op op) {
  // The block size counts int32 elements at four per vector, so kVectors 2 handles eight at a
  // time. The first lambda gets the index of one element, and the second gets the start of a full
  // block.
  ForEachBlock<4 * kVectors>(
      v, len,
      [&](int64_t i) {
        const __m128i x = LoadOne(v + i);
        const __m128i r = op(x);
        // Only the low lane carries the element, so only the low lanes of input and result are
        // compared. An unchanged element is never written.
        if (_mm_cvtsi128_si32(r) != _mm_cvtsi128_si32(x)) StoreOne(v + i, r);
      },
      [&](int64_t i) {
        __m128i result[kVectors];
        // Starts as all ones and is ANDed with the per-lane equality of every vector in the block.
        // It stays all ones only if no lane of any vector changed.
        __m128i same = _mm_set1_epi32(-1);
        for (int k = 0; k < kVectors; ++k) {
          const __m128i x = LoadU(v + i + 4 * k);
          result[k] = op(x);
          same = _mm_and_si128(same, _mm_cmpeq_epi32(x, result[k]));
        }
        // 0xFFFF means all 16 bytes of the mask are set, i.e. nothing changed, so the block's
        // memory is left untouched.
        if (_mm_movemask_epi8(same) == 0xFFFF) return;
        // Once any lane differs, every vector of the block is stored, unchanged ones included.
        for (int k = 0; k < kVectors; ++k) StoreU(v + i + 4 * k, result[k]);
      });
}

// Clamps from below: with level 5, 3 becomes 5 and 7 stays 7.
inline auto MaxWith32(int32_t level) {
  const __m128i l = Splat(level);
  return [l](__m128i x) { return MaxI32(x, l); };
}
// Clamps from above: with level 5, 7 becomes 5 and 3 stays 3.
inline auto MinWith32(int32_t level) {
  const __m128i l = Splat(level);
  return [l](__m128i x) { return MinI32(x, l); };
}

// levelLT > x gives valueLT, x > levelGT gives valueGT (the latter first, as for the float
// kernels).
inline auto TwoSided16(int16_t levelLT, int16_t valueLT, int16_t levelGT, int16_t valueGT) {
  const __m128i lLT = Splat(levelLT), vLT = Splat(valueLT);
  const __m128i lGT = Splat(levelGT), vGT = Splat(valueGT);
  return [=](__m128i x) {
    // Both comparisons read the original x, not the inner result. So with levelLT 10, levelGT 0
    // and x 5, the inner select gives valueLT, but the outer select still sees 5 > 0 and gives
    // valueGT.
    return Select(_mm_cmpgt_epi16(x, lGT), vGT, Select(_mm_cmpgt_epi16(lLT, x), vLT, x));
  };
}
inline auto TwoSided32(int32_t levelLT, int32_t valueLT, int32_t levelGT, int32_t valueGT) {
  const __m128i lLT = Splat(levelLT), vLT = Splat(valueLT);
  const __m128i lGT = Splat(levelGT), vGT = Splat(valueGT);
  return [=](__m128i x) {
    return Select(_mm_cmpgt_epi32(x, lGT), vGT, Select(_mm_cmpgt_epi32(lLT, x), vLT, x));
  };
}

}  // namespace

// Every non-zero relation is the minimum with the level, 0 the maximum.
void ownvyxsThresh_16s(int16_t level, const int16_t* src, int16_t* dst, int len, int relation) {
  const __m128i l = Splat(level);
  // Any non-zero relation, negative ones included, selects the minimum.
  if (relation != 0) {
    MapVectors(src, dst, len, [l](__m128i x) { return _mm_min_epi16(x, l); });
  } else {
    MapVectors(src, dst, len, [l](__m128i x) { return _mm_max_epi16(x, l); });
  }
}

void ownvyxsThreshold_LT_32s(const int32_t* src, int32_t* dst, int len, int32_t level) {
  MapVectors(src, dst, len, MaxWith32(level));
}

void ownvyxsThreshold_LT_32s_I(int32_t* srcDst, int len, int32_t level) {
  // Out of place, MapVectors writes every element. In place, only changed blocks of eight are
  // written.
  MapInPlaceIfChanged<2>(srcDst, len, MaxWith32(level));
}

void ownvyxsThreshold_GT_32s(const int32_t* src, int32_t* dst, int len, int32_t level) {
  MapVectors(src, dst, len, MinWith32(level));
}

void ownvyxsThreshold_GT_32s_I(int32_t* srcDst, int len, int32_t level) {
  MapInPlaceIfChanged<2>(srcDst, len, MinWith32(level));
}

// A saturating unsigned subtraction of the all-ones mask clears the replaced elements, then the
// value is ORed in.
void ownvyxsThreshLTValue_16s(const int16_t* src, int16_t* dst, int len, int16_t level,
                              int16_t value) {
  const __m128i l = Splat(level);
  const __m128i v = Splat(value);
  MapVectors(src, dst, len, [l, v](__m128i x) {
    // All ones in each lane where level > x strictly, zero elsewhere.
    const __m128i below = _mm_cmpgt_epi16(l, x);
    // Unsigned saturating subtraction of 0xFFFF yields 0 for any x, and subtracting 0 keeps x. For
    // example, level 0 and x -3: the mask is 0xFFFF, the difference is 0, and the OR gives value.
    return _mm_or_si128(_mm_subs_epu16(x, below), _mm_and_si128(below, v));
  });
}

void ownvyxsThreshGTValue_16s(const int16_t* src, int16_t* dst, int len, int16_t level,
                              int16_t value) {
  const __m128i l = Splat(level);
  const __m128i v = Splat(value);
  // x equal to level fails the strict test and is kept.
  MapVectors(src, dst, len, [l, v](__m128i x) { return Select(_mm_cmpgt_epi16(x, l), v, x); });
}

void ownvyxsThreshGTValLTVal_16s(const int16_t* src, int16_t* dst, int len, int16_t levelLT,
                                 int16_t valueLT, int16_t levelGT, int16_t valueGT) {
  MapVectors(src, dst, len, TwoSided16(levelLT, valueLT, levelGT, valueGT));
}

void ownvyxsThreshGTValLTVal_16s_I(int16_t* srcDst, int len, int16_t levelLT, int16_t valueLT,
                                   int16_t levelGT, int16_t valueGT) {
  // The in-place int16 form still goes through MapVectors, so every element is written even when
  // unchanged.
  MapVectors(srcDst, srcDst, len, TwoSided16(levelLT, valueLT, levelGT, valueGT));
}

void ownvyxsThreshLTValGTVal_32s(const int32_t* src, int32_t* dst, int len, int32_t levelLT,
                                 int32_t valueLT, int32_t levelGT, int32_t valueGT) {
  MapVectors(src, dst, len, TwoSided32(levelLT, valueLT, levelGT, valueGT));
}

void ownvyxsThreshLTValGTVal_32s_I(int32_t* srcDst, int len, int32_t levelLT, int32_t valueLT,
                                   int32_t levelGT, int32_t valueGT) {
  // Blocks of one vector (four elements), each written only if one of its elements changed.
  MapInPlaceIfChanged<1>(srcDst, len, TwoSided32(levelLT, valueLT, levelGT, valueGT));
}

// The minimum with level, then the maximum with -level (wrapping, as the integer negation does).
void ownvyxsThreshold_GTAbs_16s(const int16_t* src, int16_t* dst, int len, int16_t level) {
  const __m128i l = Splat(level);
  // The negation is done on uint16_t and cast back, so level -32768 gives -32768 instead of an
  // out-of-range int16.
  const __m128i negative = Splat(static_cast<int16_t>(-static_cast<uint16_t>(level)));
  MapVectors(src, dst, len,
             [l, negative](__m128i x) { return _mm_max_epi16(_mm_min_epi16(x, l), negative); });
}

void ownvyxsThreshold_GTAbs_32s(const int32_t* src, int32_t* dst, int len, int32_t level) {
  const __m128i l = Splat(level);
  // 0u minus the level wraps in unsigned arithmetic, avoiding signed overflow when level is
  // INT32_MIN.
  const __m128i negative = Splat(static_cast<int32_t>(0u - static_cast<uint32_t>(level)));
  MapVectors(src, dst, len, [l, negative](__m128i x) { return MaxI32(MinI32(x, l), negative); });
}

// x >= 0 gives max(x, level), x < 0 gives min(x, -level): 0 gives +level and the most negative
// integer stays.
void ownvyxsThreshold_LTAbs_16s(const int16_t* src, int16_t* dst, int len, int16_t level) {
  const __m128i l = Splat(level);
  const __m128i negative = Splat(static_cast<int16_t>(-static_cast<uint16_t>(level)));
  MapVectors(src, dst, len, [l, negative](__m128i x) {
    // The arithmetic shift by 15 turns each lane into all ones for negative x and zero otherwise,
    // forming the select mask. With level 10: x -3 gives min(-3, -10) = -10, and x 4 gives max(4,
    // 10) = 10.
    return Select(_mm_srai_epi16(x, 15), _mm_min_epi16(x, negative), _mm_max_epi16(x, l));
  });
}

void ownvyxsThreshold_LTAbs_32s(const int32_t* src, int32_t* dst, int len, int32_t level) {
  const __m128i l = Splat(level);
  const __m128i negative = Splat(static_cast<int32_t>(0u - static_cast<uint32_t>(level)));
  MapVectors(src, dst, len, [l, negative](__m128i x) {
    // Same selection with a shift by 31 for int32 lanes, so INT32_MIN stays INT32_MIN through the
    // minimum.
    return Select(_mm_srai_epi32(x, 31), MinI32(x, negative), MaxI32(x, l));
  });
}

}  // namespace torvel::TORVEL_PATH
