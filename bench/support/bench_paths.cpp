// Per-path benchmark registration.
#include "support/bench_paths.h"

#include <cpuid.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "support/side_by_side.h"

// The benchmarks time the code as it ships, linked from the archive of the shared library's own
// objects: a build that passes them the tests' define has linked the tests' archive instead.
#if defined(TORVEL_TEST_HOOKS)
#error "the benchmarks link <library>_shipped; TORVEL_TEST_HOOKS comes with the tests' archive"
#endif

namespace torvel::bench {

bool PathRunsHere(int level) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if (level == 1) return c & bit_SSE3;
  if (level == 2) return c & bit_SSSE3;
  if (level == 3) return c & bit_SSE4_1;
  return false;
}

const char* PathName(int level) { return level == 3 ? "y8" : level == 2 ? "u8" : "m7"; }

namespace {

// The bodies of the SSE4.1 cases by name, for the name/y8/sides cases (registration runs in the
// order of the translation units, so a sides case looks its library up when it runs).
std::map<std::string, std::function<void(benchmark::State&)>>& LibraryBodies() {
  static std::map<std::string, std::function<void(benchmark::State&)>> bodies;
  return bodies;
}

// The contenders of the running name/y8/sides case: their bodies (the library's first), and the
// calls and outputs handed over so far.
struct Sides {
  std::vector<std::function<void(benchmark::State&)>> bodies;
  std::vector<Peer> peers;  // one per body after the library's, its call not yet set
  std::function<void()> library;
  std::vector<std::vector<double>> outputs;
};

thread_local Sides* running = nullptr;

// The blocks of the running name/y8/sides case: made by its first body, handed out again in the
// same order to each body after it (`next` restarts with each body), freed when the case ends.
struct Arena {
  struct Block {
    void* p;
    size_t bytes;
    bool placed;
  };
  std::vector<Block> blocks;
  size_t next = 0;
  int placed = 0;  // how many of the blocks are placed buffers
  ~Arena() {
    for (const Block& b : blocks) b.placed ? PlacedFree(b.p) : std::free(b.p);
  }
};

thread_local Arena* arena = nullptr;

constexpr size_t kPage = 4096;

void* AlignedAlloc(size_t bytes, size_t alignment) {
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

// TORVEL_BENCH_PLACEMENT: STEP or STEP+FIRST (bench_paths.h); a malformed value stops the run
// rather than measure a placement nobody asked for.
Placement ReadPlacement() {
  Placement placement;
  const char* text = std::getenv("TORVEL_BENCH_PLACEMENT");
  if (text == nullptr || *text == '\0') return placement;
  char* end = nullptr;
  const long step = std::strtol(text, &end, 10);
  long first = 0;
  bool ok = end != text;
  if (ok && *end == '+') {
    const char* from = end + 1;
    first = std::strtol(from, &end, 10);
    ok = end != from;
  }
  ok = ok && *end == '\0' && step >= 0 && step < long(kPage) && step % 64 == 0 && first >= 0 &&
       first < long(kPage) && first % 16 == 0;
  if (!ok) {
    std::fprintf(stderr,
                 "TORVEL_BENCH_PLACEMENT=%s: want STEP or STEP+FIRST in bytes, STEP a multiple of "
                 "64 and FIRST of 16, both below 4096\n",
                 text);
    std::exit(2);
  }
  placement.step = int(step);
  placement.first = int(first);
  return placement;
}

// The start of each placed buffer, and the block it lies in.
std::mutex placedMutex;
std::map<void*, void*>& PlacedBlocks() {
  static std::map<void*, void*> blocks;
  return blocks;
}

[[maybe_unused]] const bool kPlacementContext = [] {
  const Placement& p = BenchPlacement();
  benchmark::AddCustomContext("placement", "buffer k of a case " + std::to_string(p.first) +
                                               " + k x " + std::to_string(p.step) +
                                               " bytes past a 4 KiB boundary (mod 4096)");
  return true;
}();

}  // namespace

const Placement& BenchPlacement() {
  static const Placement placement = ReadPlacement();
  return placement;
}

void* PlacedAlloc(size_t bytes, int index) {
  const Placement& placement = BenchPlacement();
  const size_t offset = (size_t(placement.first) + size_t(index) * size_t(placement.step)) % kPage;
  char* block = static_cast<char*>(AlignedAlloc(bytes + offset, kPage));
  if (block == nullptr) return nullptr;
  void* p = block + offset;
  const std::lock_guard<std::mutex> lock(placedMutex);
  PlacedBlocks()[p] = block;
  return p;
}

void PlacedFree(void* p) {
  if (p == nullptr) return;
  void* block = nullptr;
  {
    const std::lock_guard<std::mutex> lock(placedMutex);
    const auto it = PlacedBlocks().find(p);
    if (it == PlacedBlocks().end()) std::abort();  // not a placed buffer
    block = it->second;
    PlacedBlocks().erase(it);
  }
  std::free(block);
}

void* BenchAlloc(size_t bytes, size_t alignment) {
  if (arena == nullptr) return AlignedAlloc(bytes, alignment);
  if (arena->next < arena->blocks.size()) {
    const Arena::Block& b = arena->blocks[arena->next++];
    // Every body asks for the same blocks; one that asks otherwise gets memory of its own.
    if (b.bytes == bytes &&
        (b.placed ? alignment < kPage : reinterpret_cast<uintptr_t>(b.p) % alignment == 0))
      return b.p;
    return AlignedAlloc(bytes, alignment);
  }
  // A block on a page boundary is placed by its caller; the others are the case's buffers in the
  // order asked, where the placement puts them (on a 64-byte boundary, or a 16-byte one where
  // FIRST says so).
  const bool placed = alignment < kPage;
  void* p = placed ? PlacedAlloc(bytes, arena->placed++) : AlignedAlloc(bytes, alignment);
  arena->blocks.push_back({p, bytes, placed});
  ++arena->next;
  return p;
}

void BenchFree(void* p) {
  if (arena != nullptr)
    for (const Arena::Block& block : arena->blocks)
      if (block.p == p) return;  // the case frees it
  std::free(p);
}

bool HandToSides(benchmark::State& state, const std::function<void()>& call,
                 const CallOutput& output) {
  Sides* sides = running;
  if (sides == nullptr) return false;
  const size_t handed = sides->outputs.size();
  call();  // the output every contender is checked by: one call on fresh data
  sides->outputs.push_back(output());
  if (handed == 0)
    sides->library = call;
  else
    sides->peers[handed - 1].run = call;
  if (handed + 1 < sides->bodies.size()) {
    arena->next = 0;  // the next body sets up its data in the same blocks
    sides->bodies[handed + 1](state);
    return true;
  }
  // Every contender's body is on the stack now: check them, then time them here.
  running = nullptr;
  const std::vector<double>& ours = sides->outputs[0];
  for (size_t p = 0; p < sides->peers.size(); ++p) {
    const std::vector<double>& theirs = sides->outputs[p + 1];
    if (theirs.size() != ours.size() || !Agree(theirs.data(), ours.data(), ours.size(), 1e-6)) {
      state.SkipWithError((sides->peers[p].name + "'s output differs from the library's").c_str());
      return true;
    }
  }
  RunSideBySide(state, 1, sides->library, sides->peers);
  return true;
}

benchmark::internal::Benchmark* RegisterPerPath(const std::string& name, int level,
                                                const std::function<void(benchmark::State&)>& fn) {
  if (level == 3) LibraryBodies()[name] = fn;
  auto* b = benchmark::RegisterBenchmark((name + "/" + PathName(level)).c_str(),
                                         [fn, level](benchmark::State& state) {
                                           if (!PathRunsHere(level)) {
                                             state.SkipWithError("path not supported here");
                                             return;
                                           }
                                           // Cases timed by Google Benchmark's own loop start on
                                           // a quiet core (side_by_side.h); side-by-side cases
                                           // wait again before each round.
                                           WaitForQuietCore(QuietWaitNs());
                                           fn(state);
                                         });
  return b;
}

int RegisterPlainLoops(const std::string& name, LoopBenchFn fn,
                       void (*apply)(benchmark::internal::Benchmark*)) {
  for (int level = 1; level <= 3; ++level) {
    const PlainLoops* loops = &PlainLoopsAt(level);
    apply(RegisterPerPath(name + "/loop", level,
                          [fn, loops](benchmark::State& state) { fn(state, *loops); }));
  }
  const PlainLoops* native = &PlainLoopsAt(0);
  apply(benchmark::RegisterBenchmark((name + "/loop/native").c_str(),
                                     [fn, native](benchmark::State& state) {
                                       WaitForQuietCore(QuietWaitNs());
                                       fn(state, *native);
                                     }));
  apply(benchmark::RegisterBenchmark(
      (name + "/y8/sides").c_str(), [name, fn](benchmark::State& state) {
        const auto library = LibraryBodies().find(name);
        if (!PathRunsHere(3) || library == LibraryBodies().end()) {
          state.SkipWithError("no SSE4.1 case of the library here");
          return;
        }
        // The loop of the run's width: SSE4.1 in the same-width run, the build machine's in the
        // other.
        const bool same = SameWidthRun();
        const PlainLoops* loops = &PlainLoopsAt(same ? 3 : 0);
        Sides sides;
        sides.bodies = {library->second, [fn, loops](benchmark::State& s) { fn(s, *loops); }};
        sides.peers = {
            Peer{same ? "loop" : "loop_native", {}, same ? PeerWidth::kSame : PeerWidth::kMachine}};
        Arena blocks;
        arena = &blocks;
        running = &sides;
        sides.bodies[0](state);
        running = nullptr;
        arena = nullptr;
        // The bodies' rates count Google Benchmark's iterations, one here: not a rate.
        state.counters.erase("bytes_per_second");
        state.counters.erase("items_per_second");
        if (sides.outputs.size() < sides.bodies.size() && !state.error_occurred())
          state.SkipWithError("a contender's body timed no call");
      }) TORVEL_SIDE_BY_SIDE);
  return 0;
}

}  // namespace torvel::bench
