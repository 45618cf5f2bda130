// Sums and means: every kernel bit for bit against a lane model of its grouping, at every start
// offset; the exported front ends' checks; exact 16-bit sums and their scaling.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/paths.h"
#include "support/reduce_data.h"

#define TORVEL_PATH_DECLS "path/signal/sum.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Lane models, written from the additions each order prescribes -------------------------

// vyxsSum_64f as its header comment groups it: every lane from +0, additions.
double ModelSum64f(const std::vector<double>& v, uintptr_t address) {
  return EightLaneGrouping(v, address, 0.0, [](double h, double x) { return h + x; });
}

struct Pair {
  double a, b;
};

// The complex double sum's accumulation of `count` pairs from d: P, Q, R, S by fours, then (P + R)
// + (Q + S), then the rest into P; with serial, every pair into P.
Pair ModelPairs(const double* d, size_t count, Pair p, bool serial) {
  size_t k = 0;
  if (!serial && count >= 4) {
    Pair q{0, 0}, r{0, 0}, s{0, 0};
    for (; count - k >= 4; k += 4) {
      p = {p.a + d[2 * k], p.b + d[2 * k + 1]};
      q = {q.a + d[2 * k + 2], q.b + d[2 * k + 3]};
      r = {r.a + d[2 * k + 4], r.b + d[2 * k + 5]};
      s = {s.a + d[2 * k + 6], s.b + d[2 * k + 7]};
    }
    p = {(p.a + r.a) + (q.a + s.a), (p.b + r.b) + (q.b + s.b)};
  }
  for (; k < count; ++k) p = {p.a + d[2 * k], p.b + d[2 * k + 1]};
  return p;
}

// The complex double sum: returns (real sum, imaginary sum); v holds re, im interleaved.
Pair ModelSum64fc(const std::vector<double>& v, uintptr_t address) {
  const size_t len = v.size() / 2;
  if ((address & 15) == 0) return ModelPairs(v.data(), len, {0, 0}, false);
  if (address & 8) {
    const bool shiftedAligned = ((address + 8) & 15) == 0;
    Pair p = ModelPairs(v.data() + 1, len - 1, {0.0, v[0]}, !shiftedAligned);
    p.a += v[2 * len - 1];
    return {p.b, p.a};
  }
  return ModelPairs(v.data(), len, {0, 0}, true);
}

// The accurate float sum's body on floats x[0..n) after any head, into P (given) and Q; returns P +
// Q.
Pair ModelWidenedEight(const float* x, size_t n, Pair p) {
  Pair q{0, 0}, r{0, 0}, s{0, 0};
  size_t k = 0;
  auto w = [&](size_t i) { return static_cast<double>(x[i]); };
  for (; n - k >= 8; k += 8) {
    p = {p.a + w(k), p.b + w(k + 1)};
    q = {q.a + w(k + 2), q.b + w(k + 3)};
    r = {r.a + w(k + 4), r.b + w(k + 5)};
    s = {s.a + w(k + 6), s.b + w(k + 7)};
  }
  p = {p.a + r.a, p.b + r.b};
  q = {q.a + s.a, q.b + s.b};
  if (n - k >= 4) {
    p = {p.a + w(k), p.b + w(k + 1)};
    q = {q.a + w(k + 2), q.b + w(k + 3)};
    k += 4;
  }
  if (n - k >= 2) {
    p = {p.a + w(k), p.b + w(k + 1)};
    k += 2;
  }
  if (n - k == 1) p.a += w(k);
  return {p.a + q.a, p.b + q.b};
}

double ModelSum32fAccur(const std::vector<float>& v, uintptr_t address) {
  Pair p{0, 0};
  size_t k = 0;
  if (address & 4) {
    p.a = 0.0 + static_cast<double>(v[0]);
    k = 1;
    if (v.size() == 1) return p.a;
  }
  const Pair t = ModelWidenedEight(v.data() + k, v.size() - k, p);
  return t.a + t.b;
}

// The accurate complex float sum: elements widened, P, Q, R, S by fours, P + R and Q + S, a last
// two into P and Q, a last one into P; the result is P + Q.
Pair ModelSum32fcAccur(const std::vector<float>& v) {
  const size_t len = v.size() / 2;
  Pair acc[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  auto add = [&](Pair& a, size_t e) {
    a = {a.a + static_cast<double>(v[2 * e]), a.b + static_cast<double>(v[2 * e + 1])};
  };
  size_t k = 0;
  for (; len - k >= 4; k += 4)
    for (int j = 0; j < 4; ++j) add(acc[j], k + j);
  Pair p = {acc[0].a + acc[2].a, acc[0].b + acc[2].b};
  Pair q = {acc[1].a + acc[3].a, acc[1].b + acc[3].b};
  if (len - k >= 2) {
    add(p, k);
    add(q, k + 1);
    k += 2;
  }
  if (len - k == 1) add(p, k);
  return {p.a + q.a, p.b + q.b};
}

// The fast float sums' block routine in single precision: (A0 + A2, A1 + A3).
void ModelFloatBlock(const float* x, size_t n, float out[2]) {
  float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
  size_t k = 0;
  if (n >= 16) {
    for (; n - k >= 16; k += 16) {
      for (int j = 0; j < 4; ++j) {
        a[j] += x[k + j];
        b[j] += x[k + 4 + j];
        c[j] += x[k + 8 + j];
        d[j] += x[k + 12 + j];
      }
    }
    for (int j = 0; j < 4; ++j) a[j] = (a[j] + c[j]) + (b[j] + d[j]);
  }
  for (; n - k >= 4; k += 4)
    for (int j = 0; j < 4; ++j) a[j] += x[k + j];
  if (n - k >= 2) {
    a[0] += x[k];
    a[1] += x[k + 1];
    k += 2;
  }
  if (n - k == 1) a[0] += x[k];
  out[0] = a[0] + a[2];
  out[1] = a[1] + a[3];
}

// The fast float sums: head floats into the lane of their part (always lane 0 for real data),
// chunks of 32768 floats and one chunk of the rest. Returns the two lanes (real and imaginary parts
// for complex data).
Pair ModelFastLanes(const std::vector<float>& x, uintptr_t address, bool complex) {
  double t[2] = {0, 0};
  size_t k = 0;
  int lane = 0;
  for (; (address & 0xC) != 0 && k < x.size(); ++k, address += 4) {
    t[lane] += static_cast<double>(x[k]);
    if (complex) lane ^= 1;
  }
  for (;;) {
    const size_t chunk = x.size() - k >= 32768 ? 32768 : x.size() - k;
    float sums[2];
    ModelFloatBlock(x.data() + k, chunk, sums);
    t[lane] += static_cast<double>(sums[0]);
    t[lane ^ 1] += static_cast<double>(sums[1]);
    k += chunk;
    if (chunk < 32768) break;
  }
  return {t[0], t[1]};
}

// The scaling of integer sums from its definition: 2^-sf (+0 and +Inf past the exponent range),
// clamps that keep a NaN, and conversion to nearest (the default mode).
int32_t ModelScale(double sum, int sf) {
  const double factor = sf >= 1023 ? 0.0 : sf <= -1024 ? kInf : std::ldexp(1.0, -sf);
  double x = factor * sum;
  if (std::isnan(x)) return std::numeric_limits<int32_t>::min();
  if (x > 2147483647.0) x = 2147483647.0;
  if (x < -2147483648.0) x = -2147483648.0;
  return static_cast<int32_t>(std::nearbyint(x));
}

// ---- Exported front ends ---------------------------------------------------------------------

TORVEL_DISPATCHED_TEST(Sum, WorkedExamples, {
  Guarded<double> one(1, 0);
  Fill(one, {-0.0});
  double out;
  EXPECT_EQ(vyxsSum_64f(one.data(), 1, &out), vyxStsNoErr);
  EXPECT_EQ(BitsOf(out), BitsOf(0.0));  // -0 added to +0

  // {1, 1e100, 1, -1e100}: 2 from a 16-byte aligned start, 1 from an odd multiple of 8.
  for (size_t offset : {0, 8}) {
    Guarded<double> buf(4, offset);
    Fill(buf, {1, 1e100, 1, -1e100});
    EXPECT_EQ(vyxsSum_64f(buf.data(), 4, &out), vyxStsNoErr);
    EXPECT_EQ(out, offset == 0 ? 2.0 : 1.0) << "offset " << offset;
  }

  Guarded<double> infs(3, 0);
  Fill(infs, {1.0, kInf, -kInf});
  EXPECT_EQ(vyxsMean_64f(infs.data(), 3, &out), vyxStsNoErr);
  EXPECT_TRUE(std::isnan(out));
})

// The front ends' sum and mean bit for bit against the grouping the header gives, at every byte
// offset from a 16-byte boundary (8 to 15 past one take pSrc[0] alone, as 8 does) and every
// length of the blocks and last elements, on data whose every grouping rounds differently.
TORVEL_DISPATCHED_TEST(Sum, HeaderGroupingAtEveryByteOffset, {
  std::vector<int> lengths;
  for (int len = 1; len <= 40; ++len) lengths.push_back(len);
  for (int len : {63, 64, 65, 71, 1000, 1001}) lengths.push_back(len);
  for (int len : lengths) {
    const auto values = WideRangeValues<double>(len, 100 + len);
    for (size_t offset : kEveryByteOffset) {
      Guarded<double> buf(len, offset);
      Fill(buf, values);
      const double sum = ModelSum64f(values, AddressOf(buf.data()));
      double s, m;
      ASSERT_EQ(vyxsSum_64f(buf.data(), len, &s), vyxStsNoErr);
      ASSERT_EQ(vyxsMean_64f(buf.data(), len, &m), vyxStsNoErr);
      EXPECT_TRUE(SameSum(s, sum)) << len << " @" << offset;
      EXPECT_TRUE(SameSum(m, sum / len)) << len << " @" << offset;
    }
  }
})

// ---- Kernels against their models -------------------------------------------------------------

TORVEL_PATH_TEST(Sum, Sum64fMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto values = WideRangeValues<double>(len, len);
    for (size_t offset : kReduceOffsets) {
      Guarded<double> buf(len, offset);
      Fill(buf, values);
      const double expected = ModelSum64f(values, AddressOf(buf.data()));
      double got;
      P::ownvyxsSum_64f(buf.data(), len, &got);
      EXPECT_TRUE(SameSum(got, expected)) << len << " @" << offset;
      EXPECT_TRUE(SameSum(P::ownvyxsMean_64f(buf.data(), len), expected / len));
      EXPECT_TRUE(buf.GuardsIntact());
    }
  }
})

TORVEL_PATH_TEST(Sum, Sum64fcMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto values = WideRangeValues<double>(2 * len, 7 * len);
    for (size_t offset : kReduceOffsets) {
      Guarded<double> buf(2 * len, offset);
      Fill(buf, values);
      const Pair expected = ModelSum64fc(values, AddressOf(buf.data()));
      double got[2];
      P::ownvyxsSum_64fc(reinterpret_cast<const complex64f*>(buf.data()), len, got);
      EXPECT_TRUE(SameSum(got[0], expected.a)) << len << " @" << offset;
      EXPECT_TRUE(SameSum(got[1], expected.b)) << len << " @" << offset;
    }
  }
})

// A start at an odd multiple of 8 is read as (im[k], re[k+1]) pairs: re[0] stays alone in its
// lane, so a -0 real part survives, which plain element-wise addition from +0 would not keep.
TORVEL_PATH_TEST(Sum, Sum64fcExchangedLanesKeepTheirFirstValue, {
  Guarded<double> buf(2, 8);
  Fill(buf, {-0.0, 5.0});
  double got[2];
  P::ownvyxsSum_64fc(reinterpret_cast<const complex64f*>(buf.data()), 1, got);
  EXPECT_EQ(BitsOf(got[0]), BitsOf(-0.0));
  EXPECT_EQ(got[1], 5.0);
})

TORVEL_PATH_TEST(Sum, Sum32fAccurateMatchesLaneModel, {
  for (int len : ReduceLengths()) {
    const auto values = WideRangeValues<float>(len, 3 * len, 100);
    const auto pairs = WideRangeValues<float>(2 * len, 5 * len, 100);
    for (size_t offset : kReduceOffsets) {
      Guarded<float> buf(len, offset);
      Fill(buf, values);
      Guarded<float> cbuf(2 * len, offset);
      Fill(cbuf, pairs);
      const double expected = ModelSum32fAccur(values, AddressOf(buf.data()));
      const Pair expectedC = ModelSum32fcAccur(pairs);
      double got, gotC[2];
      P::ownvyxsSum_32f_Accur(buf.data(), len, &got);
      EXPECT_TRUE(SameSum(got, expected)) << len << " @" << offset;
      P::ownvyxsSum_32fc_Accur(reinterpret_cast<const complex32f*>(cbuf.data()), len, gotC);
      EXPECT_TRUE(SameSum(gotC[0], expectedC.a)) << len << " @" << offset;
      EXPECT_TRUE(SameSum(gotC[1], expectedC.b)) << len << " @" << offset;
    }
  }
})

// One path's fast float sums, real and complex.
struct FastSums {
  decltype(&m7::ownvyxsSum_32f_Fast) real;
  decltype(&m7::ownvyxsSum_32fc_Fast) complex;
};

// The fast sums at the 4-byte aligned offsets and at offsets that are not (the unaligned block
// routine), for the short lengths and across the chunk boundary.

void CheckFastSums(const FastSums& sums, const std::vector<int>& lengths,
                   std::initializer_list<size_t> offsets) {
  for (int len : lengths) {
    const auto values = WideRangeValues<float>(2 * len, 11 * len);
    const std::vector<float> real(values.begin(), values.begin() + len);
    for (size_t offset : offsets) {
      Guarded<float> buf(len, offset);
      Fill(buf, real);
      Guarded<float> cbuf(2 * len, offset);
      Fill(cbuf, values);
      const Pair lanes = ModelFastLanes(real, AddressOf(buf.data()), false);
      const Pair expectedC = ModelFastLanes(values, AddressOf(cbuf.data()), true);
      double got, gotC[2];
      sums.real(buf.data(), len, &got);
      EXPECT_TRUE(SameSum(got, lanes.a + lanes.b)) << len << " @" << offset;
      sums.complex(reinterpret_cast<const complex32f*>(cbuf.data()), len, gotC);
      EXPECT_TRUE(SameSum(gotC[0], expectedC.a)) << len << " @" << offset;
      EXPECT_TRUE(SameSum(gotC[1], expectedC.b)) << len << " @" << offset;
    }
  }
}

TORVEL_PATH_TEST(Sum, Sum32fFastMatchesLaneModel, {
  CheckFastSums({P::ownvyxsSum_32f_Fast, P::ownvyxsSum_32fc_Fast}, ReduceLengths(),
                {0, 4, 8, 12, 1, 6});
})

TORVEL_PATH_TEST(SumLong, Sum32fFastAcrossChunks, {
  CheckFastSums({P::ownvyxsSum_32f_Fast, P::ownvyxsSum_32fc_Fast},
                {32767, 32768, 32770, 65536 + 3, 100001}, {0, 4, 8, 12, 2});
})

TORVEL_PATH_TEST(Sum, BlockRoutinesAdvanceAndAgree, {
  const auto values = WideRangeValues<float>(45, 45);
  Guarded<float> buf(45, 0);
  Fill(buf, values);
  float expected[2];
  ModelFloatBlock(values.data(), 45, expected);
  for (auto block : {P::ownsSumAlg, P::ownsSumNoAlg}) {
    const float* p = buf.data();
    float sums[2];
    block(&p, 45, sums);
    EXPECT_EQ(p, buf.data() + 45);
    EXPECT_EQ(BitsOf(sums[0]), BitsOf(expected[0]));
    EXPECT_EQ(BitsOf(sums[1]), BitsOf(expected[1]));
  }
})

// ---- 16-bit sums and their scaling -------------------------------------------------------------

// One path's 16-bit sums, real and complex.
struct Sums16s {
  decltype(&m7::ownvyxsSum_16s64f) real;
  decltype(&m7::ownvyxsSum_16sc64fc) complex;
};

void CheckSums16s(const Sums16s& kernels, const std::vector<int16_t>& values, size_t offset) {
  const int len = static_cast<int>(values.size() / 2);
  int64_t re = 0, im = 0, all = 0;
  for (int i = 0; i < len; ++i) {
    re += values[2 * i];
    im += values[2 * i + 1];
  }
  for (int i = 0; i < 2 * len; ++i) all += values[i];
  Guarded<int16_t> buf(2 * len, offset);
  Fill(buf, values);
  double sum, sums[2];
  kernels.real(buf.data(), &sum, 2 * len);
  EXPECT_EQ(sum, static_cast<double>(all)) << len << " @" << offset;
  kernels.complex(reinterpret_cast<const complex16s*>(buf.data()), sums, len);
  EXPECT_EQ(sums[0], static_cast<double>(re)) << len << " @" << offset;
  EXPECT_EQ(sums[1], static_cast<double>(im)) << len << " @" << offset;
}

TORVEL_PATH_TEST(Sum, Sums16sAreExact, {
  std::mt19937 gen(5);
  for (int len : ReduceLengths()) {
    std::vector<int16_t> values(2 * len);
    for (auto& v : values) v = static_cast<int16_t>(gen());
    for (size_t offset : {0, 2, 4, 8, 12})
      CheckSums16s({P::ownvyxsSum_16s64f, P::ownvyxsSum_16sc64fc}, values, offset);
  }
})

TORVEL_PATH_TEST(SumLong, Sums16sOfExtremesAreExact, {
  // 100000 elements of -32768 sum to -3276800000 exactly, past every 32-bit lane; likewise the
  // largest positive values, with the chunk boundary crossed.
  for (int16_t fill : {int16_t(-32768), int16_t(32767)}) {
    std::vector<int16_t> values(200000, fill);
    double sum;
    P::ownvyxsSum_16s64f(values.data(), &sum, 100000);
    EXPECT_EQ(sum, 100000.0 * fill);
    for (size_t offset : {0, 2})
      CheckSums16s({P::ownvyxsSum_16s64f, P::ownvyxsSum_16sc64fc}, values, offset);
  }
})

TORVEL_PATH_TEST(Sum, ScaleOfIntegerSums, {
  struct Case {
    double sum;
    int sf;
    int32_t expected;
  };
  const Case cases[] = {{5, 1, 2},
                        {7, 1, 4},
                        {-5, 1, -2},
                        {32767.0 * 100000, -20, 2147483647},
                        {-1e12, 0, -2147483647 - 1},
                        {1, 1023, 0},
                        {1e300, 1022, 0},             // 2^-1022 * 1e300 rounds to 0
                        {0, -1024, -2147483647 - 1},  // +Inf * 0 is NaN
                        {1, -1024, 2147483647},
                        {-1, -5000, -2147483647 - 1},
                        {6, -2, 24},
                        {3, 2, 1},
                        {-3, 1, -2},
                        {12345, 0, 12345}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModelScale(c.sum, c.sf), c.expected) << c.sum << " sf " << c.sf;
    EXPECT_EQ(P::ownvyxsSum_16s32s_ASM(&c.sum, c.sf), c.expected) << c.sum << " sf " << c.sf;
    const double pair[2] = {c.sum, -c.sum};
    complex32s out;
    P::ownvyxsSum_16sc32sc_ASM(pair, &out, c.sf);
    EXPECT_EQ(out.re, c.expected);
    EXPECT_EQ(out.im, ModelScale(-c.sum, c.sf));
  }
  // The conversion follows the caller's rounding mode.
  const int saved = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  const double sum = 7;
  EXPECT_EQ(P::ownvyxsSum_16s32s_ASM(&sum, 1), 3);
  std::fesetround(saved);
})

}  // namespace
}  // namespace torvel::test
