// Fill, zero and copy of float vectors on each path, beside memcpy, memset and the plain loops
// of each level.
#include <cstring>

#include "support/bench_paths.h"
#include "support/fake_cpu.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/fill_copy.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

TORVEL_REFERENCE_BENCH(Memcpy_64f, double, 2, 2, std::memcpy(v.v[1], v.v[0], v.n * 8ul))
TORVEL_REFERENCE_BENCH(Memcpy_32f, float, 2, 2, std::memcpy(v.v[1], v.v[0], v.n * 4ul))
TORVEL_REFERENCE_BENCH(Memset_64f, double, 1, 1, std::memset(v.v[0], 0, v.n * 8ul))
TORVEL_REFERENCE_BENCH(Memset_32f, float, 1, 1, std::memset(v.v[0], 0, v.n * 4ul))
// Some processors write zeros to memory faster than other bytes: the fills compare with this.
TORVEL_REFERENCE_BENCH(MemsetPattern_64f, double, 1, 1, std::memset(v.v[0], 0x40, v.n * 8ul))

TORVEL_VECTOR_BENCH(Copy_64f, double, 2, 2, P::vyxsCopy_64f(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_BENCH(Copy_32f, float, 2, 2, P::vyxsCopy_32f(v.v[0], v.v[1], v.n))
// The source 8 bytes off a 16-byte boundary, the destination on one: the shifted-load copy of
// SSSE3 and up.
TORVEL_VECTOR_BENCH(Copy_64f_Offset8, double, 2, 2, P::vyxsCopy_64f(v.v[0] + 1, v.v[1], v.n - 1))
TORVEL_VECTOR_BENCH(Zero_64f, double, 1, 1, P::vyxsZero_64f(v.v[0], v.n))
TORVEL_VECTOR_BENCH(Zero_32f, float, 1, 1, P::vyxsZero_32f(v.v[0], v.n))
TORVEL_VECTOR_BENCH(Set_64f, double, 1, 1, P::vyxsSet_64f(3.0, v.v[0], v.n))
TORVEL_VECTOR_BENCH(Set_32f, float, 1, 1, P::vyxsSet_32f(3.0f, v.v[0], v.n))

// Out of the caches the kernels stream only on the library's own vendor; elsewhere their peer is
// the store loop of the same level, not memset.
TORVEL_VECTOR_LOOPS(Copy_64f, double, 2, 2, L.copy64(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_LOOPS(Copy_32f, float, 2, 2, L.copy32(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_LOOPS(Zero_64f, double, 1, 1, L.zero64(v.v[0], v.n))
TORVEL_VECTOR_LOOPS(Zero_32f, float, 1, 1, L.zero32(v.v[0], v.n))
TORVEL_VECTOR_LOOPS(Set_64f, double, 1, 1, L.set64(3.0, v.v[0], v.n))
TORVEL_VECTOR_LOOPS(Set_32f, float, 1, 1, L.set32(3.0f, v.v[0], v.n))

// 64 bytes below and above the sizes from which the kernels ask whether to stream: the copy from
// 1 MiB (512 KiB on SSE3), the zero from 512 KiB, the fill above 1 MiB. Above them the kernels
// read the kept leaf-2 answer; a processor query per call would show as a step here.
void CopyThresholdArgs(benchmark::internal::Benchmark* b) {
  for (int n : {65528, 65544, 131064, 131080}) b->Arg(n);
}
void ZeroThresholdArgs(benchmark::internal::Benchmark* b) {
  for (int n : {65528, 65544}) b->Arg(n);
}
void SetThresholdArgs(benchmark::internal::Benchmark* b) {
  for (int n : {131064, 131080}) b->Arg(n);
}

#define TORVEL_THRESHOLD_BENCH(Name, args, T, count, streams, call, loopCall)          \
  TORVEL_BENCH_PER_PATH(Name##_AtThreshold,                                            \
                        {TORVEL_VECTOR_LOOP_(T, count, streams, call)}, ->Apply(args)) \
  TORVEL_BENCH_LOOPS(Name##_AtThreshold, args, {TORVEL_VECTOR_LOOP_(T, count, streams, loopCall)})

TORVEL_THRESHOLD_BENCH(Copy_64f, CopyThresholdArgs, double, 2, 2,
                       P::vyxsCopy_64f(v.v[0], v.v[1], v.n), L.copy64(v.v[0], v.v[1], v.n))
TORVEL_THRESHOLD_BENCH(Zero_64f, ZeroThresholdArgs, double, 1, 1, P::vyxsZero_64f(v.v[0], v.n),
                       L.zero64(v.v[0], v.n))
TORVEL_THRESHOLD_BENCH(Set_64f, SetThresholdArgs, double, 1, 1, P::vyxsSet_64f(3.0, v.v[0], v.n),
                       L.set64(3.0, v.v[0], v.n))

// The same calls on a synthetic "GenuineOrvik" processor whose cache probe reports 2 MiB: past
// their thresholds the copy, zero and fill write around the cache.
#define TORVEL_STREAMING_BENCH(Name, T, count, streams, call)                   \
  TORVEL_BENCH_PER_PATH(                                                        \
      Name##_Streaming,                                                         \
      {                                                                         \
        const test::FakeCpu cpu = test::CacheProbeCpu("GenuineOrvik", 0x7D, 2); \
        test::ScopedFakeCpu fake(cpu);                                          \
        TORVEL_VECTOR_LOOP_(T, count, streams, call)                            \
      },                                                                        \
          ->Arg(1 << 20)                                                        \
          ->Arg(1 << 24))

TORVEL_STREAMING_BENCH(Copy_64f, double, 2, 2, P::vyxsCopy_64f(v.v[0], v.v[1], v.n))
TORVEL_STREAMING_BENCH(Zero_64f, double, 1, 1, P::vyxsZero_64f(v.v[0], v.n))
TORVEL_STREAMING_BENCH(Set_64f, double, 1, 1, P::vyxsSet_64f(3.0, v.v[0], v.n))

}  // namespace
}  // namespace torvel::bench
