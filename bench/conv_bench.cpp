// Valid 2D convolution (vyxiConvValid_32f_C1R) of a 1024 x 1024 source with square kernels of 3 to
// 63 taps a side, and of a 4096 x 4096 source with 31 x 31, on each path, on one thread and
// (threaded library) on four, beside its peers on as many threads:
// - fftw: one r2c of the source, one of the zero-padded kernel, the spectrum product and one c2r,
//   the whole source as one circular convolution (the outputs from row and column k - 1 on do not
//   wrap and are the valid result); FFTW's threads library runs the transforms, an OpenMP team the
//   copies and the product; FFTW's strongest plans (support/fft_bench.h: FFTW_PATIENT, or
//   FFTW_MEASURE where those run faster, the rigor in the counter fftw_planner), made outside the
//   timed rounds;
// - cv: OpenCV's filter2D on the valid region (its direct loop), in row bands;
// - cv_whole: filter2D on whole images (the source, or each band with the rows below it), which
//   from 12 x 12 kernels takes OpenCV's transform road, and computes the border pixels besides.
// Every peer's valid result is checked against the library's first; support/side_by_side.h says
// how the rounds are timed. With the threaded library on a shared machine, OMP_WAIT_POLICY=passive
// keeps idle team threads from spinning.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/bench_paths.h"
#include "support/fft_bench.h"
#include "support/opencv_peer.h"
#include "support/side_by_side.h"

#define TORVEL_PATH_DECLS "path/conv/conv_valid.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace torvel::bench {
namespace {

// A side x side source, a k x k kernel and the valid result, dense rows.
struct ConvImages {
  ConvImages(int side, int k)
      : side(side),
        k(k),
        out(side - k + 1),
        src(size_t(side) * side),
        kernel(size_t(k) * k),
        dst(size_t(out) * out) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        src[size_t(y) * side + x] = float((x * 7 + y * 13) % 97) * 0.01f - 0.4f;
    // No zero tap: filter2D drops zero taps when it prepares its kernel, the library does not.
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = (float(i % 11) - 4.5f) * 0.03f;
  }
  int side, k, out;
  std::vector<float> src, kernel, dst;
};

constexpr double kTol = 1e-4;

#if TORVEL_HAVE_FFTW
// The whole source as one circular convolution through FFTW on `threads` threads, planned with
// `flags`.
class FftwValid {
 public:
  FftwValid(ConvImages& im, int threads, unsigned flags)
      : im_(im), n_(im.side), half_(n_ / 2 + 1), threads_(threads) {
    const size_t reals = size_t(n_) * size_t(n_), spectra = size_t(n_) * size_t(half_);
    in_ = fftwf_alloc_real(reals);
    kin_ = fftwf_alloc_real(reals);
    spec_ = fftwf_alloc_complex(spectra);
    kspec_ = fftwf_alloc_complex(spectra);
    FftwPlanning planning(flags, threads);
    fwd_ = planning.Make([&] { return fftwf_plan_dft_r2c_2d(n_, n_, in_, spec_, flags); });
    kfwd_ = planning.Make([&] { return fftwf_plan_dft_r2c_2d(n_, n_, kin_, kspec_, flags); });
    inv_ = planning.Make([&] { return fftwf_plan_dft_c2r_2d(n_, n_, spec_, in_, flags); });
    flags_ = planning.Rigor();
  }
  ~FftwValid() {
    fftwf_destroy_plan(fwd_);
    fftwf_destroy_plan(kfwd_);
    fftwf_destroy_plan(inv_);
    fftwf_free(in_);
    fftwf_free(kin_);
    fftwf_free(spec_);
    fftwf_free(kspec_);
  }
  FftwValid(const FftwValid&) = delete;
  FftwValid& operator=(const FftwValid&) = delete;

  unsigned Flags() const { return flags_; }
  std::string PlanText() const {
    return FftwPlanText(fwd_) + FftwPlanText(kfwd_) + FftwPlanText(inv_);
  }

  void Run(float* dst) {
    const int n = n_, k = im_.k, out = im_.out;
    const float scale = 1.0f / (float(n) * float(n));
    InBands(threads_, n, [&](int first, int end) {
      std::memcpy(in_ + size_t(first) * n, im_.src.data() + size_t(first) * n,
                  sizeof(float) * size_t(end - first) * n);
      std::memset(kin_ + size_t(first) * n, 0, sizeof(float) * size_t(end - first) * n);
    });
    for (int j = 0; j < k; ++j)
      std::memcpy(kin_ + size_t(j) * n, im_.kernel.data() + size_t(j) * k, 4 * size_t(k));
    fftwf_execute(fwd_);
    fftwf_execute(kfwd_);
    InBands(threads_, n, [&](int first, int end) {
      for (size_t i = size_t(first) * half_; i < size_t(end) * half_; ++i) {
        const float a = spec_[i][0], b = spec_[i][1], c = kspec_[i][0], d = kspec_[i][1];
        spec_[i][0] = (a * c - b * d) * scale;
        spec_[i][1] = (a * d + b * c) * scale;
      }
    });
    fftwf_execute(inv_);
    InBands(threads_, out, [&](int first, int end) {
      for (int y = first; y < end; ++y)
        std::memcpy(dst + size_t(y) * out, in_ + size_t(y + k - 1) * n + k - 1, 4 * size_t(out));
    });
  }

 private:
  ConvImages& im_;
  int n_, half_, threads_;
  unsigned flags_;  // the rigor that made the plans (FftwPlanning::Rigor)
  float *in_, *kin_;
  fftwf_complex *spec_, *kspec_;
  fftwf_plan fwd_, kfwd_, inv_;
};

// FFTW's strongest plans on `threads` threads (StrongerPlan), timed writing into `out`.
std::shared_ptr<FftwValid> StrongestValid(ConvImages& im, int threads, float* out) {
  const auto make = [&im, threads](unsigned flags) {
    return std::make_unique<FftwValid>(im, threads, flags);
  };
  return StrongerPlan(make(FFTW_MEASURE), make, threads, [out](FftwValid& f) { f.Run(out); });
}
#endif

// The library on state.range(2) threads beside FFTW and OpenCV on as many.
template <typename Conv>
void TimeConvValid(benchmark::State& state, Conv conv) {
  ConvImages im(int(state.range(0)), int(state.range(1)));
  const int threads = int(state.range(2));
  SetLibraryThreads(threads);
  const auto library = [&] {
    conv(im.src.data(), im.side * 4, ImageSize{im.side, im.side}, im.kernel.data(), im.k * 4,
         ImageSize{im.k, im.k}, im.dst.data(), im.out * 4);
  };
  library();
  const std::vector<float> mine = im.dst;
  std::vector<float> theirs(mine.size());
  std::vector<Peer> peers;
  const auto fail = [&](const char* what) {
    RestoreLibraryThreads();
    state.SkipWithError(what);
  };
#if TORVEL_HAVE_FFTW
  // FFTW on the threads, or on one where that runs faster (FastestOf decides: interleaved
  // batches of at least 20 ms each).
  std::shared_ptr<FftwValid> fftw = StrongestValid(im, threads, theirs.data());
  if (threads > 1) {
    std::shared_ptr<FftwValid> one = StrongestValid(im, 1, theirs.data());
    if (FastestOf({[&] { fftw->Run(theirs.data()); }, [&] { one->Run(theirs.data()); }}, threads) ==
        1) {
      fftw = one;
      state.SetLabel("fftw on one thread");
    }
  }
  fftw->Run(theirs.data());
  if (!Agree(theirs.data(), mine.data(), mine.size(), kTol))
    return fail("FFTW's valid result differs from the library's");
  peers.push_back({"fftw", [fftw, &im] { fftw->Run(im.dst.data()); }});
#endif
#if TORVEL_HAVE_OPENCV
  const cv::Mat src(im.side, im.side, CV_32F, im.src.data());
  const cv::Mat turned = TurnedKernel(im.kernel.data(), im.k, im.k);
  cv::Mat dst(im.out, im.out, CV_32F, theirs.data());
  Filter2DRegion(src, dst, turned, threads);
  if (!Agree(theirs.data(), mine.data(), mine.size(), kTol))
    return fail("filter2D's valid region differs from the library's result");
  peers.push_back(
      {"cv", [src, dst, turned, threads]() mutable { Filter2DRegion(src, dst, turned, threads); }});
  auto whole = std::make_shared<Filter2DWhole>(src, im.out, im.k, threads);
  whole->Run(turned);
  for (int y = 0; y < im.out; ++y)
    for (int x = 0; x < im.out; ++x) theirs[size_t(y) * im.out + x] = whole->At<float>(y, x);
  if (!Agree(theirs.data(), mine.data(), mine.size(), kTol))
    return fail("filter2D's whole-image result differs from the library's");
  peers.push_back({"cv_whole", [whole, turned] { whole->Run(turned); }});
#endif
  RunSideBySide(state, threads, library, peers);
  RestoreLibraryThreads();
#if TORVEL_HAVE_FFTW
  state.counters["fftw_planner"] = FftwPlannerNumber(fftw->Flags());
#endif
}

void ConvSizes(benchmark::internal::Benchmark* b) {
  const std::vector<int> threads = TORVEL_THREADED ? std::vector<int>{1, 4} : std::vector<int>{1};
  for (int t : threads) {
    for (int k : {3, 7, 15, 31, 63}) b->Args({1024, k, t});
    b->Args({4096, 31, t});
  }
  b->ArgNames({"side", "k", "threads"});
}

TORVEL_BENCH_PER_PATH(
    ConvValid,
    { TimeConvValid(state, P::vyxiConvValid_32f_C1R); }, ->Apply(ConvSizes) TORVEL_SIDE_BY_SIDE)

}  // namespace
}  // namespace torvel::bench
