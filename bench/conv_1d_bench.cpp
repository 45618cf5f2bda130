// One-dimensional convolution (vyxsConv_32f, vyxsConv_64f) at (1e6, 31), (1e5, 1e3), (1e6, 1e3),
// (1e6, 1e5), (4096, 4096) and (1e5, 1e5) on each path, on one thread and (threaded library) on
// four, beside the strongest peers on as many threads:
// - fftw: FFTW's fastest convolution of the lengths, chosen here by timing every candidate on the
//   case's threads and on one in interleaved batches of at least 20 ms each (FastestOf): one
//   zero-padded transform (power-of-two or three-times-power-of-two length, FFTW's threads
//   library on the threads) or overlap-save with every power-of-two block length that holds the
//   kernel (blocks shared out over an OpenMP team, one plan per length; on one thread plain loops,
//   no OpenMP region); the candidates planned with FFTW_MEASURE, the chosen one again with
//   FFTW_PATIENT and the faster plan kept (its rigor in the counter fftw_planner), all once,
//   outside the timed rounds;
// - loop (same-width runs) / loop_native (machine-width runs): a cache-blocked direct loop
//   compiled for SSE4.1 or for the build machine, its blocks on an OpenMP team, where the direct
//   sums are few enough to time (up to about 1e8 products).
// Every peer's output is checked against the library's first; support/side_by_side.h says how the
// rounds are timed. On a shared machine set OMP_WAIT_POLICY=passive, so that idle team threads
// sleep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "loops/conv_loop.h"
#include "support/bench_paths.h"
#include "support/fft_bench.h"
#include "support/side_by_side.h"

#define TORVEL_PATH_DECLS "path/conv/conv_1d.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif
#ifdef _OPENMP
#include <omp.h>
#endif

namespace torvel::bench {
namespace {

// Inputs of random values uniform in [-1, 1), made once per lengths and type.
template <typename T>
struct Signals {
  Signals(int64_t nx, int64_t ny) : x(size_t(nx)), y(size_t(ny)), dst(size_t(nx + ny - 1)) {
    std::mt19937_64 rng(uint64_t(nx * 31 + ny));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (T& v : x) v = T(dist(rng));
    for (T& v : y) v = T(dist(rng));
  }
  std::vector<T> x, y, dst;
};
template <typename T>
Signals<T>& SignalsFor(int64_t nx, int64_t ny) {
  static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Signals<T>>> made;
  std::unique_ptr<Signals<T>>& s = made[{nx, ny}];
  if (!s) s = std::make_unique<Signals<T>>(nx, ny);
  return *s;
}

#if TORVEL_HAVE_FFTW
// FFTW's real transforms of one precision under one set of names.
template <typename T>
struct FftwReal;
template <>
struct FftwReal<float> {
  using Complex = fftwf_complex;
  using Plan = fftwf_plan;
  static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
  static void Free(void* p) { fftwf_free(p); }
  static Plan Forward(int n, float* in, Complex* out, unsigned flags) {
    return fftwf_plan_dft_r2c_1d(n, in, out, flags);
  }
  static Plan Inverse(int n, Complex* in, float* out, unsigned flags) {
    return fftwf_plan_dft_c2r_1d(n, in, out, flags);
  }
  static void RunForward(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void RunInverse(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
};
template <>
struct FftwReal<double> {
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
  static void Free(void* p) { fftw_free(p); }
  static Plan Forward(int n, double* in, Complex* out, unsigned flags) {
    return fftw_plan_dft_r2c_1d(n, in, out, flags);
  }
  static Plan Inverse(int n, Complex* in, double* out, unsigned flags) {
    return fftw_plan_dft_c2r_1d(n, in, out, flags);
  }
  static void RunForward(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void RunInverse(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
};

// Buffers of FFTW's allocator (its plans' alignment), freed with it.
template <typename T>
struct FftwBuffer {
  explicit FftwBuffer(size_t count) : p(static_cast<T*>(FftwReal<T>::Malloc(count * sizeof(T)))) {}
  ~FftwBuffer() { FftwReal<T>::Free(p); }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;
  T* p;
};

// A convolution through FFTW transforms of length M planned with `flags`: one block when M covers
// every output (the plans then run on `threads` threads through FFTW's threads library), else
// overlap-save blocks of M - ny + 1 outputs shared out over an OpenMP team of `threads`, each
// member with its own buffers. The kernel's spectrum is made on every call, as the library makes
// it.
template <typename T>
class FftwConv {
  using F = FftwReal<T>;
  using C = typename F::Complex;

 public:
  FftwConv(int64_t nx, int64_t ny, int64_t m, int threads, unsigned flags)
      : nx_(nx),
        ny_(ny),
        m_(m),
        single_(m >= nx + ny - 1),
        threads_(threads),
        members_(single_ ? 1 : threads),
        block_(size_t(m_) * size_t(members_)),
        spectrum_(SpectrumStride() * size_t(members_)),
        kernel_(size_t(m_ / 2 + 1) * 2) {
    FftwPlanning planning(flags, single_ ? threads : 1);
    forward_ = planning.Make([&] { return F::Forward(int(m_), block_.p, Spectrum(0), flags); });
    inverse_ = planning.Make([&] { return F::Inverse(int(m_), Spectrum(0), block_.p, flags); });
    flags_ = planning.Rigor();
  }
  ~FftwConv() {
    F::Destroy(forward_);
    F::Destroy(inverse_);
  }
  FftwConv(const FftwConv&) = delete;
  FftwConv& operator=(const FftwConv&) = delete;

  int Threads() const { return threads_; }
  int64_t Length() const { return m_; }
  unsigned Flags() const { return flags_; }
  std::string PlanText() const { return FftwPlanText(forward_) + FftwPlanText(inverse_); }

  void Run(const T* x, const T* y, T* dst) {
    const int64_t n = nx_ + ny_ - 1;
    std::memcpy(block_.p, y, size_t(ny_) * sizeof(T));
    std::memset(block_.p + ny_, 0, size_t(m_ - ny_) * sizeof(T));
    F::RunForward(forward_, block_.p, reinterpret_cast<C*>(kernel_.p));
    if (single_) {
      Block(0, x, dst, 0, n, nx_);
      return;
    }
    const int64_t step = m_ - ny_ + 1;
    const int64_t blocks = (n + step - 1) / step;
    const auto block = [&](int member, int64_t b) {
      const int64_t pos = b * step;
      const int64_t first = pos - (ny_ - 1);
      Block(member, x, dst, first, std::min(step, n - pos), std::min(m_, nx_ - first));
    };
    // One thread runs plain loops: an OpenMP region, even of one thread, costs a team's set-up on
    // every call.
    if (threads_ == 1) {
      for (int64_t b = 0; b < blocks; ++b) block(0, b);
      return;
    }
#pragma omp parallel for num_threads(threads_) schedule(static)
    for (int64_t b = 0; b < blocks; ++b) block(Member(), b);
  }

 private:
  static int Member() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
  }
  // Each member's spectrum starts on a 64-byte boundary: a plan runs on arrays aligned as the
  // ones it was made on.
  size_t SpectrumStride() const { return (size_t(m_ / 2 + 1) * 2 + 15) & ~size_t(15); }
  C* Spectrum(int member) {
    return reinterpret_cast<C*>(spectrum_.p + SpectrumStride() * size_t(member));
  }

  // f(first, end) over [0, count): in the calling thread, or cut into one range per member of a
  // team of `threads_` where one padded transform runs on the threads (the element-wise steps
  // between its transforms are then shared too).
  template <typename Fn>
  void Elementwise(int64_t count, Fn f) const {
    if (!single_ || threads_ == 1) {
      f(int64_t{0}, count);
      return;
    }
#pragma omp parallel num_threads(threads_)
    {
      const int64_t member = Member(), members = threads_;
      f(count * member / members, count * (member + 1) / members);
    }
  }

  // The block of M inputs from x[first] (zeros where it leaves x), transformed, multiplied by the
  // kernel's spectrum and transformed back; its last `outputs` values from ny - 1 on are valid.
  void Block(int member, const T* x, T* dst, int64_t first, int64_t outputs, int64_t taken) {
    T* block = block_.p + size_t(m_) * size_t(member);
    C* spectrum = Spectrum(member);
    const C* kernel = reinterpret_cast<const C*>(kernel_.p);
    const int64_t lead = first < 0 ? -first : 0;
    std::memset(block, 0, size_t(lead) * sizeof(T));
    const int64_t copied = std::max<int64_t>(0, taken - lead);
    std::memcpy(block + lead, x + first + lead, size_t(copied) * sizeof(T));
    std::memset(block + lead + copied, 0, size_t(m_ - lead - copied) * sizeof(T));
    F::RunForward(forward_, block, spectrum);
    Elementwise(m_ / 2 + 1, [spectrum, kernel](int64_t from, int64_t end) {
      for (int64_t k = from; k < end; ++k) {
        const T re = spectrum[k][0] * kernel[k][0] - spectrum[k][1] * kernel[k][1];
        const T im = spectrum[k][0] * kernel[k][1] + spectrum[k][1] * kernel[k][0];
        spectrum[k][0] = re;
        spectrum[k][1] = im;
      }
    });
    F::RunInverse(inverse_, spectrum, block);
    const T scale = T(1) / T(m_);
    const int64_t from = single_ ? 0 : ny_ - 1;
    T* out = dst + first + from;
    const T* valid = block + from;
    Elementwise(outputs, [out, valid, scale](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) out[k] = valid[k] * scale;
    });
  }

  int64_t nx_, ny_, m_;
  bool single_;
  int threads_, members_;
  FftwBuffer<T> block_, spectrum_, kernel_;
  unsigned flags_;  // the rigor that made the plans (FftwPlanning::Rigor)
  typename F::Plan forward_, inverse_;
};

// The transform lengths FFTW's convolution may take: one padded transform of the smallest power
// of two or three times a power of two holding every output, and overlap-save blocks of every
// power of two that holds the kernel, from the smallest up to half the padded length.
std::vector<int64_t> FftwLengths(int64_t nx, int64_t ny) {
  const int64_t n = nx + ny - 1;
  int64_t pow2 = 1;
  while (pow2 < n) pow2 *= 2;
  std::vector<int64_t> lengths{pow2};
  if (pow2 / 4 * 3 >= n) lengths.push_back(pow2 / 4 * 3);
  int64_t m = 2;
  while (m < ny) m *= 2;
  for (; m <= pow2 / 2; m *= 2) lengths.push_back(m);
  return lengths;
}

// FFTW's fastest convolution of the lengths on up to `threads` threads, made once: every
// candidate length on the threads and on one planned with FFTW_MEASURE and timed (FastestOf:
// interleaved batches of at least 20 ms each), then the chosen one planned again with
// FftwPlanner() and the faster of the two kept (StrongerPlan). Planning every candidate with
// FFTW_PATIENT would take over an hour a width here.
template <typename T>
FftwConv<T>* FastestFftw(Signals<T>& s, int threads) {
  const int64_t nx = int64_t(s.x.size()), ny = int64_t(s.y.size());
  static std::map<std::tuple<int64_t, int64_t, int>, std::unique_ptr<FftwConv<T>>> chosen;
  std::unique_ptr<FftwConv<T>>& c = chosen[{nx, ny, threads}];
  if (c) return c.get();
  std::vector<std::unique_ptr<FftwConv<T>>> candidates;
  std::vector<std::function<void()>> runs;
  for (int64_t m : FftwLengths(nx, ny))
    for (int team : {threads, 1}) {
      candidates.push_back(std::make_unique<FftwConv<T>>(nx, ny, m, team, FFTW_MEASURE));
      runs.push_back([&s, f = candidates.back().get()] {
        f->Run(s.x.data(), s.y.data(), s.dst.data());
      });
      if (threads == 1) break;
    }
  std::unique_ptr<FftwConv<T>> measured = std::move(candidates[FastestOf(runs, threads)]);
  candidates.clear();  // the others' buffers go before the strong plans are made
  const int64_t m = measured->Length();
  const int team = measured->Threads();
  c = StrongerPlan(
      std::move(measured),
      [=](unsigned flags) { return std::make_unique<FftwConv<T>>(nx, ny, m, team, flags); },
      threads, [&s](FftwConv<T>& f) { f.Run(s.x.data(), s.y.data(), s.dst.data()); });
  return c.get();
}
#endif

// Direct sums beyond this many products are too slow to time beside the transforms.
constexpr double kDirectProducts = 1.1e8;

template <typename T>
void ConvLoop(const ConvLoops& loops, const T* x, int64_t nx, const T* y, int64_t ny, T* dst,
              int threads) {
  if constexpr (sizeof(T) == 4)
    loops.conv32f(x, nx, y, ny, dst, threads);
  else
    loops.conv64f(x, nx, y, ny, dst, threads);
}

// The library on `threads` threads beside FFTW's fastest convolution and the blocked loops.
template <typename T>
void TimeConv(benchmark::State& state, StatusCode (*conv)(const T*, int, const T*, int, T*)) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const int threads = int(state.range(2));
  Signals<T>& s = SignalsFor<T>(nx, ny);
  SetLibraryThreads(threads);
  const StatusCode st = conv(s.x.data(), int(nx), s.y.data(), int(ny), s.dst.data());
  if (st != vyxStsNoErr) {
    RestoreLibraryThreads();
    state.SkipWithError(vyxGetStatusString(st));
    return;
  }
  const std::vector<T> mine = s.dst;
  const double tol = sizeof(T) == 4 ? 1e-4 : 1e-10;
  std::vector<Peer> peers;
  std::string label;
  std::vector<T> theirs(mine.size());
#if TORVEL_HAVE_FFTW
  FftwConv<T>* fftw = FastestFftw(s, threads);
  const int64_t length = fftw->Length();
  fftw->Run(s.x.data(), s.y.data(), theirs.data());
  if (!Agree(theirs.data(), mine.data(), mine.size(), tol)) {
    RestoreLibraryThreads();
    state.SkipWithError("FFTW's convolution differs from the library's");
    return;
  }
  peers.push_back({"fftw", [&s, f = fftw] { f->Run(s.x.data(), s.y.data(), s.dst.data()); }});
  label = (length >= nx + ny - 1 ? "fftw padded " : "fftw overlap-save ") + std::to_string(length) +
          (fftw->Threads() < threads ? " on one thread" : "");
#endif
  if (double(nx) * double(ny) <= kDirectProducts) {
    for (const auto& [name, loops, width] :
         {std::tuple{"loop", &kConvLoops_y8, PeerWidth::kSame},
          std::tuple{"loop_native", &kConvLoops_native, PeerWidth::kMachine}}) {
      ConvLoop(*loops, s.x.data(), nx, s.y.data(), ny, theirs.data(), threads);
      if (!Agree(theirs.data(), mine.data(), mine.size(), tol)) {
        RestoreLibraryThreads();
        state.SkipWithError("the blocked loop differs from the library's");
        return;
      }
      peers.push_back({name,
                       [&s, l = loops, nx, ny, threads] {
                         ConvLoop(*l, s.x.data(), nx, s.y.data(), ny, s.dst.data(), threads);
                       },
                       width});
    }
  }
  RunSideBySide(
      state, threads, [&] { conv(s.x.data(), int(nx), s.y.data(), int(ny), s.dst.data()); }, peers);
  RestoreLibraryThreads();
  state.SetLabel(label);
#if TORVEL_HAVE_FFTW
  state.counters["fftw_planner"] = FftwPlannerNumber(fftw->Flags());
#endif
}

void ConvSizes(benchmark::internal::Benchmark* b) {
  const std::vector<int> threads = TORVEL_THREADED ? std::vector<int>{1, 4} : std::vector<int>{1};
  for (int t : threads)
    for (auto [nx, ny] : {std::pair{1000000, 31},
                          {100000, 1000},
                          {1000000, 1000},
                          {1000000, 100000},
                          {4096, 4096},
                          {100000, 100000}})
      b->Args({nx, ny, t});
  b->ArgNames({"len1", "len2", "threads"});
}

TORVEL_BENCH_PER_PATH(
    Conv1D_32f,
    { TimeConv<float>(state, P::vyxsConv_32f); }, ->Apply(ConvSizes) TORVEL_SIDE_BY_SIDE)
TORVEL_BENCH_PER_PATH(
    Conv1D_64f,
    { TimeConv<double>(state, P::vyxsConv_64f); }, ->Apply(ConvSizes) TORVEL_SIDE_BY_SIDE)

}  // namespace
}  // namespace torvel::bench
