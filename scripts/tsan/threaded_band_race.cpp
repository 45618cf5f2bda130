// ThreadSanitizer harness of the threaded transform band: the SSSE3 path's drivers with records
// that fork two threads, out of place, in place and from several threads of the caller's own
// parallel region, compared bit for bit with the calling-thread run. Built and run by
// run_threaded_band.sh with clang and LLVM's OpenMP runtime (whose archer tool tells
// ThreadSanitizer about the runtime's fork, barrier and join), apart from the library's build.
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "path/path.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/threaded/threaded.h"

namespace torvel {
// Stand-ins for the library's thread and processor counts: two threads on two processors, so
// every record built here forks.
int ownGetNumThreads() { return 2; }
int ownGetNumProcs() { return 2; }
// The byte copy and zero fill the scaling reaches only for the factors 1 and 0, which no record
// here has (the library's own need the processor and cache queries of its core).
namespace TORVEL_PATH {
void ownsCopy_8u(const uint8_t* src, uint8_t* dst, int64_t len) {
  std::memmove(dst, src, size_t(len));
}
void ownsZero_8u(uint8_t* dst, int64_t len) { std::memset(dst, 0, size_t(len)); }
}  // namespace TORVEL_PATH
}  // namespace torvel

namespace {

namespace P = torvel::TORVEL_PATH;
using torvel::complex32f;
using torvel::complex64f;
using torvel::FftSpec;

template <typename C>
struct Fns;
template <>
struct Fns<complex32f> {
  using R = float;
  static constexpr int kFirst = 13, kLast = 17;
  static constexpr auto base = P::vyxs_initTabTwdBase_32f;
  static constexpr auto sizes = P::vyxs_getSizesTwd_MT_32f;
  static constexpr auto init = P::vyxs_initTabTwd_MT_32f;
  static constexpr decltype(&P::vyxs_cFftFwd_MT_32fc) driver[2] = {P::vyxs_cFftFwd_MT_32fc,
                                                                   P::vyxs_cFftInv_MT_32fc};
};
template <>
struct Fns<complex64f> {
  using R = double;
  static constexpr int kFirst = 12, kLast = 16;
  static constexpr auto base = P::vyxs_initTabTwdBase_64f;
  static constexpr auto sizes = P::vyxs_getSizesTwd_MT_64f;
  static constexpr auto init = P::vyxs_initTabTwd_MT_64f;
  static constexpr decltype(&P::vyxs_cFftFwd_MT_64fc) driver[2] = {P::vyxs_cFftFwd_MT_64fc,
                                                                   P::vyxs_cFftInv_MT_64fc};
};

void* Aligned(size_t bytes) { return std::aligned_alloc(64, (bytes + 63) / 64 * 64); }

int failures = 0;

template <typename C>
void Check(int order) {
  using F = Fns<C>;
  using R = typename F::R;
  const size_t n = size_t(1) << order;
  int specBytes = 0, initBytes = 0, workBytes = 0;
  F::sizes(order, &specBytes, &initBytes, &workBytes);
  auto* mem = static_cast<uint8_t*>(Aligned(sizeof(FftSpec) + size_t(specBytes) + n));
  auto* spec = new (mem) FftSpec{};
  std::vector<R> base(n / 4 + 16);
  F::base(order, base.data());
  spec->bitRevTab = reinterpret_cast<int*>(mem + sizeof(FftSpec));
  F::init(spec, order, base.data(), order, spec->bitRevTab);
  spec->fwdNorm = 1;
  if constexpr (sizeof(R) == 4)
    spec->normFactor.f32 = 1.0f / float(n);
  else
    spec->normFactor.f64 = 1.0 / double(n);
  FftSpec serial = *spec;  // the same tables, run in the calling thread
  serial.mtThreads = 1;
  if (spec->mtThreads != 2) {
    std::printf("order %d: mtThreads %d, expected 2\n", order, spec->mtThreads);
    ++failures;
  }

  std::mt19937_64 rng{uint64_t(order)};
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<C> x(n);
  for (C& v : x) v = C{R(dist(rng)), R(dist(rng))};
  const size_t bytes = n * sizeof(C);
  for (int inv : {0, 1}) {
    auto* want = static_cast<C*>(Aligned(bytes));
    auto* work = static_cast<uint8_t*>(Aligned(size_t(workBytes)));
    F::driver[inv](&serial, x.data(), want, order, work);
    auto expect = [&](const C* got, const char* what) {
      if (std::memcmp(got, want, bytes) != 0) {
        std::printf("order %d %s %s: differs from the calling-thread run\n", order,
                    inv ? "inverse" : "forward", what);
        ++failures;
      }
    };
    auto* out = static_cast<C*>(Aligned(bytes));
    F::driver[inv](spec, x.data(), out, order, work);  // sub-spectra in the destination
    expect(out, "out of place");
    std::memcpy(out, x.data(), bytes);
    F::driver[inv](spec, out, out, order, work);  // sub-spectra in the work buffer
    expect(out, "in place");
    constexpr int kCallers = 3;
    C* outs[kCallers];
    uint8_t* works[kCallers];
    for (int t = 0; t < kCallers; ++t) {
      outs[t] = static_cast<C*>(Aligned(bytes));
      works[t] = static_cast<uint8_t*>(Aligned(size_t(workBytes)));
    }
#pragma omp parallel num_threads(kCallers)
    {
      const int t = omp_get_thread_num();
      F::driver[inv](spec, x.data(), outs[t], order, works[t]);
    }
    for (int t = 0; t < kCallers; ++t) {
      expect(outs[t], "nested");
      std::free(outs[t]);
      std::free(works[t]);
    }
    std::free(out);
    std::free(work);
    std::free(want);
  }
  std::free(mem);
}

}  // namespace

int main() {
  for (int order = Fns<complex32f>::kFirst; order <= Fns<complex32f>::kLast; ++order)
    Check<complex32f>(order);
  for (int order = Fns<complex64f>::kFirst; order <= Fns<complex64f>::kLast; ++order)
    Check<complex64f>(order);
  std::printf("%s\n", failures == 0 ? "threaded band: all runs agree" : "threaded band: FAILED");
  return failures == 0 ? 0 : 1;
}
