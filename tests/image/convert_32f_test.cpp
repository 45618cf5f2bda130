// Float-to-integer image conversions and their half-away finishers: argument checks and their
// order, the worked example, saturation in every round mode, value models at many widths, steps
// and addresses (the fourth channel and everything around the region untouched), a region
// without gaps equal to the same region row by row, the caller's MXCSR after the call from every
// rounding field with denormals-are-zero and flush-to-zero preset, and every path giving the same
// bytes.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/convert_32f.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr uint32_t kNearest = 0x0000, kDown = 0x2000, kUp = 0x4000, kTowardZero = 0x6000;
constexpr uint32_t kField = 0x6000, kDaz = 0x40, kFtz = 0x8000;
constexpr uint32_t kInvalid = 0x1, kPrecision = 0x20;

// ---- Value model -----------------------------------------------------------------------------

// x limited to T's range (NaN to the upper bound), then truncated (round mode 0), rounded to
// nearest even (1) or half away from zero (any other value).
template <class T>
int64_t ModeModel(float x, int roundMode) {
  const double lo = double(std::numeric_limits<T>::min()),
               hi = double(std::numeric_limits<T>::max());
  if (std::isnan(x)) return int64_t(hi);
  const double v = double(x) > hi ? hi : double(x) < lo ? lo : double(x);
  if (roundMode == 0) return int64_t(std::trunc(v));
  const double a = std::fabs(v);
  double r = std::floor(a);
  const double d = a - r;
  if (roundMode == 1 ? d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0) : d >= 0.5) r += 1;
  return int64_t(std::copysign(r, v));
}

// ---- Images ----------------------------------------------------------------------------------

// rows rows of rowBytes bytes, step bytes apart (rows may overlap when the step is smaller), the
// first `offset` bytes past a 64-byte boundary, inside an arena of canaries.
class Plane {
 public:
  Plane(int rows, size_t rowBytes, int step, size_t offset)
      : arena_(128 + offset + size_t(rows - 1) * size_t(step) + rowBytes),
        offset_(offset),
        step_(step) {}
  uint8_t* Row(int y) { return arena_.At(64 + offset_ + size_t(y) * size_t(step_)); }
  size_t RowOffset(int y) const { return 64 + offset_ + size_t(y) * size_t(step_); }
  int Step() const { return step_; }
  Arena& Storage() { return arena_; }

 private:
  Arena arena_;
  size_t offset_;
  int step_;
};

using ImageFn = std::function<StatusCode(const float*, int, uint8_t*, int, ImageSize, int)>;

template <class T>
ImageFn Erase(StatusCode (*fn)(const float*, int, T*, int, ImageSize, int)) {
  return [fn](const float* s, int ss, uint8_t* d, int ds, ImageSize roi, int mode) {
    return fn(s, ss, reinterpret_cast<T*>(d), ds, roi, mode);
  };
}

struct ImageOp {
  std::string name;
  int channels;       // source floats per pixel: 1, or 4 of which 3 are converted
  int dstBytes;       // bytes per destination element
  bool keepsInvalid;  // half away: the finisher gives MXCSR back whole when invalid changed
  ImageFn fn;
  std::function<int64_t(float, int)> model;
};

#define TORVEL_IMAGE_OPS(P)                                                                \
  std::vector<ImageOp> {                                                                   \
    {"8u_C1R", 1, 1, true, Erase(P::vyxiConvert_32f8u_C1R), ModeModel<uint8_t>},           \
        {"8u_AC4R", 4, 1, false, Erase(P::vyxiConvert_32f8u_AC4R), ModeModel<uint8_t>},    \
        {"16s_AC4R", 4, 2, true, Erase(P::vyxiConvert_32f16s_AC4R), ModeModel<int16_t>},   \
        {"16u_AC4R", 4, 2, false, Erase(P::vyxiConvert_32f16u_AC4R), ModeModel<uint16_t>}, \
  }

// A region of width x height pixels and its destination, laid out as asked; the source's
// channels come from value(x, y, c).
struct Layout {
  int width, height;
  int srcPad, dstPad;  // bytes added to the row length for the step (negative: smaller steps)
  size_t srcOffset, dstOffset;
};

struct Images {
  Images(const ImageOp& op, const Layout& l)
      : srcRow(size_t(l.width) * op.channels * 4),
        dstRow(size_t(l.width) * op.channels * op.dstBytes),
        src(l.height, srcRow, int(srcRow) + l.srcPad, l.srcOffset),
        dst(l.height, dstRow, int(dstRow) + l.dstPad, l.dstOffset) {}
  size_t srcRow, dstRow;
  Plane src, dst;
};

template <class Value>
void FillSource(const ImageOp& op, const Layout& l, Plane& src, Value value) {
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x)
      for (int c = 0; c < op.channels; ++c) {
        const float v = value(x, y, c);
        std::memcpy(src.Row(y) + (size_t(x) * op.channels + c) * 4, &v, 4);
      }
}

// The destination bytes the model gives: rows in ascending order (so overlapping rows end as the
// last one wrote them), channels 0 to 2 of four, values read back from the source as it lies.
std::vector<uint8_t> Expected(const ImageOp& op, const Layout& l, Images& im, int roundMode) {
  std::vector<uint8_t> e = im.dst.Storage().Snapshot();
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x)
      for (int c = 0; c < (op.channels == 4 ? 3 : 1); ++c) {
        float v;
        std::memcpy(&v, im.src.Row(y) + (size_t(x) * op.channels + c) * 4, 4);
        const uint64_t bits = uint64_t(op.model(v, roundMode));
        std::memcpy(&e[im.dst.RowOffset(y) + (size_t(x) * op.channels + c) * op.dstBytes], &bits,
                    size_t(op.dstBytes));
      }
  return e;
}

StatusCode RunOp(const ImageOp& op, const Layout& l, Images& im, int roundMode) {
  return op.fn(reinterpret_cast<const float*>(im.src.Row(0)), im.src.Step(), im.dst.Row(0),
               im.dst.Step(), {l.width, l.height}, roundMode);
}

// Sources that exercise every bound: specials, halves, values around the bounds of each
// destination, and random values of every size.
float AnyValue(std::mt19937& rng) {
  static const float kSpecial[] = {0.0f,
                                   -0.0f,
                                   INFINITY,
                                   -INFINITY,
                                   FloatFromBits(0x7FC00000),
                                   FloatFromBits(0xFF800001),
                                   FLT_MIN,
                                   FloatFromBits(1),
                                   0.49999997f,
                                   0.5f,
                                   -0.5f,
                                   2.5f,
                                   -2.5f,
                                   3.5f,
                                   254.5f,
                                   255.5f,
                                   -3.0f,
                                   32767.5f,
                                   -32768.5f,
                                   65535.5f,
                                   65534.5f,
                                   1e10f,
                                   -1e10f,
                                   8388609.0f};
  switch (rng() % 4) {
    case 0:
      return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
    case 1:
      return float(int(rng() % 140000) - 70000) + 0.5f * float(rng() % 2);
    case 2:
      return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
    default:
      return std::uniform_real_distribution<float>(-70000.0f, 70000.0f)(rng);
  }
}

// Runs the operation and holds the destination to the model.
::testing::AssertionResult CheckImage(const ImageOp& op, const Layout& l, int roundMode,
                                      std::mt19937& rng) {
  Images im(op, l);
  FillSource(op, l, im.src, [&](int, int, int) { return AnyValue(rng); });
  const std::vector<uint8_t> expected = Expected(op, l, im, roundMode);
  const StatusCode st = RunOp(op, l, im, roundMode);
  if (st != vyxStsNoErr) return ::testing::AssertionFailure() << "status " << st;
  return im.dst.Storage().Equals(expected)
         << " (" << op.name << " " << l.width << "x" << l.height << " pads " << l.srcPad << "/"
         << l.dstPad << " offsets " << l.srcOffset << "/" << l.dstOffset << " round mode "
         << roundMode << ")";
}

// ---- Checks ----------------------------------------------------------------------------------

// Null pointers first (also with a bad size), then the size, then the steps (a zero width with a
// zero step is a size error); nothing written and MXCSR untouched.
TORVEL_PATH_TEST(Convert32f, ChecksInOrderAndWriteNothing, {
  struct Case {
    bool nullSrc, nullDst;
    int w, h, srcStep, dstStep;
    StatusCode status;
  };
  const Case cases[] = {
      {true, false, 4, 2, 64, 64, vyxStsNullPtrErr}, {false, true, 4, 2, 64, 64, vyxStsNullPtrErr},
      {true, false, 0, 2, 0, 0, vyxStsNullPtrErr},   {false, false, 0, 2, 0, 0, vyxStsSizeErr},
      {false, false, 4, 0, 64, 64, vyxStsSizeErr},   {false, false, -1, 2, 64, 64, vyxStsSizeErr},
      {false, false, 4, -3, 64, 64, vyxStsSizeErr},  {false, false, 4, 2, 0, 64, vyxStsStepErr},
      {false, false, 4, 2, 64, 0, vyxStsStepErr},    {false, false, 4, 2, -64, 64, vyxStsStepErr},
      {false, false, 4, 2, 64, -32, vyxStsStepErr}};
  for (const ImageOp& op : TORVEL_IMAGE_OPS(P))
    for (const Case& c : cases)
      for (const int roundMode : {0, 1, 2}) {
        Plane src(2, 64, 64, 0), dst(2, 64, 64, 0);
        const std::vector<uint8_t> before = dst.Storage().Snapshot();
        const uint32_t start = kMxcsrDefault | kUp | kPrecision;
        uint32_t after;
        StatusCode st;
        {
          const ScopedMxcsr scoped(start);
          st = op.fn(c.nullSrc ? nullptr : reinterpret_cast<const float*>(src.Row(0)), c.srcStep,
                     c.nullDst ? nullptr : dst.Row(0), c.dstStep, {c.w, c.h}, roundMode);
          after = _mm_getcsr();
        }
        EXPECT_EQ(st, c.status) << op.name << " " << c.w << "x" << c.h << " steps " << c.srcStep
                                << "/" << c.dstStep;
        EXPECT_TRUE(dst.Storage().Equals(before)) << op.name;
        EXPECT_EQ(after, start) << op.name;
      }
})

// ---- Values ----------------------------------------------------------------------------------

// The pixel (254.5, -3.0, NaN, anything) over (9, 9, 9, 77): (254, 0, 255, 77) in round modes 1
// and 0, (255, 0, 255, 77) in round mode 7, alone and repeated across the block paths.
TORVEL_PATH_TEST(Convert32f, WorkedExample, {
  struct Case {
    int roundMode;
    uint8_t first;
  };
  for (const Case c : {Case{1, 254}, Case{0, 254}, Case{7, 255}})
    for (const int width : {1, 4, 9})
      for (const size_t srcOffset : {0, 8}) {
        std::vector<float> src(size_t(width) * 4 + 4);
        std::vector<uint8_t> dst(size_t(width) * 4);
        float* s = src.data() + srcOffset / 4;
        for (int x = 0; x < width; ++x) {
          const float pixel[4] = {254.5f, -3.0f, FloatFromBits(0x7FC00000),
                                  FloatFromBits(0x7F800123)};
          std::memcpy(s + 4 * x, pixel, 16);
          const uint8_t old[4] = {9, 9, 9, 77};
          std::memcpy(&dst[4 * size_t(x)], old, 4);
        }
        ASSERT_EQ(P::vyxiConvert_32f8u_AC4R(s, 16 * width, dst.data(), 4 * width, {width, 1},
                                            c.roundMode),
                  vyxStsNoErr);
        for (int x = 0; x < width; ++x) {
          EXPECT_EQ(dst[4 * x], c.first) << "round mode " << c.roundMode << " pixel " << x;
          EXPECT_EQ(dst[4 * x + 1], 0);
          EXPECT_EQ(dst[4 * x + 2], 255);
          EXPECT_EQ(dst[4 * x + 3], 77);
        }
      }
})

// 16s in every round mode: whatever rounds to 32768 or more gives 32767, below -32768 gives
// -32768, and the infinities their bounds; 2.5, -2.5 and 32766.5 show each rounding. Four pixels
// of three values, the fourth channel of each a NaN that keeps its destination value.
TORVEL_PATH_TEST(Convert32f, SaturationOf16sInEveryRoundMode, {
  const float in[12] = {32767.5f,  32767.75f, 32768.0f,  1e9f, INFINITY, -32768.5f,
                        -32769.0f, -1e9f,     -INFINITY, 2.5f, -2.5f,    32766.5f};
  struct Case {
    int roundMode;
    int16_t half, minusHalf, below;  // 2.5, -2.5, 32766.5
  };
  for (const Case c : {Case{0, 2, -2, 32766}, Case{1, 2, -2, 32766}, Case{2, 3, -3, 32767},
                       Case{-1, 3, -3, 32767}, Case{1000, 3, -3, 32767}}) {
    const int16_t expected[12] = {32767,  32767,  32767,  32767,  32767,       -32768,
                                  -32768, -32768, -32768, c.half, c.minusHalf, c.below};
    alignas(16) float src[16];
    for (int i = 0; i < 16; ++i)
      src[i] = i % 4 == 3 ? FloatFromBits(0x7FC00000) : in[i / 4 * 3 + i % 4];
    for (const int width : {1, 4}) {
      int16_t dst[16];
      for (int16_t& d : dst) d = 1234;
      // One row of four pixels, or one pixel in each of four rows.
      const int rows = 4 / width;
      ASSERT_EQ(
          P::vyxiConvert_32f16s_AC4R(src, 16 * width, dst, 8 * width, {width, rows}, c.roundMode),
          vyxStsNoErr);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dst[i], i % 4 == 3 ? 1234 : expected[i / 4 * 3 + i % 4])
            << "round mode " << c.roundMode << " element " << i;
    }
  }
})

// Widths 1 to 17 and a few larger, one and three rows, gapless and padded rows, steps smaller than
// a row, sources at 4, 8 and 12 bytes (and one byte) past a 16-byte boundary and destinations at
// 4 modulo 8 and off their element size; the caller's rounding is upward, which the conversion
// must not use.
TORVEL_PATH_TEST(Convert32f, MatchesTheModelAtEveryWidthAndLayout, {
  std::mt19937 rng(51);
  struct Placement {
    int srcPad, dstPad;  // bytes beyond the row; -1: a step one pixel shorter than the row
    size_t srcOffset, dstOffset;
  };
  const Placement placements[] = {{0, 0, 0, 0},  {16, 3, 4, 4},  {32, 8, 8, 1},
                                  {4, 0, 12, 2}, {64, 16, 1, 6}, {-1, -1, 0, 8}};
  // Every round mode other than 0 and 1 rounds half away from zero.
  const int halfAway[] = {2, -1, 1000, INT32_MIN, 7};
  const ScopedMxcsr scoped(kMxcsrDefault | kUp);
  for (const ImageOp& op : TORVEL_IMAGE_OPS(P))
    for (int width = 1; width <= 40; width += width < 17 ? 1 : 8)
      for (const int height : {1, 3})
        for (const Placement& p : placements)
          for (const int roundMode : {0, 1, halfAway[width % 5]}) {
            if (p.srcPad < 0 && width == 1) continue;
            const Layout l = {width,
                              height,
                              p.srcPad < 0 ? -op.channels * 4 : p.srcPad,
                              p.dstPad < 0 ? -op.channels * op.dstBytes : p.dstPad,
                              p.srcOffset,
                              p.dstOffset};
            ASSERT_TRUE(CheckImage(op, l, roundMode, rng));
          }
})

// A region stored without gaps (one run of width x height pixels) gives the same pixels as the
// same values with padded rows, converted row by row.
TORVEL_PATH_TEST(Convert32f, GaplessImageEqualsRowByRow, {
  for (const ImageOp& op : TORVEL_IMAGE_OPS(P))
    for (const int roundMode : {0, 1, 2})
      for (const int width : {1, 3, 8, 13}) {
        const int height = 5;
        const Layout gapless = {width, height, 0, 0, 4, 0};
        const Layout padded = {width, height, 20, 6, 4, 0};
        Images a(op, gapless), b(op, padded);
        std::mt19937 rng(52);
        std::vector<float> values;
        for (int i = 0; i < width * height * op.channels; ++i) values.push_back(AnyValue(rng));
        const auto value = [&](int x, int y, int c) {
          return values[size_t((y * width + x) * op.channels + c)];
        };
        FillSource(op, gapless, a.src, value);
        FillSource(op, padded, b.src, value);
        ASSERT_EQ(RunOp(op, gapless, a, roundMode), vyxStsNoErr);
        ASSERT_EQ(RunOp(op, padded, b, roundMode), vyxStsNoErr);
        // The converted channels (the fourth keeps each arena's own canary).
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < (op.channels == 4 ? 3 : 1); ++c) {
              const size_t at = (size_t(x) * op.channels + c) * op.dstBytes;
              ASSERT_EQ(std::memcmp(a.dst.Row(y) + at, b.dst.Row(y) + at, size_t(op.dstBytes)), 0)
                  << op.name << " width " << width << " pixel " << x << "," << y << " round mode "
                  << roundMode;
            }
      }
})

// ---- MXCSR -----------------------------------------------------------------------------------

// What MXCSR holds after a conversion that started from `start`, row by row, over exact integers
// in range (no flag of their own in round modes 0 and 1; precision from x + 0.5 in the half-away
// mode) and a NaN in the rows nanRows marks (invalid-operation where it is limited). Where the
// rounding field had to change, the caller's word comes back whole after the rows, flags
// included. Where it already was the wanted one, the flags the rows raise stay, except that a
// finisher that keeps invalid-operation loads its own entry word back when that flag changed, so
// the flags of earlier rows stay and those of its row go. Denormals-are-zero and flush-to-zero
// come back in every case.
uint32_t ExpectedAfter(const ImageOp& op, uint32_t start, int roundMode,
                       const std::vector<bool>& nanRows) {
  const uint32_t wanted = roundMode == 1 ? kNearest : kTowardZero;
  if ((start & kField) != wanted) return start;
  const bool halfAway = roundMode != 0 && roundMode != 1;
  uint32_t state = start;
  for (const bool nan : nanRows) {
    const uint32_t raised = (halfAway ? kPrecision : 0) | (nan ? kInvalid : 0);
    if (halfAway && op.keepsInvalid && nan && !(state & kInvalid)) continue;
    state |= raised;
  }
  return state;
}

// Two rows with the NaN in the second, converted row by row (padded) or as one run (gapless).
TORVEL_PATH_TEST(Convert32f, CallerMxcsrAfterTheCall, {
  for (const bool gapless : {false, true})
    for (const ImageOp& op : TORVEL_IMAGE_OPS(P))
      for (const uint32_t field : {kNearest, kDown, kUp, kTowardZero})
        for (const uint32_t control : {0u, kDaz, kFtz, kDaz | kFtz})
          for (const uint32_t flags : {0u, kInvalid, kPrecision})
            for (const int roundMode : {0, 1, 2, 7, -1})
              for (const bool nan : {false, true}) {
                const uint32_t start = kMxcsrDefault | field | control | flags;
                const Layout l = {5, 2, gapless ? 0 : 16, gapless ? 0 : 4, 0, 0};
                Images im(op, l);
                FillSource(op, l, im.src, [&](int x, int y, int c) {
                  return nan && x == 2 && y == 1 && c == 0 ? FloatFromBits(0x7FC00000)
                                                           : float((x * 7 + y * 3 + c * 5) % 200);
                });
                const std::vector<uint8_t> expected = Expected(op, l, im, roundMode);
                uint32_t after;
                {
                  const ScopedMxcsr scoped(start);
                  ASSERT_EQ(RunOp(op, l, im, roundMode), vyxStsNoErr);
                  after = _mm_getcsr();
                }
                const std::vector<bool> nanRows =
                    gapless ? std::vector<bool>{nan} : std::vector<bool>{false, nan};
                EXPECT_EQ(after, ExpectedAfter(op, start, roundMode, nanRows))
                    << std::hex << op.name << " from 0x" << start << std::dec << " round mode "
                    << roundMode << (nan ? " with NaN" : "") << (gapless ? ", gapless" : "");
                ASSERT_TRUE(im.dst.Storage().Equals(expected)) << op.name;
              }
})

// A NaN (quiet or signalling) in the fourth channel of every pixel, the other channels in range,
// leaves the invalid-operation flag clear, whichever path converts the pixel; the rounding field
// is the wanted one already, so nothing would wipe a raised flag.
TORVEL_PATH_TEST(Convert32f, FourthChannelNanLeavesTheInvalidFlag, {
  for (const ImageOp& op : TORVEL_IMAGE_OPS(P)) {
    if (op.channels != 4) continue;
    for (const int roundMode : {0, 1, 2})
      for (const int width : {1, 2, 3, 5, 9})
        for (const size_t srcOffset : {0, 8, 4})
          for (const size_t dstOffset : {0, 4, 2}) {
            const Layout l = {width, 2, 0, 0, srcOffset, dstOffset};
            Images im(op, l);
            FillSource(op, l, im.src, [](int x, int, int c) {
              return c == 3 ? FloatFromBits(x % 2 ? 0x7F800001 : 0xFFC00000)
                            : float(c * 40 + x) + 0.25f;
            });
            const std::vector<uint8_t> expected = Expected(op, l, im, roundMode);
            const uint32_t field = roundMode == 1 ? kNearest : kTowardZero;
            uint32_t after;
            {
              const ScopedMxcsr scoped(kMxcsrDefault | field);
              ASSERT_EQ(RunOp(op, l, im, roundMode), vyxStsNoErr);
              after = _mm_getcsr();
            }
            EXPECT_EQ(after & kInvalid, 0u) << op.name << " width " << width << " round mode "
                                            << roundMode << " src+" << srcOffset;
            ASSERT_TRUE(im.dst.Storage().Equals(expected)) << op.name;
          }
  }
})

// ---- Finishers -------------------------------------------------------------------------------

struct Offsets {
  size_t src, dst;
};

using FinFn = std::function<void(const float*, uint8_t*, size_t)>;

template <class T>
FinFn EraseFin(void (*fn)(const float*, T*, size_t)) {
  return [fn](const float* s, uint8_t* d, size_t n) { fn(s, reinterpret_cast<T*>(d), n); };
}

struct Finisher {
  std::string name;
  int dstBytes;
  bool keepsInvalid;
  FinFn fn;
  std::function<int64_t(float, int)> model;
};

// The 8s finisher has no caller; it is held to its model all the same.
#define TORVEL_FINISHERS(P)                                                             \
  std::vector<Finisher> {                                                               \
    {"8u", 1, false, EraseFin(P::owniConvertFin_32f8u_AC4), ModeModel<uint8_t>},        \
        {"16s", 2, true, EraseFin(P::owniConvertFin_32f16s_AC4), ModeModel<int16_t>},   \
        {"8s", 1, true, EraseFin(P::owniConvertFin_32f8s_AC4), ModeModel<int8_t>},      \
        {"16u", 2, false, EraseFin(P::owniConvertFin_32f16u_AC4), ModeModel<uint16_t>}, \
  }

// Runs a finisher over `in` (whole pixels) at the given offsets under MXCSR start (toward zero),
// holds the bytes to the half-away model and returns MXCSR afterwards.
uint32_t CheckFinisher(const Finisher& k, const std::vector<float>& in, size_t srcOffset,
                       size_t dstOffset, uint32_t start) {
  const size_t n = in.size();
  Arena src(n * 4 + 128);
  std::memcpy(src.At(64 + srcOffset), in.data(), n * 4);
  Arena dst(n * size_t(k.dstBytes) + 160);
  std::vector<uint8_t> expected = dst.Snapshot();
  for (size_t i = 0; i < n; ++i) {
    if (i % 4 == 3) continue;
    const uint64_t bits = uint64_t(k.model(in[i], 2));
    std::memcpy(&expected[64 + dstOffset + i * size_t(k.dstBytes)], &bits, size_t(k.dstBytes));
  }
  uint32_t after;
  {
    const ScopedMxcsr scoped(start);
    k.fn(reinterpret_cast<const float*>(src.At(64 + srcOffset)), dst.At(64 + dstOffset), n);
    after = _mm_getcsr();
  }
  EXPECT_TRUE(dst.Equals(expected)) << k.name << " count " << n << " src+" << srcOffset << " dst+"
                                    << dstOffset << " MXCSR " << std::hex << start;
  return after;
}

// Every count of whole pixels to 40 elements and a long one, at sources and destinations on and
// off their wide paths, under toward-zero rounding with and without denormals-are-zero and
// flush-to-zero.
TORVEL_PATH_TEST(Convert32f, FinishersMatchTheModel, {
  std::mt19937 rng(53);
  std::vector<float> in;
  for (int i = 0; i < 4 * 97; ++i) in.push_back(AnyValue(rng));
  const Offsets offsets[] = {{0, 0}, {0, 4}, {0, 8}, {8, 0}, {4, 2}, {12, 6}, {1, 1}, {0, 2}};
  for (const Finisher& k : TORVEL_FINISHERS(P))
    for (const uint32_t control : {0u, kDaz | kFtz})
      for (const auto& o : offsets) {
        for (size_t n = 4; n <= 40; n += 4)
          CheckFinisher(k, std::vector<float>(in.begin(), in.begin() + ptrdiff_t(n)), o.src, o.dst,
                        kMxcsrDefault | kTowardZero | control);
        CheckFinisher(k, in, o.src, o.dst, kMxcsrDefault | kTowardZero | control);
      }
})

// The 16s and 8s finishers give MXCSR back whole (denormals-are-zero and flush-to-zero kept) when
// their saturating conversion changed the invalid-operation flag; the 8u and 16u finishers leave
// the register alone, so what they raised stays.
TORVEL_PATH_TEST(Convert32f, FinishersRestoreOrKeepMxcsr, {
  const std::vector<float> clean = {3.0f, 100.0f, 7.0f, 1.0f, 2.0f, 5.0f, 9.0f, 4.0f};
  std::vector<float> withNan = clean;
  withNan[1] = FloatFromBits(0x7FC00000);
  std::vector<float> withMinusInf = clean;
  withMinusInf[4] = -INFINITY;
  for (const Finisher& k : TORVEL_FINISHERS(P))
    for (const uint32_t control : {0u, kDaz, kFtz, kDaz | kFtz})
      for (const uint32_t flags : {0u, kInvalid}) {
        const uint32_t start = kMxcsrDefault | kTowardZero | control | flags;
        EXPECT_EQ(CheckFinisher(k, clean, 0, 0, start), start | kPrecision) << k.name;
        // A NaN raises invalid-operation in every finisher's upper limit. -Inf raises it only in
        // the signed finishers, whose blocks leave the lower end to the conversion; the unsigned
        // ones limit it to 0.
        const uint32_t nanAfter = k.keepsInvalid && !flags ? start : start | kPrecision | kInvalid;
        EXPECT_EQ(CheckFinisher(k, withNan, 0, 0, start), nanAfter) << k.name << " NaN";
        EXPECT_EQ(CheckFinisher(k, withNan, 8, 4, start), nanAfter) << k.name << " NaN, offsets";
        const uint32_t infAfter = k.keepsInvalid && !flags ? start : start | kPrecision;
        EXPECT_EQ(CheckFinisher(k, withMinusInf, 0, 0, start), infAfter) << k.name << " -Inf";
      }
})

}  // namespace
}  // namespace torvel::test

// ---- Every path the same -----------------------------------------------------------------------

namespace torvel::test {
namespace {

// The same sources through each path this processor runs give the same bytes, for every
// operation and round mode and for the finishers.
TEST(ConvertAcrossPaths, EveryPathGivesTheSameBytes) {
  const std::vector<ImageOp> ops[3] = {TORVEL_IMAGE_OPS(torvel::m7), TORVEL_IMAGE_OPS(torvel::u8),
                                       TORVEL_IMAGE_OPS(torvel::y8)};
  int paths = 0;
  for (int level = 1; level <= 3; ++level) paths += PathRunsHere(level);
  if (paths < 2) GTEST_SKIP() << "fewer than two paths run here";
  for (size_t i = 0; i < ops[0].size(); ++i)
    for (const int roundMode : {0, 1, 2})
      for (const Layout& l : {Layout{37, 3, 16, 2, 4, 4}, Layout{64, 2, 0, 0, 0, 0}}) {
        std::vector<uint8_t> first;
        for (int level = 1; level <= 3; ++level) {
          if (!PathRunsHere(level)) continue;
          const ImageOp& op = ops[level - 1][i];
          Images im(op, l);
          std::mt19937 rng(54);
          FillSource(op, l, im.src, [&](int, int, int) { return AnyValue(rng); });
          ASSERT_EQ(RunOp(op, l, im, roundMode), vyxStsNoErr);
          const std::vector<uint8_t> bytes = im.dst.Storage().Snapshot();
          if (first.empty()) {
            first = bytes;
          } else {
            EXPECT_EQ(bytes, first)
                << op.name << " on " << PathName(level) << ", round mode " << roundMode;
          }
        }
      }
  const std::vector<Finisher> fins[3] = {TORVEL_FINISHERS(torvel::m7), TORVEL_FINISHERS(torvel::u8),
                                         TORVEL_FINISHERS(torvel::y8)};
  std::mt19937 rng(55);
  std::vector<float> in;
  for (int i = 0; i < 4 * 61; ++i) in.push_back(AnyValue(rng));
  for (size_t i = 0; i < fins[0].size(); ++i) {
    std::vector<uint8_t> first;
    for (int level = 1; level <= 3; ++level) {
      if (!PathRunsHere(level)) continue;
      std::vector<uint8_t> out(in.size() * 2, 0x5A);
      {
        const ScopedMxcsr scoped(kMxcsrDefault | kTowardZero);
        fins[level - 1][i].fn(in.data(), out.data(), in.size());
      }
      if (first.empty()) {
        first = out;
      } else {
        EXPECT_EQ(out, first) << fins[0][i].name << " finisher on " << PathName(level);
      }
    }
  }
}

}  // namespace
}  // namespace torvel::test

// ---- Sizes past 32 bits ------------------------------------------------------------------------

namespace torvel::test {
namespace {

// Rows two gigabytes apart: the third row starts more than 4 GiB past the first, which an offset
// formed as a 32-bit product of row and step would miss. Only a few pages are ever touched.
TORVEL_PATH_TEST(Convert32fRowAddresses, SlowRowsGigabytesApart, {
  const int srcStep = 0x7FFFFF00, dstStep = 0x7FFFFF08, width = 5, height = 3;
  SparseMapping srcMap(size_t(srcStep) * 2 + 4096), dstMap(size_t(dstStep) * 2 + 4096);
  if (!srcMap.Ok() || !dstMap.Ok()) GTEST_SKIP() << "no address space for the mappings";
  for (const ImageOp& op : TORVEL_IMAGE_OPS(P))
    for (const int roundMode : {1, 2}) {
      const size_t dstRow = size_t(width) * op.channels * op.dstBytes;
      for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * op.channels; ++i) {
          const float v = float(y * 1000 + i * 37) * 0.75f - 700.0f;
          std::memcpy(srcMap.Data() + size_t(y) * srcStep + 4 * size_t(i), &v, 4);
        }
        std::memset(dstMap.Data() + size_t(y) * dstStep, 0xC5, dstRow + 64);
      }
      ASSERT_EQ(op.fn(reinterpret_cast<const float*>(srcMap.Data()), srcStep, dstMap.Data(),
                      dstStep, {width, height}, roundMode),
                vyxStsNoErr);
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = dstMap.Data() + size_t(y) * dstStep;
        for (int i = 0; i < width * op.channels; ++i) {
          uint64_t got = 0, want = 0xC5C5C5C5C5C5C5C5ull;
          std::memcpy(&got, row + size_t(i) * op.dstBytes, size_t(op.dstBytes));
          if (op.channels == 1 || i % 4 != 3) {
            float v;
            std::memcpy(&v, srcMap.Data() + size_t(y) * srcStep + 4 * size_t(i), 4);
            want = uint64_t(op.model(v, roundMode));
          }
          const uint64_t mask = op.dstBytes == 1 ? 0xFF : 0xFFFF;
          ASSERT_EQ(got & mask, want & mask) << op.name << " row " << y << " element " << i;
        }
        for (int b = 0; b < 64; ++b) ASSERT_EQ(row[dstRow + size_t(b)], 0xC5) << op.name;
      }
    }
})

// A one-channel 8-bit region without gaps of 2^31 + 2^16 elements goes as one run: by the row
// kernel (round mode 1) and, in pieces the vector kernel's int count can take, by the finisher
// (round mode 2). The source repeats one 4 MiB block through 8 GiB of address space; the
// 2 GiB destination is written whole and sampled on every page.
// Gigabytes of memory and seconds per path: registered in the single-threaded library's tests
// only (both libraries link the same conversion objects).
#if !TORVEL_THREADED
TORVEL_PATH_TEST(SlowHugeConvert32f, GaplessRunPast2Pow31Elements, {
  const int width = 1 << 16, height = (1 << 15) + 1;
  const size_t elements = size_t(width) * size_t(height);
  constexpr size_t kPeriod = size_t(1) << 22;  // bytes: 2048 mappings of 4 MiB
  PeriodicMapping src(elements * 4, kPeriod);
  SparseMapping dst(elements + 4096, true);
  if (!src.Ok() || !dst.Ok()) GTEST_SKIP() << "no address space for the mappings";
  const auto value = [](size_t i) {
    return float(i % 700) * 0.5f - 60.0f + (i % 3 ? 0.25f : 0.0f);
  };
  for (size_t i = 0; i < kPeriod / 4; ++i) {
    const float v = value(i);
    std::memcpy(src.Data() + 4 * i, &v, 4);
  }
  for (const int roundMode : {1, 2}) {
    dst.Discard();
    std::memset(dst.Data() + elements, 0xC5, 64);
    ASSERT_EQ(P::vyxiConvert_32f8u_C1R(reinterpret_cast<const float*>(src.Data()), width * 4,
                                       dst.Data(), width, {width, height}, roundMode),
              vyxStsNoErr);
    for (size_t at = 0; at < elements; at += 4093) {
      const size_t i = at % (kPeriod / 4);
      ASSERT_EQ(int64_t(dst.Data()[at]), ModeModel<uint8_t>(value(i), roundMode))
          << "element " << at << " round mode " << roundMode;
    }
    for (size_t at = elements - 64; at < elements; ++at)
      ASSERT_EQ(int64_t(dst.Data()[at]), ModeModel<uint8_t>(value(at % (kPeriod / 4)), roundMode))
          << "element " << at;
    for (int b = 0; b < 64; ++b) ASSERT_EQ(dst.Data()[elements + size_t(b)], 0xC5);
  }
})
#endif

}  // namespace
}  // namespace torvel::test
