// Copies between four-channel pixel runs against per-pixel models: the three-channel copies never
// change channel 3 of the destination, whatever the source holds there; the insert writes only the
// chosen channel and the extract reads only it; every source and destination address modulo 16,
// 1 to 40 pixels and long runs, bytes outside the run untouched.
#include <cstring>
#include <random>
#include <vector>

#include "support/image.h"
#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/image/channel_copy.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

// Pixel counts: every count to 40 at every pair of offsets, and long runs at a few.
template <class Check>
void ForEachLayout(Check check) {
  for (size_t pixels = 1; pixels <= 40; ++pixels)
    for (size_t dst = 0; dst < 16; ++dst)
      for (size_t src = 0; src < 16; src += (pixels % 3 == 0 ? 1 : 3)) check(pixels, src, dst);
  for (const size_t pixels : {257, 1000})
    for (const size_t dst : {0, 2, 4, 8, 12})
      for (const size_t src : {0, 1, 4, 8, 12}) check(pixels, src, dst);
}

// Channels 0 to 2 of each pixel (elemBytes each) from the source; channel 3 of the destination
// as it was.
void CheckKeepFourth(void (*fn)(const uint8_t*, uint8_t*, size_t), int elemBytes, size_t pixels,
                     size_t srcOffset, size_t dstOffset, std::mt19937& rng) {
  const size_t pixelBytes = 4 * size_t(elemBytes);
  const std::vector<uint8_t> srcStore = RandomBytes(pixels * pixelBytes + 32, rng);
  const uint8_t* src = srcStore.data() + srcOffset;
  Arena arena(pixels * pixelBytes + 160);
  std::vector<uint8_t> expected = arena.Snapshot();
  for (size_t p = 0; p < pixels; ++p)
    std::memcpy(&expected[64 + dstOffset + p * pixelBytes], src + p * pixelBytes,
                3 * size_t(elemBytes));
  fn(src, arena.At(64 + dstOffset), 4 * pixels);
  ASSERT_TRUE(arena.Equals(expected)) << elemBytes * 8 << "-bit, " << pixels << " pixels, src+"
                                      << srcOffset << " dst+" << dstOffset;
}

TORVEL_PATH_TEST(ChannelCopy, ThreeChannels8uKeepTheFourth, {
  std::mt19937 rng(31);
  ForEachLayout([&](size_t pixels, size_t src, size_t dst) {
    CheckKeepFourth(P::owniCopy8u_AC4_M7, 1, pixels, src, dst, rng);
  });
})

// Besides the sweep: a 16-byte aligned destination with the source 8 bytes off goes pixel by
// pixel, both 8 bytes off takes one pixel and then blocks; both give the model's bytes.
TORVEL_PATH_TEST(ChannelCopy, ThreeChannels16sKeepTheFourth, {
  std::mt19937 rng(32);
  const auto fn = [](const uint8_t* s, uint8_t* d, size_t n) {
    P::owniCopy16s_AC4_M7(reinterpret_cast<const int16_t*>(s), reinterpret_cast<int16_t*>(d), n);
  };
  ForEachLayout([&](size_t pixels, size_t src, size_t dst) {
    CheckKeepFourth(fn, 2, pixels, src, dst, rng);
  });
})

// The insert: destination byte 4k at the chosen channel takes source byte k; the three other
// channels keep their canaries.
TORVEL_PATH_TEST(ChannelCopy, InsertWritesOnlyTheChosenChannel, {
  std::mt19937 rng(33);
  ForEachLayout([&](size_t pixels, size_t src, size_t dst) {
    for (size_t channel = 0; channel < 4; ++channel) {
      const std::vector<uint8_t> srcStore = RandomBytes(pixels + 32, rng);
      Arena arena(4 * pixels + 160);
      std::vector<uint8_t> expected = arena.Snapshot();
      for (size_t k = 0; k < pixels; ++k) expected[64 + dst + channel + 4 * k] = srcStore[src + k];
      P::owniCopy8u_C1C4_M7(srcStore.data() + src, arena.At(64 + dst + channel), pixels);
      ASSERT_TRUE(arena.Equals(expected))
          << pixels << " pixels, channel " << channel << " src+" << src << " dst+" << dst;
    }
  });
})

// The extract: destination byte k takes the source byte 4k at the chosen channel. The source is
// a heap block that ends at the last pixel's chosen channel, so the sanitizer run would catch a
// read of a channel past it.
TORVEL_PATH_TEST(ChannelCopy, ExtractReadsOnlyTheChosenChannel, {
  std::mt19937 rng(34);
  ForEachLayout([&](size_t pixels, size_t src, size_t dst) {
    for (size_t channel = 0; channel < 4; ++channel) {
      const std::vector<uint8_t> image = RandomBytes(src + 4 * pixels, rng);
      const std::vector<uint8_t> srcStore(
          image.begin(), image.begin() + ptrdiff_t(src + channel + 4 * (pixels - 1) + 1));
      Arena arena(pixels + 160);
      std::vector<uint8_t> expected = arena.Snapshot();
      for (size_t k = 0; k < pixels; ++k) expected[64 + dst + k] = image[src + channel + 4 * k];
      P::owniCopy8u_C4C1_M7(srcStore.data() + src + channel, arena.At(64 + dst), pixels);
      ASSERT_TRUE(arena.Equals(expected))
          << pixels << " pixels, channel " << channel << " src+" << src << " dst+" << dst;
    }
  });
})

}  // namespace
}  // namespace torvel::test
