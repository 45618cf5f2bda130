// Maxima, minima and their indices: every float kernel bit for bit (signed zeros and NaN
// payloads included) against a lane model of its grouping at every start offset; the exported
// front ends' checks and paths; the integer kernels against plain loops.
#include <cstdint>
#include <limits>
#include <vector>

#include "support/paths.h"
#include "support/reduce_data.h"

#define TORVEL_PATH_DECLS "path/signal/minmax.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The comparison rule of every float kernel: the held value a stays only when strictly greater
// (smaller); ties and NaNs on either side give the met value b.
template <typename T>
T Mx(T a, T b) {
  return a > b ? a : b;
}
template <typename T>
T Mn(T a, T b) {
  return a < b ? a : b;
}
template <bool kMax, typename T>
T Pick(T a, T b) {
  return kMax ? Mx(a, b) : Mn(a, b);
}

// ---- Data: distinct values, many ties (signed zeros), NaNs with payloads of their own ---------

// Distinct values; ties among a few values; values whose maximum (minimum) is a signed zero, so
// that which zero is reported shows the grouping; the same with NaNs among them; a NaN first.
enum class Flavour {
  kDistinct,
  kTies,
  kNonPositive,
  kNonNegative,
  kNaNs,
  kNaNsNonPositive,
  kNaNsNonNegative,
  kNaNFirst
};
constexpr Flavour kFlavours[] = {
    Flavour::kDistinct,        Flavour::kTies,    Flavour::kNonPositive,
    Flavour::kNonNegative,     Flavour::kNaNs,    Flavour::kNaNsNonPositive,
    Flavour::kNaNsNonNegative, Flavour::kNaNFirst};

template <typename T>
T NaNWithPayload(std::mt19937& gen) {
  // Quiet or signalling, either sign, a payload that tells them apart.
  if constexpr (sizeof(T) == 8) {
    const uint64_t payload = (uint64_t{gen()} << 20 | gen()) & 0x7FFFFFFFFFFFFull;
    const uint64_t quiet = gen() % 2 ? 0x8000000000000ull : 0;
    const uint64_t sign = gen() % 2 ? 0x8000000000000000ull : 0;
    return DoubleFromBits(sign | 0x7FF0000000000000ull | quiet | (payload | 1));
  } else {
    const uint32_t payload = gen() & 0x3FFFFF;
    const uint32_t quiet = gen() % 2 ? 0x400000u : 0;
    const uint32_t sign = gen() % 2 ? 0x80000000u : 0;
    return FloatFromBits(sign | 0x7F800000u | quiet | (payload | 1));
  }
}

template <typename T>
std::vector<T> ExtremaValues(int n, uint32_t seed, Flavour flavour) {
  std::mt19937 gen(seed);
  std::vector<T> v(n);
  const T ties[] = {T(-0.0), T(0.0), T(1), T(-1), T(2), T(-2)};
  const T nonPositive[] = {T(-0.0), T(0.0), T(-1)};
  const T nonNegative[] = {T(-0.0), T(0.0), T(1)};
  const bool nans = flavour == Flavour::kNaNs || flavour == Flavour::kNaNsNonPositive ||
                    flavour == Flavour::kNaNsNonNegative || flavour == Flavour::kNaNFirst;
  for (int i = 0; i < n; ++i) {
    if (nans && gen() % 6 == 0) {
      v[i] = NaNWithPayload<T>(gen);
      continue;
    }
    switch (flavour) {
      case Flavour::kDistinct:
        v[i] = static_cast<T>(std::ldexp(static_cast<double>(gen()) - 2147483648.0, -20));
        break;
      case Flavour::kNonPositive:
      case Flavour::kNaNsNonPositive:
        v[i] = nonPositive[gen() % 3];
        break;
      case Flavour::kNonNegative:
      case Flavour::kNaNsNonNegative:
        v[i] = nonNegative[gen() % 3];
        break;
      default:
        v[i] = ties[gen() % 6];
        break;
    }
  }
  if (flavour == Flavour::kNaNFirst) v[0] = NaNWithPayload<T>(gen);
  return v;
}

// ---- Lane models ----------------------------------------------------------------------------

// vyxsMax_64f as its header comment gives it: vyxsSum_64f's lanes, each starting as src[0], with
// max(h, x) = h > x ? h : x in place of h + x.
double ModelMax64f(const std::vector<double>& v, uintptr_t address) {
  return EightLaneGrouping(v, address, v[0], Mx<double>);
}

int FirstBitEqual(const std::vector<double>& v, double value) {
  for (size_t i = 0; i < v.size(); ++i)
    if (BitsOf(v[i]) == BitsOf(value)) return static_cast<int>(i);
  return -1;
}

struct ValueIndex {
  double value;
  int index;
};

// The four-lane form of vyxsMaxIndx_64f (8-byte aligned, len 32 or more) as its header comment
// gives it, and the same for the minimum: lanes from src[0], blocks of four from src[1] at 8 past
// a 16-byte boundary (at 8 to 15 past one for the kernels, called directly at any address), else
// from src[0], one element to each lane; the last zero to three to lane 0; lane 0 against lane 2,
// lane 1 against lane 3, then the first against the second; the index of the first element
// bit-equal to the value.
template <bool kMax>
ValueIndex ModelTwoPass(const std::vector<double>& v, uintptr_t address) {
  const size_t n = v.size();
  double lane[4] = {v[0], v[0], v[0], v[0]};
  size_t k = (address % 16 >= 8) ? 1 : 0;
  for (; n - k >= 4; k += 4)
    for (int j = 0; j < 4; ++j) lane[j] = Pick<kMax>(lane[j], v[k + j]);
  for (; k < n; ++k) lane[0] = Pick<kMax>(lane[0], v[k]);
  const double value = Pick<kMax>(Pick<kMax>(lane[0], lane[2]), Pick<kMax>(lane[1], lane[3]));
  return {value, FirstBitEqual(v, value)};
}

// The other form of vyxsMaxIndx_64f, as its header comment gives it: a loop holding src[0] that
// takes each later element greater than what it holds.
ValueIndex ModelTracked(const std::vector<double>& v) {
  ValueIndex r{v[0], 0};
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] > r.value) r = {v[i], static_cast<int>(i)};
  return r;
}

// vyxsMinMax_64f as its header comment gives it: two lanes for each extreme from src[0], blocks of
// four from src[0] alternately into the lanes, the rest into the first; second against first.
void ModelMinMax64f(const std::vector<double>& v, double* lo, double* hi) {
  const size_t n = v.size();
  double x[2] = {v[0], v[0]}, m[2] = {v[0], v[0]};
  size_t k = 0;
  for (; n - k >= 4; k += 4) {
    for (int j = 0; j < 2; ++j) {
      x[j] = Mx(x[j], v[k + j]);
      m[j] = Mn(m[j], v[k + j]);
    }
    for (int j = 0; j < 2; ++j) {
      x[j] = Mx(x[j], v[k + 2 + j]);
      m[j] = Mn(m[j], v[k + 2 + j]);
    }
  }
  for (; k < n; ++k) {
    x[0] = Mx(x[0], v[k]);
    m[0] = Mn(m[0], v[k]);
  }
  *hi = Mx(x[1], x[0]);
  *lo = Mn(m[1], m[0]);
}

// The index vyxsMinMaxIndx_64f reports: the first element equal to the value, and for a NaN
// value the first element holding that very NaN.
int FirstHolding(const std::vector<double>& v, double value) {
  if (std::isnan(value)) return FirstBitEqual(v, value);
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == value) return static_cast<int>(i);
  return -1;
}

// The float maximum.
float ModelMax32f(const std::vector<float>& v, uintptr_t address) {
  const size_t n = v.size();
  float p[4] = {v[0], v[0], v[0], v[0]};
  size_t k = 0;
  auto four = [&](float* acc, size_t at) {
    for (int j = 0; j < 4; ++j) acc[j] = Mx(acc[j], v[at + j]);
  };
  if ((address & 3) == 0) {
    for (; (address & 15) != 0 && k < n; ++k, address += 4) p[0] = Mx(p[0], v[k]);
    if (k == n) return p[0];
    if (address & 16) {
      if (n - k < 4) {
        for (; k < n; ++k) p[0] = Mx(p[0], v[k]);
        return p[0];
      }
      four(p, k);
      k += 4;
    }
    if (n - k >= 16) {
      float q[4], r[4], s[4];
      for (int j = 0; j < 4; ++j) q[j] = r[j] = s[j] = p[j];
      for (; n - k >= 16; k += 16) {
        four(p, k);
        four(q, k + 4);
        four(r, k + 8);
        four(s, k + 12);
      }
      for (int j = 0; j < 4; ++j) p[j] = Mx(Mx(p[j], r[j]), Mx(q[j], s[j]));
    }
  }
  for (; n - k >= 4; k += 4) four(p, k);
  float result = Mx(Mx(p[0], p[2]), Mx(p[1], p[3]));
  for (; k < n; ++k) result = Mx(result, v[k]);
  return result;
}

// The float minimum and maximum.
void ModelMinMax32f(const std::vector<float>& v, float* lo, float* hi) {
  const size_t n = v.size();
  float x[4], m[4];
  for (int j = 0; j < 4; ++j) x[j] = m[j] = v[0];
  size_t k = 0;
  for (; n - k >= 8; k += 8) {
    for (int half = 0; half < 2; ++half) {
      for (int j = 0; j < 4; ++j) {
        x[j] = Mx(x[j], v[k + 4 * half + j]);
        m[j] = Mn(m[j], v[k + 4 * half + j]);
      }
    }
  }
  for (; k < n; ++k) {
    x[0] = Mx(x[0], v[k]);
    m[0] = Mn(m[0], v[k]);
  }
  *hi = Mx(Mx(x[3], x[1]), Mx(x[2], x[0]));
  *lo = Mn(Mn(m[3], m[1]), Mn(m[2], m[0]));
}

// Two four-lane accumulators over blocks of eight, combined, lanes (0, 1) against (2, 3), then
// lane 0 against lane 1.
template <bool kMax>
float ModelFind32f(const std::vector<float>& v) {
  float a[4], b[4];
  for (int j = 0; j < 4; ++j) {
    a[j] = v[j];
    b[j] = v[4 + j];
  }
  for (size_t k = 8; k < v.size(); k += 8) {
    for (int j = 0; j < 4; ++j) {
      a[j] = Pick<kMax>(a[j], v[k + j]);
      b[j] = Pick<kMax>(b[j], v[k + 4 + j]);
    }
  }
  for (int j = 0; j < 4; ++j) a[j] = Pick<kMax>(a[j], b[j]);
  return Pick<kMax>(Pick<kMax>(a[0], a[2]), Pick<kMax>(a[1], a[3]));
}

// ---- Exported front ends ----------------------------------------------------------------------

TORVEL_DISPATCHED_TEST(Extrema, WorkedExamples, {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double value;
  int index;
  // len 1 reports src[0], also a NaN.
  for (double x : {nan, -0.0, 3.0}) {
    double lo, hi;
    int li, hiIndex;
    EXPECT_EQ(vyxsMax_64f(&x, 1, &value), vyxStsNoErr);
    EXPECT_EQ(BitsOf(value), BitsOf(x));
    EXPECT_EQ(vyxsMaxIndx_64f(&x, 1, &value, &index), vyxStsNoErr);
    EXPECT_EQ(BitsOf(value), BitsOf(x));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(vyxsMinMaxIndx_64f(&x, 1, &lo, &li, &hi, &hiIndex), vyxStsNoErr);
    EXPECT_EQ(BitsOf(lo), BitsOf(x));
    EXPECT_EQ(BitsOf(hi), BitsOf(x));
    EXPECT_EQ(li, 0);
    EXPECT_EQ(hiIndex, 0);
  }

  const double a[4] = {1, 3, 3, 2};
  EXPECT_EQ(vyxsMaxIndx_64f(a, 4, &value, &index), vyxStsNoErr);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(index, 1);
  value = 0;
  EXPECT_EQ(vyxsMaxIndx_64f(a, 4, &value, nullptr), vyxStsNoErr);
  EXPECT_EQ(value, 3);

  // Two fives, at 7 and 30 of 40 (the two-pass form) and at 7 and 15 of 20 (the loop).
  for (int len : {40, 20}) {
    Guarded<double> buf(len, 8);
    std::vector<double> v(len, 0.0);
    v[7] = 5;
    v[len == 40 ? 30 : 15] = 5;
    Fill(buf, v);
    EXPECT_EQ(vyxsMaxIndx_64f(buf.data(), len, &value, &index), vyxStsNoErr);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(index, 7);
  }

  // A NaN first element is never replaced by the compare-and-track loop.
  for (size_t offset : kReduceOffsets) {
    for (int len : {20}) {
      std::vector<double> v(len);
      for (int i = 0; i < len; ++i) v[i] = i % 7 - 3.0;
      v[0] = nan;
      Guarded<double> buf(len, offset);
      Fill(buf, v);
      EXPECT_EQ(vyxsMaxIndx_64f(buf.data(), len, &value, &index), vyxStsNoErr);
      EXPECT_TRUE(std::isnan(value));
      EXPECT_EQ(index, 0) << len << " @" << offset;
    }
  }

  // {2, -0, +0, 1}: the minimum is +0 and the first element equal to it is the -0.
  const double z[4] = {2, -0.0, 0.0, 1};
  double lo, hi;
  int li, hiIndex;
  EXPECT_EQ(vyxsMinMaxIndx_64f(z, 4, &lo, &li, &hi, &hiIndex), vyxStsNoErr);
  EXPECT_EQ(BitsOf(lo), BitsOf(0.0));
  EXPECT_EQ(li, 1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(hiIndex, 0);

  // {NaN, 1} from a 16-byte aligned start: P = (NaN, 1), and max(1, NaN) is the NaN.
  Guarded<double> two(2, 0);
  Fill(two, {nan, 1.0});
  EXPECT_EQ(vyxsMax_64f(two.data(), 2, &value), vyxStsNoErr);
  EXPECT_TRUE(std::isnan(value));
})

// A NaN that the minimum and maximum report is indexed where it stands (not at 0), for both
// extremes.
TORVEL_DISPATCHED_TEST(Extrema, MinMaxIndxPointsAtTheReportedNaN, {
  const double nanA = DoubleFromBits(0x7FF8000000000123ull);
  const double nanB = DoubleFromBits(0xFFF8000000000456ull);
  // The NaN at index 5 enters lane 1 and is replaced by the 8 after it; the one at index 9 is
  // the last element met by lane 0 and wins the final max(lane 1, lane 0) and min alike.
  const std::vector<double> v = {4, 1, 3, 2, 6, nanA, 0, 8, 5, nanB};
  double lo, hi;
  ModelMinMax64f(v, &lo, &hi);
  ASSERT_EQ(BitsOf(lo), BitsOf(nanB));
  ASSERT_EQ(BitsOf(hi), BitsOf(nanB));
  double gotLo, gotHi;
  int li, hiIndex;
  ASSERT_EQ(vyxsMinMaxIndx_64f(v.data(), static_cast<int>(v.size()), &gotLo, &li, &gotHi, &hiIndex),
            vyxStsNoErr);
  EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
  EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
  EXPECT_EQ(li, 9);
  EXPECT_EQ(hiIndex, 9);
})

// The four exported operations on v placed offset bytes past a 64-byte boundary, bit for bit
// against the lanes their header comments give (vyxsMaxIndx_64f also without pIndx).
void CheckFrontEnds(const std::vector<double>& v, size_t offset) {
  const int len = static_cast<int>(v.size());
  Guarded<double> buf(len, offset);
  Fill(buf, v);
  const uintptr_t address = AddressOf(buf.data());
  const double max = ModelMax64f(v, address);
  const ValueIndex maxIndex =
      (address % 8 == 0 && len >= 32) ? ModelTwoPass<true>(v, address) : ModelTracked(v);
  double lo, hi;
  ModelMinMax64f(v, &lo, &hi);
  SCOPED_TRACE(testing::Message() << len << " @" << offset);
  double value, gotLo, gotHi;
  int index, li, hiIndex;
  ASSERT_EQ(vyxsMax_64f(buf.data(), len, &value), vyxStsNoErr);
  EXPECT_EQ(BitsOf(value), BitsOf(max));
  ASSERT_EQ(vyxsMaxIndx_64f(buf.data(), len, &value, &index), vyxStsNoErr);
  EXPECT_EQ(BitsOf(value), BitsOf(maxIndex.value));
  EXPECT_EQ(index, maxIndex.index);
  ASSERT_EQ(vyxsMaxIndx_64f(buf.data(), len, &value, nullptr), vyxStsNoErr);
  EXPECT_EQ(BitsOf(value), BitsOf(max));
  ASSERT_EQ(vyxsMinMax_64f(buf.data(), len, &gotLo, &gotHi), vyxStsNoErr);
  EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
  EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
  ASSERT_EQ(vyxsMinMaxIndx_64f(buf.data(), len, &gotLo, &li, &gotHi, &hiIndex), vyxStsNoErr);
  EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
  EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
  EXPECT_EQ(li, FirstHolding(v, lo));
  EXPECT_EQ(hiIndex, FirstHolding(v, hi));
  EXPECT_TRUE(buf.GuardsIntact());
}

// Every exported operation against its model, through the stubs on each path, at every byte
// offset.
TORVEL_DISPATCHED_TEST(Extrema, FrontEndsMatchModels, {
  for (int len : ReduceLengths()) {
    for (Flavour flavour : kFlavours) {
      SCOPED_TRACE(testing::Message() << "flavour " << int(flavour));
      const auto v = ExtremaValues<double>(len, 31 * len + int(flavour), flavour);
      for (size_t offset : kEveryByteOffset) CheckFrontEnds(v, offset);
    }
  }
})

// What a NaN does to its lane, as the header says: the examples it gives, and one NaN at every
// place of every length up to 40 (and some longer, in the four-lane form of vyxsMaxIndx_64f) at
// every byte offset, on rising and on falling values, so that the elements the NaN drops from
// its lane include the extremes. For vyxsMinMax_64f the header names the one place where the NaN
// is reported: the last element the first lane meets.
TORVEL_DISPATCHED_TEST(Extrema, NaNLanesAsTheHeaderSays, {
  const double nan = DoubleFromBits(0xFFF800000000ABCDull);
  for (size_t offset : kEveryByteOffset) {
    SCOPED_TRACE(testing::Message() << "@" << offset);
    double value, lo, hi;
    int index, li, hiIndex;
    Guarded<double> a(5, offset);
    Fill(a, {18, 21, 7, nan, -1});
    ASSERT_EQ(vyxsMax_64f(a.data(), 5, &value), vyxStsNoErr);
    EXPECT_EQ(BitsOf(value), BitsOf(offset < 8 ? 18.0 : nan));
    ASSERT_EQ(vyxsMaxIndx_64f(a.data(), 5, &value, &index), vyxStsNoErr);  // the loop form
    EXPECT_EQ(value, 21.0);
    EXPECT_EQ(index, 1);
    Guarded<double> b(5, offset);
    Fill(b, {-8, -18, 18, nan, 17});
    ASSERT_EQ(vyxsMinMax_64f(b.data(), 5, &lo, &hi), vyxStsNoErr);
    EXPECT_EQ(lo, -8.0);
    EXPECT_EQ(hi, 18.0);
    ASSERT_EQ(vyxsMinMaxIndx_64f(b.data(), 5, &lo, &li, &hi, &hiIndex), vyxStsNoErr);
    EXPECT_EQ(lo, -8.0);
    EXPECT_EQ(li, 0);
    EXPECT_EQ(hi, 18.0);
    EXPECT_EQ(hiIndex, 2);
  }

  std::vector<int> lengths;
  for (int len = 1; len <= 40; ++len) lengths.push_back(len);
  for (int len : {63, 64, 65, 66}) lengths.push_back(len);
  for (int len : lengths) {
    const int lastOfFirstLane = len % 4 == 0 ? len - 2 : len - 1;
    for (bool rising : {true, false}) {
      for (int place = 0; place < len; ++place) {
        SCOPED_TRACE(testing::Message() << (rising ? "rising" : "falling") << ", NaN at " << place);
        std::vector<double> v(len);
        for (int i = 0; i < len; ++i) v[i] = (rising ? i : len - i) - 0.5 * len;
        v[place] = nan;
        for (size_t offset : kEveryByteOffset) {
          CheckFrontEnds(v, offset);
          Guarded<double> buf(len, offset);
          Fill(buf, v);
          double lo, hi;
          ASSERT_EQ(vyxsMinMax_64f(buf.data(), len, &lo, &hi), vyxStsNoErr);
          EXPECT_EQ(std::isnan(lo), place == lastOfFirstLane);
          EXPECT_EQ(std::isnan(hi), place == lastOfFirstLane);
        }
      }
    }
  }
})

// ---- Kernels ------------------------------------------------------------------------------------

// One path's double kernels and its own vyxsMinMaxIndx_64f.
struct DoubleExtrema {
  decltype(&m7::ownvyxsMax_64f) max;
  decltype(&m7::ownsMaxIndx_64f_M7) maxIndx;
  decltype(&m7::ownsMinIndx_64f_M7) minIndx;
  decltype(&m7::MiniMax_64f_M7) minMax;
  decltype(&m7::vyxsMinMaxIndx_64f) minMaxIndx;
};
// The double kernels, and the path's own vyxsMinMaxIndx_64f, on v placed at offset.
void CheckDoubleKernels(const DoubleExtrema& k, const std::vector<double>& v, size_t offset) {
  const int len = static_cast<int>(v.size());
  Guarded<double> buf(len, offset);
  Fill(buf, v);
  const uintptr_t address = AddressOf(buf.data());
  const double max = ModelMax64f(v, address);
  const ValueIndex hiH = ModelTwoPass<true>(v, address);
  const ValueIndex loH = ModelTwoPass<false>(v, address);
  double lo, hi;
  ModelMinMax64f(v, &lo, &hi);
  SCOPED_TRACE(testing::Message() << len << " @" << offset);
  double value, gotLo, gotHi;
  int index, li, hiIndex;
  k.max(buf.data(), len, &value);
  EXPECT_EQ(BitsOf(value), BitsOf(max));
  k.maxIndx(buf.data(), len, &value, &index);
  EXPECT_EQ(BitsOf(value), BitsOf(hiH.value));
  EXPECT_EQ(index, hiH.index);
  k.minIndx(buf.data(), len, &value, &index);
  EXPECT_EQ(BitsOf(value), BitsOf(loH.value));
  EXPECT_EQ(index, loH.index);
  k.minMax(buf.data(), len, &gotLo, &gotHi);
  EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
  EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
  k.minMaxIndx(buf.data(), len, &gotLo, &li, &gotHi, &hiIndex);
  EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
  EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
  EXPECT_EQ(li, FirstHolding(v, lo));
  EXPECT_EQ(hiIndex, FirstHolding(v, hi));
}

TORVEL_PATH_TEST(Extrema, DoubleKernelsMatchModels, {
  const DoubleExtrema kernels = {P::ownvyxsMax_64f, P::ownsMaxIndx_64f_M7, P::ownsMinIndx_64f_M7,
                                 P::MiniMax_64f_M7, P::vyxsMinMaxIndx_64f};
  for (int len : ReduceLengths()) {
    for (Flavour flavour : kFlavours) {
      SCOPED_TRACE(testing::Message() << "flavour " << int(flavour));
      const auto v = ExtremaValues<double>(len, 17 * len + int(flavour), flavour);
      for (size_t offset : kReduceOffsets) CheckDoubleKernels(kernels, v, offset);
    }
  }
})

// Long vectors, several chunks of the first-occurrence tracking: the maximum (minimum) placed
// early, late, repeated in later chunks, as a signed zero, and with NaNs anywhere.
TORVEL_PATH_TEST(ExtremaLong, IndicesAcrossChunks, {
  const DoubleExtrema kernels = {P::ownvyxsMax_64f, P::ownsMaxIndx_64f_M7, P::ownsMinIndx_64f_M7,
                                 P::MiniMax_64f_M7, P::vyxsMinMaxIndx_64f};
  for (int len : {4096 * 3 + 5, 20000}) {
    for (Flavour flavour : kFlavours) {
      SCOPED_TRACE(testing::Message() << "flavour " << int(flavour));
      const auto base = ExtremaValues<double>(len, len + int(flavour), flavour);
      for (size_t offset : {0, 8}) CheckDoubleKernels(kernels, base, offset);
    }
    for (int place : {3, 4095, 4096, 9000, len - 1}) {
      SCOPED_TRACE(testing::Message() << "place " << place);
      auto v = ExtremaValues<double>(len, len, Flavour::kDistinct);
      v[place] = 1e9;  // the maximum, then again further on
      v[len - 1 - (len - 1 - place) / 2] = 1e9;
      v[(place + 5000) % len] = -1e9;
      for (size_t offset : {0, 8}) CheckDoubleKernels(kernels, v, offset);
    }
  }
})

TORVEL_PATH_TEST(Extrema, FloatKernelsMatchModels, {
  for (int len : ReduceLengths()) {
    for (Flavour flavour : kFlavours) {
      const auto v = ExtremaValues<float>(len, 13 * len + int(flavour), flavour);
      for (size_t offset : {0, 4, 8, 12, 16, 20, 28, 2}) {
        Guarded<float> buf(len, offset);
        Fill(buf, v);
        const float max = ModelMax32f(v, AddressOf(buf.data()));
        float lo, hi;
        ModelMinMax32f(v, &lo, &hi);
        SCOPED_TRACE(testing::Message() << len << " @" << offset << " flavour " << int(flavour));
        float value, gotLo, gotHi;
        P::ownvyxsMax_32f(buf.data(), len, &value);
        EXPECT_EQ(BitsOf(value), BitsOf(max));
        P::MiniMax_32f_M7(buf.data(), len, &gotLo, &gotHi);
        EXPECT_EQ(BitsOf(gotLo), BitsOf(lo));
        EXPECT_EQ(BitsOf(gotHi), BitsOf(hi));
      }
    }
  }
})

TORVEL_PATH_TEST(Extrema, FloatFindAndIndex, {
  for (int len : {8, 16, 24, 64, 1024}) {
    for (Flavour flavour : kFlavours) {
      const auto v = ExtremaValues<float>(len, 3 * len + int(flavour), flavour);
      Guarded<float> buf(len + 8, 0);
      Fill(buf, v);
      const float hi = ModelFind32f<true>(v), lo = ModelFind32f<false>(v);
      float got;
      P::ownsMaxFind_32f_M7(buf.data(), len, &got);
      EXPECT_EQ(BitsOf(got), BitsOf(hi)) << len;
      P::ownsMinFind_32f_M7(buf.data(), len, &got);
      EXPECT_EQ(BitsOf(got), BitsOf(lo)) << len;
      // The index search compares bit patterns: it finds a NaN, and tells -0 from +0.
      for (int at : {0, len / 3, len - 1}) {
        const float key = v[at];
        int expected = 0;
        while (BitsOf(v[expected]) != BitsOf(key)) ++expected;
        EXPECT_EQ(P::ownsIndx_32f_M7(buf.data(), len, &key), expected);
      }
    }
  }
  // The search is bounded by the length: a value present only past the end is not found.
  Guarded<float> buf(24, 0);
  std::vector<float> v(24, 1.0f);
  v[20] = 9.0f;
  const float nine = 9.0f, negZero = -0.0f;
  v[5] = 0.0f;
  Fill(buf, v);
  EXPECT_EQ(P::ownsIndx_32f_M7(buf.data(), 16, &nine), -1);
  EXPECT_EQ(P::ownsIndx_32f_M7(buf.data(), 3, &nine), -1);
  EXPECT_EQ(P::ownsIndx_32f_M7(buf.data(), 24, &nine), 20);
  EXPECT_EQ(P::ownsIndx_32f_M7(buf.data(), 24, &negZero), -1);
})

// ---- Integer kernels --------------------------------------------------------------------------

template <typename T>
std::vector<T> RandomInts(int n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(gen());
  return v;
}

// kernel(src, len, pMin, pMax); with kMaxOnly it leaves *pMin alone.
template <typename T, bool kMaxOnly = false, typename Kernel>
void CheckIntMinMax(Kernel kernel) {
  for (int len : ReduceLengths()) {
    const auto v = RandomInts<T>(len, len);
    T lo = v[0], hi = v[0];
    for (T x : v) {
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
    for (size_t offset : {size_t{0}, sizeof(T), size_t{8}}) {
      Guarded<T> buf(len, offset);
      Fill(buf, v);
      T gotLo = kMaxOnly ? lo : static_cast<T>(lo + 1), gotHi;  // to be overwritten
      kernel(buf.data(), len, &gotLo, &gotHi);
      EXPECT_EQ(gotLo, lo) << len << " @" << offset;
      EXPECT_EQ(gotHi, hi) << len << " @" << offset;
    }
  }
  // The extremes of the type, each in the last lane of a register and in the tail.
  for (int at : {0, 15, 16, 31, 32}) {
    std::vector<T> v(33, T(1));
    v[at] = std::numeric_limits<T>::max();
    v[(at + 9) % 33] = std::numeric_limits<T>::min();
    T gotLo = kMaxOnly ? std::numeric_limits<T>::min() : T(7), gotHi;
    kernel(v.data(), 33, &gotLo, &gotHi);
    EXPECT_EQ(gotLo, std::numeric_limits<T>::min());
    EXPECT_EQ(gotHi, std::numeric_limits<T>::max());
  }
}

TORVEL_PATH_TEST(Extrema, IntegerKernelsAreExact, {
  CheckIntMinMax<int16_t>(P::MiniMax_16s_M7);
  CheckIntMinMax<uint8_t>(P::MiniMax_8u_M7);
  CheckIntMinMax<uint16_t>(P::MiniMax_16u_M7);
  CheckIntMinMax<int32_t>(P::MiniMax_32s_M7);
  CheckIntMinMax<int16_t, true>(
      [](const int16_t* s, int n, int16_t*, int16_t* hi) { P::ownvyxsMax_16s(s, n, hi); });
})

TORVEL_PATH_TEST(Extrema, Int16FindAndIndex, {
  for (int len : {16, 32, 48, 1024}) {
    const auto v = RandomInts<int16_t>(len, len);
    Guarded<int16_t> buf(len, 0);
    Fill(buf, v);
    int16_t lo = v[0], hi = v[0];
    for (int16_t x : v) {
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
    EXPECT_EQ(P::ownsMaxFind_16s_M7(buf.data(), len), hi);
    EXPECT_EQ(P::ownsMinFind_16s_M7(buf.data(), len), lo);
    for (int at : {0, 5, len / 2, len - 1}) {
      int expected = 0;
      while (v[expected] != v[at]) ++expected;
      EXPECT_EQ(P::ownsIndx_16s_M7(buf.data(), len, v[at]), expected);
    }
  }
  // Bounded by the length; values outside the 16-bit range are never found.
  std::vector<int16_t> v(40, 3);
  v[35] = -7;
  v[2] = -1;
  EXPECT_EQ(P::ownsIndx_16s_M7(v.data(), 32, -7), -1);
  EXPECT_EQ(P::ownsIndx_16s_M7(v.data(), 40, -7), 35);
  EXPECT_EQ(P::ownsIndx_16s_M7(v.data(), 40, 65535), -1);
  EXPECT_EQ(P::ownsIndx_16s_M7(v.data(), 40, -1), 2);
})

}  // namespace
}  // namespace torvel::test
