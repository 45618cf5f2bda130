// Complex products: the four kernels against the formula (four rounded products, two rounded
// sums) at lengths 0 to 40 and longer, at 4- and 8-byte offsets, with guard zones and aliasing.
#include <vector>

#include "support/guarded.h"
#include "support/paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/complex_mul.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename C>
C Product(C x, C y) {
  const auto ac = x.re * y.re, bd = x.im * y.im, bc = x.im * y.re, ad = x.re * y.im;
  return C{ac - bd, bc + ad};
}

template <typename C, typename R>
void FillComplex(C* p, int n, uint64_t seed) {
  ValueSource<R>(seed).Fill(reinterpret_cast<R*>(p), size_t(2 * n));
}

// Bit for bit, except that the sign and payload of a NaN part are free: with a NaN product on
// one side of the imaginary part's sum and an invalid product on the other, which of the two
// survives depends on the order the compiler gives the commutative addition.
template <typename C, typename R>
::testing::AssertionResult SameComplex(const std::vector<C>& want, const C* got) {
  return SameBits(reinterpret_cast<const R*>(want.data()), reinterpret_cast<const R*>(got),
                  2 * want.size(), true);
}

// Mpy2 (in place) and Mpy3 (into a third vector) for one element type.
template <typename C, typename R, typename Mpy2, typename Mpy3>
void CheckKernels(Mpy2 mpy2, Mpy3 mpy3, std::initializer_list<size_t> offsets) {
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {101, 1002});
  for (int n : lengths)
    for (size_t o1 : offsets)
      for (size_t o2 : offsets)
        for (size_t od : offsets) {
          SCOPED_TRACE(::testing::Message()
                       << "n " << n << " offsets " << o1 << "/" << o2 << "/" << od);
          Guarded<C> x(n, o1), y(n, o2), d(n, od);
          FillComplex<C, R>(x.data(), n, n * 7 + o1);
          FillComplex<C, R>(y.data(), n, n * 11 + o2);
          std::vector<C> want(n);
          for (int k = 0; k < n; ++k)
            want[k] = Product(ElementAt(x.data(), k), ElementAt(y.data(), k));
          mpy3(x.data(), y.data(), d.data(), unsigned(n));
          EXPECT_TRUE((SameComplex<C, R>(want, d.data())));
          mpy2(x.data(), y.data(), unsigned(n));
          EXPECT_TRUE((SameComplex<C, R>(want, y.data())));
          EXPECT_TRUE(x.GuardsIntact() && y.GuardsIntact() && d.GuardsIntact());
        }
}

TORVEL_PATH_TEST(SignalComplexMul, MatchesTheFormulaAtEveryLengthAndOffset, {
  CheckKernels<complex32f, float>(P::ownps_Mpy2_32fc, P::ownps_Mpy3_32fc, {0, 4, 8, 12});
  CheckKernels<complex64f, double>(P::ownps_Mpy2_64fc, P::ownps_Mpy3_64fc, {0, 8, 4});
})

TORVEL_PATH_TEST(SignalComplexMul, WorkedExamplesAndInfinities, {
  const double inf = std::numeric_limits<double>::infinity();
  // Five elements: four through the vector blocks, one through the scalar tail.
  for (unsigned n : {1u, 5u}) {
    std::vector<complex32f> a(n, {1, 2}), b(n, {3, 4});
    P::ownps_Mpy2_32fc(a.data(), b.data(), n);
    for (const complex32f& e : b) EXPECT_TRUE(e.re == -5 && e.im == 10);
    std::vector<complex64f> i(n, {0, 1}), j(n, {0, 1}), out(n);
    P::ownps_Mpy3_64fc(i.data(), j.data(), out.data(), n);
    for (const complex64f& e : out) EXPECT_TRUE(e.re == -1 && e.im == 0);
    std::vector<complex64f> big(n, {inf, 1}), zero(n, {0, 0});
    P::ownps_Mpy2_64fc(big.data(), zero.data(), n);
    for (const complex64f& e : zero) EXPECT_TRUE(std::isnan(e.re) && std::isnan(e.im));
  }
})

// src equal to srcDst squares every element; dst equal to a source gives the product.
TORVEL_PATH_TEST(SignalComplexMul, AliasedOperands, {
  for (int n : {1, 2, 3, 4, 5, 8, 9, 33}) {
    std::vector<complex64f> x(n), y(n), want(n), want2(n);
    FillComplex<complex64f, double>(x.data(), n, n);
    FillComplex<complex64f, double>(y.data(), n, n + 100);
    for (int k = 0; k < n; ++k) want[k] = Product(x[k], y[k]), want2[k] = Product(x[k], x[k]);
    std::vector<complex64f> s = x;
    P::ownps_Mpy2_64fc(s.data(), s.data(), unsigned(n));
    EXPECT_TRUE((SameComplex<complex64f, double>(want2, s.data())));
    std::vector<complex64f> a = x, b = y;
    P::ownps_Mpy3_64fc(a.data(), b.data(), a.data(), unsigned(n));
    EXPECT_TRUE((SameComplex<complex64f, double>(want, a.data())));
    a = x;
    P::ownps_Mpy3_64fc(a.data(), b.data(), b.data(), unsigned(n));
    EXPECT_TRUE((SameComplex<complex64f, double>(want, b.data())));

    std::vector<complex32f> f(n), g(n), wf(n);
    FillComplex<complex32f, float>(f.data(), n, n);
    FillComplex<complex32f, float>(g.data(), n, n + 1);
    for (int k = 0; k < n; ++k) wf[k] = Product(f[k], g[k]);
    P::ownps_Mpy3_32fc(f.data(), g.data(), g.data(), unsigned(n));
    EXPECT_TRUE((SameComplex<complex32f, float>(wf, g.data())));
  }
})

}  // namespace
}  // namespace torvel::test
