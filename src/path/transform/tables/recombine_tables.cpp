// Twiddle tables of the real-spectrum recombination, forward and inverse, one- and two-level.
#include "path/path.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

enum class Direction { kForward, kInverse };

// Twiddles of t_k = 2*pi*k/N for k = 1 .. N/4, read off the base sine table: cos(t_k) is the
// entry N/4 - k and sin(t_k) the entry k, both at stride 2^(baseOrder - order).
//
// One-level: N/4 (C, S) entries. The forward table folds the kernel's halving in:
// C = 0.5*cos (exact) and S = 0.5 - 0.5*sin (one rounding); the inverse one holds cos and -sin.
// Two-level: F fine entries (cos, -sin) of k = 1 .. F in the one-level storage order, then N/(4F)
// coarse entries (cos, -sin) of k = F*j, j = 0 .. N/(4F) - 1, as plain pairs; both directions
// share it (the forward kernel halves its inputs instead).
template <typename T>
void* BuildRecombine(Direction direction, bool twoLevel, int fine, int order, const T* base,
                     int baseOrder, void* out) {
  const int64_t quarter = (int64_t(1) << order) / 4, f = int64_t(1) << (baseOrder - order);
  auto cosOf = [&](int64_t k) { return base[(quarter - k) * f]; };
  auto sinOf = [&](int64_t k) { return base[k * f]; };
  auto plain = [&](int64_t k) { return RecombineEntry<T>{cosOf(k), -sinOf(k)}; };
  T* w = static_cast<T*>(out);
  if (!twoLevel) {
    if (direction == Direction::kForward) {
      const T half = T(0.5);
      w = StoreRecombinePairs(w, static_cast<int>(quarter), [&](int64_t k) {
        return RecombineEntry<T>{half * cosOf(k), half - half * sinOf(k)};
      });
    } else {
      w = StoreRecombinePairs(w, static_cast<int>(quarter), plain);
    }
  } else {
    w = StoreRecombinePairs(w, fine, plain);
    for (int64_t j = 0; j < quarter / fine; ++j) {
      const RecombineEntry<T> e = plain(fine * j);
      *w++ = e.c;
      *w++ = e.s;
    }
  }
  return NextAligned32(w);
}

}  // namespace

bool RecombineTwoLevel_32f(int order) { return order >= kRecombineTwoLevelFrom32f; }
bool RecombineTwoLevel_64f(int order) { return order >= kRecombineTwoLevelFrom64f; }

void* vyxs_initTabTwdRealRec_32f(int order, const float* base, int baseOrder, void* out) {
  return BuildRecombine(Direction::kForward, RecombineTwoLevel_32f(order), kRecombineFine32f, order,
                        base, baseOrder, out);
}
void* vyxs_initTabTwdCcsRec_32f(int order, const float* base, int baseOrder, void* out) {
  return BuildRecombine(Direction::kInverse, RecombineTwoLevel_32f(order), kRecombineFine32f, order,
                        base, baseOrder, out);
}
void* vyxs_initTabTwdRealRec_64f(int order, const double* base, int baseOrder, void* out) {
  return BuildRecombine(Direction::kForward, RecombineTwoLevel_64f(order), kRecombineFine64f, order,
                        base, baseOrder, out);
}
void* vyxs_initTabTwdCcsRec_64f(int order, const double* base, int baseOrder, void* out) {
  return BuildRecombine(Direction::kInverse, RecombineTwoLevel_64f(order), kRecombineFine64f, order,
                        base, baseOrder, out);
}

}  // namespace torvel::TORVEL_PATH
