// Row-pair accumulation kernels of the integer-pixel filters (A and B, 8u, 16s and 16u, one,
// three and four channels): every accumulator value bit for bit against the order model (passes
// of taps, the B kernel's five-tap grouping, the tails) over kernel widths 3 to 13, rows of 16 to
// 19 values and a long one, starting and adding calls; only values 0 to len - 1 written, only
// the segment read; 16s extremes with scaled taps equal to the unscaled products.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "filter/filter_int_util.h"
#include "filter/filter_test_util.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <class T>
struct KernelPair {
  using A = void (*)(const T*, float*, int, const float*, int, int);
  using B = void (*)(const T*, float*, float*, int, const float*, const float*, int, int);
  const char* name;
  A a;
  B b;
  int channels;
};

#define TORVEL_FOR_EACH_KERNEL_PAIR(P, f)                                                          \
  f(KernelPair<uint8_t>{"8u_C1R", P::ownAFilterRow32f_8u_C1R, P::ownBFilterRow32f_8u_C1R, 1});     \
  f(KernelPair<uint8_t>{"8u_C3R", P::ownAFilterRow32f_8u_C3R, P::ownBFilterRow32f_8u_C3R, 3});     \
  f(KernelPair<uint8_t>{"8u_C4R", P::ownAFilterRow32f_8u_C4R, P::ownBFilterRow32f_8u_C4R, 4});     \
  f(KernelPair<int16_t>{"16s_C1R", P::ownAFilterRow32f_16s_C1R, P::ownBFilterRow32f_16s_C1R, 1});  \
  f(KernelPair<int16_t>{"16s_C3R", P::ownAFilterRow32f_16s_C3R, P::ownBFilterRow32f_16s_C3R, 3});  \
  f(KernelPair<int16_t>{"16s_C4R", P::ownAFilterRow32f_16s_C4R, P::ownBFilterRow32f_16s_C4R, 4});  \
  f(KernelPair<uint16_t>{"16u_C1R", P::ownAFilterRow32f_16u_C1R, P::ownBFilterRow32f_16u_C1R, 1}); \
  f(KernelPair<uint16_t>{"16u_C3R", P::ownAFilterRow32f_16u_C3R, P::ownBFilterRow32f_16u_C3R, 3}); \
  f(KernelPair<uint16_t>{"16u_C4R", P::ownAFilterRow32f_16u_C4R, P::ownBFilterRow32f_16u_C4R, 4})

// Broadcast taps: tap k four times from float 4k, 16-byte aligned.
struct BroadcastTaps {
  explicit BroadcastTaps(const std::vector<float>& taps) : storage(4 * taps.size() + 4) {
    const size_t skew = (4 - (reinterpret_cast<uintptr_t>(storage.data()) / 4) % 4) % 4;
    at = storage.data() + skew;
    for (size_t k = 0; k < taps.size(); ++k)
      for (int lane = 0; lane < 4; ++lane) at[4 * k + lane] = taps[k];
  }
  std::vector<float> storage;
  float* at;
};

// Accumulator rows: len values 16-byte aligned, followed by guard floats a kernel must not touch.
struct AccRows {
  explicit AccRows(int len) : storage(size_t(2 * (len + 8) + 8)) {
    const size_t skew = (4 - (reinterpret_cast<uintptr_t>(storage.data()) / 4) % 4) % 4;
    one = storage.data() + skew;
    two = one + ((len + 8 + 3) & ~3);
  }
  std::vector<float> storage;
  float* one;
  float* two;
};

// Taps from every magnitude that keeps products finite, both signs: the order of additions shows.
std::vector<float> Taps(int kw, std::mt19937& rng, bool scaled16s) {
  std::uniform_real_distribution<float> mant(1.0f, 2.0f);
  std::uniform_int_distribution<int> exp(-12, 12), sign(0, 1);
  std::vector<float> t(kw);
  for (float& x : t) {
    x = std::ldexp(mant(rng), exp(rng)) * (sign(rng) ? -1.0f : 1.0f);
    if (scaled16s) x = x * (1.0f / 65536.0f);
  }
  return t;
}

template <class T>
void KernelCases(const KernelPair<T>& kp) {
  std::mt19937 rng(kp.channels * 1000 + int(sizeof(T)));
  std::uniform_real_distribution<float> accValue(-3000.0f, 3000.0f);
  const bool scaled = std::is_same_v<T, int16_t>;
  int compared = 0;
  for (int kw = 3; kw <= 13; ++kw)
    for (int len : {16, 17, 18, 19, 203}) {
      const int segment = len + (kw - 1) * kp.channels;
      std::vector<uint8_t> src(size_t(segment) * sizeof(T) + 3);
      const uint8_t* seg = src.data() + 3;  // no alignment promised
      for (int m = 0; m < segment; ++m) {
        const T v = RandomPixel<T>(rng);
        std::memcpy(src.data() + 3 + size_t(m) * sizeof(T), &v, sizeof v);
      }
      const std::vector<float> t1 = Taps(kw, rng, scaled), t2 = Taps(kw, rng, scaled);
      const BroadcastTaps b1(t1), b2(t2);
      const float* k1 = b1.at;
      const float* k2 = b2.at;
      for (int index : {0, 1, 2}) {
        AccRows got(len), want(len);
        for (size_t i = 0; i < got.storage.size(); ++i)
          got.storage[i] = want.storage[i] = index == 0 ? std::nanf("") : accValue(rng);
        // A: a NaN row is fully overwritten when the call starts it.
        kp.a(reinterpret_cast<const T*>(seg), got.one, len, k1, kw, index);
        ModelKernelA<T>(seg, want.one, len, t1.data(), kw, kp.channels, index);
        // B: index 1 starts the second row.
        for (size_t i = 0; i < got.storage.size(); ++i)
          if (std::isnan(got.storage[i]) && index != 0) got.storage[i] = want.storage[i] = 1.0f;
        kp.b(reinterpret_cast<const T*>(seg), got.one, got.two, len, k1, k2, kw, index);
        ModelKernelB<T>(seg, want.one, want.two, len, t1.data(), t2.data(), kw, kp.channels, index);
        ASSERT_EQ(std::memcmp(got.storage.data(), want.storage.data(),
                              got.storage.size() * sizeof(float)),
                  0)
            << kp.name << " kernel width " << kw << " len " << len << " index " << index;
        ++compared;
      }
    }
  EXPECT_EQ(compared, 11 * 5 * 3);
}

TORVEL_PATH_TEST(FilterIntKernels, MatchTheOrderModel,
                 { TORVEL_FOR_EACH_KERNEL_PAIR(P, [](const auto& kp) { KernelCases(kp); }); })

// Reads stay inside the segment of len + (kw - 1) x channels samples: inaccessible pages right
// after it and, in a second run, right before it.
template <class T>
void FencedCases(const KernelPair<T>& kp) {
  for (int kw : {3, 5, 8})
    for (int len : {16, 19, 23})
      for (auto fence : {FencedBytes::kStart, FencedBytes::kEnd}) {
        const int segment = len + (kw - 1) * kp.channels;
        FencedBytes src(size_t(segment) * sizeof(T), fence);
        ASSERT_NE(src.Data(), nullptr);
        std::memset(src.Data(), 1, size_t(segment) * sizeof(T));
        const BroadcastTaps taps(std::vector<float>(kw, 0.5f));
        const float* k = taps.at;
        AccRows rows(len);
        kp.a(reinterpret_cast<const T*>(src.Data()), rows.one, len, k, kw, 0);
        kp.b(reinterpret_cast<const T*>(src.Data()), rows.one, rows.two, len, k, k, kw, 1);
        // Every sample holds bytes of 1: 1 (8u), 257 (16u), 257 x 65536 (16s, widened).
        const float sample = sizeof(T) == 1 ? 1.0f : 257.0f;
        const float widened = std::is_same_v<T, int16_t> ? sample * 65536.0f : sample;
        for (int x = 0; x < len; ++x) {
          // The A kernel started row one, the B kernel added the same sums to it.
          EXPECT_EQ(rows.one[x], widened * float(kw)) << kp.name << " " << x;
          EXPECT_EQ(rows.two[x], 0.5f * widened * float(kw)) << kp.name << " " << x;
        }
      }
}

TORVEL_PATH_TEST(FilterIntKernels, ReadOnlyTheSegment,
                 { TORVEL_FOR_EACH_KERNEL_PAIR(P, [](const auto& kp) { FencedCases(kp); }); })

// 16s extremes: with taps scaled by 2^-16 the kernels' products are the unscaled single-precision
// products sample x tap.
TORVEL_PATH_TEST(FilterIntKernels, ScaledTapsGiveTheUnscaledProducts16s, {
  const int16_t seg[6] = {-32768, 32767, -32768, 32767, -1, 1};
  const float taps[3] = {0.7f, -1.3f, 1e-3f};
  const BroadcastTaps scaled({taps[0] / 65536.0f, taps[1] / 65536.0f, taps[2] / 65536.0f});
  const float* k = scaled.at;
  AccRows rows(4);
  P::ownAFilterRow32f_16s_C1R(seg, rows.one, 4, k, 3, 0);
  for (int x = 0; x < 4; ++x) {
    float want = float(seg[x]) * taps[0];
    want = want + float(seg[x + 1]) * taps[1];
    want = want + float(seg[x + 2]) * taps[2];
    EXPECT_EQ(BitsOf(rows.one[x]), BitsOf(want)) << x;
  }
})

}  // namespace
}  // namespace torvel::test
