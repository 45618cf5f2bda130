// Test images of 32-bit pixels with guard zones: a region of any byte step (zero and negative
// included) whose first pixel lies at a chosen offset from a 64-byte boundary, in storage whose
// every other byte holds a canary. Two images of one geometry have the same canaries at the
// same places, so comparing the whole storage of a result with that of an expected image
// checks every pixel bit for bit and every byte outside the region at once.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/vectors.h"  // BitsOf, FloatFromBits
#include "torvel.h"

namespace torvel::test {

struct ImageGeometry {
  int width = 0;
  int height = 0;
  int step = 0;         // bytes between row starts
  int alignOffset = 0;  // first pixel's byte offset from a 64-byte boundary, 0 to 63
};

class TestImage {
 public:
  explicit TestImage(const ImageGeometry& g);
  TestImage(int width, int height, int step, int alignOffset = 0)
      : TestImage(ImageGeometry{width, height, step, alignOffset}) {}
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  const ImageGeometry& Geometry() const { return g_; }
  int Width() const { return g_.width; }
  int Height() const { return g_.height; }
  int Step() const { return g_.step; }
  ImageSize Size() const { return {g_.width, g_.height}; }

  uint8_t* Bytes() { return first_; }
  const uint8_t* Bytes() const { return first_; }
  float* F() { return reinterpret_cast<float*>(first_); }
  const float* F() const { return reinterpret_cast<const float*>(first_); }
  int32_t* I() { return reinterpret_cast<int32_t*>(first_); }

  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t bits);
  float GetF(int x, int y) const;
  void SetF(int x, int y, float v);

  // Every region pixel from fn(x, y), rows in ascending order.
  template <typename Fn>
  void Fill(Fn fn) {
    for (int y = 0; y < g_.height; ++y)
      for (int x = 0; x < g_.width; ++x) Set(x, y, fn(x, y));
  }
  // Puts the canaries back everywhere, region included.
  void Reset();

  // Whole storage equal to the expected image's, with the first differences described.
  friend ::testing::AssertionResult SameBytes(const TestImage& actual, const TestImage& expected);

 private:
  uint8_t* At(int x, int y) const;
  std::string Describe(ptrdiff_t offsetFromFirst) const;

  ImageGeometry g_;
  std::vector<uint8_t> storage_;
  uint8_t* base_ = nullptr;  // 64-byte aligned start of the compared bytes
  size_t size_ = 0;
  uint8_t* first_ = nullptr;
};

::testing::AssertionResult SameBytes(const TestImage& actual, const TestImage& expected);

// Row steps named by kind, for a region whose rows hold rowBytes bytes: tight, padded by 64,
// padded to a step that is no multiple of 16, padded to an odd step (rows not 4-byte aligned),
// bottom-up (negative), and 0 (every row the same).
enum class StepKind { kTight, kPad64, kPad12, kOdd, kNegative, kZero };
int StepFor(StepKind kind, int rowBytes);
const char* StepName(StepKind kind);

// A 64-byte aligned run of canary bytes in which kernel tests place sources and destinations
// at chosen offsets; a model applied to a Snapshot() gives the expected bytes.
class Arena {
 public:
  explicit Arena(size_t n);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  uint8_t* At(size_t offset) { return base_ + offset; }
  size_t Size() const { return n_; }
  std::vector<uint8_t> Snapshot() const { return std::vector<uint8_t>(base_, base_ + n_); }
  ::testing::AssertionResult Equals(const std::vector<uint8_t>& expected) const;

 private:
  std::vector<uint8_t> storage_;
  uint8_t* base_;
  size_t n_;
};

// Address space for images whose rows lie gigabytes apart, or that span more than 2 GiB: an
// anonymous mapping without reserved backing, whose pages read as zero and cost memory only
// once written.
class SparseMapping {
 public:
  // written: most of it will be written, so large pages are asked for (fewer page faults).
  explicit SparseMapping(size_t bytes, bool written = false);
  ~SparseMapping();
  SparseMapping(const SparseMapping&) = delete;
  SparseMapping& operator=(const SparseMapping&) = delete;
  bool Ok() const { return data_ != nullptr; }
  uint8_t* Data() { return data_; }
  // Gives the written pages back, so the mapping reads as zero again.
  void Discard();

 private:
  uint8_t* data_ = nullptr;
  size_t bytes_;
};

// A large read-only source that costs little memory: one block of period bytes (a multiple of
// the page size) mapped again and again over bytes of address space, so the data repeat with
// that period. Write the pattern through Data() before the first use.
class PeriodicMapping {
 public:
  PeriodicMapping(size_t bytes, size_t period);
  ~PeriodicMapping();
  PeriodicMapping(const PeriodicMapping&) = delete;
  PeriodicMapping& operator=(const PeriodicMapping&) = delete;
  bool Ok() const { return data_ != nullptr; }
  uint8_t* Data() { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t bytes_;
};

// Pixel bit patterns that exercise copies: ordinary values with NaNs that carry payloads (quiet
// and signalling), negative zero, infinities and denormals mixed in.
uint32_t AnyBits(uint32_t seed, int x, int y);
// Finite values of moderate size, for arithmetic.
uint32_t FiniteBits(uint32_t seed, int x, int y);

}  // namespace torvel::test
