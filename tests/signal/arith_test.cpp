// Element-wise arithmetic: every front end against the scalar formula at every length up to 40
// and a few long ones, at every start alignment, with guard zones; the shortcuts on constants,
// signed zeros and NaN; the order of the checks; aliasing of source and destination.
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"

// The macro is set before each inclusion of path_decls.h, and this one takes the arithmetic
// header, so P's element-wise functions are declared for the tests below.
#define TORVEL_PATH_DECLS "path/signal/arith.h"
#include "support/path_decls.h"
// Set again before a second inclusion, this time to the square operation's header, which the
// Sqr_64f_I row of the table needs.
#define TORVEL_PATH_DECLS "path/signal/sqr.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// How an operation uses its operands: a and b are sources, d the destination (its initial
// content is the in-place operand), v the constant.
enum class Shape { kTwoSources, kInPlace, kConstInPlace, kSourceConst };
using Call = StatusCode (*)(const double* a, const double* b, double* d, double v, int n);
using Formula = double (*)(double a, double b, double d, double v);
// One row of the operation table: a call adapted to the common four-operand signature (operands it
// does not use are ignored) and the scalar formula that gives the expected element from the same
// a, b, initial d and v.
struct ArithOp {
  // Printed in the failure trace of CheckOp.
  const char* name;
  Shape shape;
  // For Sub_64f the matching formula is b - a, so the first pointer is the one subtracted from the
  // second.
  Call call;
  // Gets the destination's initial element as d, so in-place rows can read the operand that the
  // call overwrites.
  Formula formula;
  // The length from which the kernel changes its memory hints (for aligned vectors), or a
  // moderate length for kernels whose hints never change.
  int hintFrom;
};

// The exported operations of the path aliased as P, each with its formula.
#define TORVEL_ARITH_OPS                                                    \
  {                                                                         \
    {"Add_64f", Shape::kTwoSources,                                         \
     [](const double* a, const double* b, double* d, double, int n) {       \
       return P::vyxsAdd_64f(a, b, d, n);                                   \
     },                                                                     \
     [](double a, double b, double, double) { return a + b; }, 43692},      \
        {"Add_64f_I", Shape::kInPlace,                                      \
         [](const double* a, const double*, double* d, double, int n) {     \
           return P::vyxsAdd_64f_I(a, d, n);                                \
         },                                                                 \
         [](double a, double, double d, double) { return d + a; }, 64},     \
        {"AddC_64f_I", Shape::kConstInPlace,                                \
         [](const double*, const double*, double* d, double v, int n) {     \
           return P::vyxsAddC_64f_I(v, d, n);                               \
         },                                                                 \
         [](double, double, double d, double v) { return d + v; }, 131076}, \
        {"Sub_64f", Shape::kTwoSources,                                     \
         [](const double* a, const double* b, double* d, double, int n) {   \
           return P::vyxsSub_64f(a, b, d, n);                               \
         },                                                                 \
         [](double a, double b, double, double) { return b - a; }, 43692},  \
        {"Sub_64f_I", Shape::kInPlace,                                      \
         [](const double* a, const double*, double* d, double, int n) {     \
           return P::vyxsSub_64f_I(a, d, n);                                \
         },                                                                 \
         [](double a, double, double d, double) { return d - a; }, 4096},   \
        {"SubC_64f_I", Shape::kConstInPlace,                                \
         [](const double*, const double*, double* d, double v, int n) {     \
           return P::vyxsSubC_64f_I(v, d, n);                               \
         },                                                                 \
         [](double, double, double d, double v) { return d - v; }, 131076}, \
        {"SubCRev_64f", Shape::kSourceConst,                                \
         [](const double* a, const double*, double* d, double v, int n) {   \
           return P::vyxsSubCRev_64f(a, v, d, n);                           \
         },                                                                 \
         [](double a, double, double, double v) { return v - a; }, 65540},  \
        {"Mul_64f_I", Shape::kInPlace,                                      \
         [](const double* a, const double*, double* d, double, int n) {     \
           return P::vyxsMul_64f_I(a, d, n);                                \
         },                                                                 \
         [](double a, double, double d, double) { return d * a; }, 64},     \
        {"MulC_64f", Shape::kSourceConst,                                   \
         [](const double* a, const double*, double* d, double v, int n) {   \
           return P::vyxsMulC_64f(a, v, d, n);                              \
         },                                                                 \
         [](double a, double, double, double v) { return a * v; }, 4096},   \
        {"MulC_64f_I", Shape::kConstInPlace,                                \
         [](const double*, const double*, double* d, double v, int n) {     \
           return P::vyxsMulC_64f_I(v, d, n);                               \
         },                                                                 \
         [](double, double, double d, double v) { return d * v; }, 131076}, \
        {"Sqr_64f_I", Shape::kConstInPlace,                                 \
         [](const double*, const double*, double* d, double, int n) {       \
           return P::vyxsSqr_64f_I(d, n);                                   \
         },                                                                 \
         [](double, double, double d, double) { return d * d; }, 4096},     \
  }

// Byte offsets of the three buffers from a 64-byte boundary; the tests use 0, 4 and 8, and 4
// leaves a double not even 8-byte aligned.
struct Offsets {
  size_t a, b, d;
};

// A fixed pool of test values; each case takes its operands from a seed-dependent start.
const std::vector<double>& ValuePool() {
  // Built on the first call only and shared by every CheckOp after it; the fixed seed 2024 gives
  // the same values on each run.
  static const std::vector<double> pool = [] {
    // 600300 doubles cover the furthest read: a destination slice starting at 400000 plus a shift
    // of at most 96, for at most 131081 elements (131076 + 5 in the long test), ends at 531177.
    std::vector<double> v(3 * 200100);
    ValueSource<double>(2024).Fill(v.data(), v.size());
    return v;
  }();
  // A reference to the static, so CheckOp copies from one pool without rebuilding it.
  return pool;
}

// Runs op on n elements at the given offsets from a 64-byte boundary and compares every result
// bit for bit with the formula; sources and everything outside the destination stay untouched.
void CheckOp(const ArithOp& op, int n, Offsets off, double v, uint64_t seed) {
  // Attaches the operation, length, offsets and constant to every failure below, including the
  // ASSERTs that end the check early.
  SCOPED_TRACE(::testing::Message() << op.name << " n " << n << " offsets " << off.a << "/" << off.b
                                    << "/" << off.d << " v " << v);
  // Each buffer holds n doubles at its offset, with guard zones that GuardsIntact checks at the
  // end.
  Guarded<double> a(n, off.a), b(n, off.b), d(n, off.d);
  // seed % 97 shifts the start by 0 to 96, so cases with nearby seeds still get different
  // operands.
  const double* pool = ValuePool().data() + seed % 97;
  std::memcpy(a.data(), pool, n * sizeof(double));
  // The three slices start 200000 apart, and n never exceeds 131081, so a, b and d never share
  // pool elements.
  std::memcpy(b.data(), pool + 200000, n * sizeof(double));
  std::memcpy(d.data(), pool + 400000, n * sizeof(double));
  // Snapshots of the sources, compared after the call to show that the operation wrote only to d.
  const std::vector<double> a0(a.data(), a.data() + n), b0(b.data(), b.data() + n);
  std::vector<double> want(n);
  // The expected values are taken before the call, because in-place shapes overwrite d, which the
  // formula reads as an operand.
  for (int i = 0; i < n; ++i)
    want[i] = op.formula(ElementAt(a.data(), i), ElementAt(b.data(), i), ElementAt(d.data(), i), v);
  // An ASSERT, because comparing d is only meaningful once the call has reported success.
  ASSERT_EQ(op.call(a.data(), b.data(), d.data(), v, n), vyxStsNoErr);
  // Bit comparison, so signed zeros, NaN payloads and overflow to infinity with 1e300 must match
  // the formula exactly.
  ASSERT_TRUE(SameBits(want.data(), d.data(), n));
  EXPECT_TRUE(SameBits(a0.data(), a.data(), n));
  EXPECT_TRUE(SameBits(b0.data(), b.data(), n));
  EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact() && d.GuardsIntact());
}

// Constants that take no shortcut, with overflow and underflow among their products.
constexpr double kConstants[] = {-1.5, 3.0e-5, 1e300};

// 11 operations, 40 lengths and 27 offset triples make 11880 checks; the constant rotates with (n
// + oa + od) % 3, e.g. n 1, oa 0, od 0 picks 3.0e-5, and the seed n * 977 + oa + od varies the
// pool start.
TORVEL_PATH_TEST(SignalArith, MatchesTheFormulaAtEveryLengthAndAlignment, {
  const size_t offsets[] = {0, 8, 4};
  const ArithOp ops[] = TORVEL_ARITH_OPS;
  for (const ArithOp& op : ops)
    for (int n = 1; n <= 40; ++n)
      for (size_t oa : offsets)
        for (size_t ob : offsets)
          for (size_t od : offsets)
            CheckOp(op, n, {oa, ob, od}, kConstants[(n + oa + od) % 3], n * 977 + oa + od);
})

// Past the sizes where the kernels switch to prefetching and cache-bypassing stores, on each
// side of the switch: aligned, with a one-double head, with sources unlike the destination, and
// with a destination that is not even 8-byte aligned.
TORVEL_PATH_TEST(LongSignalArith, MatchesTheFormulaPastTheHintThresholds, {
  const Offsets offsets[] = {{0, 0, 0}, {8, 8, 8}, {0, 8, 0}, {4, 4, 4}};
  const ArithOp ops[] = TORVEL_ARITH_OPS;
  for (const ArithOp& op : ops)
    for (int n : {op.hintFrom - 1, op.hintFrom + 5})
      for (const Offsets& o : offsets) CheckOp(op, n, o, -1.5, n + o.d);
})

// The exported operations' checks are in the table of every entry point (entry_args_test.cpp);
// the float scaling has no stub.
TORVEL_PATH_TEST(SignalArith, ChecksPointersBeforeLengthAndWritesNothing, {
  EXPECT_EQ(P::vyxsMulC_32f_I(0.0f, nullptr, 0), vyxStsNullPtrErr);
  float f = 1.0f;
  EXPECT_EQ(P::vyxsMulC_32f_I(0.0f, &f, 0), vyxStsSizeErr);
  EXPECT_EQ(f, 1.0f);
})

TORVEL_PATH_TEST(SignalArith, WorkedExamples, {
  const double one = 1, five = 5;
  double d = 0;
  EXPECT_EQ(P::vyxsSub_64f(&one, &five, &d, 1), vyxStsNoErr);
  EXPECT_EQ(d, 4);
  d = 5;
  EXPECT_EQ(P::vyxsSub_64f_I(&one, &d, 1), vyxStsNoErr);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(P::vyxsSubCRev_64f(&one, 5, &d, 1), vyxStsNoErr);
  EXPECT_EQ(d, 4);
  d = 1;
  EXPECT_EQ(P::vyxsSubC_64f_I(5, &d, 1), vyxStsNoErr);
  EXPECT_EQ(d, -4);
})

// Shortcuts: adding or subtracting zero writes nothing, multiplying by one copies or writes
// nothing, multiplying by zero stores +0 over anything; a NaN constant takes no shortcut.
TORVEL_PATH_TEST(SignalArith, ShortcutsAndSignedZeros, {
  const double snan = DoubleFromBits(0x7FF0000000000123ull);
  const double inf = std::numeric_limits<double>::infinity();
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  for (int n : {1, 3, 9}) {
    // Signed zeros, signalling NaNs, -inf and the subnormal 1e-310; resize keeps only the first n,
    // e.g. n 3 leaves {-0.0, snan, -inf}.
    std::vector<double> data = {-0.0, snan, -inf, -3.0, 7.5, 0.0, snan, -0.0, 1e-310};
    data.resize(n);
    // Both signs of zero must take the shortcut.
    for (double zero : {0.0, -0.0}) {
      // One copy serves AddC and then SubC, so the SubC check also starts from whatever AddC left.
      std::vector<double> x = data;
      EXPECT_EQ(P::vyxsAddC_64f_I(zero, x.data(), n), vyxStsNoErr);
      // Real arithmetic would turn -0 + (+0) into +0 and quiet the sNaN, so identical bits show
      // that no element was written.
      EXPECT_TRUE(SameBits(data.data(), x.data(), n)) << "-0 stays -0, sNaN stays signalling";
      EXPECT_EQ(P::vyxsSubC_64f_I(zero, x.data(), n), vyxStsNoErr);
      EXPECT_TRUE(SameBits(data.data(), x.data(), n));

      // IEEE multiplication would give NaN for 0 * inf and 0 * NaN and -0 for -3 * 0, so all-zero
      // bits show that +0 is stored without multiplying.
      std::vector<double> y = {qnan, -inf, -3.0, inf, -0.0, snan, 1.0, 2.0, -1e300};
      // With n 1 only the quiet NaN is tested, and with 3 the NaN, -inf and -3.0.
      y.resize(n);
      EXPECT_EQ(P::vyxsMulC_64f_I(zero, y.data(), n), vyxStsNoErr);
      for (double e : y) EXPECT_EQ(BitsOf(e), 0u) << "+0 whatever the element held";
      // Prefilled with 5.0, so an element the call skips fails the check.
      std::vector<double> out(n, 5.0);
      EXPECT_EQ(P::vyxsMulC_64f(data.data(), zero, out.data(), n), vyxStsNoErr);
      for (double e : out) EXPECT_EQ(BitsOf(e), 0u);
      // The same rule in single precision; float(zero) keeps the sign of the double zero.
      std::vector<float> f = {std::numeric_limits<float>::quiet_NaN(),
                              -1.0f,
                              -0.0f,
                              std::numeric_limits<float>::infinity(),
                              2,
                              3,
                              4,
                              5,
                              6};
      f.resize(n);
      EXPECT_EQ(P::vyxsMulC_32f_I(float(zero), f.data(), n), vyxStsNoErr);
      for (float e : f) EXPECT_EQ(BitsOf(e), 0u);
    }
    // Multiplying by one: in place nothing may change, and into out (prefilled with 5.0) the
    // result must be a bit-for-bit copy that keeps the sNaN signalling.
    std::vector<double> x = data, out(n, 5.0);
    EXPECT_EQ(P::vyxsMulC_64f_I(1.0, x.data(), n), vyxStsNoErr);
    EXPECT_TRUE(SameBits(data.data(), x.data(), n));
    EXPECT_EQ(P::vyxsMulC_64f(data.data(), 1.0, out.data(), n), vyxStsNoErr);
    EXPECT_TRUE(SameBits(data.data(), out.data(), n)) << "a bit-for-bit copy";
    // All -0.0f except a first element set from a bit pattern; f0 mirrors it, so f must come back
    // unchanged.
    std::vector<float> f(n, -0.0f), f0 = f;
    f[0] = FloatFromBits(0x7F800001u);
    f0[0] = f[0];
    EXPECT_EQ(P::vyxsMulC_32f_I(1.0f, f.data(), n), vyxStsNoErr);
    EXPECT_TRUE(SameBits(f0.data(), f.data(), n));

    // A NaN constant matches neither 0 nor 1.
    for (auto call : {+[](double*p, int m) { return P::vyxsAddC_64f_I(NAN, p, m); },
                      +[](double*p, int m) { return P::vyxsSubC_64f_I(NAN, p, m); },
                      +[](double*p, int m) { return P::vyxsMulC_64f_I(NAN, p, m); }}) {
      // Holds 0, 1 and -0, values a shortcut could wrongly treat as special; with a NaN constant
      // each of the first n results must be NaN.
      std::vector<double> z = {0.0, 1.0, -0.0, 5.0, 6, 7, 8, 9, 10};
      EXPECT_EQ(call(z.data(), n), vyxStsNoErr);
      for (int i = 0; i < n; ++i) EXPECT_TRUE(std::isnan(z[i])) << i;
    }
    // Prefilled with 1.0 so that an unwritten element is not NaN and fails.
    std::vector<double> w(n, 1.0);
    EXPECT_EQ(P::vyxsMulC_64f(data.data(), NAN, w.data(), n), vyxStsNoErr);
    for (double e : w) EXPECT_TRUE(std::isnan(e));
  }
  // No shortcut in the reversed subtraction: 0 - x negates, 0 - (+0) and 0 - (-0) are +0.
  const double src[] = {0.0, -0.0, 3.0, -inf};
  double out[4];
  EXPECT_EQ(P::vyxsSubCRev_64f(src, 0.0, out, 4), vyxStsNoErr);
  EXPECT_EQ(BitsOf(out[0]), 0u);
  EXPECT_EQ(BitsOf(out[1]), 0u);
  EXPECT_EQ(out[2], -3.0);
  EXPECT_EQ(out[3], inf);
  EXPECT_EQ(P::vyxsSubCRev_64f(src, -0.0, out, 4), vyxStsNoErr);
  EXPECT_EQ(BitsOf(out[0]), 0x8000000000000000ull) << "-0 - (+0) is -0";
})

// Destination equal to a source (and the source of an in-place operation equal to srcDst).
TORVEL_PATH_TEST(SignalArith, DestinationEqualToASource, {
  for (int n : {1, 4, 5, 13, 64, 1001}) {
    // Different seeds, n and n + 1, for the two operands.
    std::vector<double> x(n), y(n);
    ValueSource<double>(n).Fill(x.data(), n);
    ValueSource<double>(n + 1).Fill(y.data(), n);
    // Each check starts from fresh copies of x and y and takes the expected values from them, so
    // no check sees another's writes; the result is read from a, the aliased destination.
    auto check = [&](const char* what, auto call, auto formula) {
      std::vector<double> a = x, b = y, want(n);
      for (int i = 0; i < n; ++i) want[i] = formula(x[i], y[i]);
      EXPECT_EQ(call(a.data(), b.data()), vyxStsNoErr);
      EXPECT_TRUE(SameBits(want.data(), a.data(), n)) << what << " n " << n;
    };
    check(
        "add into src1", [&](double* a, double* b) { return P::vyxsAdd_64f(a, b, a, n); },
        [](double a, double b) { return a + b; });
    // Destination aliases the second source: Add(b, a, a) gives y + x.
    check(
        "add into src2", [&](double* a, double* b) { return P::vyxsAdd_64f(b, a, a, n); },
        [](double a, double b) { return b + a; });
    check(
        "sub into src1", [&](double* a, double* b) { return P::vyxsSub_64f(a, b, a, n); },
        [](double a, double b) { return b - a; });
    // Sub(b, a, a) subtracts its first source from its second, giving x - y in a.
    check(
        "sub into src2", [&](double* a, double* b) { return P::vyxsSub_64f(b, a, a, n); },
        [](double a, double b) { return a - b; });
    check(
        "add to itself", [&](double* a, double*) { return P::vyxsAdd_64f_I(a, a, n); },
        [](double a, double) { return a + a; });
    // x - x must give +0 bit for bit for finite x (IEEE subtraction of equal finite values rounds
    // to +0 in the default mode).
    check(
        "sub from itself", [&](double* a, double*) { return P::vyxsSub_64f_I(a, a, n); },
        [](double a, double) { return a - a; });
    check(
        "mul by itself", [&](double* a, double*) { return P::vyxsMul_64f_I(a, a, n); },
        [](double a, double) { return a * a; });
    check(
        "mulc in place", [&](double* a, double*) { return P::vyxsMulC_64f(a, -3.5, a, n); },
        [](double a, double) { return a * -3.5; });
    // Multiplying by one with source equal to destination: whether the shortcut copies or writes
    // nothing, a must keep x.
    check(
        "mulc 1 in place", [&](double* a, double*) { return P::vyxsMulC_64f(a, 1.0, a, n); },
        [](double a, double) { return a; });
    check(
        "subcrev in place", [&](double* a, double*) { return P::vyxsSubCRev_64f(a, 2.0, a, n); },
        [](double a, double) { return 2.0 - a; });
  }
})

// The 32-bit kernels: the image add's row kernel and the transforms' scaling.
TORVEL_PATH_TEST(SignalArith, FloatKernelsMatchTheFormula, {
  const size_t offsets[] = {0, 4, 8, 12, 2};
  for (int n = 0; n <= 40; ++n)
    for (size_t os : offsets)
      for (size_t od : offsets) {
        // Offsets of 2 and 12 bytes put floats off their 4-byte and 16-byte boundaries; n starts
        // at 0 for the kernels.
        SCOPED_TRACE(::testing::Message() << "n " << n << " offsets " << os << "/" << od);
        Guarded<float> s(n, os), d(n, od), e(n, od);
        // One value source fills both s and d, seeded by length and offsets.
        ValueSource<float> values(n * 31 + os + od);
        values.Fill(s.data(), n);
        values.Fill(d.data(), n);
        // e starts as a copy of d taken before the add overwrites d, and feeds the scaling check.
        std::memcpy(e.data(), d.data(), n * sizeof(float));
        std::vector<float> sum(n), prod(n);
        for (int i = 0; i < n; ++i) {
          // Expected values are taken before the in-place calls change d and e.
          sum[i] = ElementAt(d.data(), i) + ElementAt(s.data(), i);
          prod[i] = ElementAt(e.data(), i) * 0.3f;
        }
        // The internal kernel is called even at n 0, where it must leave d and its guards alone.
        P::ownsAdd_32f_I(s.data(), d.data(), n);
        EXPECT_TRUE(SameBits(sum.data(), d.data(), n));
        // The exported scaling is skipped at n 0, which it rejects with vyxStsSizeErr (see
        // ChecksPointersBeforeLengthAndWritesNothing); the comparison below then covers no
        // elements.
        if (n > 0) {
          EXPECT_EQ(P::vyxsMulC_32f_I(0.3f, e.data(), n), vyxStsNoErr);
        }
        EXPECT_TRUE(SameBits(prod.data(), e.data(), n));
        EXPECT_TRUE(s.GuardsIntact() && d.GuardsIntact() && e.GuardsIntact());
      }
  // Long enough for the non-temporal prefetch of the scaling (more than 262144 floats).
  for (int n : {262151, 262152, 262170}) {
    std::vector<float> x(n), want(n);
    ValueSource<float>(n).Fill(x.data(), n);
    for (int i = 0; i < n; ++i) want[i] = x[i] * -7.0f;
    P::ownsMulC_32f_I(-7.0f, x.data(), n);
    EXPECT_TRUE(SameBits(want.data(), x.data(), n));
  }
})

// Kernels with length 0 write nothing.
TORVEL_PATH_TEST(SignalArith, KernelsOfLengthZeroWriteNothing, {
  Guarded<double> a(0), b(0), d(0);
  Guarded<float> f(0), g(0);
  P::ownsAdd_64f(a.data(), b.data(), d.data(), 0);
  P::ownsAdd_64f_I(a.data(), d.data(), 0);
  P::ownsAddC_64f_I(1.0, d.data(), 0);
  P::ownsAdd_32f_I(f.data(), g.data(), 0);
  P::ownsSub_64f(a.data(), b.data(), d.data(), 0);
  P::ownsSub_64f_I(a.data(), d.data(), 0);
  P::ownsSubC_64f_I(1.0, d.data(), 0);
  P::ownsSubCRev_64f(a.data(), 1.0, d.data(), 0);
  P::ownsMul_64f_I(a.data(), d.data(), 0);
  P::ownsMulC_64f(a.data(), 2.0, d.data(), 0);
  P::ownsMulC_64f_I(2.0, d.data(), 0);
  P::ownsMulC_32f_I(2.0f, g.data(), 0);
  EXPECT_TRUE(d.GuardsIntact() && g.GuardsIntact());
})

TORVEL_DISPATCHED_TEST(SignalDispatch, ArithmeticReachesEveryPath, {
  double a[7], b[7], d[7], want[7];
  ValueSource<double>(3).Fill(a, 7);
  ValueSource<double>(4).Fill(b, 7);
  struct Case {
    // Takes the two sources and the destination; in-place rows copy the first source into the
    // destination first.
    StatusCode (*call)(double*, double*, double*);
    // Expected element from the matching elements of a and b.
    double (*formula)(double, double);
  };
  const Case cases[] = {
      {[](double* x, double* y, double* z) { return vyxsAdd_64f(x, y, z, 7); },
       [](double x, double y) { return x + y; }},
      {[](double* x, double* y, double* z) { return vyxsSub_64f(x, y, z, 7); },
       [](double x, double y) { return y - x; }},
      {[](double* x, double*, double* z) { return vyxsSubCRev_64f(x, 2.5, z, 7); },
       [](double x, double) { return 2.5 - x; }},
      {[](double* x, double*, double* z) { return vyxsMulC_64f(x, 2.5, z, 7); },
       [](double x, double) { return x * 2.5; }},
      {[](double* x, double*, double* z) {
         // Seeds the destination with x, so the in-place operand is x and a stays unchanged for
         // the following cases.
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsAddC_64f_I(2.5, z, 7);
       },
       [](double x, double) { return x + 2.5; }},
      {[](double* x, double*, double* z) {
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsSubC_64f_I(2.5, z, 7);
       },
       [](double x, double) { return x - 2.5; }},
      {[](double* x, double*, double* z) {
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsMulC_64f_I(2.5, z, 7);
       },
       [](double x, double) { return x * 2.5; }},
      {[](double* x, double* y, double* z) {
         // Add_64f_I(y, z) adds y into z, which holds x, giving x + y.
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsAdd_64f_I(y, z, 7);
       },
       [](double x, double y) { return x + y; }},
      {[](double* x, double* y, double* z) {
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsSub_64f_I(y, z, 7);
       },
       [](double x, double y) { return x - y; }},
      {[](double* x, double* y, double* z) {
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsMul_64f_I(y, z, 7);
       },
       [](double x, double y) { return x * y; }},
      {[](double* x, double*, double* z) {
         std::memcpy(z, x, sizeof(double) * 7);
         return vyxsSqr_64f_I(z, 7);
       },
       [](double x, double) { return x * x; }},
  };
  for (const Case& c : cases) {
    // a and b are never written by any case, so every case starts from the same inputs.
    for (int i = 0; i < 7; ++i) want[i] = c.formula(a[i], b[i]);
    EXPECT_EQ(c.call(a, b, d), vyxStsNoErr);
    // d is reused, but every case writes all 7 elements before this comparison.
    EXPECT_TRUE(SameBits(want, d, 7));
  }
})

}  // namespace
}  // namespace torvel::test
