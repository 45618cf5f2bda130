// Thresholds: the exported operation's checks and worked values, and every kernel against a
// scalar model of its rule, with NaNs, signed zeros and elements equal to the level.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "support/bits.h"
#include "support/guarded.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/signal/threshold.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Elements around the level: equal, neighbours, zeros of both signs, NaNs of both signs,
// infinities, extremes and random values.
template <typename T>
std::vector<T> Inputs(T level) {
  // The seed comes from the level cast to an integer, so each level draws its own fixed random
  // tail: level 1.0 seeds 18, and 0.0 and -0.0 both seed 17.
  std::mt19937_64 rng(static_cast<uint64_t>(level) + 17);
  std::vector<T> v;
  if constexpr (std::is_floating_point_v<T>) {
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // nextafter gives the values one step above and below the level, so elements just past it on
    // each side are checked besides the one equal to it; -nan differs from nan only in its sign
    // bit.
    v = {level,
         -level,
         std::nextafter(level, inf),
         std::nextafter(level, -inf),
         T(0),
         T(-0.0),
         nan,
         -nan,
         inf,
         -inf,
         std::numeric_limits<T>::max(),
         std::numeric_limits<T>::denorm_min()};
    // The random tail brings the count to 301, an odd length, so any block of a power-of-two
    // element count leaves a remainder.
    std::uniform_real_distribution<T> dist(-4, 4);
    while (v.size() < 301) v.push_back(dist(rng));
  } else {
    // Formed in 64 bits and wrapped into T: the negation and neighbours of the extremes.
    const int64_t l = level;
    // At an extreme level the wrap lands on the other extreme: for int16 level -32768, -l is 32768
    // and wraps to -32768, and l - 1 is -32769 and wraps to 32767.
    v = {level,
         static_cast<T>(-l),
         static_cast<T>(l + 1),
         static_cast<T>(l - 1),
         0,
         std::numeric_limits<T>::min(),
         std::numeric_limits<T>::max(),
         -1,
         1};
    // Drawn as int and then narrowed; values in [-300, 300] fit every T these tests use.
    std::uniform_int_distribution<int> dist(-300, 300);
    while (v.size() < 301) v.push_back(static_cast<T>(dist(rng)));
  }
  return v;
}

// Compares kernel(src, dst, n) with model(x) on the inputs at several destination offsets and
// short lengths; the in-place form (when given) on a copy.
template <typename T>
void CheckThreshold(const std::vector<T>& src, const std::function<void(const T*, T*, int)>& kernel,
                    const std::function<void(T*, int)>& inPlace, const std::function<T(T)>& model) {
  // Expected outputs come once from the scalar model and serve every offset and length below.
  std::vector<T> want(src.size());
  for (size_t i = 0; i < src.size(); ++i) want[i] = model(src[i]);
  const int n = static_cast<int>(src.size());
  // Steps by the element size through the first 16 bytes: doubles try offsets 0 and 8, floats 0,
  // 4, 8 and 12, and int16 eight offsets.
  for (size_t offset = 0; offset < 16; offset += sizeof(T)) {
    Guarded<T> dst(src.size(), offset);
    kernel(src.data(), dst.data(), n);
    // Unary + promotes the element, so a narrow integer prints as a number.
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(SameBits(dst[i], want[i]))
          << "offset " << offset << " element " << i << ": " << +src[i] << " gave " << +dst[i];
    // Checked after every call, so a write past either end of the n elements fails at the offset
    // that caused it.
    ASSERT_TRUE(dst.GuardsIntact());
    // An empty std::function tests false; the tests pass {} for kernels with no in-place form.
    if (inPlace) {
      Guarded<T> v(src.size(), offset);
      // The in-place kernel gets a copy of the same inputs at the same offset, so it is held to
      // the same want.
      std::memcpy(v.data(), src.data(), src.size() * sizeof(T));
      inPlace(v.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_TRUE(SameBits(v[i], want[i])) << "in place " << i;
      ASSERT_TRUE(v.GuardsIntact());
    }
  }
  // Short runs read from source element 3 and write with a destination offset of len % 3 elements:
  // length 5 gives an offset of 2 elements, and output i is compared with want[i + 3].
  for (int len = 1; len <= 20; ++len) {
    Guarded<T> dst(len, sizeof(T) * (len % 3));
    kernel(src.data() + 3, dst.data(), len);
    for (int i = 0; i < len; ++i) ASSERT_TRUE(SameBits(dst[i], want[i + 3])) << "length " << len;
    ASSERT_TRUE(dst.GuardsIntact());
  }
}

// ---- the exported operation
// ----------------------------------------------------------------------

TORVEL_PATH_TEST(Threshold, ChecksNullThenLengthThenBounds, {
  double src = 0.5, dst = 7.0;
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, nullptr, 0, 2.0, 0, 1.0, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(nullptr, &dst, 1, 0, 0, 1, 0), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, &dst, 0, 2.0, 0, 1.0, 0), vyxStsSizeErr);
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, &dst, 1, 2.0, 0, 1.0, 0), vyxStsThresholdErr);
  EXPECT_EQ(dst, 7.0);
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, &dst, 1, 1.0, 0, 1.0, 0), vyxStsNoErr);
  EXPECT_EQ(dst, 0.0) << "0.5 is below the level 1";
  // NaN levels pass the ordered bounds test.
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, &dst, 1, NAN, 0, 1.0, 0), vyxStsNoErr);
  EXPECT_EQ(P::vyxsThreshold_LTValGTVal_64f(&src, &dst, 1, 2.0, 0, NAN, 0), vyxStsNoErr);
})

TORVEL_DISPATCHED_TEST(Threshold, WorkedValues, {
  const double src[] = {-1.5, -1.0, 0.5, 1.0, 1.0000000000000002, -INFINITY, INFINITY, NAN};
  const double want[] = {-10, -1.0, 0.5, 1.0, 10, -10, 10, -10};
  double dst[8];
  ASSERT_EQ(vyxsThreshold_LTValGTVal_64f(src, dst, 8, -1, -10, 1, 10), vyxStsNoErr);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameBits(dst[i], want[i])) << i;
  const double zeros[2] = {-0.0, 0.0};
  ASSERT_EQ(vyxsThreshold_LTValGTVal_64f(zeros, dst, 2, 0, 5, 0, 6), vyxStsNoErr);
  EXPECT_EQ(BitsOf(dst[0]), BitsOf(-0.0));
  EXPECT_EQ(BitsOf(dst[1]), BitsOf(0.0));
})

// ---- two-sided kernels -------------------------------------------------------------------------

// valueGT above levelGT, else valueLT below levelLT or for a NaN, else x. With NaN or reversed
// levels every result is still one of x, valueLT and valueGT.
template <typename T>
T ModelTwoSided(T x, T levelLT, T valueLT, T levelGT, T valueGT) {
  // The GT test comes first, so with reversed levels lLT 2, lGT 1 the input 1.5 gives valueGT 8
  // and 0.5 gives valueLT 7; a NaN lGT means no x is ever above it.
  if (x > levelGT) return valueGT;
  // Negated so that a failed comparison picks valueLT: a NaN x does, and with a NaN levelLT every
  // x not above levelGT does.
  if (!(levelLT <= x)) return valueLT;
  return x;
}

TORVEL_PATH_TEST(Threshold, TwoSidedFloatKernels, {
  struct Levels {
    // Level and value of the LT side, then of the GT side, passed to the kernels by address.
    double lLT, vLT, lGT, vGT;
  };
  const Levels levels[] = {{-1, -10, 1, 10},    {0, 5, 0, 6},   {-0.0, 1, 0.0, 2},
                           {0.5, -0.0, 3, NAN}, {NAN, 7, 1, 8}, {-1, 7, NAN, 8},
                           {2, 7, 1, 8}};
  for (const Levels& l : levels) {
    // Captures l by value, so the model holds its own copy of the level set.
    const auto model64 = [l](double x) { return ModelTwoSided(x, l.lLT, l.vLT, l.lGT, l.vGT); };
    CheckThreshold<double>(
        Inputs<double>(1.0),
        [&](const double* s, double* d, int n) {
          P::ownvyxsThreshGTValLTVal_64f(s, d, n, &l.lLT, &l.vLT, &l.lGT, &l.vGT);
        },
        [&](double* v, int n) {
          P::ownvyxsThreshGTValLTVal_64f_I(v, n, &l.lLT, &l.vLT, &l.lGT, &l.vGT);
        },
        model64);
    // Narrowed once to float; a NaN stays a NaN and -0.0 keeps its sign, so each level set keeps
    // its special cases.
    const float f[4] = {float(l.lLT), float(l.vLT), float(l.lGT), float(l.vGT)};
    CheckThreshold<float>(
        Inputs<float>(1.0f),
        [&](const float* s, float* d, int n) {
          P::ownvyxsThreshGTValLTVal_32f(s, d, n, &f[0], &f[1], &f[2], &f[3]);
        },
        [&](float* v, int n) {
          P::ownvyxsThreshGTValLTVal_32f_I(v, n, &f[0], &f[1], &f[2], &f[3]);
        },
        [&](float x) { return ModelTwoSided(x, f[0], f[1], f[2], f[3]); });
  }
})

TORVEL_PATH_TEST(Threshold, TwoSidedIntegerKernels, {
  for (int16_t lLT : {int16_t(-100), int16_t(0), int16_t(-32768)}) {
    // The integer models use a plain x < lLT: with lLT -32768 no int16 is below it, so vLT never
    // appears.
    const int16_t lGT = 100, vLT = -7, vGT = 9;
    CheckThreshold<int16_t>(
        Inputs<int16_t>(lLT),
        [&](const int16_t* s, int16_t* d, int n) {
          P::ownvyxsThreshGTValLTVal_16s(s, d, n, lLT, vLT, lGT, vGT);
        },
        [&](int16_t* v, int n) { P::ownvyxsThreshGTValLTVal_16s_I(v, n, lLT, vLT, lGT, vGT); },
        [&](int16_t x) { return x > lGT   ? vGT
                                : x < lLT ? vLT
                                          : x; });
    // lLT is promoted to int before the product, so -32768 * 1000 gives -32768000 without
    // wrapping.
    const int32_t l32 = lLT * 1000;
    CheckThreshold<int32_t>(
        Inputs<int32_t>(l32),
        [&](const int32_t* s, int32_t* d, int n) {
          // Arguments run level LT, value LT, level GT, value GT, the order the model tests them;
          // with l32 = 0 only [0, 250] passes through unchanged.
          P::ownvyxsThreshLTValGTVal_32s(s, d, n, l32, -70000, 250, 90000);
        },
        [&](int32_t* v, int n) { P::ownvyxsThreshLTValGTVal_32s_I(v, n, l32, -70000, 250, 90000); },
        [&](int32_t x) { return x > 250   ? 90000
                                : x < l32 ? -70000
                                          : x; });
  }
})

// ---- clamping ----------------------------------------------------------------------------------

TORVEL_PATH_TEST(Threshold, ClampingKernels, {
  for (double level : {1.0, 0.0, -0.0, -2.5}) {
    // Relation 1 and 2 for the float kernel (1 from above, every other value from below), 0
    // and 2 for the double kernel (every non-zero value from above).
    for (int relation : {0, 1, 2}) {
      const bool above32 = relation == 1, above64 = relation != 0;
      // Above keeps x only when x < l and otherwise gives the level, so a NaN becomes the level
      // and -0.0 against +0.0 gives +0.0; below keeps x only when x > l, so a NaN again gives the
      // level.
      const auto model = [](auto x, auto l, bool above) {
        return above ? (x < l ? x : l) : (x > l ? x : l);
      };
      CheckThreshold<double>(
          Inputs<double>(level),
          [&](const double* s, double* d, int n) {
            P::ownvyxsThresh_64f(&level, s, d, n, relation);
          },
          [&](double* v, int n) { P::ownvyxsThresh_64f_I(&level, v, n, relation); },
          [&](double x) { return model(x, level, above64); });
      const float lf = static_cast<float>(level);
      CheckThreshold<float>(
          Inputs<float>(lf),
          [&](const float* s, float* d, int n) { P::ownvyxsThresh_32f(&lf, s, d, n, relation); },
          [&](float* v, int n) { P::ownvyxsThresh_32f_I(&lf, v, n, relation); },
          [&](float x) { return model(x, lf, above32); });
      // The int16 level is the double scaled by 100: 1.0 gives 100, -2.5 gives -250 and both zeros
      // give 0; this kernel is held to the double kernel's side rule and has no in-place form
      // here.
      const int16_t l16 = static_cast<int16_t>(level * 100);
      CheckThreshold<int16_t>(
          Inputs<int16_t>(l16),
          [&](const int16_t* s, int16_t* d, int n) {
            // Takes its level by value, where the float kernels take a pointer.
            P::ownvyxsThresh_16s(l16, s, d, n, relation);
          },
          {}, [&](int16_t x) { return model(x, l16, above64); });
    }
  }
  // The worked cases: a NaN becomes the level on either side; -0.0 clamped from above by +0.0
  // gives +0.0.
  const double one = 1.0, zero = 0.0;
  const double src[3] = {2.0, NAN, 0.5};
  double dst[3];
  P::ownvyxsThresh_64f(&one, src, dst, 3, 1);
  EXPECT_EQ(dst[0], 1.0);
  EXPECT_EQ(dst[1], 1.0);
  EXPECT_EQ(dst[2], 0.5);
  const double negZero = -0.0;
  P::ownvyxsThresh_64f(&zero, &negZero, dst, 1, 1);
  EXPECT_EQ(BitsOf(dst[0]), BitsOf(0.0));
})

TORVEL_PATH_TEST(Threshold, Int32LevelKernels, {
  for (int32_t level : {0, 77, -123456, INT32_MIN, INT32_MAX}) {
    // Inputs wraps the neighbours of the extremes, so level INT32_MAX also brings INT32_MIN; at
    // level INT32_MIN nothing lies below it and the LT kernel must copy every element.
    CheckThreshold<int32_t>(
        Inputs<int32_t>(level),
        [&](const int32_t* s, int32_t* d, int n) { P::ownvyxsThreshold_LT_32s(s, d, n, level); },
        [&](int32_t* v, int n) { P::ownvyxsThreshold_LT_32s_I(v, n, level); },
        [&](int32_t x) { return x < level ? level : x; });
    // Clamps from above: at level INT32_MAX nothing exceeds it, so every element passes unchanged.
    CheckThreshold<int32_t>(
        Inputs<int32_t>(level),
        [&](const int32_t* s, int32_t* d, int n) { P::ownvyxsThreshold_GT_32s(s, d, n, level); },
        [&](int32_t* v, int n) { P::ownvyxsThreshold_GT_32s_I(v, n, level); },
        [&](int32_t x) { return x > level ? level : x; });
  }
})

// The in-place int32 kernels leave a block alone when nothing in it changes: a read-only page
// of elements that already satisfy the threshold is not written at all.
TORVEL_PATH_TEST(Threshold, InPlaceInt32KernelsWriteOnlyChangedBlocks, {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  int32_t* v = static_cast<int32_t*>(mem) + 1;  // a head element before the first block
  const int n = static_cast<int>(page / 4) - 2;
  for (int i = 0; i < n; ++i) v[i] = i % 50;
  ASSERT_EQ(mprotect(mem, page, PROT_READ), 0);
  P::ownvyxsThreshold_LT_32s_I(v, n, 0);
  P::ownvyxsThreshold_GT_32s_I(v, n, 49);
  P::ownvyxsThreshLTValGTVal_32s_I(v, n, 0, -5, 49, 99);
  ASSERT_EQ(mprotect(mem, page, PROT_READ | PROT_WRITE), 0);
  v[n / 2] = -3;
  P::ownvyxsThreshold_LT_32s_I(v, n, 0);
  EXPECT_EQ(v[n / 2], 0);
  munmap(mem, page);
})

// ---- value thresholds --------------------------------------------------------------------------

TORVEL_PATH_TEST(Threshold, ValueKernels, {
  for (double level : {0.0, 1.0, -0.0}) {
    const double value = 5.0;
    // The LT model keeps x only when level <= x, so a NaN becomes the value and -0.0 at level 0.0
    // is kept; the GT model replaces only when level < x, so a NaN is kept.
    CheckThreshold<double>(
        Inputs<double>(level),
        [&](const double* s, double* d, int n) {
          P::ownvyxsThreshLTValue_64f(s, d, n, &level, &value);
        },
        [&](double* v, int n) { P::ownvyxsThreshLTValue_64f_I(v, n, &level, &value); },
        [&](double x) { return level <= x ? x : value; });
    CheckThreshold<double>(
        Inputs<double>(level),
        [&](const double* s, double* d, int n) {
          P::ownvyxsThreshGTValue_64f(s, d, n, &level, &value);
        },
        [&](double* v, int n) { P::ownvyxsThreshGTValue_64f_I(v, n, &level, &value); },
        [&](double x) { return level < x ? value : x; });
    // The float kernels replace with -2.0 and are checked without an in-place form.
    const float lf = static_cast<float>(level), vf = -2.0f;
    CheckThreshold<float>(
        Inputs<float>(lf),
        [&](const float* s, float* d, int n) { P::ownvyxsThreshLTValue_32f(s, d, n, &lf, &vf); },
        {}, [&](float x) { return lf <= x ? x : vf; });
    CheckThreshold<float>(
        Inputs<float>(lf),
        [&](const float* s, float* d, int n) { P::ownvyxsThreshGTValue_32f(s, d, n, &lf, &vf); },
        {}, [&](float x) { return lf < x ? vf : x; });
  }
  for (int16_t level : {int16_t(0), int16_t(-200), int16_t(32767), int16_t(-32768)}) {
    // Values include -32768 and -1 besides 5, so a replacement may itself be the type's extreme.
    for (int16_t value : {int16_t(5), int16_t(-32768), int16_t(-1)}) {
      // At level -32768 no element is below the level, and at 32767 none is above it in the GT
      // check that follows.
      CheckThreshold<int16_t>(
          Inputs<int16_t>(level),
          [&](const int16_t* s, int16_t* d, int n) {
            P::ownvyxsThreshLTValue_16s(s, d, n, level, value);
          },
          {}, [&](int16_t x) { return x < level ? value : x; });
      CheckThreshold<int16_t>(
          Inputs<int16_t>(level),
          [&](const int16_t* s, int16_t* d, int n) {
            P::ownvyxsThreshGTValue_16s(s, d, n, level, value);
          },
          {}, [&](int16_t x) { return x > level ? value : x; });
    }
  }
  const double src[4] = {-1, 0, NAN, 1};
  const double level = 0, value = 5;
  double dst[4];
  P::ownvyxsThreshLTValue_64f(src, dst, 4, &level, &value);
  EXPECT_EQ(dst[0], 5);
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2], 5);
  P::ownvyxsThreshGTValue_64f(src, dst, 4, &level, &value);
  EXPECT_TRUE(std::isnan(dst[2]));
  EXPECT_EQ(dst[3], 5);
})

// ---- absolute-value thresholds
// -------------------------------------------------------------------

template <typename T>
T ModelGTAbs(T x, T level) {
  // Clamps x into [-level, level]: x < level fails for a NaN, so y is the level; at level 2, -3
  // becomes -2 and a NaN becomes 2.
  const T y = x < level ? x : level;
  // T(0) - level rather than -level: at level 0.0 the lower bound is +0.0, so a -0.0 input ends as
  // +0.0; for int16 the subtraction runs in int and 0 - 32767 fits back.
  const T negative = T(0) - level;
  return y > negative ? y : negative;
}

template <typename T>
T ModelLTAbsFloat(T x, T level) {
  // A NaN magnitude fails magnitude > level and takes the level; signbit then restores the input's
  // sign, so -NaN at level 0 gives -0.0.
  const T magnitude = std::fabs(x);
  const T kept = magnitude > level ? magnitude : level;
  return std::signbit(x) ? -kept : kept;
}

template <typename T>
T ModelLTAbsInt(T x, T level) {
  // Zero counts as non-negative and rises to +level.
  if (x >= 0) return x > level ? x : level;
  // A negative input stays when at or beyond -level: level 100 sends -99 to -100 and keeps -32768.
  const T negative = static_cast<T>(-level);
  return x < negative ? x : negative;
}

TORVEL_PATH_TEST(Threshold, AbsoluteValueKernels, {
  for (double level : {2.0, 0.0, 0.25}) {
    const float lf = static_cast<float>(level);
    CheckThreshold<double>(
        Inputs<double>(level),
        [&](const double* s, double* d, int n) { P::ownvyxsThreshold_GTAbs_64f(s, d, n, &level); },
        {}, [&](double x) { return ModelGTAbs(x, level); });
    CheckThreshold<float>(
        Inputs<float>(lf),
        [&](const float* s, float* d, int n) { P::ownvyxsThreshold_GTAbs_32f(s, d, n, &lf); }, {},
        [&](float x) { return ModelGTAbs(x, lf); });
    CheckThreshold<double>(
        Inputs<double>(level),
        [&](const double* s, double* d, int n) { P::ownvyxsThreshold_LTAbs_64f(s, d, n, &level); },
        {}, [&](double x) { return ModelLTAbsFloat(x, level); });
    CheckThreshold<float>(
        Inputs<float>(lf),
        [&](const float* s, float* d, int n) { P::ownvyxsThreshold_LTAbs_32f(s, d, n, &lf); }, {},
        [&](float x) { return ModelLTAbsFloat(x, lf); });
  }
  for (int16_t level : {int16_t(2), int16_t(0), int16_t(100), int16_t(32767)}) {
    // At level 32767 the lower bound is -32767, so ModelGTAbs raises -32768 to it.
    CheckThreshold<int16_t>(
        Inputs<int16_t>(level),
        [&](const int16_t* s, int16_t* d, int n) { P::ownvyxsThreshold_GTAbs_16s(s, d, n, level); },
        {}, [&](int16_t x) { return ModelGTAbs<int16_t>(x, level); });
    CheckThreshold<int16_t>(
        Inputs<int16_t>(level),
        [&](const int16_t* s, int16_t* d, int n) { P::ownvyxsThreshold_LTAbs_16s(s, d, n, level); },
        {}, [&](int16_t x) { return ModelLTAbsInt<int16_t>(x, level); });
    // Scales the int16 level into int32 range: 2 gives 131074 and 32767 gives 2147450879, still
    // below INT32_MAX.
    const int32_t l32 = level * 65537;
    CheckThreshold<int32_t>(
        Inputs<int32_t>(l32),
        [&](const int32_t* s, int32_t* d, int n) { P::ownvyxsThreshold_GTAbs_32s(s, d, n, l32); },
        {}, [&](int32_t x) { return ModelGTAbs<int32_t>(x, l32); });
    // At level 0 the LT model leaves every element as it is, while ModelGTAbs above turns every
    // element into 0.
    CheckThreshold<int32_t>(
        Inputs<int32_t>(l32),
        [&](const int32_t* s, int32_t* d, int n) { P::ownvyxsThreshold_LTAbs_32s(s, d, n, l32); },
        {}, [&](int32_t x) { return ModelLTAbsInt<int32_t>(x, l32); });
  }
  // Worked cases with level 2 (and 100 for the most negative int16).
  const double two = 2.0;
  const double src[4] = {-3, 3, -2, NAN};
  double dst[4];
  P::ownvyxsThreshold_GTAbs_64f(src, dst, 4, &two);
  EXPECT_EQ(dst[0], -2);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], -2);
  EXPECT_EQ(dst[3], 2);
  const double small[3] = {-1, 1, -3};
  P::ownvyxsThreshold_LTAbs_64f(small, dst, 3, &two);
  EXPECT_EQ(dst[0], -2);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], -3);
  const int16_t ints[3] = {-32768, -99, 0};
  int16_t out[3];
  P::ownvyxsThreshold_LTAbs_16s(ints, out, 3, 100);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], -100);
  EXPECT_EQ(out[2], 100);
  const double negNaN = -NAN, zero = 0.0;
  P::ownvyxsThreshold_LTAbs_64f(&negNaN, dst, 1, &zero);
  EXPECT_EQ(BitsOf(dst[0]), BitsOf(-0.0)) << "a NaN gives the level with its sign";
})

}  // namespace
}  // namespace torvel::test
