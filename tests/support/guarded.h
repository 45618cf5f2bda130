// Buffers placed at a chosen offset from a 64-byte boundary, fenced by guard zones that show
// whether anything outside the buffer was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace torvel::test {

template <typename T>
class Guarded {
 public:
  static constexpr size_t kGuard = 256;
  static constexpr unsigned char kPattern = 0xA5;

  // n elements starting offsetBytes past a 64-byte boundary.
  explicit Guarded(size_t n, size_t offsetBytes = 0) : n_(n) {
    storage_.resize(n * sizeof(T) + 2 * kGuard + offsetBytes + 128);
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
    const uintptr_t aligned = (base + kGuard + 63) & ~uintptr_t(63);
    data_ = reinterpret_cast<T*>(aligned + offsetBytes);
    std::memset(storage_.data(), kPattern, storage_.size());
  }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return n_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  // True when every byte outside [data, data + n) still holds the pattern.
  bool GuardsIntact() const {
    const unsigned char* lo = storage_.data();
    const unsigned char* start = reinterpret_cast<const unsigned char*>(data_);
    const unsigned char* end = start + n_ * sizeof(T);
    for (const unsigned char* p = lo; p < start; ++p)
      if (*p != kPattern) return false;
    for (const unsigned char* p = end; p < lo + storage_.size(); ++p)
      if (*p != kPattern) return false;
    return true;
  }

 private:
  std::vector<unsigned char> storage_;
  size_t n_;
  T* data_;
};

}  // namespace torvel::test
