// One-dimensional linear convolution (vyxsConv_32f, vyxsConv_64f): every road at each of its
// boundaries against the long-double convolution (the direct road also bit for bit against a
// model of its chunks, and exactly on integer data; the transform roads within the error bound of
// their transforms, block by block for overlap-save), the checks and their order, the statuses of
// a refused transform order, a refused or failed scratch allocation and a result too long (the
// refusals the sizes decide with nothing allocated, read or written), the longest shorter input
// overlap-save's scratch lets through on each team size and what one and two threads compute of
// what three refuse, the statuses of failing transform steps alone and on a team and which results
// each road leaves written when a transform fails, and the thread team's results bit for bit
// against one thread.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "core/test_hooks.h"
#include "path/transform/fft_record.h"
#include "path/transform/fft_route.h"
#include "support/conv_reference.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/library.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/conv/conv_1d.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

template <typename T>
using ConvFn = StatusCode (*)(const T*, int, const T*, int, T*);

// The road a call takes and its transform, re-derived here from the lengths alone: results below
// 512 and short inputs below 64 are direct; a long input shorter than three short ones takes one
// transform of the smallest power of two >= N; else overlap-save with M = 4 x (the smallest power
// of two >= ny) and S = M - ny + 1 outputs per block.
enum class Road { kDirect, kSingle, kOverlapSave };
struct Plan {
  Road road = Road::kDirect;
  int order = 0;
  int64_t M = 0, S = 0;
  int64_t nx = 0, ny = 0, N = 0;
  bool swapped = false;
};

int OrderAtLeast(int64_t n) {
  int k = 2;
  while ((int64_t(1) << k) < n) ++k;
  return k;
}

Plan PlanFor(int64_t len1, int64_t len2) {
  Plan p;
  p.swapped = len1 < len2;
  p.nx = std::max(len1, len2);
  p.ny = std::min(len1, len2);
  p.N = len1 + len2 - 1;
  if (p.N < 512 || p.ny < 64) return p;
  if (p.nx < 3 * p.ny) {
    p.road = Road::kSingle;
    p.order = OrderAtLeast(p.N);
  } else {
    p.road = Road::kOverlapSave;
    p.order = OrderAtLeast(2 * p.ny) + 1;
  }
  p.M = int64_t(1) << p.order;
  p.S = p.M - p.ny + 1;
  return p;
}

template <typename T>
constexpr FftKind kKind = sizeof(T) == 4 ? FftKindReal32f : FftKindReal64f;

// Whether this path of this library runs real transforms of the kind and order: the records
// refuse an order beyond the kind's range, and the convolution passes that on.
using RunsOrder = bool (*)(FftKind kind, int order);
#define TORVEL_RUNS_ORDER                                                         \
  [](FftKind kind, int order) {                                                   \
    return FftRoute(kind, order, kLevel, TORVEL_THREADED != 0) != FftBand::kNone; \
  }

// Nothing of the buffer or its guard zones written.
template <typename T>
bool Untouched(const Guarded<T>& g) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(g.data());
  for (size_t i = 0; i < g.size() * sizeof(T); ++i)
    if (bytes[i] != Guarded<T>::kPattern) return false;
  return g.GuardsIntact();
}

// The 2-norm of v[from, from + count) and the largest magnitude of its spectrum zero-padded to
// M points: from the long-double transform up to 2^20 points, above that the 1-norm, which no
// spectrum value exceeds.
struct SignalNorms {
  long double l2 = 0, peak = 0;
};
template <typename T>
SignalNorms NormsOf(int64_t M, const T* v, int64_t from, int64_t count) {
  long double l2 = 0, l1 = 0;
  for (int64_t i = from; i < from + count; ++i) {
    const long double e = ElementAt(v, size_t(i));
    l2 += e * e;
    l1 += std::fabs(e);
  }
  SignalNorms n{std::sqrt(l2), l1};
  if (M <= (int64_t(1) << 20)) {
    std::vector<ComplexL> padded(static_cast<size_t>(M));
    for (int64_t i = 0; i < count; ++i) padded[size_t(i)].re = ElementAt(v, size_t(from + i));
    n.peak = 0;
    for (const ComplexL& c : ReferenceFft(padded, kForward))
      n.peak = std::max(n.peak, std::hypot(c.re, c.im));
  }
  return n;
}

// Error bound of a convolution by real transforms of length M, a (the block) by y, the outputs
// compared in the 2-norm. With mu the relative 2-norm error of one transform (FftErrorBound), the
// computed spectra are off by mu sqrt(M) ||a||_2 and mu sqrt(M) ||y||_2; multiplied by the other
// spectrum, whose values are at most its peak |A|max or |Y|max, and brought back by the inverse
// (which divides by M, so by sqrt(M) in the 2-norm), these errors are at most
// mu (||a||_2 |Y|max + |A|max ||y||_2); the inverse adds mu ||a * y||_2 <= mu ||a||_2 |Y|max, and
// the complex products 4u of the same.
template <typename T>
long double TransformBound(int64_t M, const SignalNorms& a, const SignalNorms& y) {
  const long double mu = FftErrorBound<T>(M, 1);
  const long double u = std::numeric_limits<T>::epsilon() / 2;
  return (2 * mu + 4 * u) * a.l2 * y.peak + mu * a.peak * y.l2;
}

// ||got - ref|| over outputs [from, from + count).
template <typename T>
long double ErrorNorm(const std::vector<long double>& ref, const T* got, int64_t from,
                      int64_t count) {
  long double s = 0;
  for (int64_t k = from; k < from + count; ++k) {
    const long double e = static_cast<long double>(ElementAt(got, size_t(k))) - ref[size_t(k)];
    s += e * e;
  }
  return std::sqrt(s);
}

// The direct road: dst cleared, then the kernel over x in one run below 4096 samples, else chunk
// by chunk of 4096; the kernel adds in the scalar order.
template <typename T>
std::vector<T> DirectRoadModel(const T* x, int64_t nx, const T* y, int64_t ny) {
  std::vector<T> out(size_t(nx + ny - 1), T(0));
  const int64_t chunk = nx < 4096 ? nx : 4096;
  for (int64_t pos = 0; pos < nx; pos += chunk)
    ScalarAccumulate(x + pos, size_t(std::min(chunk, nx - pos)), y, size_t(ny), out.data() + pos);
  return out;
}

struct Case {
  int len1, len2;
  const char* why;
};

// Every road boundary: N 511/512, ny 63/64, nx = 3 ny - 1 / 3 ny, nx 4095/4096/4097 for the
// direct chunks and for the team, the worked example ny 64, nx 449, equal lengths and swapped
// roles. The short cases are quick enough for the emulated processors; the long ones are not.
const Case kShortCases[] = {
    {1, 1, "single products"},
    {7, 5, "short runs: the kernel's scalar road"},
    {256, 256, "N = 511 with ny >= 64: direct"},
    {257, 256, "N = 512: one transform of order 9"},
    {256, 257, "N = 512, src2 the longer input"},
    {300, 300, "equal lengths: src1 is x"},
    {1000, 63, "ny = 63: direct at any length"},
    {63, 1000, "ny = 63, src2 the longer input"},
    {1000, 64, "ny = 64: overlap-save"},
    {512, 171, "nx = 3 ny - 1: one transform"},
    {513, 171, "nx = 3 ny: overlap-save"},
    {449, 64, "worked example: M 256, S 193, blocks of 193, 256 and 126 samples"},
};
const Case kLongCases[] = {
    {5000, 1, "ny = 1: dst[k] = y[0] x[k], in chunks"},
    {4095, 63, "direct, one kernel call"},
    {4096, 63, "direct, zero ny - 1 then one chunk of 4096"},
    {4097, 63, "direct, chunks of 4096 and 1"},
    {12289, 40, "direct, three whole chunks and one sample"},
    {100000, 63, "direct, 24 chunks of 4096 and one of 1696"},
    {2000, 1000, "one transform of order 12"},
    {4096, 100, "overlap-save in the calling thread"},
    {4097, 100, "overlap-save on the team (threaded library)"},
    {20000, 700, "overlap-save, M 4096, 29 blocks"},
    {4000, 1500, "one transform of order 13"},
    {7000, 2000, "overlap-save, M 8192"},
};

// One call into dst; true when it ran. An order this path of this library does not transform
// must give vyxStsFftOrderErr instead, with nothing allocated and nothing written.
template <typename T>
bool CallOrRefused(ConvFn<T> conv, RunsOrder runs, const Plan& plan, const T* s1, int len1,
                   const T* s2, int len2, Guarded<T>& dst) {
  test_hooks::Reset();
  const StatusCode st = conv(s1, len1, s2, len2, dst.data());
  const int allocations = test_hooks::AllocationCount();
  test_hooks::Reset();
  if (plan.road != Road::kDirect && !runs(kKind<T>, plan.order)) {
    EXPECT_EQ(st, vyxStsFftOrderErr) << "order " << plan.order << " is beyond the records' range";
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(Untouched(dst));
    return false;
  }
  EXPECT_EQ(st, vyxStsNoErr);
  EXPECT_TRUE(dst.GuardsIntact());
  return st == vyxStsNoErr;
}

// The outputs of a transform road held to the bound of their transforms: the whole result for
// one transform; block by block for overlap-save, where block b gives the outputs from b S on
// from x[b S - H] on, H = 0 for the first block and ny - 1 after it. error(from, count) is the
// 2-norm of the error of outputs [from, from + count).
template <typename T, typename ErrorOf>
void ExpectWithinTransformBound(const Plan& plan, const T* x, const T* y, ErrorOf error) {
  const SignalNorms yNorms = NormsOf(plan.M, y, 0, plan.ny);
  const bool single = plan.road == Road::kSingle;
  const int64_t step = single ? plan.N : plan.S;
  int blocks = 0;
  for (int64_t pos = 0; pos < plan.N; pos += step, ++blocks) {
    const int64_t overlap = pos == 0 ? 0 : plan.ny - 1;
    const int64_t first = pos - overlap;
    const int64_t taken = single ? plan.nx : std::min(overlap + plan.S, plan.nx - first);
    const int64_t outputs = std::min(step, plan.N - pos);
    EXPECT_LE(error(pos, outputs),
              TransformBound<T>(plan.M, NormsOf(plan.M, x, first, taken), yNorms))
        << "block " << blocks << " (outputs " << pos << " to " << pos + outputs - 1 << ")";
  }
}

// One call on inputs and destination at offsets round a 16-byte boundary, checked against the
// reference of its road; an order the library cannot transform yet must give
// vyxStsFftOrderErr with nothing allocated and nothing written.
template <typename T>
void CheckCase(ConvFn<T> conv, RunsOrder runs, const Case& c, bool integers, size_t offset) {
  SCOPED_TRACE(::testing::Message() << c.len1 << " x " << c.len2 << " (" << c.why << ")"
                                    << (integers ? ", integers" : "") << ", offset " << offset);
  const Plan plan = PlanFor(c.len1, c.len2);
  Guarded<T> s1(size_t(c.len1), offset), s2(size_t(c.len2), 2 * offset),
      dst(size_t(plan.N), offset);
  std::mt19937_64 rng(uint64_t(c.len1) * 7919 + uint64_t(c.len2));
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::uniform_int_distribution<int> whole(-8, 8);
  for (Guarded<T>* s : {&s1, &s2})
    for (size_t i = 0; i < s->size(); ++i)
      SetElementAt(s->data(), i, integers ? T(whole(rng)) : T(real(rng)));

  if (!CallOrRefused(conv, runs, plan, s1.data(), c.len1, s2.data(), c.len2, dst)) return;
  EXPECT_TRUE(s1.GuardsIntact() && s2.GuardsIntact());

  const T* x = plan.swapped ? s2.data() : s1.data();
  const T* y = plan.swapped ? s1.data() : s2.data();
  const std::vector<long double> ref = ReferenceConv(x, size_t(plan.nx), y, size_t(plan.ny));
  if (plan.road == Road::kDirect) {
    const std::vector<T> model = DirectRoadModel(x, plan.nx, y, plan.ny);
    EXPECT_TRUE(SameBits(model.data(), dst.data(), model.size()));
    const std::vector<long double> scale = AbsConv(x, size_t(plan.nx), y, size_t(plan.ny));
    const long double bound = integers ? 0 : DirectBound<T>(size_t(plan.ny) + 1);
    EXPECT_LE(MaxScaledError(ref, dst.data(), scale), bound);
    return;
  }
  ExpectWithinTransformBound(plan, x, y, [&](int64_t from, int64_t count) {
    return ErrorNorm(ref, dst.data(), from, count);
  });
}

template <typename T, size_t kCount>
void CheckEveryCase(ConvFn<T> conv, RunsOrder runs, const Case (&cases)[kCount]) {
  int i = 0;
  for (const Case& c : cases) {
    const size_t offset = (i++ % 4) * sizeof(T);  // 16-byte aligned and off it
    CheckCase<T>(conv, runs, c, false, offset);
    CheckCase<T>(conv, runs, c, true, offset);
  }
}

TORVEL_PATH_TEST(Conv1D, Float32AtShortRoadBoundaries,
                 { CheckEveryCase<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER, kShortCases); })
TORVEL_PATH_TEST(Conv1D, Float64AtShortRoadBoundaries,
                 { CheckEveryCase<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER, kShortCases); })
TORVEL_PATH_TEST(Conv1D, SlowFloat32AtLongRoadBoundaries,
                 { CheckEveryCase<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER, kLongCases); })
TORVEL_PATH_TEST(Conv1D, SlowFloat64AtLongRoadBoundaries,
                 { CheckEveryCase<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER, kLongCases); })

// ---- Transform roads at the large orders -----------------------------------------------------

// The short input is zero but for a few taps, its first and last among them: each output of the
// reference is then a handful of products, worked out as the check goes, so results of millions
// of samples (up to 2^27) are checked in full without a long-double copy of them. The spectra
// are as dense as those of any other input.
struct Taps {
  std::vector<int64_t> at;
  std::vector<long double> value;
};

template <typename T>
Taps PlaceTaps(T* y, int64_t ny, int count, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::uniform_int_distribution<int64_t> where(1, ny - 2);
  for (int64_t j = 0; j < ny; ++j) y[j] = T(0);
  Taps taps;
  for (int i = 0; i < count; ++i) {
    const int64_t j = i == 0 ? 0 : i == 1 ? ny - 1 : where(rng);
    if (y[j] != T(0)) continue;
    y[j] = T(real(rng));
    taps.at.push_back(j);
    taps.value.push_back(y[j]);
  }
  return taps;
}

// ||got - x * y|| over outputs [from, from + count), y given by its taps.
template <typename T>
long double TapsErrorNorm(const T* x, int64_t nx, const Taps& y, const T* got, int64_t from,
                          int64_t count) {
  long double s = 0;
  for (int64_t k = from; k < from + count; ++k) {
    long double ref = 0;
    for (size_t j = 0; j < y.at.size(); ++j) {
      const int64_t i = k - y.at[j];
      if (i >= 0 && i < nx) ref += static_cast<long double>(x[i]) * y.value[j];
    }
    const long double e = static_cast<long double>(got[k]) - ref;
    s += e * e;
  }
  return std::sqrt(s);
}

// One call at lengths whose transform is of a large order, checked in full against the reference
// of its road (block by block for overlap-save); an order this path of this library does not run
// gives vyxStsFftOrderErr with nothing allocated and nothing written.
template <typename T>
void CheckLargeOrder(ConvFn<T> conv, RunsOrder runs, const Case& c, int tapCount) {
  const Plan plan = PlanFor(c.len1, c.len2);
  SCOPED_TRACE(::testing::Message()
               << c.len1 << " x " << c.len2 << " (" << c.why << "), order " << plan.order);
  ASSERT_NE(plan.road, Road::kDirect);
  std::vector<T> s1(size_t(c.len1)), s2(size_t(c.len2));
  T* x = plan.swapped ? s2.data() : s1.data();
  T* y = plan.swapped ? s1.data() : s2.data();
  std::mt19937_64 rng(uint64_t(c.len1) * 31 + uint64_t(c.len2));
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  for (int64_t i = 0; i < plan.nx; ++i) x[i] = T(real(rng));
  const Taps taps = PlaceTaps(y, plan.ny, tapCount, rng);
  Guarded<T> dst(size_t(plan.N));

  if (!CallOrRefused(conv, runs, plan, s1.data(), c.len1, s2.data(), c.len2, dst)) return;
  ExpectWithinTransformBound(plan, x, y, [&](int64_t from, int64_t count) {
    return TapsErrorNorm(x, plan.nx, taps, dst.data(), from, count);
  });
}

// Single transforms of orders 16, 18 and 19 and overlap-save of orders 18 and 19: the large band
// starts at real order 16 (double) and 18 (float) on SSE3 and runs every path from order 19 up;
// the threaded library's SSSE3 and SSE4.1 paths give the orders below it to the threaded band.
const Case kLargeOrderCases[] = {
    {40000, 20000, "one transform, order 16"},
    {20000, 40000, "one transform, order 16, src2 the longer input"},
    {150000, 100000, "one transform, order 18"},
    {200000, 200000, "one transform, order 19"},
    {200000, 40000, "overlap-save, M 2^18, 2 blocks"},
    {1000000, 100000, "overlap-save, M 2^19, 3 blocks"},
};

TORVEL_PATH_TEST(Conv1D, SlowTransformRoadsAtLargeOrders, {
  for (const Case& c : kLargeOrderCases) {
    CheckLargeOrder<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER, c, 16);
    CheckLargeOrder<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER, c, 16);
  }
})

// The highest orders, on both roads: the largest transforms whose scratch the allocator takes
// (2M + W elements within 2^31 - 1 bytes: order 27 in float, 26 in double). The threaded library
// runs the top overlap-save on a team of two, its scratch growing with the team. One order up the
// sizes alone refuse the call (SizeDecidedRefusalsTouchNothing). Gigabytes and minutes: these
// carry the label huge.
template <typename T>
void CheckTopOrders(ConvFn<T> conv, RunsOrder runs) {
  constexpr int kTop = sizeof(T) == 4 ? 27 : 26;
  const int half = 1 << (kTop - 1);
  CheckLargeOrder<T>(conv, runs, Case{half, half, "one transform, N = 2^top - 1"}, 8);
#if TORVEL_THREADED
  (void)vyxSetNumThreads(2);
#endif
  // ny = 2^(top - 3) + 1 makes M = 4 x 2^(top - 2); one block of S = M - ny + 1 covers N.
  CheckLargeOrder<T>(conv, runs, Case{half, (1 << (kTop - 3)) + 1, "overlap-save, M = 2^top"}, 8);
#if TORVEL_THREADED
  vyxStaticInit();
#endif
}

TORVEL_PATH_TEST(SlowHugeConv1D, TopOrders, {
  CheckTopOrders<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER);
  CheckTopOrders<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER);
})

// ---- Refusals the sizes decide ---------------------------------------------------------------

// A call the sizes alone refuse, with inputs and a destination of their full lengths that are
// address-space reservations (any read or write faults, nothing is committed): the status, and
// no allocation, so neither the transform record nor its tables were built.
template <typename T>
void ExpectRefusedBySize(ConvFn<T> conv, int64_t len1, int64_t len2, StatusCode want) {
  const Plan plan = PlanFor(len1, len2);
  Reservation<T> s1{size_t(len1)}, s2{size_t(len2)}, dst{size_t(plan.N)};
  ASSERT_TRUE(s1.Data() && s2.Data() && dst.Data()) << "address space for the reservations";
  test_hooks::Reset();
  const StatusCode st = conv(s1.Data(), int(len1), s2.Data(), int(len2), dst.Data());
  const int allocations = test_hooks::AllocationCount();
  test_hooks::Reset();
  EXPECT_EQ(st, want);
  EXPECT_EQ(allocations, 0) << "nothing allocated";
}

// Past the largest scratch the allocator takes, and past the records' range, on both roads: one
// order above the largest scratch (order 28 in float, 27 in double) 2M alone, and on one thread
// overlap-save's K and block buffer alone, pass 2^31 - 1 bytes; the top order (29, 28) too; one
// order further the transform is refused. In the threaded library overlap-save of order 26 fits
// on one thread (2M + W + 1 elements) and not on a team of eight (9M alone passes the limit).
template <typename T>
void ExpectSizeRefusals(ConvFn<T> conv) {
  constexpr int top = FftMaxOrder(kKind<T>);
  const auto p = [](int k) { return int64_t(1) << k; };
  struct SizeCase {
    int64_t len1, len2;
    int order;
    StatusCode want;
    const char* why;
  };
  const SizeCase cases[] = {
      {p(top - 2), p(top - 2), top - 1, vyxStsMemAllocErr, "one transform, below the top"},
      {p(top - 1), p(top - 1), top, vyxStsMemAllocErr, "one transform of the top order"},
      {p(top - 1) + 1, p(top - 1) + 1, top + 1, vyxStsFftOrderErr, "one transform past the top"},
      {p(top - 4) + 1, 3 * (p(top - 4) + 1), top - 1, vyxStsMemAllocErr,
       "overlap-save below the top, src2 the longer input"},
      {3 * (p(top - 3) + 1), p(top - 3) + 1, top, vyxStsMemAllocErr, "overlap-save, top order"},
      {3 * (p(top - 2) + 1), p(top - 2) + 1, top + 1, vyxStsFftOrderErr,
       "overlap-save past the top"},
  };
#if TORVEL_THREADED
  ChangesLibraryState(kThreadCount | kHooks);
  (void)vyxSetNumThreads(1);
#endif
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.len1 << " x " << c.len2 << " (" << c.why << ")");
    ASSERT_EQ(PlanFor(c.len1, c.len2).order, c.order);
    ExpectRefusedBySize<T>(conv, c.len1, c.len2, c.want);
  }
#if TORVEL_THREADED
  // A team of eight: the count asks for it, and the hook holds the runtime's thread limit at
  // eight whatever the environment's is, so the call sizes its scratch for eight.
  const int64_t ny = p(23) + 1;
  ASSERT_EQ(PlanFor(3 * ny, ny).order, 26);
  (void)vyxSetNumThreads(8);
  test_hooks::SetThreadLimit(8);
  {
    SCOPED_TRACE("overlap-save of order 26 on a team of eight");
    ExpectRefusedBySize<T>(conv, 3 * ny, ny, vyxStsMemAllocErr);
  }
#endif
}

TORVEL_PATH_TEST(Conv1D, SizeDecidedRefusalsTouchNothing, {
  ExpectSizeRefusals<float>(P::vyxsConv_32f);
  ExpectSizeRefusals<double>(P::vyxsConv_64f);
})

// ---- Overlap-save's scratch and the team -----------------------------------------------------

// Overlap-save's scratch holds a block and a work area for each thread of the team it is sized
// for, so the longest shorter input it takes shrinks as the team grows. The rule the header
// states, exact up to 125 threads: on T threads a shorter input of more than 2^26 / F samples in
// float, 2^25 / F in double, is refused, F the largest power of two not above T + 1. One and two
// threads (and libtorvel, which sizes for one) take up to 2^25 (2^24); three to six up to 2^24
// (2^23); seven to fourteen half that; and so on.
template <typename T>
int64_t LongestShortInput(int threads) {
  int64_t f = 1;
  while (2 * f <= threads + 1) f *= 2;
  return (int64_t(1) << (sizeof(T) == 4 ? 26 : 25)) / f;
}

// Whether the sizes let overlap-save at these lengths through to the allocator. The inputs and
// the destination are address-space reservations of their full lengths (a read or a write
// faults, so the call reads nothing and leaves pDst as it was), and the call's first allocation,
// the transform record's, is made to fail, so a call the sizes let through builds and computes
// nothing either. Both give vyxStsMemAllocErr: a refused call having allocated nothing, one let
// through having asked for that one block. The call may size for teams of up to 128 threads on
// any machine: the hooks stand in for a processor count of 64 (a team ceiling of 128) and a
// thread limit of 128; nothing forks.
template <typename T>
bool SizesLetThrough(ConvFn<T> conv, int64_t len1, int64_t len2) {
  const Plan plan = PlanFor(len1, len2);
  EXPECT_EQ(plan.road, Road::kOverlapSave);
  Reservation<T> s1{size_t(len1)}, s2{size_t(len2)}, dst{size_t(plan.N)};
  if (!s1.Data() || !s2.Data() || !dst.Data()) {
    ADD_FAILURE() << "no address space for the reservations";
    return false;
  }
  test_hooks::Reset();
  test_hooks::SetProcessorCount(64);
  test_hooks::SetThreadLimit(128);
  test_hooks::FailAllocation(1);
  const StatusCode st = conv(s1.Data(), int(len1), s2.Data(), int(len2), dst.Data());
  const int allocations = test_hooks::AllocationCount();
  test_hooks::Reset();
  EXPECT_EQ(st, vyxStsMemAllocErr);
  EXPECT_LE(allocations, 1) << "the failed record allocation ends the call";
  return allocations == 1;
}

// On each team size a shorter input of the longest length the rule takes is let through and one
// of a sample more is refused; the lengths 3 x 2^25 and 2^25 (float), 3 x 2^24 and 2^24 (double),
// in either role, are let through on one and two threads and refused from three on. libtorvel
// sizes for one thread whatever the count asks, so it lets through what one thread does at every
// count.
template <typename T>
void ExpectTeamScratchLimit(ConvFn<T> conv) {
  ChangesLibraryState(kThreadCount | kHooks);
  const int64_t named = int64_t(1) << (sizeof(T) == 4 ? 25 : 24);
  for (int threads : {1, 2, 3, 4, 6, 7, 8, 14, 15, 30, 31, 62, 63, 125}) {
    (void)vyxSetNumThreads(threads);
    const int64_t longest = LongestShortInput<T>(ThreadedLibrary() ? threads : 1);
    SCOPED_TRACE(::testing::Message() << threads << " threads, shorter inputs up to " << longest);
    EXPECT_TRUE(SizesLetThrough<T>(conv, 3 * longest, longest)) << "the longest shorter input";
    EXPECT_FALSE(SizesLetThrough<T>(conv, longest + 1, 3 * (longest + 1)))
        << "one sample more, src2 the longer";
    const bool takes = !ThreadedLibrary() || threads <= 2;
    EXPECT_EQ(SizesLetThrough<T>(conv, 3 * named, named), takes) << "3 x " << named;
    EXPECT_EQ(SizesLetThrough<T>(conv, named, 3 * named), takes) << named << " and 3 x it";
  }
}

TORVEL_PATH_TEST(Conv1D, TeamScratchRefusesFromThreeThreads, {
  ExpectTeamScratchLimit<float>(P::vyxsConv_32f);
  ExpectTeamScratchLimit<double>(P::vyxsConv_64f);
})

// What a team of three refuses (3 x 2^25 and 2^25 samples in float, 3 x 2^24 and 2^24 in
// double) computes on one and two threads, and in libtorvel: two overlap-save blocks of 2^27
// (2^26) points, checked in full against the reference. Half a minute to two minutes and two to
// three gigabytes a test: these carry the label huge.
template <typename T>
void ExpectComputedOnOneAndTwoThreads(ConvFn<T> conv, RunsOrder runs) {
  ChangesLibraryState(kThreadCount);
  const int ny = 1 << (sizeof(T) == 4 ? 25 : 24);
  for (int threads : ThreadedLibrary() ? std::vector<int>{1, 2} : std::vector<int>{1}) {
    (void)vyxSetNumThreads(threads);
    SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
    CheckLargeOrder<T>(conv, runs, Case{3 * ny, ny, "overlap-save a team of three refuses"}, 8);
  }
}

TORVEL_PATH_TEST(SlowHugeConv1D, Float32WhatThreeThreadsRefuseFewerCompute,
                 { ExpectComputedOnOneAndTwoThreads<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER); })
TORVEL_PATH_TEST(SlowHugeConv1D, Float64WhatThreeThreadsRefuseFewerCompute,
                 { ExpectComputedOnOneAndTwoThreads<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER); })

// ---- Checks and statuses ---------------------------------------------------------------------

// A refused call: the status, nothing allocated, nothing written (the buffers are small; a call
// that passes its checks with such lengths must refuse before it touches them).
template <typename T>
void ExpectRefused(ConvFn<T> conv, bool null1, int len1, bool null2, int len2, bool nullDst,
                   StatusCode want) {
  SCOPED_TRACE(::testing::Message()
               << "lengths " << len1 << ", " << len2 << (null1 ? ", src1 null" : "")
               << (null2 ? ", src2 null" : "") << (nullDst ? ", dst null" : ""));
  Guarded<T> s1(16), s2(16), dst(32);
  for (Guarded<T>* g : {&s1, &s2})
    for (size_t i = 0; i < 16; ++i) SetElementAt(g->data(), i, T(i));
  test_hooks::Reset();
  const StatusCode st = conv(null1 ? nullptr : s1.data(), len1, null2 ? nullptr : s2.data(), len2,
                             nullDst ? nullptr : dst.data());
  const int allocations = test_hooks::AllocationCount();
  test_hooks::Reset();
  EXPECT_EQ(st, want);
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(Untouched(dst));
}

template <typename T>
void ExpectChecksInOrder(ConvFn<T> conv) {
  constexpr int kBig = 1 << 30;
  // Null pointers first, whatever the lengths.
  for (int len : {4, 0, -1})
    for (int which = 0; which < 3; ++which)
      ExpectRefused(conv, which == 0, len, which == 1, 4, which == 2, vyxStsNullPtrErr);
  ExpectRefused(conv, true, INT_MAX, true, INT_MAX, true, vyxStsNullPtrErr);
  // Then the lengths.
  for (int bad : {0, -1, INT_MIN}) {
    ExpectRefused(conv, false, bad, false, 4, false, vyxStsSizeErr);
    ExpectRefused(conv, false, 4, false, bad, false, vyxStsSizeErr);
  }
  // A result longer than 2^31 - 1 samples, before anything is allocated.
  ExpectRefused(conv, false, kBig + 1, false, kBig, false, vyxStsSizeErr);
  ExpectRefused(conv, false, kBig, false, kBig + 1, false, vyxStsSizeErr);
  ExpectRefused(conv, false, INT_MAX, false, 2, false, vyxStsSizeErr);
  ExpectRefused(conv, false, INT_MAX, false, INT_MAX, false, vyxStsSizeErr);
  // 2^31 - 1 itself is a result length; its transform (order 31) is beyond every kind.
  ExpectRefused(conv, false, kBig, false, kBig, false, vyxStsFftOrderErr);
  // The first lengths beyond the transform limits (real 32-bit order 29, real 64-bit 28): one
  // transform of N = 2^29 + 1 (2^28 + 1), overlap-save with ny = 2^27 + 1 (2^26 + 1).
  const int single = sizeof(T) == 4 ? (1 << 28) + 1 : (1 << 27) + 1;
  ExpectRefused(conv, false, single, false, single, false, vyxStsFftOrderErr);
  const int ny = sizeof(T) == 4 ? (1 << 27) + 1 : (1 << 26) + 1;
  ExpectRefused(conv, false, 3 * ny, false, ny, false, vyxStsFftOrderErr);
  ExpectRefused(conv, false, ny, false, 3 * ny, false, vyxStsFftOrderErr);
}

TORVEL_PATH_TEST(Conv1D, ChecksAndLimitsInOrder, {
  ExpectChecksInOrder<float>(P::vyxsConv_32f);
  ExpectChecksInOrder<double>(P::vyxsConv_64f);
})

// Every allocation of a transform road failing in turn (the record's, then the scratch):
// vyxStsMemAllocErr, the destination untouched, nothing left allocated (the sanitizer build
// sees a leak).
template <typename T>
void ExpectAllocationFailures(ConvFn<T> conv, RunsOrder runs) {
  int checked = 0;
  for (const Case& c : {Case{257, 256, "one transform"}, Case{449, 64, "overlap-save"},
                        Case{4097, 100, "overlap-save, team"}}) {
    SCOPED_TRACE(c.why);
    const Plan plan = PlanFor(c.len1, c.len2);
    if (!runs(kKind<T>, plan.order)) continue;
    std::vector<T> s1(size_t(c.len1), T(1)), s2(size_t(c.len2), T(0.5));
    test_hooks::Reset();
    {
      std::vector<T> dst(size_t(plan.N));
      ASSERT_EQ(conv(s1.data(), c.len1, s2.data(), c.len2, dst.data()), vyxStsNoErr);
    }
    const int allocations = test_hooks::AllocationCount();
    ASSERT_GE(allocations, 2) << "the record and the scratch";
    ++checked;
    for (int k = 1; k <= allocations; ++k) {
      Guarded<T> dst(size_t(plan.N));
      test_hooks::Reset();
      test_hooks::FailAllocation(k);
      EXPECT_EQ(conv(s1.data(), c.len1, s2.data(), c.len2, dst.data()), vyxStsMemAllocErr)
          << "allocation " << k << " of " << allocations << " failing";
      test_hooks::Reset();
      EXPECT_TRUE(Untouched(dst)) << "allocation " << k;
    }
  }
  EXPECT_GT(checked, 0) << "orders 8 and 9 run on every path";
}

TORVEL_PATH_TEST(Conv1D, FailedAllocationsLeaveTheDestination, {
  ExpectAllocationFailures<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER);
  ExpectAllocationFailures<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER);
})

// The blocks' transforms report through one rule: the calling thread alone stops at its first
// error, else reports its last status; a team reports the least of its slots and drops warnings.
// The hook gives every step the calling thread records (alone, or as thread 0 of a team, whose
// blocks come first) one status and every step of the other threads another. The calling thread
// transforms the short input before the team forks, and an error there stops the call first, so
// the team reports it too: with an error, then a lower one, no team forks. A warning, then an
// error, holds a team to dropping warnings (a slot keeps only errors, so "the first non-zero slot
// wins" reports the error too). The third case tells the least slot from the first non-zero one:
// FailStep gives the short input's transform a warning, so the team forks and its first share
// holds the error above the later shares' one, which the first-slot rule would report. 4096
// samples run in the calling thread in both libraries, 4097 on the team in the threaded library
// (11 blocks: every thread of a team of 2, 3 or 8 has some).
template <typename T>
void ExpectStepStatusRule(ConvFn<T> conv) {
  ChangesLibraryState(kThreadCount);
  struct Shares {
    StatusCode first, later;
    StatusCode shortInput;  // the first step's status, the short input's transform; 0: `first`
  };
  const auto run = [&](int len1, Shares s) {
    std::vector<T> s1(size_t(len1), T(1)), s2(100, T(0.5)), dst(size_t(len1) + 99);
    test_hooks::Reset();
    test_hooks::SetStepStatusesByThread(s.first, s.later);
    if (s.shortInput != vyxStsNoErr) test_hooks::FailStep(1, s.shortInput);
    const StatusCode st = conv(s1.data(), len1, s2.data(), 100, dst.data());
    test_hooks::Reset();
    return st;
  };
  for (const Shares s : {Shares{vyxStsNoOperation, vyxStsContextMatchErr, vyxStsNoErr},
                         Shares{vyxStsMemAllocErr, vyxStsContextMatchErr, vyxStsNoErr},
                         Shares{vyxStsMemAllocErr, vyxStsContextMatchErr, vyxStsNoOperation}}) {
    SCOPED_TRACE(::testing::Message() << "first share " << s.first << ", later " << s.later
                                      << ", short input " << s.shortInput);
    EXPECT_EQ(run(4096, s), s.first) << "the calling thread alone";
#if TORVEL_THREADED
    const StatusCode beforeFork = s.shortInput != vyxStsNoErr ? s.shortInput : s.first;
    for (int threads : {2, 3, 8}) {
      (void)vyxSetNumThreads(threads);
      EXPECT_EQ(run(4097, s), beforeFork < vyxStsNoErr ? s.first : s.later)
          << "a team of " << threads;
    }
#endif
  }
}

TORVEL_PATH_TEST(Conv1D, StepStatusesFollowTheRuleOnEveryTeam, {
  ExpectStepStatusRule<float>(P::vyxsConv_32f);
  ExpectStepStatusRule<double>(P::vyxsConv_64f);
})

// ---- A transform failing ----------------------------------------------------------------------

// The thread counts the failures run on: 1, 2 and 8 in libtorvel_t, 1 in libtorvel (where
// vyxSetNumThreads changes nothing).
std::vector<int> FailingTeams() {
  return ThreadedLibrary() ? std::vector<int>{1, 2, 8} : std::vector<int>{1};
}

// Inputs of random values and one call with the k-th step failing (0: none) into `dst`.
template <typename T>
struct FailingCall {
  ConvFn<T> conv;
  int len1, len2;
  std::vector<T> s1, s2;
  FailingCall(ConvFn<T> f, int a, int b) : conv(f), len1(a), len2(b), s1(size_t(a)), s2(size_t(b)) {
    std::mt19937_64 rng(uint64_t(a) * 31 + uint64_t(b));
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    for (T& v : s1) v = T(real(rng));
    for (T& v : s2) v = T(real(rng));
  }
  StatusCode Run(int failingStep, Guarded<T>& dst) const {
    test_hooks::Reset();
    test_hooks::FailStep(failingStep, vyxStsMemAllocErr);
    const StatusCode st = conv(s1.data(), len1, s2.data(), len2, dst.data());
    test_hooks::Reset();
    return st;
  }
};

// The one-transform road transforms in its scratch and writes pDst once its inverse succeeded.
// Its steps are the transform of x, of y and the inverse: each failing gives its status with
// pDst and its guards untouched; a failure armed for a fourth step is never reached, and the
// call writes the bits of a run without one. On 1, 2 and 8 threads in libtorvel_t.
template <typename T>
void ExpectOneTransformFailingWritesNothing(ConvFn<T> conv, RunsOrder runs) {
  ChangesLibraryState(kThreadCount);
  for (const Case& c : {Case{257, 256, "order 9"}, Case{1000, 2000, "order 12, src2 longer"}}) {
    SCOPED_TRACE(c.why);
    const Plan plan = PlanFor(c.len1, c.len2);
    ASSERT_EQ(plan.road, Road::kSingle);
    if (!runs(kKind<T>, plan.order)) continue;
    const FailingCall<T> call(conv, c.len1, c.len2);
    for (int threads : FailingTeams()) {
      (void)vyxSetNumThreads(threads);
      Guarded<T> whole(size_t(plan.N));
      ASSERT_EQ(call.Run(0, whole), vyxStsNoErr);
      for (int k = 1; k <= 4; ++k) {
        Guarded<T> dst(size_t(plan.N));
        const StatusCode st = call.Run(k, dst);
        if (k <= 3) {
          EXPECT_EQ(st, vyxStsMemAllocErr) << threads << " threads, step " << k;
          EXPECT_TRUE(Untouched(dst)) << threads << " threads, step " << k;
        } else {
          EXPECT_EQ(st, vyxStsNoErr) << threads << " threads: the road has three steps";
          EXPECT_TRUE(SameBits(whole.data(), dst.data(), dst.size())) << threads << " threads";
        }
      }
    }
  }
}

TORVEL_PATH_TEST(Conv1D, OneTransformFailingWritesNothing, {
  ExpectOneTransformFailingWritesNothing<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER);
  ExpectOneTransformFailingWritesNothing<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER);
})

// Overlap-save: step 1 is the transform of the short input, then block b's forward and inverse
// transforms are steps 2b + 2 and 2b + 3 in the calling thread's order (a team takes them in any
// order). Failing the kernel's step, the first and second step of the first block, of a middle
// block and of the last block, and a step past the last: the failure's status; each block holds
// either all of its results, the bits of a run without the failure, or none of them; the kernel's
// failure leaves every block and the guards alone. Where the blocks run in the calling thread
// (449 samples in both libraries, and 4097 in libtorvel) the call stops at the failing block:
// the blocks before it hold their results, it and those after it none. Where libtorvel_t deals
// them out to its team (4097 samples), on 1, 2 and 8 threads, only one block holds none: on one
// thread, the failing one.
template <typename T>
void ExpectBlockFailingLeavesItsBlock(ConvFn<T> conv, RunsOrder runs) {
  ChangesLibraryState(kThreadCount);
  for (const Case& c : {Case{449, 64, "3 blocks in the calling thread"},
                        Case{100, 4097, "11 blocks, on the team in libtorvel_t"}}) {
    SCOPED_TRACE(c.why);
    const Plan plan = PlanFor(c.len1, c.len2);
    ASSERT_EQ(plan.road, Road::kOverlapSave);
    if (!runs(kKind<T>, plan.order)) continue;
    const int blocks = int((plan.N + plan.S - 1) / plan.S), steps = 1 + 2 * blocks;
    const bool team = ThreadedLibrary() && plan.nx > 4096;
    const FailingCall<T> call(conv, c.len1, c.len2);
    for (int threads : FailingTeams()) {
      (void)vyxSetNumThreads(threads);
      Guarded<T> whole(size_t(plan.N));
      ASSERT_EQ(call.Run(0, whole), vyxStsNoErr);
      const int middle = 2 * (blocks / 2) + 2;
      for (int k : {1, 2, 3, middle, middle + 1, steps - 1, steps, steps + 1}) {
        const std::string what = std::to_string(threads) + " threads, step " + std::to_string(k) +
                                 " of " + std::to_string(steps);
        Guarded<T> dst(size_t(plan.N));
        const StatusCode st = call.Run(k, dst);
        if (k > steps) {
          EXPECT_EQ(st, vyxStsNoErr) << what;
          EXPECT_TRUE(SameBits(whole.data(), dst.data(), dst.size())) << what;
          continue;
        }
        EXPECT_EQ(st, vyxStsMemAllocErr) << what;
        EXPECT_TRUE(dst.GuardsIntact()) << what;
        std::vector<bool> written(static_cast<size_t>(blocks));
        int empty = 0;
        for (int b = 0; b < blocks; ++b) {
          const int64_t from = b * plan.S, to = std::min(plan.N, from + plan.S);
          int64_t same = 0, kept = 0;
          for (int64_t i = from; i < to; ++i) {
            same += std::memcmp(&dst[size_t(i)], &whole[size_t(i)], sizeof(T)) == 0;
            const auto* bytes = reinterpret_cast<const unsigned char*>(&dst[size_t(i)]);
            kept += std::all_of(bytes, bytes + sizeof(T),
                                [](unsigned char v) { return v == Guarded<T>::kPattern; });
          }
          EXPECT_TRUE(same == to - from || kept == to - from)
              << what << ": block " << b << " partly written (" << same << " results, " << kept
              << " untouched of " << to - from << ")";
          written[size_t(b)] = same == to - from;
          empty += !written[size_t(b)];
        }
        const int failing = (k - 2) / 2;  // a block's step (k >= 2), in the calling thread's order
        if (k == 1) {
          EXPECT_EQ(empty, blocks) << what;
        } else if (!team) {
          for (int b = 0; b < blocks; ++b)
            EXPECT_EQ(written[size_t(b)], b < failing) << what << ": block " << b;
        } else {
          EXPECT_EQ(empty, 1) << what;
          if (threads == 1) {
            EXPECT_FALSE(written[size_t(failing)]) << what;
          }
        }
      }
    }
  }
}

TORVEL_PATH_TEST(Conv1D, BlockTransformFailingLeavesItsBlockAsItWas, {
  ExpectBlockFailingLeavesItsBlock<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER);
  ExpectBlockFailingLeavesItsBlock<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER);
})

// Through the exported stubs with the dispatch index forced to each path: the same bits as the
// path's own variant, on each road.
TORVEL_DISPATCHED_TEST(Conv1D, ThroughTheStubs, {
  for (const Case& c :
       {Case{1000, 63, "direct"}, Case{257, 256, "one transform"}, Case{449, 64, "overlap-save"}}) {
    const Plan plan = PlanFor(c.len1, c.len2);
    std::vector<float> f1(size_t(c.len1)), f2(size_t(c.len2)), fa(size_t(plan.N)), fb(fa);
    std::vector<double> d1(f1.size()), d2(f2.size()), da(fa.size()), db(fa.size());
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (size_t i = 0; i < f1.size(); ++i) d1[i] = f1[i] = float(dist(rng));
    for (size_t i = 0; i < f2.size(); ++i) d2[i] = f2[i] = float(dist(rng));
    EXPECT_EQ(vyxsConv_32f(f1.data(), c.len1, f2.data(), c.len2, fa.data()),
              P::vyxsConv_32f(f1.data(), c.len1, f2.data(), c.len2, fb.data()));
    EXPECT_TRUE(SameBits(fb.data(), fa.data(), fa.size())) << c.why;
    EXPECT_EQ(vyxsConv_64f(d1.data(), c.len1, d2.data(), c.len2, da.data()),
              P::vyxsConv_64f(d1.data(), c.len1, d2.data(), c.len2, db.data()));
    EXPECT_TRUE(SameBits(db.data(), da.data(), da.size())) << c.why;
  }
})

#if TORVEL_THREADED
// ---- The thread team (threaded library) ------------------------------------------------------

int AllThreads() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Every block is computed by the code, record and buffer layout the calling thread uses, so the
// team size changes no bit; the count is read once per call, so a count changed after that read
// neither sizes nor runs anything (scratch for 1 or 2 threads, team asked for 64 would overrun).
template <typename T>
void ExpectTeamSizeChangesNoBit(ConvFn<T> conv, RunsOrder runs, std::initializer_list<Case> cases) {
  ChangesLibraryState(kThreadCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Plan plan = PlanFor(c.len1, c.len2);
    if (!runs(kKind<T>, plan.order)) continue;
    std::vector<T> s1(size_t(c.len1)), s2(size_t(c.len2));
    std::mt19937_64 rng(uint64_t(c.len1));
    std::uniform_real_distribution<double> dist(-1, 1);
    for (T& v : s1) v = T(dist(rng));
    for (T& v : s2) v = T(dist(rng));
    std::vector<T> one(size_t(plan.N));
    (void)vyxSetNumThreads(1);
    ASSERT_EQ(conv(s1.data(), c.len1, s2.data(), c.len2, one.data()), vyxStsNoErr);
    for (int threads : {2, 3, AllThreads()}) {
      std::vector<T> many(one.size());
      (void)vyxSetNumThreads(threads);
      ASSERT_EQ(conv(s1.data(), c.len1, s2.data(), c.len2, many.data()), vyxStsNoErr);
      EXPECT_TRUE(SameBits(one.data(), many.data(), one.size())) << threads << " threads";
    }
    for (int first : {1, 2}) {
      std::vector<T> changed(one.size());
      (void)vyxSetNumThreads(first);
      test_hooks::Reset();
      test_hooks::ChangeThreadCountAfterReads(1, 64);
      const StatusCode st = conv(s1.data(), c.len1, s2.data(), c.len2, changed.data());
      test_hooks::Reset();
      ASSERT_EQ(st, vyxStsNoErr);
      EXPECT_TRUE(SameBits(one.data(), changed.data(), one.size()))
          << first << " thread(s) at the first read";
    }
  }
}

TORVEL_PATH_TEST(Conv1D, TeamSizeChangesNoBit, {
  const Case first{4097, 100, "first length on the team"};
  ExpectTeamSizeChangesNoBit<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER, {first});
  ExpectTeamSizeChangesNoBit<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER, {first});
})
TORVEL_PATH_TEST(Conv1D, SlowTeamSizeChangesNoBitOverManyBlocks, {
  const Case many{30011, 64, "156 blocks of 193"}, wide{20000, 700, "29 blocks of 3397"},
      middle{60000, 10000, "2 blocks of order 16, the threaded band on SSSE3 and SSE4.1"},
      large{1000000, 100000, "3 blocks of order 19"};
  ExpectTeamSizeChangesNoBit<float>(P::vyxsConv_32f, TORVEL_RUNS_ORDER,
                                    {many, wide, middle, large});
  ExpectTeamSizeChangesNoBit<double>(P::vyxsConv_64f, TORVEL_RUNS_ORDER,
                                     {many, wide, middle, large});
})

// Scratch for a team so large that its element count passes what the allocator takes:
// vyxStsMemAllocErr without asking the allocator, before the record is built. The call asks for
// the team ceiling of the largest machine, whose block buffers alone pass the limit at order 15.
template <typename T>
void ExpectScratchBeyondTheAllocator(ConvFn<T> conv) {
  ChangesLibraryState(kThreadCount | kHooks);
  static_assert((int64_t(TeamCeiling(kLargestMachine)) << 15) * int64_t(sizeof(T)) > INT32_MAX);
  std::vector<T> s1(12300, T(1)), s2(4097, T(1)), fits(12300 + 4097 - 1);
  Guarded<T> dst(fits.size());
  // On one thread it runs.
  (void)vyxSetNumThreads(1);
  ASSERT_EQ(conv(s1.data(), 12300, s2.data(), 4097, fits.data()), vyxStsNoErr);
  const long live = test_hooks::LiveBlocks();
  test_hooks::Reset();
  AskForTheTeamCeilingOf(kLargestMachine);  // M + n (M + W) + n elements for a team of n, M = 2^15
  const StatusCode st = conv(s1.data(), 12300, s2.data(), 4097, dst.data());
  const int allocations = test_hooks::AllocationCount();
  EXPECT_EQ(st, vyxStsMemAllocErr);
  EXPECT_EQ(allocations, 0) << "nothing allocated";
  EXPECT_EQ(test_hooks::LiveBlocks(), live);
  EXPECT_TRUE(Untouched(dst));
}

TORVEL_PATH_TEST(Conv1D, ScratchBeyondTheAllocatorIsRefused, {
  ExpectScratchBeyondTheAllocator<float>(P::vyxsConv_32f);
  ExpectScratchBeyondTheAllocator<double>(P::vyxsConv_64f);
})
#endif

}  // namespace
}  // namespace torvel::test
