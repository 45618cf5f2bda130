// Masked fills and copies of pixel runs against a per-pixel model: mask bytes 0, 1, 127, 128 and
// 255, lengths 1 to 40 and long runs, every destination address modulo 16, bytes outside the run
// untouched; the 16-bit and 32-bit members on the SSE3 path, the only one that has them.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/masked_set_copy.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// A member with its element type erased: (value buffer or source, destination, pixels, mask).
using MaskedFn = std::function<void(const uint8_t*, uint8_t*, size_t, const uint8_t*)>;

template <class T>
MaskedFn Erase(void (*fn)(const T*, T*, size_t, const uint8_t*)) {
  return [fn](const uint8_t* s, uint8_t* d, size_t n, const uint8_t* m) {
    fn(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), n, m);
  };
}

struct MaskedMember {
  std::string name;
  int pixel;       // bytes
  bool copy;       // else a fill from the value buffer
  int valueBytes;  // the value buffer the fill's block stores read
  MaskedFn fn;
};

// Every member this path holds.
#define TORVEL_MASKED_MEMBERS(P, kLevel)                                                       \
  [] {                                                                                         \
    std::vector<MaskedMember> m = {{"Set_8u_C1M", 1, false, 16, Erase(P::owniSet_8u_C1M_M7)},  \
                                   {"Set_8u_C3M", 3, false, 48, Erase(P::owniSet_8u_C3M_M7)},  \
                                   {"Copy_8u_C1M", 1, true, 0, Erase(P::owniCopy_8u_C1M_M7)},  \
                                   {"Copy_8u_C3M", 3, true, 0, Erase(P::owniCopy_8u_C3M_M7)}}; \
    if constexpr (kLevel == 1) {                                                               \
      m.push_back({"Set_16s_C1M", 2, false, 8, Erase(P::owniSet_16s_C1M_M7)});                 \
      m.push_back({"Set_16s_C3M", 6, false, 48, Erase(P::owniSet_16s_C3M_M7)});                \
      m.push_back({"Set_32f_C1M", 4, false, 4, Erase(P::owniSet_32f_C1M_M7)});                 \
      m.push_back({"Set_32f_C3M", 12, false, 24, Erase(P::owniSet_32f_C3M_M7)});               \
      m.push_back({"Copy_16s_C1M", 2, true, 0, Erase(P::owniCopy_16s_C1M_M7)});                \
      m.push_back({"Copy_16s_C3M", 6, true, 0, Erase(P::owniCopy_16s_C3M_M7)});                \
      m.push_back({"Copy_32f_C1M", 4, true, 0, Erase(P::owniCopy_32f_C1M_M7)});                \
      m.push_back({"Copy_32f_C3M", 12, true, 0, Erase(P::owniCopy_32f_C3M_M7)});               \
    }                                                                                          \
    return m;                                                                                  \
  }()

// Mask layouts: none selected, all selected by each non-zero byte value, and mixtures that leave
// blocks partly selected (one pixel out, one pixel in, alternating, random).
enum class MaskKind { kNone, kAll, kOneOut, kOneIn, kAlternate, kRandom };
constexpr MaskKind kMaskKinds[] = {MaskKind::kNone,  MaskKind::kAll,       MaskKind::kOneOut,
                                   MaskKind::kOneIn, MaskKind::kAlternate, MaskKind::kRandom};
constexpr uint8_t kSelecting[] = {1, 127, 128, 255};

std::vector<uint8_t> MakeMask(MaskKind kind, size_t n, std::mt19937& rng) {
  std::vector<uint8_t> m(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t on = kSelecting[(i * 7 + n) % 4];
    switch (kind) {
      case MaskKind::kNone:
        m[i] = 0;
        break;
      case MaskKind::kAll:
        m[i] = on;
        break;
      case MaskKind::kOneOut:
        m[i] = i % 16 == 5 ? 0 : on;
        break;
      case MaskKind::kOneIn:
        m[i] = i % 16 == 9 ? on : 0;
        break;
      case MaskKind::kAlternate:
        m[i] = i % 2 ? on : 0;
        break;
      case MaskKind::kRandom:
        m[i] = rng() % 3 == 0 ? 0 : kSelecting[rng() % 4];
        break;
    }
  }
  return m;
}

// One run: the destination `offset` bytes past a 64-byte boundary in an arena of canaries, the
// source (copies) at another offset, the value buffer (fills) exactly as long as the member reads
// it. Pixel by pixel, the model writes the value's first pixel or the source pixel where the mask
// byte is not zero; nothing else may change.
void CheckRun(const MaskedMember& k, size_t n, size_t offset, size_t srcOffset,
              const std::vector<uint8_t>& mask, std::mt19937& rng) {
  const size_t bytes = n * size_t(k.pixel);
  uint8_t pixel[12];
  for (uint8_t& b : pixel) b = uint8_t(rng());
  std::vector<uint8_t> value(size_t(k.valueBytes));
  for (size_t i = 0; i < value.size(); ++i) value[i] = pixel[i % size_t(k.pixel)];
  std::vector<uint8_t> srcStore(bytes + srcOffset + 16);
  for (uint8_t& b : srcStore) b = uint8_t(rng());
  const uint8_t* src = k.copy ? srcStore.data() + srcOffset : value.data();

  Arena arena(bytes + 192);
  std::vector<uint8_t> expected = arena.Snapshot();
  for (size_t i = 0; i < n; ++i)
    if (mask[i] != 0)
      for (int b = 0; b < k.pixel; ++b)
        expected[64 + offset + i * k.pixel + b] = k.copy ? src[i * k.pixel + b] : value[b];
  k.fn(src, arena.At(64 + offset), n, mask.data());
  ASSERT_TRUE(arena.Equals(expected))
      << k.name << " n " << n << " dst+" << offset << " src+" << srcOffset;
}

TORVEL_PATH_TEST(MaskedSetCopy, EveryLengthToFortyAtEveryAddress, {
  std::mt19937 rng(11);
  for (const MaskedMember& k : TORVEL_MASKED_MEMBERS(P, kLevel))
    for (const MaskKind kind : kMaskKinds)
      for (size_t n = 1; n <= 40; ++n) {
        const std::vector<uint8_t> mask = MakeMask(kind, n, rng);
        for (size_t offset = 0; offset < 16; ++offset)
          CheckRun(k, n, offset, (offset * 5 + n) % 16, mask, rng);
      }
})

TORVEL_PATH_TEST(MaskedSetCopy, LongRuns, {
  std::mt19937 rng(12);
  for (const MaskedMember& k : TORVEL_MASKED_MEMBERS(P, kLevel))
    for (const MaskKind kind : kMaskKinds)
      for (const size_t n : {63, 64, 65, 257, 1000})
        for (const size_t offset : {0, 1, 4, 6, 8, 12, 15}) {
          const std::vector<uint8_t> mask = MakeMask(kind, n, rng);
          CheckRun(k, n, offset, (offset + 3) % 16, mask, rng);
        }
})

// Every block of a run classified each way in turn: empty, full, and every single pixel in or
// out of an otherwise full or empty block, at a 16-byte aligned destination where the blocks start
// at once.
TORVEL_PATH_TEST(MaskedSetCopy, EachPixelOfABlockInAndOut, {
  std::mt19937 rng(13);
  for (const MaskedMember& k : TORVEL_MASKED_MEMBERS(P, kLevel)) {
    const size_t block = k.pixel == 6 ? 8 : k.pixel == 12 ? 4 : 16;
    for (size_t hole = 0; hole < block; ++hole)
      for (const bool in : {false, true}) {
        const size_t n = 3 * block + 1;
        std::vector<uint8_t> mask(n, in ? 0 : 128);
        for (size_t i = hole; i < n; i += block) mask[i] = in ? 1 : 0;
        CheckRun(k, n, 0, 5, mask, rng);
      }
  }
})

}  // namespace
}  // namespace torvel::test
