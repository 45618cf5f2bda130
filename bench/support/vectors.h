// Vectors for the vector-operation benchmarks: 64-byte-aligned buffers touched before timing,
// the sizes every operation runs at, and the traffic each call moves.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "support/bench_paths.h"

namespace torvel::bench {

// 1 Ki, 16 Ki, 256 Ki and 4 Mi elements: in the first-level cache, in the second, in the last
// level, and out of every cache. At 1 Ki the fixed cost of a call (checks, head and tail) shows.
inline constexpr int64_t kVectorSizes[] = {int64_t{1} << 10, int64_t{1} << 14, int64_t{1} << 18,
                                           int64_t{1} << 22};
inline void VectorSizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kVectorSizes) b->Arg(n);
}
#define TORVEL_VECTOR_SIZES ->Apply(::torvel::bench::VectorSizes)

// `count` vectors of n elements of T, each of the small integers 1 to 5 in an order of its own:
// a copy or fill that misses elements shows in what it leaves, and no sum, difference, product
// or square of them, repeated in place, passes through the subnormals (it may reach infinity,
// which costs no more).
template <typename T>
struct BenchVectors {
  BenchVectors(int64_t n, int count) : n(int(n)), count(count) {
    for (int i = 0; i < count; ++i) {
      v[i] = static_cast<T*>(BenchAlloc(size_t(n) * sizeof(T) + 64));
      for (int64_t k = 0; k < n; ++k) v[i][k] = T(1 + (k * (i + 1) + i) % 5);
    }
  }
  ~BenchVectors() {
    for (T* p : v)
      if (p != nullptr) BenchFree(p);
  }
  BenchVectors(const BenchVectors&) = delete;
  BenchVectors& operator=(const BenchVectors&) = delete;

  // Bytes per second counts every element read and written (`streams` vectors of n elements
  // per call), so a copy, a fill and a three-vector sum compare against the same bandwidth.
  void Report(benchmark::State& state, int streams) const {
    state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(T)) * streams);
  }

  // Every element of every vector, as doubles: what a call left in them.
  std::vector<double> Values() const {
    std::vector<double> all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), v[i], v[i] + n);
    return all;
  }

  int n;
  int count;
  T* v[3] = {nullptr, nullptr, nullptr};
};

// n elements of T in BenchAlloc's memory (64-byte aligned), copied from a vector or left as they
// are.
template <typename T>
struct BenchBuffer {
  explicit BenchBuffer(size_t n) : n(n), p(static_cast<T*>(BenchAlloc(n * sizeof(T) + 64))) {}
  explicit BenchBuffer(const std::vector<T>& from) : BenchBuffer(from.size()) {
    std::copy(from.begin(), from.end(), p);
  }
  ~BenchBuffer() { BenchFree(p); }
  BenchBuffer(const BenchBuffer&) = delete;
  BenchBuffer& operator=(const BenchBuffer&) = delete;
  T* data() const { return p; }
  size_t size() const { return n; }
  std::vector<double> Values() const { return std::vector<double>(p, p + n); }

  size_t n;
  T* p;
};

// n elements of T where buffer `index` of a case lies (PlacedAlloc), `offset` bytes further: for
// the cases that time their contenders on one set of vectors without BenchAlloc's blocks (the
// reductions, the exponent). Copied from a vector or left as they are.
template <typename T>
class PlacedBuffer {
 public:
  PlacedBuffer(size_t n, int index, size_t offset = 0)
      : n_(n), offset_(offset), block_(static_cast<char*>(PlacedAlloc(n * sizeof(T) + 64, index))) {
    if (block_ == nullptr) throw std::bad_alloc();
  }
  PlacedBuffer(const T* from, size_t n, int index, size_t offset = 0)
      : PlacedBuffer(n, index, offset) {
    std::memcpy(block_ + offset_, from, n * sizeof(T));
  }
  ~PlacedBuffer() { PlacedFree(block_); }
  PlacedBuffer(const PlacedBuffer&) = delete;
  PlacedBuffer& operator=(const PlacedBuffer&) = delete;
  // The first element; off an element's own alignment where `offset` says so.
  T* data() const { return reinterpret_cast<T*>(block_ + offset_); }
  size_t size() const { return n_; }

 private:
  size_t n_, offset_;
  char* block_;
};

}  // namespace torvel::bench

// Plain loops the compiler vectorises itself; kept from being turned into library calls.
#define TORVEL_PLAIN_LOOP __attribute__((noinline, optimize("no-tree-loop-distribute-patterns")))

// The timed loop over `count` vectors of T: `streams` vectors move per call.
#define TORVEL_VECTOR_LOOP_(T, count, streams, call)      \
  BenchVectors<T> v(state.range(0), count);               \
  ::torvel::bench::TimeCall(                              \
      state, [&] { call; }, [&v] { return v.Values(); }); \
  v.Report(state, streams);

// One operation of the path P, registered per path at every size.
#define TORVEL_VECTOR_BENCH(Name, T, count, streams, call) \
  TORVEL_BENCH_PER_PATH(Name, {TORVEL_VECTOR_LOOP_(T, count, streams, call)}, TORVEL_VECTOR_SIZES)

// The operation's plain loop at every size, once per level (L is the level's PlainLoops).
#define TORVEL_VECTOR_LOOPS(Name, T, count, streams, call) \
  TORVEL_BENCH_LOOPS(Name, ::torvel::bench::VectorSizes,   \
                     {TORVEL_VECTOR_LOOP_(T, count, streams, call)})

// A reference outside the library (memcpy, memset) at every size.
#define TORVEL_REFERENCE_BENCH(Name, T, count, streams, call)                                      \
  void BM_##Name(benchmark::State& state){TORVEL_VECTOR_LOOP_(T, count, streams, call)} BENCHMARK( \
      BM_##Name) TORVEL_VECTOR_SIZES;
