// Routing of the one-dimensional transforms: the band a transform of one kind and order runs in,
// per path and library. Declarations only (included once per path).
#include "path/transform/fft_record.h"

namespace torvel::TORVEL_PATH {

// Highest order a kind accepts: 28, or 29 for the real 32-bit kind.
int FftMaxOrder(FftKind kind);

// The band of a transform of `kind` and `order` (the real order for the real kinds) on the path
// of `pathLevel` (1 SSE3, 2 SSSE3, 3 SSE4.1) in the threaded (`threaded`) or single-threaded
// library; FftBand::kNone for an order outside the kind's range. A pure function: the path that
// runs it does not matter, and a record's tables follow the same bands as its transforms.
FftBand FftRoute(FftKind kind, int order, int pathLevel, bool threaded);

// Whether this library can run the band yet: the threaded and large bands need the threaded
// and large-order drivers, which are not built, so records of their orders are refused as
// beyond the range.
bool FftBandBuilt(FftBand band);

// FftRoute for the path and library this code is compiled into.
FftBand FftBandHere(FftKind kind, int order);

}  // namespace torvel::TORVEL_PATH
