// Buffers placed at a chosen offset from a 64-byte boundary, fenced by guard zones that show
// whether anything outside the buffer was written; bytes flush against an inaccessible page,
// where touching one byte outside them faults; and address space that faults on any access.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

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

// `bytes` of readable and writable memory with an inaccessible page right after them (kEnd) or
// right before them (kStart): a routine that reads or writes one byte past the last of them, or
// before the first, faults. Data() is null when the mapping could not be made.
class FencedBytes {
 public:
  enum Fence { kStart, kEnd };
  FencedBytes(size_t bytes, Fence fence) : bytes_(bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page - 1) / page * page;
    size_ = pages_ + 2 * page;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + pages_, page, PROT_NONE);
    data_ = fence == kStart ? base_ + page : base_ + page + pages_ - bytes;
  }
  ~FencedBytes() {
    if (base_) munmap(base_, size_);
  }
  FencedBytes(const FencedBytes&) = delete;
  FencedBytes& operator=(const FencedBytes&) = delete;
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return bytes_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t bytes_ = 0, pages_ = 0, size_ = 0;
};

// `count` elements of T of address space that can be neither read nor written: reserved with
// PROT_NONE and MAP_NORESERVE, so no memory is committed however long it is, and a routine handed
// it faults on its first access. Data() is null when the reservation could not be made.
template <typename T>
class Reservation {
 public:
  explicit Reservation(size_t count) : bytes_(count * sizeof(T)) {
    void* p = mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) data_ = static_cast<T*>(p);
  }
  ~Reservation() {
    if (data_) munmap(data_, bytes_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  T* Data() const { return data_; }

 private:
  size_t bytes_;
  T* data_ = nullptr;
};

}  // namespace torvel::test
