// Routing of the one-dimensional transforms: the band of every kind and order on every path in
// both libraries, against the routing table of the transforms and the table of the bands whose
// tables the records hold, written out here as ranges; and the orders each path and library runs.
#include "path/transform/fft_route.h"

#include <string>
#include <vector>

#include "support/library.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"

namespace torvel::test {
namespace {

// The four columns of the tables: SSE3 (either library), SSSE3 and SSE4.1 in the threaded
// library, SSSE3 single-threaded, SSE4.1 single-threaded.
enum Column { kSse3, kThreaded, kSingleSsse3, kSingleSse41 };
// Level 1 always maps to the SSE3 column, whichever library is loaded. The threaded library puts
// levels 2 and 3 in one column, while the single-threaded library splits them: level 2 takes SSSE3
// and any other level takes SSE4.1. For example, level 3 with threaded false gives kSingleSse41.
Column ColumnOf(int level, bool threaded) {
  if (level == 1) return kSse3;
  if (threaded) return kThreaded;
  return level == 2 ? kSingleSsse3 : kSingleSse41;
}

// Orders first .. last (as passed to the operations: the real order for the real kinds) run in
// `band` in `column`.
struct BandRange {
  FftKind kind;
  Column column;
  FftBand band;
  // Both ends are inclusive, so a row such as 16, 16 stands for one order.
  int first, last;
};

// The transforms' routing.
const BandRange kRouting[] = {
    // complex 32-bit
    {FftKindComplex32f, kSse3, FftBand::kSmall, 0, 5},
    {FftKindComplex32f, kSse3, FftBand::kRadix4, 6, 15},
    {FftKindComplex32f, kSse3, FftBand::kDirect, 16, 16},
    {FftKindComplex32f, kSse3, FftBand::kLarge, 17, 28},
    {FftKindComplex32f, kThreaded, FftBand::kSmall, 0, 5},
    {FftKindComplex32f, kThreaded, FftBand::kRadix4, 6, 12},
    {FftKindComplex32f, kThreaded, FftBand::kThreaded, 13, 17},
    {FftKindComplex32f, kThreaded, FftBand::kLarge, 18, 28},
    {FftKindComplex32f, kSingleSsse3, FftBand::kSmall, 0, 5},
    {FftKindComplex32f, kSingleSsse3, FftBand::kRadix4, 6, 16},
    {FftKindComplex32f, kSingleSsse3, FftBand::kDirect, 17, 17},
    {FftKindComplex32f, kSingleSsse3, FftBand::kLarge, 18, 28},
    {FftKindComplex32f, kSingleSse41, FftBand::kSmall, 0, 5},
    {FftKindComplex32f, kSingleSse41, FftBand::kRadix4, 6, 17},
    {FftKindComplex32f, kSingleSse41, FftBand::kLarge, 18, 28},
    // real 32-bit (complex order + 1)
    {FftKindReal32f, kSse3, FftBand::kSmall, 0, 4},
    {FftKindReal32f, kSse3, FftBand::kHalfSmall, 5, 6},
    {FftKindReal32f, kSse3, FftBand::kRadix4, 7, 16},
    {FftKindReal32f, kSse3, FftBand::kDirect, 17, 17},
    {FftKindReal32f, kSse3, FftBand::kLarge, 18, 29},
    {FftKindReal32f, kThreaded, FftBand::kSmall, 0, 4},
    {FftKindReal32f, kThreaded, FftBand::kHalfSmall, 5, 6},
    {FftKindReal32f, kThreaded, FftBand::kRadix4, 7, 13},
    {FftKindReal32f, kThreaded, FftBand::kThreaded, 14, 18},
    {FftKindReal32f, kThreaded, FftBand::kLarge, 19, 29},
    {FftKindReal32f, kSingleSsse3, FftBand::kSmall, 0, 4},
    {FftKindReal32f, kSingleSsse3, FftBand::kHalfSmall, 5, 6},
    {FftKindReal32f, kSingleSsse3, FftBand::kRadix4, 7, 17},
    {FftKindReal32f, kSingleSsse3, FftBand::kDirect, 18, 18},
    {FftKindReal32f, kSingleSsse3, FftBand::kLarge, 19, 29},
    {FftKindReal32f, kSingleSse41, FftBand::kSmall, 0, 4},
    {FftKindReal32f, kSingleSse41, FftBand::kHalfSmall, 5, 6},
    {FftKindReal32f, kSingleSse41, FftBand::kRadix4, 7, 18},
    {FftKindReal32f, kSingleSse41, FftBand::kLarge, 19, 29},
    // real 64-bit: no direct form
    {FftKindReal64f, kSse3, FftBand::kSmall, 0, 5},
    {FftKindReal64f, kSse3, FftBand::kHalfSmall, 6, 6},
    {FftKindReal64f, kSse3, FftBand::kRadix4, 7, 15},
    {FftKindReal64f, kSse3, FftBand::kLarge, 16, 28},
    {FftKindReal64f, kThreaded, FftBand::kSmall, 0, 5},
    {FftKindReal64f, kThreaded, FftBand::kHalfSmall, 6, 6},
    {FftKindReal64f, kThreaded, FftBand::kRadix4, 7, 12},
    {FftKindReal64f, kThreaded, FftBand::kThreaded, 13, 17},
    {FftKindReal64f, kThreaded, FftBand::kLarge, 18, 28},
    {FftKindReal64f, kSingleSsse3, FftBand::kSmall, 0, 5},
    {FftKindReal64f, kSingleSsse3, FftBand::kHalfSmall, 6, 6},
    {FftKindReal64f, kSingleSsse3, FftBand::kRadix4, 7, 17},
    {FftKindReal64f, kSingleSsse3, FftBand::kLarge, 18, 28},
    {FftKindReal64f, kSingleSse41, FftBand::kSmall, 0, 5},
    {FftKindReal64f, kSingleSse41, FftBand::kHalfSmall, 6, 6},
    {FftKindReal64f, kSingleSse41, FftBand::kRadix4, 7, 17},
    {FftKindReal64f, kSingleSse41, FftBand::kLarge, 18, 28},
};

// The tables a record holds, by band: small kernels none, recombination only, radix-4 tables
// (which also serve the direct form), threaded, large. The threaded and large columns of the
// single-threaded library agree between SSSE3 and SSE4.1.
enum class Tables { kNone, kRecombineOnly, kRadix4, kThreaded, kLarge };
// The same shape as BandRange, but it names the tables a record holds instead of the band that
// runs.
struct TableRange {
  FftKind kind;
  Column column;
  Tables tables;
  int first, last;
};
// Only the SSE3 and threaded columns are listed here. Where a direct band sits inside a column,
// its order joins the radix-4 range, because the direct form uses the radix-4 tables. For example,
// real 32f SSE3 lists kRadix4 from 7 to 17, while the routing has kRadix4 from 7 to 16 and kDirect
// at 17.
const TableRange kRecordTables[] = {
    {FftKindComplex32f, kSse3, Tables::kNone, 0, 5},
    {FftKindComplex32f, kSse3, Tables::kRadix4, 6, 16},
    {FftKindComplex32f, kSse3, Tables::kLarge, 17, 28},
    {FftKindComplex32f, kThreaded, Tables::kNone, 0, 5},
    {FftKindComplex32f, kThreaded, Tables::kRadix4, 6, 12},
    {FftKindComplex32f, kThreaded, Tables::kThreaded, 13, 17},
    {FftKindComplex32f, kThreaded, Tables::kLarge, 18, 28},
    {FftKindReal32f, kSse3, Tables::kNone, 0, 4},
    {FftKindReal32f, kSse3, Tables::kRecombineOnly, 5, 6},
    {FftKindReal32f, kSse3, Tables::kRadix4, 7, 17},
    {FftKindReal32f, kSse3, Tables::kLarge, 18, 29},
    {FftKindReal32f, kThreaded, Tables::kNone, 0, 4},
    {FftKindReal32f, kThreaded, Tables::kRecombineOnly, 5, 6},
    {FftKindReal32f, kThreaded, Tables::kRadix4, 7, 13},
    {FftKindReal32f, kThreaded, Tables::kThreaded, 14, 18},
    {FftKindReal32f, kThreaded, Tables::kLarge, 19, 29},
    {FftKindReal64f, kSse3, Tables::kNone, 0, 5},
    {FftKindReal64f, kSse3, Tables::kRecombineOnly, 6, 6},
    {FftKindReal64f, kSse3, Tables::kRadix4, 7, 15},
    {FftKindReal64f, kSse3, Tables::kLarge, 16, 28},
    {FftKindReal64f, kThreaded, Tables::kNone, 0, 5},
    {FftKindReal64f, kThreaded, Tables::kRecombineOnly, 6, 6},
    {FftKindReal64f, kThreaded, Tables::kRadix4, 7, 12},
    {FftKindReal64f, kThreaded, Tables::kThreaded, 13, 17},
    {FftKindReal64f, kThreaded, Tables::kLarge, 18, 28},
};
// Both single-threaded columns of the record tables.
const TableRange kRecordTablesSingle[] = {
    {FftKindComplex32f, kSingleSsse3, Tables::kNone, 0, 5},
    {FftKindComplex32f, kSingleSsse3, Tables::kRadix4, 6, 17},
    {FftKindComplex32f, kSingleSsse3, Tables::kLarge, 18, 28},
    {FftKindReal32f, kSingleSsse3, Tables::kNone, 0, 4},
    {FftKindReal32f, kSingleSsse3, Tables::kRecombineOnly, 5, 6},
    {FftKindReal32f, kSingleSsse3, Tables::kRadix4, 7, 18},
    {FftKindReal32f, kSingleSsse3, Tables::kLarge, 19, 29},
    {FftKindReal64f, kSingleSsse3, Tables::kNone, 0, 5},
    {FftKindReal64f, kSingleSsse3, Tables::kRecombineOnly, 6, 6},
    {FftKindReal64f, kSingleSsse3, Tables::kRadix4, 7, 17},
    {FftKindReal64f, kSingleSsse3, Tables::kLarge, 18, 28},
};

// kSmall, kNone and any band not named fall to the default and hold no tables.
Tables TablesOf(FftBand band) {
  switch (band) {
    case FftBand::kHalfSmall:
      return Tables::kRecombineOnly;
    case FftBand::kRadix4:
    case FftBand::kDirect:
      return Tables::kRadix4;
    case FftBand::kThreaded:
      return Tables::kThreaded;
    case FftBand::kLarge:
      return Tables::kLarge;
    default:
      return Tables::kNone;
  }
}

// Builds the failure message that names the kind, order, path level and library.
std::string Where(FftKind kind, int order, int level, bool threaded) {
  return std::string(KindName(kind)) + " order " + std::to_string(order) + ", path level " +
         std::to_string(level) + (threaded ? ", threaded" : ", single-threaded");
}

// Each (kind, column) row set covers 0 .. the kind's highest order exactly once.
template <typename Range>
void ExpectRowsCover(const std::vector<Range>& rows, FftKind kind, Column column, int maxOrder) {
  // Each matching row adds one to every order it spans. A count of 0 marks a gap and a count of 2
  // marks an overlap, and both fail for that order.
  std::vector<int> hits(maxOrder + 1, 0);
  for (const Range& r : rows)
    if (r.kind == kind && r.column == column)
      for (int o = r.first; o <= r.last; ++o) ++hits[o];
  for (int o = 0; o <= maxOrder; ++o)
    EXPECT_EQ(hits[o], 1) << KindName(kind) << " column " << column << " order " << o;
}

TEST(FftRoute, EveryKindOrderPathAndLibraryFollowsTheRoutingTable) {
  // The table is copied into a vector because ExpectRowsCover takes one.
  const std::vector<BandRange> rows(std::begin(kRouting), std::end(kRouting));
  for (FftKind kind : kFftKinds)
    for (Column c : {kSse3, kThreaded, kSingleSsse3, kSingleSse41})
      ExpectRowsCover(rows, kind, c, FftMaxOrder(kind));
  // Each pair of level and library checks exactly one column. Level 1 checks the SSE3 column
  // twice, once per library, and the threaded column is checked for both levels 2 and 3.
  for (int level = 1; level <= 3; ++level)
    for (bool threaded : {false, true})
      for (const BandRange& r : kRouting) {
        if (r.column != ColumnOf(level, threaded)) continue;
        for (int order = r.first; order <= r.last; ++order)
          EXPECT_EQ(FftRoute(r.kind, order, level, threaded), r.band)
              << Where(r.kind, order, level, threaded);
      }
}

TEST(FftRoute, RecordTablesFollowTheBandsOfTheTransforms) {
  // The vector is not const because the single-threaded rows are appended after the coverage
  // check. Coverage is therefore checked only for the SSE3 and threaded columns.
  std::vector<TableRange> rows(std::begin(kRecordTables), std::end(kRecordTables));
  for (FftKind kind : kFftKinds)
    for (Column c : {kSse3, kThreaded}) ExpectRowsCover(rows, kind, c, FftMaxOrder(kind));
  // Each single-threaded row is added once for SSSE3 and copied once under kSingleSse41, since the
  // two agree. For example, complex 32f radix-4 tables from 6 to 17 hold under SSSE3, whose
  // routing is radix-4 from 6 to 16 plus direct at 17, and under SSE4.1, whose routing is radix-4
  // from 6 to 17.
  for (const TableRange& r : kRecordTablesSingle) {
    rows.push_back(r);
    TableRange sse41 = r;
    sse41.column = kSingleSse41;
    rows.push_back(sse41);
  }
  for (int level = 1; level <= 3; ++level)
    for (bool threaded : {false, true})
      for (const TableRange& r : rows) {
        if (r.column != ColumnOf(level, threaded)) continue;
        // The routed band is mapped through TablesOf, so a mismatch between routing and record
        // tables fails here, in addition to the routing test.
        for (int order = r.first; order <= r.last; ++order)
          EXPECT_EQ(TablesOf(FftRoute(r.kind, order, level, threaded)), r.tables)
              << Where(r.kind, order, level, threaded);
      }
}

TEST(FftRoute, OrdersOutsideTheKindsRangeHaveNoBand) {
  // The real 32f maximum is one more than the others because its order is the real order, one
  // above the complex order its rows carry.
  EXPECT_EQ(FftMaxOrder(FftKindComplex32f), 28);
  EXPECT_EQ(FftMaxOrder(FftKindReal32f), 29);
  EXPECT_EQ(FftMaxOrder(FftKindReal64f), 28);
  for (FftKind kind : kFftKinds)
    for (int level = 1; level <= 3; ++level)
      for (bool threaded : {false, true}) {
        // Every kind, level and library must refuse -1, the first order past its maximum, and 31.
        EXPECT_EQ(FftRoute(kind, -1, level, threaded), FftBand::kNone);
        EXPECT_EQ(FftRoute(kind, FftMaxOrder(kind) + 1, level, threaded), FftBand::kNone);
        EXPECT_EQ(FftRoute(kind, 31, level, threaded), FftBand::kNone);
      }
  // 5 is none of the three kinds, so no band is expected even at an order that is valid for all of
  // them.
  EXPECT_EQ(FftRoute(FftKind(5), 8, 3, false), FftBand::kNone) << "not a kind";
}

// What each path of this library runs: every order of the kind's range, the radix-4, direct or
// threaded band up to its last order and the large band from the next order on.
TORVEL_PATH_TEST(FftRoute, EachPathRunsEveryOrderWithTheLargeBandAfterItsMiddleBand, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  const bool threaded = ThreadedLibrary();
  struct Expect {
    FftKind kind;
    // These are the last orders below the large band for each column, in the order that ColumnOf
    // selects them.
    int sse3, threadedUp, singleSsse3, singleSse41;  // last order below the large band
    // The single-threaded and threaded columns share one first large order, while SSE3 has its
    // own.
    int largeSse3, largeOthers;                      // first order of the large band
  };
  for (const Expect& e : {Expect{FftKindComplex32f, 16, 17, 17, 17, 17, 18},
                          Expect{FftKindReal32f, 17, 18, 18, 18, 18, 19},
                          Expect{FftKindReal64f, 15, 17, 17, 17, 16, 18}}) {
    // This picks the column the same way as ColumnOf. For example, real 64f gives last 15 and
    // first large 16 at level 1, and 17 and 18 at level 3 in either library.
    const int last = kLevel == 1   ? e.sse3
                     : threaded    ? e.threadedUp
                     : kLevel == 2 ? e.singleSsse3
                                   : e.singleSse41;
    const int firstLarge = kLevel == 1 ? e.largeSse3 : e.largeOthers;
    // MaxOrderBelowLarge steps up from 0 while the next order is not in the large band, so it must
    // stop exactly at last.
    EXPECT_EQ(api.MaxOrderBelowLarge(e.kind), last) << KindName(e.kind);
    // The order just before the first large one must lie outside the large band, so the large band
    // cannot start earlier than expected.
    EXPECT_NE(api.Band(e.kind, firstLarge - 1), FftBand::kLarge) << KindName(e.kind);
    for (int order = firstLarge; order <= FftMaxOrder(e.kind); ++order)
      EXPECT_EQ(api.Band(e.kind, order), FftBand::kLarge) << KindName(e.kind) << " order " << order;
    // The status is passed out instead of being asserted inside ReportedSizes, so an expected
    // failure does not fail the test.
    StatusCode st;
    for (int order = 0; order <= 30; ++order) {
      ReportedSizes(api.Of(e.kind), order, FftNormNone, &st);
      // GetSize must accept every order up to the kind's maximum and reject the rest with the
      // order error. For example, complex 32f fails at 29 and 30, while real 32f fails only at 30.
      EXPECT_EQ(st, order <= FftMaxOrder(e.kind) ? vyxStsNoErr : vyxStsFftOrderErr)
          << KindName(e.kind) << " order " << order;
    }
  }
})

}  // namespace
}  // namespace torvel::test
