// Pattern fills of pixel runs: every whole-pixel length up to past three blocks and long runs, at
// every destination address modulo 16, with ordinary and non-temporal stores, against the model
// that byte i of a run is byte i mod pixel of the pixel; bytes outside the run untouched. The
// pattern buffer is exactly as long as a member may read, so the sanitizer run catches a read
// beyond it.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/pattern_set.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/memory/fill.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

using PatternFn = std::function<void(const uint8_t*, uint8_t*, size_t, int)>;

template <class T>
PatternFn Erase(void (*fn)(const T*, T*, size_t, int)) {
  return [fn](const uint8_t* p, uint8_t* d, size_t n, int nt) {
    fn(reinterpret_cast<const T*>(p), reinterpret_cast<T*>(d), n, nt);
  };
}

struct PatternMember {
  std::string name;
  int pixel;  // bytes
  int block;  // bytes per aligned block
  int reads;  // pattern bytes the member may read
  PatternFn fn;
};

#define TORVEL_PATTERN_MEMBERS(P)                                \
  std::vector<PatternMember> {                                   \
    {"Set_8u_C1", 1, 64, 16, Erase(P::owniSet_8u_C1_M7)},        \
        {"Set_8u_C3", 3, 48, 63, Erase(P::owniSet_8u_C3_M7)},    \
        {"Set_8u_C4", 4, 64, 31, Erase(P::owniSet_8u_C4_M7)},    \
        {"Set_16s_C1", 2, 64, 31, Erase(P::owniSet_16s_C1_M7)},  \
        {"Set_16s_C3", 6, 48, 63, Erase(P::owniSet_16s_C3_M7)},  \
        {"Set_16s_C4", 8, 64, 31, Erase(P::owniSet_16s_C4_M7)},  \
        {"Set_32f_C3", 12, 48, 63, Erase(P::owniSet_32f_C3_M7)}, \
        {"Set_32f_C4", 16, 64, 31, Erase(P::owniSet_32f_C4_M7)}, \
  }

void CheckFill(const PatternMember& k, size_t bytes, size_t offset, int nt, std::mt19937& rng) {
  uint8_t pixel[16];
  for (uint8_t& b : pixel) b = uint8_t(rng());
  std::vector<uint8_t> pattern(size_t(k.reads));
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = pixel[i % size_t(k.pixel)];
  Arena arena(bytes + 160);
  std::vector<uint8_t> expected = arena.Snapshot();
  for (size_t i = 0; i < bytes; ++i) expected[64 + offset + i] = pixel[i % size_t(k.pixel)];
  k.fn(pattern.data(), arena.At(64 + offset), bytes, nt);
  ASSERT_TRUE(arena.Equals(expected))
      << k.name << " " << bytes << " bytes at +" << offset << " nonTemporal " << nt;
}

// Whole-pixel lengths from one pixel to past three blocks: runs shorter than a block (no
// alignment store), the first lengths that take one, and the last-bytes step at every remainder.
// The 3-byte fill of 51 bytes one byte past a boundary is among them: one unaligned vector, the
// pattern moved by 15, no whole block, two tail vectors and 3-byte pixels from the end.
TORVEL_PATH_TEST(PatternSet, EveryLengthAtEveryAddress, {
  std::mt19937 rng(21);
  for (const PatternMember& k : TORVEL_PATTERN_MEMBERS(P))
    for (int nt = 0; nt < 2; ++nt)
      for (size_t bytes = size_t(k.pixel); bytes <= size_t(3 * k.block + 2 * k.pixel);
           bytes += size_t(k.pixel))
        for (size_t offset = 0; offset < 16; ++offset) CheckFill(k, bytes, offset, nt, rng);
})

TORVEL_PATH_TEST(PatternSet, LongRuns, {
  std::mt19937 rng(22);
  for (const PatternMember& k : TORVEL_PATTERN_MEMBERS(P))
    for (int nt = 0; nt < 2; ++nt)
      for (const size_t pixels : {341, 1024, 4097})
        for (const size_t offset : {0, 1, 2, 4, 7, 8, 12, 13})
          CheckFill(k, pixels * size_t(k.pixel), offset, nt, rng);
})

// Ordinary and non-temporal stores leave the same bytes: one run filled both ways over canaries.
TORVEL_PATH_TEST(PatternSet, NonTemporalStoresGiveTheSameBytes, {
  for (const PatternMember& k : TORVEL_PATTERN_MEMBERS(P))
    for (const size_t offset : {0, 3, 8}) {
      const size_t bytes = size_t(k.pixel) * 999;
      std::vector<uint8_t> pattern(size_t(k.reads));
      for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i % size_t(k.pixel) + 1);
      Arena plain(bytes + 160), streamed(bytes + 160);
      k.fn(pattern.data(), plain.At(64 + offset), bytes, 0);
      k.fn(pattern.data(), streamed.At(64 + offset), bytes, 1);
      EXPECT_TRUE(streamed.Equals(plain.Snapshot())) << k.name << " at +" << offset;
    }
})

}  // namespace
}  // namespace torvel::test
