// Guarded test images: layout, canaries, pixel access and whole-storage comparison.
#include "support/image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sstream>

namespace torvel::test {
namespace {

// Bytes of canary kept below the lowest and above the highest byte the region can touch, so a
// stray write within that distance shows in the comparison.
constexpr int64_t kGuard = 96;

// The index counts from base_, not from the region, so two images with equal size_ and alignment
// hold the same canary at each place.
inline uint8_t Canary(size_t i) { return uint8_t(i * 131u + 0x3D); }

// Hashes seed and coordinates to 32 bits, the same inputs always giving the same bits, so an
// expected image can be filled again pixel for pixel.
uint32_t Mix(uint32_t seed, int x, int y) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

}  // namespace

TestImage::TestImage(const ImageGeometry& g) : g_(g) {
  // last is the offset of the last row's start from the first pixel: negative for a negative step,
  // 0 for one row or a zero step. lo and hi bound every byte the region touches.
  const int64_t last = int64_t(g.height > 0 ? g.height - 1 : 0) * g.step;
  const int64_t lo = last < 0 ? last : 0;
  const int64_t hi = (last > 0 ? last : 0) + 4 * int64_t(g.width > 0 ? g.width : 0);
  // The leading room is rounded up to 64 and alignOffset added, so first_ lies alignOffset past a
  // 64-byte boundary. Example: width 10, height 3, step -48, offset 0 gives last -96, hi 40, first
  // 192, size_ 328.
  const int64_t first = (kGuard - lo + 63) / 64 * 64 + g.alignOffset;
  size_ = size_t(first + hi + kGuard);
  // The 64 spare bytes let base_ be rounded up to a boundary with size_ bytes still after it.
  storage_.resize(size_ + 64);
  base_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage_.data()) + 63) &
                                     ~uintptr_t(63));
  first_ = base_ + first;
  Reset();
}

void TestImage::Reset() {
  for (size_t i = 0; i < size_; ++i) base_[i] = Canary(i);
}

uint8_t* TestImage::At(int x, int y) const {
  // There is no bounds check. Coordinates outside the region reach the guard zones or beyond. The
  // 64-bit products keep large steps from overflowing int.
  return first_ + int64_t(y) * g_.step + 4 * int64_t(x);
}

uint32_t TestImage::Get(int x, int y) const {
  uint32_t v;
  // memcpy, since an odd step leaves pixels off 4-byte alignment.
  std::memcpy(&v, At(x, y), 4);
  return v;
}
void TestImage::Set(int x, int y, uint32_t bits) { std::memcpy(At(x, y), &bits, 4); }
float TestImage::GetF(int x, int y) const { return FloatFromBits(Get(x, y)); }
void TestImage::SetF(int x, int y, float v) { Set(x, y, BitsOf(v)); }

std::string TestImage::Describe(ptrdiff_t off) const {
  std::ostringstream os;
  os << "byte " << off << " from the first pixel";
  if (g_.step > 0) {
    // Floor division, so bytes before the first pixel fall in row -1 and below: step 48 and off
    // -10 give y -1, b 38. Zero and negative steps get only the offset.
    const int64_t y = off >= 0 ? off / g_.step : -((-off + g_.step - 1) / g_.step);
    const int64_t b = off - y * g_.step;
    os << " (row " << y << ", byte " << b;
    if (y >= 0 && y < g_.height && b < 4 * int64_t(g_.width))
      os << ", pixel " << b / 4;
    else
      os << ", outside the region";
    os << ")";
  }
  return os.str();
}

::testing::AssertionResult SameBytes(const TestImage& actual, const TestImage& expected) {
  const ImageGeometry &a = actual.g_, &e = expected.g_;
  if (a.width != e.width || a.height != e.height || a.step != e.step ||
      a.alignOffset != e.alignOffset || actual.size_ != expected.size_)
    return ::testing::AssertionFailure() << "images of different geometry";
  int shown = 0, diffs = 0;
  std::ostringstream os;
  // Every stored byte is compared, guards included; all differences are counted, the first six
  // described.
  for (size_t i = 0; i < actual.size_; ++i) {
    if (actual.base_[i] == expected.base_[i]) continue;
    ++diffs;
    if (shown < 6) {
      // Equal geometry gives both images the same base_ to first_ distance.
      const ptrdiff_t off = ptrdiff_t(i) - (expected.first_ - expected.base_);
      os << "\n  " << actual.Describe(off) << ": 0x" << std::hex << int(actual.base_[i])
         << " expected 0x" << int(expected.base_[i]) << std::dec;
      ++shown;
    }
  }
  if (diffs == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << diffs << " bytes differ (" << a.width << "x" << a.height << ", step " << a.step
         << ", offset " << a.alignOffset << ")" << os.str();
}

int StepFor(StepKind kind, int rowBytes) {
  switch (kind) {
    case StepKind::kTight:
      return rowBytes;
    case StepKind::kPad64:
      return rowBytes + 64;
    case StepKind::kPad12:
      return rowBytes + 12;
    case StepKind::kOdd:
      return rowBytes + 7;
    case StepKind::kNegative:
      return -(rowBytes + 20);
    case StepKind::kZero:
      return 0;
  }
  return rowBytes;
}

const char* StepName(StepKind kind) {
  // Indexed by enumerator value, so the order follows StepKind's.
  static const char* const kNames[] = {"tight", "pad64", "pad12", "odd", "negative", "zero"};
  return kNames[int(kind)];
}

Arena::Arena(size_t n) : storage_(n + 64), n_(n) {
  base_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage_.data()) + 63) &
                                     ~uintptr_t(63));
  for (size_t i = 0; i < n; ++i) base_[i] = Canary(i);
}

::testing::AssertionResult Arena::Equals(const std::vector<uint8_t>& expected) const {
  size_t diffs = 0, first = 0;
  // diffs++ == 0 holds only at the first difference. expected must hold at least n_ bytes, which
  // is not checked.
  for (size_t i = 0; i < n_; ++i)
    if (base_[i] != expected[i] && diffs++ == 0) first = i;
  if (diffs == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << diffs << " bytes differ, the first at offset " << first << ": 0x" << std::hex
         << int(base_[first]) << " expected 0x" << int(expected[first]);
}

SparseMapping::SparseMapping(size_t bytes, bool written) : bytes_(bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // On failure data_ stays null and Ok() is false.
  if (p == MAP_FAILED) return;
  data_ = static_cast<uint8_t*>(p);
  if (written) madvise(p, bytes, MADV_HUGEPAGE);
}

SparseMapping::~SparseMapping() {
  if (data_) munmap(data_, bytes_);
}

void SparseMapping::Discard() {
  // On this private anonymous mapping the pages are dropped and later reads see zeros.
  if (data_) madvise(data_, bytes_, MADV_DONTNEED);
}

PeriodicMapping::PeriodicMapping(size_t bytes, size_t period) : bytes_(bytes) {
  const int fd = memfd_create("periodic", 0);
  if (fd < 0) return;
  void* area = MAP_FAILED;
  if (ftruncate(fd, off_t(period)) == 0)
    area = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  bool ok = area != MAP_FAILED;
  for (size_t at = 0; ok && at < bytes; at += period) {
    // The last copy is cut short when bytes is no multiple of period.
    const size_t len = bytes - at < period ? bytes - at : period;
    ok = mmap(static_cast<uint8_t*>(area) + at, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
              fd, 0) != MAP_FAILED;
  }
  // The mappings keep the file alive after the descriptor closes. On any failure the reservation
  // is unmapped and data_ stays null.
  close(fd);
  if (ok)
    data_ = static_cast<uint8_t*>(area);
  else if (area != MAP_FAILED)
    munmap(area, bytes);
}

PeriodicMapping::~PeriodicMapping() {
  if (data_) munmap(data_, bytes_);
}

uint32_t AnyBits(uint32_t seed, int x, int y) {
  const uint32_t h = Mix(seed, x, y);
  // The low four bits pick the kind: 0 to 5 give a special value, 6 to 15 the hash as it is.
  switch (h & 15) {
    case 0:
      return 0x7FC00000u | (h >> 11);  // quiet NaN with payload
    case 1:
      return 0x7F800000u | (1u + ((h >> 10) & 0x3FFFFEu));  // signalling NaN
    case 2:
      return 0xFFC00000u | (h >> 13);  // negative quiet NaN
    case 3:
      return 0x80000000u;  // negative zero
    case 4:
      // Sign and exponent 0; when h is below 512 this is +0.
      return h >> 9;  // denormal
    case 5:
      return (h & 0x80000000u) | 0x7F800000u;  // infinity
    default:
      return h;
  }
}

uint32_t FiniteBits(uint32_t seed, int x, int y) {
  const uint32_t h = Mix(seed, x, y);
  // Exponents 2^-20 to 2^11, both signs, every mantissa.
  return (h & 0x807FFFFFu) | ((107u + (h >> 23) % 32u) << 23);
}

}  // namespace torvel::test
