// Declarations of the path functions other files call, in torvel::TORVEL_PATH.
//
// No include guard: the dispatch core and the tests include this once per path, with
// TORVEL_PATH set to m7, u8 and y8 in turn. The headers listed here hold only declarations,
// which may be repeated; definitions and inline helpers belong in files included once.
#include "path/image/add.h"
#include "path/image/border.h"
#include "path/image/copy.h"
#include "path/image/set.h"
#include "path/image/transpose.h"
#include "path/memory/copy.h"
#include "path/memory/fill.h"
#include "path/service/library.h"
#include "path/signal/arith.h"
#include "path/signal/complex_mul.h"
#include "path/signal/convert.h"
#include "path/signal/convert_int.h"
#include "path/signal/dotprod.h"
#include "path/signal/exp.h"
#include "path/signal/fill_copy.h"
#include "path/signal/inv.h"
#include "path/signal/minmax.h"
#include "path/signal/rand_gauss.h"
#include "path/signal/sqr.h"
#include "path/signal/sum.h"
#include "path/signal/threshold.h"
#include "path/signal/threshold_complex.h"
#include "torvel.h"
