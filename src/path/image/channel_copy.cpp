// Copies between four-channel pixel runs: the three-channel copy that keeps the fourth, and the
// single-channel insert and extract.
#include "path/image/channel_copy.h"

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

// Channels 0 to 2 of four pixels, and channel 3.
alignas(16) constexpr uint8_t mask3A8u[16] = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,
                                              0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
alignas(16) constexpr uint8_t maskA8u[16] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
                                             0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
// The same for two pixels of 16-bit channels.
alignas(16) constexpr uint16_t mask3A16s[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0,
                                               0xFFFF, 0xFFFF, 0xFFFF, 0};
alignas(16) constexpr uint16_t maskA16s[8] = {0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF};

// Destination 16-byte aligned: 32 bytes a step, the source's three channels joined with the
// destination's fourth.
template <bool kAlignedSrc>
inline void KeepFourthBlocks(const uint8_t*& s, uint8_t*& d, int64_t& pixels, int64_t perBlock,
                             __m128i take, __m128i keep) {
  for (; pixels >= perBlock; pixels -= perBlock, s += 32, d += 32) {
    const __m128i a = Load<kAlignedSrc>(s), b = Load<kAlignedSrc>(s + 16);
    StoreA(d, _mm_or_si128(_mm_and_si128(a, take), _mm_and_si128(LoadA(d), keep)));
    StoreA(d + 16, _mm_or_si128(_mm_and_si128(b, take), _mm_and_si128(LoadA(d + 16), keep)));
  }
}

}  // namespace

void owniCopy8u_AC4_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len) {
  const uint8_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t pixels = int64_t(len / 4);
  const auto one = [&] {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    s += 4, d += 4, --pixels;
  };
  // Pixels that do not start at a 4-byte boundary never meet a 16-byte one.
  if (IsAligned<4>(d)) {
    while (pixels > 0 && !IsAligned(d)) one();
    const __m128i take = LoadA(mask3A8u), keep = LoadA(maskA8u);
    if (IsAligned(s))
      KeepFourthBlocks<true>(s, d, pixels, 8, take, keep);
    else
      KeepFourthBlocks<false>(s, d, pixels, 8, take, keep);
  }
  while (pixels > 0) one();
}

// No unaligned block mode: a source off a 16-byte boundary while the destination is on one goes
// pixel by pixel.
void owniCopy16s_AC4_M7(const int16_t* pSrc, int16_t* pDst, size_t len) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
  uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
  int64_t pixels = int64_t(len / 4);
  const auto one = [&] {
    Move<6>(d, s);
    s += 8, d += 8, --pixels;
  };
  if (IsAligned<8>(d)) {
    if (pixels > 0 && !IsAligned(d)) one();
    if (IsAligned(s))
      KeepFourthBlocks<true>(s, d, pixels, 4, LoadA(reinterpret_cast<const __m128i*>(mask3A16s)),
                             LoadA(reinterpret_cast<const __m128i*>(maskA16s)));
  }
  while (pixels > 0) one();
}

// Eight bytes a step from two 32-bit loads once the source is 4-byte aligned.
void owniCopy8u_C1C4_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len) {
  const uint8_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t n = int64_t(len);
  for (; n > 0 && !IsAligned<4>(s); --n, ++s, d += 4) d[0] = s[0];
  for (; n >= 8; n -= 8, s += 8, d += 32) {
    const uint32_t a = LoadUnaligned<uint32_t>(s), b = LoadUnaligned<uint32_t>(s + 4);
    for (int k = 0; k < 4; ++k) d[4 * k] = uint8_t(a >> (8 * k));
    for (int k = 0; k < 4; ++k) d[16 + 4 * k] = uint8_t(b >> (8 * k));
  }
  for (; n > 0; --n, ++s, d += 4) d[0] = s[0];
}

// Eight bytes a step into two 32-bit stores once the destination is 4-byte aligned.
void owniCopy8u_C4C1_M7(const uint8_t* pSrc, uint8_t* pDst, size_t len) {
  const uint8_t* s = pSrc;
  uint8_t* d = pDst;
  int64_t n = int64_t(len);
  for (; n > 0 && !IsAligned<4>(d); --n, s += 4, ++d) d[0] = s[0];
  for (; n >= 8; n -= 8, s += 32, d += 8) {
    uint32_t a = 0, b = 0;
    for (int k = 0; k < 4; ++k) a |= uint32_t(s[4 * k]) << (8 * k);
    for (int k = 0; k < 4; ++k) b |= uint32_t(s[16 + 4 * k]) << (8 * k);
    StoreUnaligned(d, a);
    StoreUnaligned(d + 4, b);
  }
  for (; n > 0; --n, s += 4, ++d) d[0] = s[0];
}

}  // namespace torvel::TORVEL_PATH
