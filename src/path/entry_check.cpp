// Compile-time check that this path declares every dispatched entry point with exactly the
// signature core/entries.def lists.
//
// The top of the path code: it includes the family header of every entry point, so it stands
// above every family, and nothing includes it.
//
// The dispatch core declares each path's entry points from entries.def alone, so nothing there
// can notice a variant that drifts. The chain is closed here and in the build: this file holds
// the family headers of the entry points and asserts each declaration against the list, and every
// path file includes the family header of what it defines and is compiled with
// -Werror=missing-declarations, so a definition whose parameters drift from its declaration has
// no previous declaration and fails to compile (and a drift of the result type alone conflicts
// with the declaration).
#include <type_traits>

#include "path/conv/conv_1d.h"
#include "path/conv/conv_valid.h"
#include "path/image/border.h"
#include "path/image/copy.h"
#include "path/image/transpose.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/signal/arith.h"
#include "path/signal/convert.h"
#include "path/signal/dotprod.h"
#include "path/signal/exp.h"
#include "path/signal/fill_copy.h"
#include "path/signal/inv.h"
#include "path/signal/minmax.h"
#include "path/signal/rand_gauss.h"
#include "path/signal/sqr.h"
#include "path/signal/sum.h"
#include "path/signal/threshold.h"

namespace torvel::TORVEL_PATH {

// Qualified, so that only this path's own declaration can answer: path code sees no exported
// prototype (torvel_types.h), and a declaration of the core's namespace must not do either.
#define TORVEL_ENTRY(name, result, params, args)                                          \
  static_assert(std::is_same_v<decltype(&::torvel::TORVEL_PATH::name), result(*) params>, \
                "the path declaration of " #name " has drifted from core/entries.def");
#include "core/entries.def"
#undef TORVEL_ENTRY

}  // namespace torvel::TORVEL_PATH
