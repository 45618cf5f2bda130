// Two-dimensional real transforms: the record (sizes, failures and their clean-up), the forward
// transform's Pack layout against a long-double two-dimensional DFT, round trips, the ways a
// transform can be called (in place, own buffer, padded steps, one column) giving identical bits,
// threaded passes equal to serial ones, the column block moves, and the Pack product.

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/test_hooks.h"
#include "support/fft_reference.h"
#include "support/image.h"
#include "support/library_state.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/fft2d.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// Bytes the C library holds for the process: a block released shows here, a leaked one does not.
// The library's blocks in use: a leak shows as one more after the call than before it.
long BlocksInUse() { return test_hooks::LiveBlocks(); }

std::string SizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The unnormalised forward 2D DFT of a row-major w x h image: every row, then every column.
std::vector<ComplexL> Dft2d(const std::vector<float>& img, int w, int h) {
  std::vector<ComplexL> f(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    std::vector<ComplexL> row(w);
    for (int x = 0; x < w; ++x) row[x] = {img[size_t(y) * w + x], 0};
    row = w > 1 ? ReferenceFft(row, kForward) : row;
    for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = row[x];
  }
  for (int x = 0; x < w && h > 1; ++x) {
    std::vector<ComplexL> col(h);
    for (int y = 0; y < h; ++y) col[y] = f[size_t(y) * w + x];
    col = ReferenceFft(col, kForward);
    for (int y = 0; y < h; ++y) f[size_t(y) * w + x] = col[y];
  }
  return f;
}

// The whole w x h spectrum (index u * w + v) that a two-dimensional Pack image describes, for
// any sizes: column pairs hold complex columns, columns 0 and (w even) w - 1 hold real columns'
// one-dimensional Pack spectra downwards, and the rest follows from F(-u, -v) = conj F(u, v).
std::vector<ComplexL> ExpandPack(const TestImage& p) {
  const int w = p.Width(), h = p.Height();
  std::vector<ComplexL> f(size_t(w) * h);
  std::vector<bool> known(f.size(), false);
  auto put = [&](int u, int v, long double re, long double im) {
    f[size_t(u) * w + v] = {re, im};
    known[size_t(u) * w + v] = true;
  };
  const int pairs = w % 2 == 0 ? w / 2 - 1 : (w - 1) / 2;
  const int rowPairs = h % 2 == 0 ? h / 2 - 1 : (h - 1) / 2;
  for (int u = 0; u < h; ++u)
    for (int k = 1; k <= pairs; ++k) put(u, k, p.GetF(2 * k - 1, u), p.GetF(2 * k, u));
  // Column 0, then column w - 1 when w is even.
  for (int c : w % 2 == 0 ? std::vector<int>{0, w - 1} : std::vector<int>{0}) {
    const int v = c == 0 ? 0 : w / 2;
    put(0, v, p.GetF(c, 0), 0);
    for (int m = 1; m <= rowPairs; ++m) put(m, v, p.GetF(c, 2 * m - 1), p.GetF(c, 2 * m));
    if (h % 2 == 0 && h > 1) put(h / 2, v, p.GetF(c, h - 1), 0);
  }
  for (int u = 0; u < h; ++u)
    for (int v = 0; v < w; ++v)
      if (!known[size_t(u) * w + v]) {
        const ComplexL c = f[size_t((h - u) % h) * w + (w - v) % w];
        f[size_t(u) * w + v] = {c.re, -c.im};
      }
  return f;
}

std::vector<float> ImageValues(const TestImage& img) {
  std::vector<float> v(size_t(img.Width()) * img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) v[size_t(y) * img.Width() + x] = img.GetF(x, y);
  return v;
}

void FillRandom(TestImage& img, uint64_t seed) {
  const std::vector<float> v = RandomReals<float>(size_t(img.Width()) * img.Height(), seed);
  img.Fill([&](int x, int y) { return BitsOf(v[size_t(y) * img.Width() + x]); });
}

// A record for orders (ox, oy) with the convolution's flag, released at the end of the scope.
template <typename Release>
struct Record {
  Fft2dRealSpec* spec = nullptr;
  StatusCode status;
  Release release;
  template <typename Init>
  Record(Init init, Release r, int ox, int oy) : release(r) {
    status = init(&spec, ox, oy, FftNormInv, 0);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() {
    if (spec) release(spec);
  }
};
#define TORVEL_FFT2D_RECORD(name, ox, oy) \
  Record name(&P::vyxiFFTInitAlloc_R_32f, &P::vyxiFFTFree_R_32f, ox, oy)

// ---- The record -------------------------------------------------------------------------------

// The slice holds the largest of a row's buffer, a real column and its buffer, and eight complex
// columns and theirs; equal orders share the row record; the threaded library sizes for its team
// from 256 x 256 up and rounds the slice to 16 bytes.
TORVEL_PATH_TEST(Fft2dRecord, SizesItsSlicesFromTheOneDimensionalRecords, {
  ChangesLibraryState(kThreadCount);
  const int counts[] = {1, 4};
  for (int threads : counts) {
    (void)vyxSetNumThreads(threads);
    for (auto [ox, oy] : {std::pair{0, 0}, {3, 3}, {2, 5}, {7, 1}, {8, 8}, {7, 12}, {9, 8}}) {
      TORVEL_FFT2D_RECORD(r, ox, oy);
      ASSERT_EQ(r.status, vyxStsNoErr) << SizeName(1 << ox, 1 << oy);
      const Fft2dRealSpec& s = *r.spec;
      EXPECT_EQ(s.contextId, 26);
      EXPECT_EQ(s.hint, 0);
      EXPECT_EQ(s.spareSpecC, nullptr);
      EXPECT_EQ(s.colSpecR == nullptr, ox == oy);
      int rowBuf = 0, colBufR = 0, colBufC = 0;
      ASSERT_EQ(P::vyxsFFTGetBufSize_R_32f(s.rowSpecR, &rowBuf), vyxStsNoErr);
      ASSERT_EQ(P::vyxsFFTGetBufSize_R_32f(s.colSpecR ? s.colSpecR : s.rowSpecR, &colBufR),
                vyxStsNoErr);
      ASSERT_EQ(P::vyxsFFTGetBufSize_C_32fc(s.colSpecC, &colBufC), vyxStsNoErr);
      EXPECT_EQ(s.colSpecC->order, oy);
      const int64_t w = int64_t(1) << ox, h = int64_t(1) << oy;
      int64_t work = std::max({rowBuf + 16 * w, colBufR + 16 * h, colBufC + 64 * h});
      int size = 0;
      ASSERT_EQ(P::vyxiFFTGetBufSize_R_32f(r.spec, &size), vyxStsNoErr);
#if TORVEL_THREADED
      const bool team = w > 140 && h > 140;
      if (team) work = (work + 15) / 16 * 16;
      EXPECT_EQ(s.numThreads, team ? threads : 1) << SizeName(w, h);
      EXPECT_EQ(size, work * s.numThreads + 4 * s.numThreads + 16) << SizeName(w, h);
#else
      EXPECT_EQ(s.numThreads, 0);
      EXPECT_EQ(size, work + 16) << SizeName(w, h);
#endif
      EXPECT_EQ(s.workBytes, work) << SizeName(w, h);
    }
  }
})

// Every refusal in its order, and whatever was built on the way released again.
TORVEL_PATH_TEST(Fft2dRecord, FailuresReleaseEverything, {
  Fft2dRealSpec* spec = nullptr;
  EXPECT_EQ(P::vyxiFFTInitAlloc_R_32f(nullptr, 3, 3, FftNormInv, 0), vyxStsNullPtrErr);
  struct Case {
    int ox, oy, flag;
    StatusCode expected;
  };
  const Case cases[] = {{-1, 3, FftNormInv, vyxStsFftOrderErr},
                        {3, 31, FftNormInv, vyxStsFftOrderErr},
                        {3, 3, 3, vyxStsFftFlagErr},
                        {30, 3, FftNormInv, vyxStsFftOrderErr},
                        {3, 30, FftNormInv, vyxStsFftOrderErr},
                        {2, 29, FftNormInv, vyxStsFftOrderErr}};
  for (const Case& c : cases) {
    const long before = BlocksInUse();
    EXPECT_EQ(P::vyxiFFTInitAlloc_R_32f(&spec, c.ox, c.oy, c.flag, 0), c.expected)
        << c.ox << " " << c.oy << " flag " << c.flag;
    EXPECT_EQ(spec, nullptr);
    EXPECT_EQ(BlocksInUse(), before) << c.ox << " " << c.oy << " leaked";
  }
  // Each allocation of a construction failing in turn (the record, each one-dimensional block).
  test_hooks::Reset();
  {
    TORVEL_FFT2D_RECORD(r, 5, 7);
    ASSERT_EQ(r.status, vyxStsNoErr);
  }
  const int allocations = test_hooks::AllocationCount();
  EXPECT_GE(allocations, 4);
  for (int k = 1; k <= allocations; ++k) {
    const long before = BlocksInUse();
    test_hooks::Reset();
    test_hooks::FailAllocation(k);
    EXPECT_EQ(P::vyxiFFTInitAlloc_R_32f(&spec, 5, 7, FftNormInv, 0), vyxStsMemAllocErr) << k;
    test_hooks::Reset();
    EXPECT_EQ(spec, nullptr);
    EXPECT_EQ(BlocksInUse(), before) << "allocation " << k << " failing leaked";
  }
  int size = 0;
  EXPECT_EQ(P::vyxiFFTGetBufSize_R_32f(nullptr, &size), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxiFFTFree_R_32f(nullptr), vyxStsNullPtrErr);
  TORVEL_FFT2D_RECORD(r, 2, 2);
  ASSERT_EQ(r.status, vyxStsNoErr);
  EXPECT_EQ(P::vyxiFFTGetBufSize_R_32f(r.spec, nullptr), vyxStsNullPtrErr);
  Fft2dRealSpec other = *r.spec;
  other.contextId = 6;
  EXPECT_EQ(P::vyxiFFTGetBufSize_R_32f(&other, &size), vyxStsContextMatchErr);
  EXPECT_EQ(P::vyxiFFTFree_R_32f(&other), vyxStsContextMatchErr);
  float img[16] = {};
  EXPECT_EQ(P::vyxiFFTFwd_RToPack_32f_C1R(img, 16, img, 16, &other, nullptr),
            vyxStsContextMatchErr);
  EXPECT_EQ(P::vyxiFFTFwd_RToPack_32f_C1R(img, 16, img, 16, nullptr, nullptr), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxiFFTInv_PackToR_32f_C1R(nullptr, 16, img, 16, r.spec, nullptr), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxiFFTInv_PackToR_32f_C1R(img, 16, img, 0, r.spec, nullptr), vyxStsStepErr);
  for (float v : img) EXPECT_EQ(BitsOf(v), 0u);
})

// A column long enough that eight complex columns pass 2^31 bytes: refused as memory that cannot
// be had, not stored wrapped into the 32-bit slice size. Needs a complex record of order 25.
TORVEL_PATH_TEST(Fft2dRecord, SlowRefusesAWorkSizeBeyond32Bits, {
  FftSpec* probe = nullptr;
  const StatusCode built = P::vyxsFFTInitAlloc_C_32fc(&probe, 25, FftNormInv, 0);
  if (built != vyxStsNoErr) GTEST_SKIP() << "no complex record of order 25 here: " << built;
  P::vyxsFFTFree_C_32fc(probe);
  const long before = BlocksInUse();
  Fft2dRealSpec* spec = nullptr;
  EXPECT_EQ(P::vyxiFFTInitAlloc_R_32f(&spec, 0, 25, FftNormInv, 0), vyxStsMemAllocErr);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(BlocksInUse(), before);
})

// ---- The forward transform --------------------------------------------------------------------

// A path's two-dimensional transform functions, so that one loop can run them over many sizes.
struct Fft2dFns {
  StatusCode (*init)(Fft2dRealSpec**, int, int, int, int);
  StatusCode (*fwd)(const float*, int, float*, int, const Fft2dRealSpec*, uint8_t*);
  StatusCode (*inv)(const float*, int, float*, int, const Fft2dRealSpec*, uint8_t*);
  StatusCode (*release)(Fft2dRealSpec*);
};
#define TORVEL_FFT2D_FNS                                                                        \
  Fft2dFns {                                                                                    \
    &P::vyxiFFTInitAlloc_R_32f, &P::vyxiFFTFwd_RToPack_32f_C1R, &P::vyxiFFTInv_PackToR_32f_C1R, \
        &P::vyxiFFTFree_R_32f                                                                   \
  }

// check(f, spec, w, h, seed) for every power-of-two size up to 2^maxOrder on each side.
template <typename Check>
void ForEachSize(int maxOrder, const Fft2dFns& f, const Check& check) {
  for (int ox = 0; ox <= maxOrder; ++ox)
    for (int oy = 0; oy <= maxOrder; ++oy) {
      Fft2dRealSpec* spec = nullptr;
      ASSERT_EQ(f.init(&spec, ox, oy, FftNormInv, 0), vyxStsNoErr) << SizeName(1 << ox, 1 << oy);
      check(spec, 1 << ox, 1 << oy, uint64_t(100 * ox + oy));
      f.release(spec);
    }
}

// The Pack image of every power-of-two size against the long-double DFT, within the transform
// bound for W * H points, through padded steps and unaligned images.
void CheckForwardSizes(int maxOrder, int pathLevel, const Fft2dFns& f) {
  ForEachSize(maxOrder, f, [&](const Fft2dRealSpec* spec, int w, int h, uint64_t seed) {
    TestImage src(w, h, 4 * w + 36, 8), dst(w, h, 4 * w + 8, 4);
    FillRandom(src, seed + 7 * pathLevel);
    ASSERT_EQ(f.fwd(src.F(), src.Step(), dst.F(), dst.Step(), spec, nullptr), vyxStsNoErr);
    const FftError e = CompareSpectra(Dft2d(ImageValues(src), w, h), ExpandPack(dst));
    EXPECT_TRUE(WithinFftBound<float>(e, int64_t(w) * h)) << SizeName(w, h);
  });
}

TORVEL_PATH_TEST(Fft2d, ForwardPackMatchesTheReference,
                 { CheckForwardSizes(7, kLevel, TORVEL_FFT2D_FNS); })
TORVEL_PATH_TEST(Fft2d, SlowForwardPackMatchesTheReferenceUpTo1024,
                 { CheckForwardSizes(10, kLevel, TORVEL_FFT2D_FNS); })

// The worked 4 x 4 layout, with values whose transform is exact: a single 1 at (x, y) = (1, 2)
// gives F(u, v) = exp(-2 pi i (v + 2u) / 4), so every entry is 0 or +-1.
TORVEL_PATH_TEST(Fft2d, FourByFourLayout, {
  TORVEL_FFT2D_RECORD(r, 2, 2);
  ASSERT_EQ(r.status, vyxStsNoErr);
  TestImage img(4, 4, 16);
  img.Fill([](int x, int y) { return BitsOf(x == 1 && y == 2 ? 1.0f : 0.0f); });
  ASSERT_EQ(P::vyxiFFTFwd_RToPack_32f_C1R(img.F(), 16, img.F(), 16, r.spec, nullptr), vyxStsNoErr);
  // F(u, v) = (-i)^(v + 2u): the columns as the layout's table places them.
  const float expected[4][4] = {{1, 0, -1, -1},  // ReF00, ReF01, ImF01, ReF02
                                {-1, 0, 1, 1},   // ReF10, ReF11, ImF11, ReF12
                                {0, 0, -1, 0},   // ImF10, ReF21, ImF21, ImF12
                                {1, 0, 1, -1}};  // ReF20, ReF31, ImF31, ReF22
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.GetF(x, y), expected[y][x]) << x << "," << y;
})

// ---- Round trips and equivalent calls ---------------------------------------------------------

// Forward then inverse gives the image back within twice the bound (two transforms and the
// scaling), and the inverse leaves its source as it was.
void CheckRoundTrips(int maxOrder, int pathLevel, const Fft2dFns& f) {
  ForEachSize(maxOrder, f, [&](const Fft2dRealSpec* spec, int w, int h, uint64_t seed) {
    TestImage src(w, h, 4 * w), spectrum(w, h, 4 * w + 20, 12), back(w, h, 4 * w);
    FillRandom(src, seed + pathLevel);
    ASSERT_EQ(f.fwd(src.F(), src.Step(), spectrum.F(), spectrum.Step(), spec, nullptr),
              vyxStsNoErr);
    const std::vector<float> kept = ImageValues(spectrum);
    ASSERT_EQ(f.inv(spectrum.F(), spectrum.Step(), back.F(), back.Step(), spec, nullptr),
              vyxStsNoErr);
    EXPECT_EQ(ImageValues(spectrum), kept) << SizeName(w, h) << ": the inverse wrote its source";
    std::vector<long double> x, y;
    for (float v : ImageValues(src)) x.push_back(v);
    for (float v : ImageValues(back)) y.push_back(v);
    const FftError e = CompareReal(x, y);
    EXPECT_LE(e.relRms, 2 * FftErrorBound<float>(int64_t(w) * h, 1)) << SizeName(w, h);
  });
}

TORVEL_PATH_TEST(Fft2d, RoundTripsGiveTheImageBack,
                 { CheckRoundTrips(7, kLevel, TORVEL_FFT2D_FNS); })
TORVEL_PATH_TEST(Fft2d, SlowRoundTripsGiveTheImageBackUpTo1024,
                 { CheckRoundTrips(10, kLevel, TORVEL_FFT2D_FNS); })

// In place, with the caller's buffer at any offset, with an own buffer, through padded steps and
// (one column) through the direct and the gathered route: the same bits every way.
TORVEL_PATH_TEST(Fft2d, EveryWayOfCallingGivesTheSameBits, {
  for (auto [ox, oy] : {std::pair{0, 4}, {1, 3}, {3, 0}, {4, 4}, {6, 3}, {9, 9}, {5, 10}}) {
    const int w = 1 << ox, h = 1 << oy;
    TORVEL_FFT2D_RECORD(r, ox, oy);
    ASSERT_EQ(r.status, vyxStsNoErr);
    int size = 0;
    ASSERT_EQ(P::vyxiFFTGetBufSize_R_32f(r.spec, &size), vyxStsNoErr);
    TestImage src(w, h, 4 * w);
    FillRandom(src, ox * 17 + oy);
    for (bool forward : {true, false}) {
      auto run = [&](const float* in, int inStep, float* out, int outStep, uint8_t* buffer) {
        return forward ? P::vyxiFFTFwd_RToPack_32f_C1R(in, inStep, out, outStep, r.spec, buffer)
                       : P::vyxiFFTInv_PackToR_32f_C1R(in, inStep, out, outStep, r.spec, buffer);
      };
      TestImage ref(w, h, 4 * w);
      ASSERT_EQ(run(src.F(), src.Step(), ref.F(), ref.Step(), nullptr), vyxStsNoErr);
      for (int offset : {0, 4, 13}) {
        std::vector<uint8_t> buffer(size_t(size) + offset);
        TestImage out(w, h, 4 * w);
        ASSERT_EQ(run(src.F(), src.Step(), out.F(), out.Step(), buffer.data() + offset),
                  vyxStsNoErr);
        EXPECT_TRUE(SameBytes(out, ref)) << SizeName(w, h) << " buffer offset " << offset;
      }
      TestImage inPlace(w, h, 4 * w);
      inPlace.Fill([&](int x, int y) { return src.Get(x, y); });
      ASSERT_EQ(run(inPlace.F(), inPlace.Step(), inPlace.F(), inPlace.Step(), nullptr),
                vyxStsNoErr);
      EXPECT_TRUE(SameBytes(inPlace, ref)) << SizeName(w, h) << " in place";
      TestImage padIn(w, h, 4 * w + 44, 20), padOut(w, h, 4 * w + 28, 36);
      padIn.Fill([&](int x, int y) { return src.Get(x, y); });
      ASSERT_EQ(run(padIn.F(), padIn.Step(), padOut.F(), padOut.Step(), nullptr), vyxStsNoErr);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(padOut.Get(x, y), ref.Get(x, y))
              << SizeName(w, h) << " padded " << x << "," << y;
    }
  }
})

#if TORVEL_THREADED
// Records made for a team of 1 and of 2, 3, 4 and 8 threads, and the team of the region changed
// while it forks: each row and column goes through the same one-dimensional transform, so the
// spectra and the images agree bit for bit.
TORVEL_PATH_TEST(Fft2d, ThreadedPassesGiveTheSerialBits, {
  ChangesLibraryState(kThreadCount);
  for (auto [ox, oy] : {std::pair{9, 9}, {10, 9}, {9, 10}}) {
    const int w = 1 << ox, h = 1 << oy;
    TestImage src(w, h, 4 * w);
    FillRandom(src, 5 * ox + oy);
    (void)vyxSetNumThreads(1);
    TestImage serialFwd(w, h, 4 * w), serialInv(w, h, 4 * w);
    {
      TORVEL_FFT2D_RECORD(r, ox, oy);
      ASSERT_EQ(r.status, vyxStsNoErr);
      ASSERT_EQ(r.spec->numThreads, 1);
      ASSERT_EQ(P::vyxiFFTFwd_RToPack_32f_C1R(src.F(), src.Step(), serialFwd.F(), serialFwd.Step(),
                                              r.spec, nullptr),
                vyxStsNoErr);
      ASSERT_EQ(P::vyxiFFTInv_PackToR_32f_C1R(src.F(), src.Step(), serialInv.F(), serialInv.Step(),
                                              r.spec, nullptr),
                vyxStsNoErr);
    }
    for (int threads : {2, 3, 4, 8}) {
      for (int later : {0, 1, 16}) {
        (void)vyxSetNumThreads(threads);
        TORVEL_FFT2D_RECORD(r, ox, oy);
        ASSERT_EQ(r.status, vyxStsNoErr);
        ASSERT_EQ(r.spec->numThreads, threads);
        // later > 0: the regions ask for another team than the record was sized for.
        if (later) test_hooks::ChangeThreadCountAfterReads(0, later);
        TestImage fwd(w, h, 4 * w), inv(w, h, 4 * w);
        const StatusCode sf = P::vyxiFFTFwd_RToPack_32f_C1R(src.F(), src.Step(), fwd.F(),
                                                            fwd.Step(), r.spec, nullptr);
        const StatusCode si = P::vyxiFFTInv_PackToR_32f_C1R(src.F(), src.Step(), inv.F(),
                                                            inv.Step(), r.spec, nullptr);
        test_hooks::Reset();
        ASSERT_EQ(sf, vyxStsNoErr);
        ASSERT_EQ(si, vyxStsNoErr);
        EXPECT_TRUE(SameBytes(fwd, serialFwd)) << SizeName(w, h) << " " << threads << "/" << later;
        EXPECT_TRUE(SameBytes(inv, serialInv)) << SizeName(w, h) << " " << threads << "/" << later;
      }
    }
  }
})
#endif

// One step of a 512 x 512 transform failing (the core's hook fails the k-th step a run records,
// on whichever thread takes it): the first, a middle and the last row, the real column 0, the
// first, a middle and the last transform of the 16-column blocks (a team's shares) and the last
// column. Every team reports the status the calling thread alone reports, the failed step's, for
// records sized for 1, 2 and 8 threads. The steps are numbered alike on every team: 512 rows,
// column 0, 31 blocks of eight transforms, a group of four pairs, three single pairs and column
// 511 (the inverse runs the columns first).
TORVEL_PATH_TEST(Fft2d, OneFailingStepGivesTheSameStatusOnEveryTeam, {
  ChangesLibraryState(kThreadCount);
  constexpr int w = 512, h = 512;
  TestImage src(w, h, 4 * w);
  FillRandom(src, 17);
  for (int threads : {1, 2, 8}) {
    (void)vyxSetNumThreads(threads);
    TORVEL_FFT2D_RECORD(r, 9, 9);
    ASSERT_EQ(r.status, vyxStsNoErr);
    for (bool forward : {true, false}) {
      const int rows = forward ? 0 : 254, columns = forward ? 512 : 0;
      for (int k : {rows + 1, rows + 300, rows + 512, columns + 1, columns + 2, columns + 125,
                    columns + 249, columns + 254}) {
        TestImage out(w, h, 4 * w);
        test_hooks::Reset();
        test_hooks::FailStep(k, vyxStsMemAllocErr);
        const StatusCode st =
            (forward ? P::vyxiFFTFwd_RToPack_32f_C1R : P::vyxiFFTInv_PackToR_32f_C1R)(
                src.F(), src.Step(), out.F(), out.Step(), r.spec, nullptr);
        test_hooks::Reset();
        EXPECT_EQ(st, vyxStsMemAllocErr)
            << threads << " threads, " << (forward ? "forward" : "inverse") << ", step " << k;
      }
    }
  }
})

// Steps failing in more than one share of a 512 x 512 transform: the hook gives every step the
// calling thread records (alone, or as thread 0 of a team, whose share is the first) one status
// and every step of the other threads another. The calling thread alone stops at its first error,
// else reports its last status; a team reports the least of its slots and drops warnings. So a
// team reports the later shares' error below a warning in the first share, and below a higher
// error there. The forward transform with the higher error in the first share tells the least
// slot from "the first non-zero slot wins", which would report the first share's error; the
// warning holds a team to dropping warnings (a slot keeps only errors, so the first-slot rule
// reports the later error too). The inverse transforms column 0 in the calling thread alone
// before its team: an error there stops it first. Records sized for 1, 2 and 8 threads (the
// single-threaded library's for one).
TORVEL_PATH_TEST(Fft2d, ATeamReportsTheLeastStatusOfItsShares, {
  ChangesLibraryState(kThreadCount);
  constexpr int w = 512, h = 512;
  TestImage src(w, h, 4 * w);
  FillRandom(src, 17);
  struct Shares {
    StatusCode first, later;
  };
  for (int threads : {1, 2, 8}) {
    (void)vyxSetNumThreads(threads);
    TORVEL_FFT2D_RECORD(r, 9, 9);
    ASSERT_EQ(r.status, vyxStsNoErr);
    const bool team = TORVEL_THREADED && threads > 1;
    for (bool forward : {true, false})
      for (const Shares s : {Shares{vyxStsNoOperation, vyxStsContextMatchErr},
                             Shares{vyxStsMemAllocErr, vyxStsContextMatchErr}}) {
        TestImage out(w, h, 4 * w);
        test_hooks::Reset();
        test_hooks::SetStepStatusesByThread(s.first, s.later);
        const StatusCode st =
            (forward ? P::vyxiFFTFwd_RToPack_32f_C1R : P::vyxiFFTInv_PackToR_32f_C1R)(
                src.F(), src.Step(), out.F(), out.Step(), r.spec, nullptr);
        test_hooks::Reset();
        const bool teamReports = team && (forward || s.first > vyxStsNoErr);
        EXPECT_EQ(st, teamReports ? s.later : s.first)
            << threads << " threads, " << (forward ? "forward" : "inverse") << ", first share "
            << s.first << ", later shares " << s.later;
      }
  }
})

// ---- Column blocks ----------------------------------------------------------------------------

// Merge and split against the definition, through the 16-byte route (block, vectors and step on
// 16-byte boundaries, n even) and the 8-byte one (any of those off), and back to the same bytes.
TORVEL_PATH_TEST(Fft2d, BlockMovesFollowTheirDefinition, {
  struct Case {
    int n, step, blockOffset, vecOffset;
  };
  const Case cases[] = {{2, 64, 0, 0}, {8, 96, 0, 0}, {6, 64, 4, 0},   {8, 72, 0, 0},
                        {7, 64, 0, 0}, {8, 64, 0, 8}, {5, 100, 12, 4}, {512, 4096, 0, 0}};
  for (const Case& c : cases) {
    Arena image(size_t(c.n) * c.step + 128), vectors(size_t(c.n) * 64 + 128);
    auto* block = reinterpret_cast<float*>(image.At(64 + c.blockOffset));
    auto* vec = reinterpret_cast<float*>(vectors.At(64 + c.vecOffset));
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < 16; ++i) {
        const float v = float(j * 16 + i + 1);
        std::memcpy(image.At(64 + c.blockOffset + size_t(j) * c.step + 4 * i), &v, 4);
      }
    const std::vector<uint8_t> imageBefore = image.Snapshot();
    std::vector<uint8_t> expected = vectors.Snapshot();
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < c.n; ++j)
        for (int part = 0; part < 2; ++part) {
          const float v = float(j * 16 + 2 * k + part + 1);
          std::memcpy(&expected[64 + c.vecOffset + 4 * (2 * size_t(k) * c.n + 2 * j + part)], &v,
                      4);
        }
    P::vyxi_cDftMerge_32fc(block, c.step, vec, c.n);
    EXPECT_TRUE(vectors.Equals(expected)) << "merge n " << c.n << " step " << c.step;
    // Split into a cleared image gives the block back and nothing else.
    for (int j = 0; j < c.n; ++j)
      std::memset(image.At(64 + c.blockOffset + size_t(j) * c.step), 0, 64);
    P::vyxi_cDftSplit_32fc(block, c.step, vec, c.n);
    EXPECT_TRUE(image.Equals(imageBefore)) << "split n " << c.n << " step " << c.step;
  }
})

// ---- Pack product -----------------------------------------------------------------------------

// Small integers make every product exact, so the result must equal the product of the two full
// spectra the layouts describe, bit for bit, for odd and even sizes; the bytes between rows stay.
TORVEL_PATH_TEST(MulPack, MultipliesTheSpectraTheLayoutDescribes, {
  for (int w = 1; w <= 8; ++w)
    for (int h = 1; h <= 7; ++h) {
      TestImage a(w, h, 4 * w + 8, 4), b(w, h, 4 * w + 12, 8);
      a.Fill([&](int x, int y) { return BitsOf(float((x * 7 + y * 3) % 9 - 4)); });
      b.Fill([&](int x, int y) { return BitsOf(float((x * 5 + y * 11) % 7 - 3)); });
      const std::vector<ComplexL> fa = ExpandPack(a), fb = ExpandPack(b);
      TestImage expected(b.Geometry());
      ASSERT_EQ(P::vyxiMulPack_32f_C1IR(a.F(), a.Step(), b.F(), b.Step(), {w, h}), vyxStsNoErr);
      const std::vector<ComplexL> got = ExpandPack(b);
      for (size_t i = 0; i < got.size(); ++i) {
        const ComplexL& x = fa[i];
        const ComplexL& y = fb[i];
        ASSERT_EQ(got[i].re, x.re * y.re - x.im * y.im) << SizeName(w, h) << " entry " << i;
        ASSERT_EQ(got[i].im, x.re * y.im + x.im * y.re) << SizeName(w, h) << " entry " << i;
      }
      // Only the region was written: the canaries of the padding are intact.
      expected.Fill([&](int x, int y) { return b.Get(x, y); });
      EXPECT_TRUE(SameBytes(b, expected)) << SizeName(w, h);
    }
})

// Checks in order (pointers, steps, sizes), nothing written; a rounded product in every part.
TORVEL_PATH_TEST(MulPack, ChecksAndRounding, {
  float s[4] = {1, 2, 3, 4}, d[4] = {5, 6, 7, 8};
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(nullptr, 16, d, 16, {0, 0}), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(s, 16, nullptr, 16, {2, 2}), vyxStsNullPtrErr);
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(s, 0, d, 16, {0, 2}), vyxStsStepErr);
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(s, 16, d, -4, {2, 2}), vyxStsStepErr);
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(s, 16, d, 16, {0, 2}), vyxStsSizeErr);
  EXPECT_EQ(P::vyxiMulPack_32f_C1IR(s, 16, d, 16, {2, -1}), vyxStsSizeErr);
  EXPECT_EQ(d[0], 5.0f);
  EXPECT_EQ(d[3], 8.0f);
  // W = 3, H = 1: a real entry and one pair, each part a float product and sum, rounded apart.
  const float a = 1.0f + 0x1p-20f, b = 3.0f - 0x1p-21f, c = 0.7f, e = -1.3f;
  float src[3] = {2.5f, a, b}, dst[3] = {-0.5f, c, e};
  ASSERT_EQ(P::vyxiMulPack_32f_C1IR(src, 12, dst, 12, {3, 1}), vyxStsNoErr);
  const volatile float ac = a * c, be = b * e, ae = a * e, cb = c * b;
  EXPECT_EQ(BitsOf(dst[0]), BitsOf(-1.25f));
  EXPECT_EQ(BitsOf(dst[1]), BitsOf(float(ac - be)));
  EXPECT_EQ(BitsOf(dst[2]), BitsOf(float(ae + cb)));
})

}  // namespace
}  // namespace torvel::test
