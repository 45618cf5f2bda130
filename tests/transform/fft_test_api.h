// The transform records and transforms of one path, held as function pointers so that one test
// helper serves every path: records built in guarded caller memory of exactly the reported
// sizes, and transforms run on guarded buffers at chosen offsets, with the caller's work buffer
// or without one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "path/transform/fft_record.h"
#include "path/transform/fft_route.h"
#include "support/fft_reference.h"
#include "support/guarded.h"
#include "support/library.h"

#define TORVEL_PATH_DECLS "path/transform/fft.h"
#include "support/path_decls.h"

namespace torvel::test {

inline constexpr FftKind kFftKinds[] = {FftKindComplex32f, FftKindReal32f, FftKindReal64f};
inline constexpr int kFftFlags[] = {FftNormFwd, FftNormInv, FftNormSqrt, FftNormNone};

inline const char* KindName(FftKind kind) {
  switch (kind) {
    case FftKindComplex32f:
      return "complex 32f";
    case FftKindReal32f:
      return "real 32f";
    case FftKindReal64f:
      return "real 64f";
  }
  return "?";
}
inline bool IsRealKind(FftKind kind) { return kind != FftKindComplex32f; }

// The eight transforms, each of one kind.
enum class FftOp {
  kFwdC,
  kInvC,
  kFwdPerm32,
  kFwdPack32,
  kInvPerm32,
  kInvPack32,
  kFwdPerm64,
  kInvPerm64
};
inline constexpr FftOp kFftOps[] = {FftOp::kFwdC,      FftOp::kInvC,      FftOp::kFwdPerm32,
                                    FftOp::kFwdPack32, FftOp::kInvPerm32, FftOp::kInvPack32,
                                    FftOp::kFwdPerm64, FftOp::kInvPerm64};
inline FftKind KindOf(FftOp op) {
  switch (op) {
    case FftOp::kFwdC:
    case FftOp::kInvC:
      return FftKindComplex32f;
    case FftOp::kFwdPerm64:
    case FftOp::kInvPerm64:
      return FftKindReal64f;
    default:
      return FftKindReal32f;
  }
}
inline bool IsInverse(FftOp op) {
  return op == FftOp::kInvC || op == FftOp::kInvPerm32 || op == FftOp::kInvPack32 ||
         op == FftOp::kInvPerm64;
}
// Bytes of one element of the op's data (N elements at order N).
inline size_t ElementBytes(FftOp op) {
  return KindOf(op) == FftKindReal32f   ? sizeof(float)
         : KindOf(op) == FftKindReal64f ? sizeof(double)
                                        : sizeof(complex32f);
}
inline const char* OpName(FftOp op) {
  static const char* const names[] = {"FwdCToC",      "InvCToC",      "FwdRToPerm32",
                                      "FwdRToPack32", "InvPermToR32", "InvPackToR32",
                                      "FwdRToPerm64", "InvPermToR64"};
  return names[int(op)];
}

// One record kind of one path.
struct FftKindApi {
  FftKind kind;
  StatusCode (*getSize)(int, int, int, int*, int*, int*);
  StatusCode (*init)(FftSpec**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*initAlloc)(FftSpec**, int, int, int);
  StatusCode (*free)(FftSpec*);
  StatusCode (*getBufSize)(const FftSpec*, int*);
};

// Everything of the transform family on one path.
struct FftApi {
  int level;
  FftKindApi kinds[3];
  StatusCode (*complexOp[2])(const complex32f*, complex32f*, const FftSpec*, uint8_t*);
  StatusCode (*real32Op[4])(const float*, float*, const FftSpec*, uint8_t*);
  StatusCode (*real64Op[2])(const double*, double*, const FftSpec*, uint8_t*);

  const FftKindApi& Of(FftKind kind) const {
    return kinds[kind == FftKindComplex32f ? 0 : kind == FftKindReal32f ? 1 : 2];
  }
  // The band of an order on this path in the library under test.
  FftBand Band(FftKind kind, int order) const {
    return FftRoute(kind, order, level, ThreadedLibrary());
  }
  // Highest order below the large band on this path in the library under test. The large
  // band's orders (up to gigabytes) have tests of their own.
  int MaxOrderBelowLarge(FftKind kind) const {
    int order = 0;
    while (order < FftMaxOrder(kind) && Band(kind, order + 1) != FftBand::kLarge) ++order;
    return order;
  }
  // Calls one transform.
  StatusCode Run(FftOp op, const void* src, void* dst, const FftSpec* spec, uint8_t* buf) const {
    switch (KindOf(op)) {
      case FftKindComplex32f:
        return complexOp[IsInverse(op)](static_cast<const complex32f*>(src),
                                        static_cast<complex32f*>(dst), spec, buf);
      case FftKindReal32f:
        return real32Op[int(op) - int(FftOp::kFwdPerm32)](static_cast<const float*>(src),
                                                          static_cast<float*>(dst), spec, buf);
      case FftKindReal64f:
        return real64Op[IsInverse(op)](static_cast<const double*>(src), static_cast<double*>(dst),
                                       spec, buf);
    }
    return vyxStsNoErr;
  }
};

#define TORVEL_FFT_KIND_API_(P, kind, s)                                         \
  FftKindApi {                                                                   \
    kind, &P::vyxsFFTGetSize_##s, &P::vyxsFFTInit_##s, &P::vyxsFFTInitAlloc_##s, \
        &P::vyxsFFTFree_##s, &P::vyxsFFTGetBufSize_##s                           \
  }
#define TORVEL_FFT_API(P, level)                                                             \
  ::torvel::test::FftApi {                                                                   \
    level,                                                                                   \
        {TORVEL_FFT_KIND_API_(P, FftKindComplex32f, C_32fc),                                 \
         TORVEL_FFT_KIND_API_(P, FftKindReal32f, R_32f),                                     \
         TORVEL_FFT_KIND_API_(P, FftKindReal64f, R_64f)},                                    \
        {&P::vyxsFFTFwd_CToC_32fc, &P::vyxsFFTInv_CToC_32fc},                                \
        {&P::vyxsFFTFwd_RToPerm_32f, &P::vyxsFFTFwd_RToPack_32f, &P::vyxsFFTInv_PermToR_32f, \
         &P::vyxsFFTInv_PackToR_32f},                                                        \
    {                                                                                        \
      &P::vyxsFFTFwd_RToPerm_64f, &P::vyxsFFTInv_PermToR_64f                                 \
    }                                                                                        \
  }

// Sizes GetSize reports.
struct FftSizes {
  int spec = -1, init = -1, work = -1;
};
inline bool operator==(const FftSizes& a, const FftSizes& b) {
  return a.spec == b.spec && a.init == b.init && a.work == b.work;
}
inline std::ostream& operator<<(std::ostream& os, const FftSizes& s) {
  return os << s.spec << "/" << s.init << "/" << s.work;
}

template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& v) {
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
template <typename T>
std::vector<T> ValuesOf(const std::vector<uint8_t>& b) {
  std::vector<T> v(b.size() / sizeof(T));
  std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
  return v;
}

// GetSize's three sizes and its status.
inline FftSizes ReportedSizes(const FftKindApi& api, int order, int flag,
                              StatusCode* status = nullptr) {
  FftSizes s;
  const StatusCode st = api.getSize(order, flag, 0, &s.spec, &s.init, &s.work);
  if (status != nullptr)
    *status = st;
  else
    EXPECT_EQ(st, vyxStsNoErr) << "GetSize order " << order << " flag " << flag;
  return s;
}

// N random values in [-1, 1) of the op's element type: any N values are a valid input of every
// op (a Perm or Pack spectrum of some real signal).
inline std::vector<uint8_t> RandomInput(FftOp op, int order, uint64_t seed) {
  const size_t n = size_t(1) << order;
  switch (KindOf(op)) {
    case FftKindComplex32f:
      return BytesOf(RandomComplex<complex32f>(n, seed));
    case FftKindReal32f:
      return BytesOf(RandomReals<float>(n, seed));
    case FftKindReal64f:
      return BytesOf(RandomReals<double>(n, seed));
  }
  return {};
}

// A record built by Init in guarded caller memory of exactly the reported sizes, the record
// block specOffset bytes and the init buffer initOffset bytes past a 64-byte boundary; freed
// when it goes.
struct FftRecord {
  FftRecord(const FftKindApi& kindApi, int order, int flag, size_t specOffset = 0,
            size_t initOffset = 0)
      : api(kindApi) {
    sizes = ReportedSizes(api, order, flag, &status);
    if (status != vyxStsNoErr) return;
    specMem = std::make_unique<Guarded<uint8_t>>(size_t(sizes.spec), specOffset);
    if (sizes.init > 0)
      initBuf = std::make_unique<Guarded<uint8_t>>(size_t(sizes.init), initOffset);
    status = api.init(&spec, order, flag, 0, specMem->data(), initBuf ? initBuf->data() : nullptr);
    if (status != vyxStsNoErr) spec = nullptr;
  }
  ~FftRecord() {
    if (spec != nullptr) api.free(spec);
  }
  FftRecord(const FftRecord&) = delete;
  FftRecord& operator=(const FftRecord&) = delete;

  bool GuardsIntact() const {
    return specMem->GuardsIntact() && (!initBuf || initBuf->GuardsIntact());
  }

  const FftKindApi& api;
  FftSizes sizes;
  StatusCode status = vyxStsNoErr;
  FftSpec* spec = nullptr;
  std::unique_ptr<Guarded<uint8_t>> specMem, initBuf;
};

// Where a transform's data and work buffer lie: source and destination offsets from a 64-byte
// boundary (in place: the source's), and the work buffer workOffset bytes past one, or none.
struct FftPlacement {
  bool inPlace = false;
  size_t srcOffset = 0, dstOffset = 0;
  bool ownWork = false;
  size_t workOffset = 1;
};

// Runs op out of place or in place on guarded buffers and returns the destination's bytes;
// fails the test if a guard was touched, the source changed (out of place) or the status is not
// vyxStsNoErr.
inline std::vector<uint8_t> RunOpBytes(const FftApi& api, FftOp op, const FftSpec* spec, int order,
                                       const std::vector<uint8_t>& input,
                                       const FftPlacement& at = {}) {
  const size_t bytes = ElementBytes(op) << order;
  EXPECT_EQ(input.size(), bytes);
  Guarded<uint8_t> src(bytes, at.srcOffset), dst(bytes, at.inPlace ? at.srcOffset : at.dstOffset);
  std::memcpy(src.data(), input.data(), bytes);
  Guarded<uint8_t>& out = at.inPlace ? src : dst;
  int workBytes = 0;
  EXPECT_EQ(api.Of(KindOf(op)).getBufSize(spec, &workBytes), vyxStsNoErr);
  Guarded<uint8_t> work(size_t(workBytes), at.workOffset);
  const StatusCode st =
      api.Run(op, src.data(), out.data(), spec, at.ownWork ? nullptr : work.data());
  EXPECT_EQ(st, vyxStsNoErr) << OpName(op) << " order " << order;
  EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact() && work.GuardsIntact())
      << OpName(op) << " order " << order << " wrote outside its buffers";
  if (!at.inPlace) {
    EXPECT_EQ(std::memcmp(src.data(), input.data(), bytes), 0)
        << OpName(op) << " order " << order << " changed its source";
  }
  return std::vector<uint8_t>(out.data(), out.data() + bytes);
}

// Typed form of RunOpBytes: T is complex32f, float or double as the op takes.
template <typename T>
std::vector<T> RunOp(const FftApi& api, FftOp op, const FftSpec* spec, int order,
                     const std::vector<T>& input, const FftPlacement& at = {}) {
  return ValuesOf<T>(RunOpBytes(api, op, spec, order, BytesOf(input), at));
}

}  // namespace torvel::test
