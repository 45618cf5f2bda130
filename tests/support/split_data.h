// Split-array complex test data: the real parts and the imaginary parts of a signal in two
// arrays, random signals, conjugation, the long-double view the transform references take, and
// bit-for-bit comparison of both arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/vectors.h"

namespace torvel::test {

template <typename R>
struct SplitData {
  std::vector<R> re, im;
};

// Both parts uniform in [-1, 1), exactly representable in R.
template <typename R>
SplitData<R> RandomSplit(int64_t n, uint64_t seed) {
  return {RandomReals<R>(size_t(n), seed), RandomReals<R>(size_t(n), seed + 1)};
}

template <typename R>
std::vector<ComplexL> ToLong(const SplitData<R>& x) {
  std::vector<ComplexL> out(x.re.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = {x.re[i], x.im[i]};
  return out;
}

template <typename R>
SplitData<R> Conj(SplitData<R> x) {
  for (R& v : x.im) v = -v;
  return x;
}

template <typename R>
::testing::AssertionResult SameSplitBits(const SplitData<R>& a, const SplitData<R>& b) {
  ::testing::AssertionResult re = SameBits(a.re.data(), b.re.data(), a.re.size());
  if (!re) return re << " (real parts)";
  ::testing::AssertionResult im = SameBits(a.im.data(), b.im.data(), a.im.size());
  if (!im) return im << " (imaginary parts)";
  return ::testing::AssertionSuccess();
}

// The tables a complex transform record of 2^order points holds for its radix-4 stages, built
// by one path's builders: the bit-reversal index table and the stage twiddle table of order
// tableOrder (the transform's own order, or less for the stages of a larger transform), from the
// record's base sine table (the fixed one up to order 10, else one built for the order).
template <typename R>
struct StageTables {
  struct Builders {
    R* (*initTwd)(int, const R*, int, R*);
    R* (*initBase)(int, R*);
    const R* fixedBase;
    int* (*initBitRev)(int, int*);
  };
  StageTables(const Builders& path, int order, int tableOrder)
      : bitRev(size_t(((int64_t(1) << tableOrder) / 4) + 8), -1),
        base(size_t(((int64_t(1) << order) / 4) + 8)),
        twd(size_t(2 * (int64_t(1) << tableOrder) + 8)) {
    const R* baseTable = path.fixedBase;
    int baseOrder = 10;
    if (order > 10) {
      path.initBase(order, base.data());
      baseTable = base.data();
      baseOrder = order;
    }
    path.initBitRev(tableOrder, bitRev.data());
    path.initTwd(tableOrder, baseTable, baseOrder, twd.data());
  }
  std::vector<int> bitRev;
  Guarded<R> base, twd;
};

}  // namespace torvel::test
