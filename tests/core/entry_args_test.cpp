// The argument checks of every exported entry point that reports a status, from one table: each
// pointer null in turn, then each size, then each image step, through the stubs on every path,
// with guard bytes showing that a refused call wrote nothing.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/core.h"
#include "support/guarded.h"
#include "support/paths.h"

namespace torvel::test {
namespace {

// One argument, of whichever kind its parameter is.
struct Arg {
  void* pointer = nullptr;
  int integer = 0;
  ImageSize size = {0, 0};
  double value = 0;
};

// What a parameter is to the checks:
//   s  source pointer            null: vyxStsNullPtrErr
//   d  destination pointer       null: vyxStsNullPtrErr
//   o  result pointer            null: vyxStsNullPtrErr
//   q  optional result pointer   null is allowed, and no reason to skip the other checks
//   n  length                    below 1: vyxStsSizeErr
//   S  region size (4 x 3)       width or height below 1: vyxStsSizeErr
//   D  destination size (8 x 6)  likewise; room for the region and its borders
//   b  border width or height    negative: vyxStsSizeErr
//   p  image step, checked       below 1: vyxStsStepErr
//   f  image step, any value     (0 repeats a row, negative runs bottom-up)
//   v  value                     0, then 1: the values operations take shortcuts on
struct EntryRow {
  const char* name;
  StatusCode (*call)(const Arg* args);
  const char* kinds;  // per parameter: p pointer, i int, S ImageSize, v floating point
  const char* roles;
  bool stepsBeforeSizes = false;  // with a size and a step both wrong, the step is reported
  bool slow = false;              // a valid call takes seconds: only the refusals are made
};

template <typename T>
T As(const Arg& a) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<T>(a.pointer);
  } else if constexpr (std::is_same_v<T, ImageSize>) {
    return a.size;
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(a.value);
  } else {
    static_assert(std::is_same_v<T, int>, "a parameter of a kind the table does not know");
    return a.integer;
  }
}

template <typename T>
constexpr char KindOf() {
  if constexpr (std::is_pointer_v<T>) return 'p';
  if constexpr (std::is_same_v<T, ImageSize>) return 'S';
  if constexpr (std::is_floating_point_v<T>) return 'v';
  return 'i';
}

// Calls the entry point with arguments taken from the Arg of each parameter's position.
template <auto Fn>
struct Bind;
template <typename... A, StatusCode (*Fn)(A...)>
struct Bind<Fn> {
  static StatusCode Call(const Arg* args) { return Run(args, std::index_sequence_for<A...>{}); }
  template <size_t... I>
  static StatusCode Run(const Arg* args, std::index_sequence<I...>) {
    return Fn(As<A>(args[I])...);
  }
  static constexpr char kKinds[] = {KindOf<A>()..., '\0'};
};

#define TORVEL_ENTRY_ROW(fn, roles, ...) \
  EntryRow { #fn, &Bind < &::fn> ::Call, Bind < &::fn> ::kKinds, roles, ##__VA_ARGS__ }

const EntryRow kEntries[] = {
    TORVEL_ENTRY_ROW(vyxsSum_64f, "sno"),
    TORVEL_ENTRY_ROW(vyxsMean_64f, "sno"),
    TORVEL_ENTRY_ROW(vyxsMax_64f, "sno"),
    TORVEL_ENTRY_ROW(vyxsMaxIndx_64f, "snoq"),
    TORVEL_ENTRY_ROW(vyxsMinMax_64f, "snoo"),
    TORVEL_ENTRY_ROW(vyxsMinMaxIndx_64f, "snoooo"),
    TORVEL_ENTRY_ROW(vyxsDotProd_64f, "ssno"),
    TORVEL_ENTRY_ROW(vyxsDotProd_32f64f, "ssno"),
    TORVEL_ENTRY_ROW(vyxsExp_64f, "sdn"),
    TORVEL_ENTRY_ROW(vyxsExp_64f_I, "dn"),
    TORVEL_ENTRY_ROW(vyxsInv_64f_A26, "sdn"),
    TORVEL_ENTRY_ROW(vyxsRandGauss_Direct_64f, "dnvvo"),
    TORVEL_ENTRY_ROW(vyxsConvert_32f64f, "sdn"),
    TORVEL_ENTRY_ROW(vyxsConvert_64f32f, "sdn"),
    TORVEL_ENTRY_ROW(vyxsThreshold_LTValGTVal_64f, "sdnvvvv"),
    TORVEL_ENTRY_ROW(vyxsCopy_32f, "sdn"),
    TORVEL_ENTRY_ROW(vyxsCopy_64f, "sdn"),
    TORVEL_ENTRY_ROW(vyxsZero_32f, "dn"),
    TORVEL_ENTRY_ROW(vyxsZero_64f, "dn"),
    TORVEL_ENTRY_ROW(vyxsSet_32f, "vdn"),
    TORVEL_ENTRY_ROW(vyxsSet_64f, "vdn"),
    TORVEL_ENTRY_ROW(vyxsAdd_64f, "ssdn"),
    TORVEL_ENTRY_ROW(vyxsAdd_64f_I, "sdn"),
    TORVEL_ENTRY_ROW(vyxsAddC_64f_I, "vdn"),
    TORVEL_ENTRY_ROW(vyxsSub_64f, "ssdn"),
    TORVEL_ENTRY_ROW(vyxsSub_64f_I, "sdn"),
    TORVEL_ENTRY_ROW(vyxsSubC_64f_I, "vdn"),
    TORVEL_ENTRY_ROW(vyxsSubCRev_64f, "svdn"),
    TORVEL_ENTRY_ROW(vyxsMul_64f_I, "sdn"),
    TORVEL_ENTRY_ROW(vyxsMulC_64f, "svdn"),
    TORVEL_ENTRY_ROW(vyxsMulC_64f_I, "vdn"),
    TORVEL_ENTRY_ROW(vyxsSqr_64f_I, "dn"),
    TORVEL_ENTRY_ROW(vyxiConvValid_32f_C1R, "spSspSdp"),
    TORVEL_ENTRY_ROW(vyxiCopy_32f_C1R, "sfdfS"),
    TORVEL_ENTRY_ROW(vyxiCopyConstBorder_32f_C1R, "spSdpDbbv", true),
    TORVEL_ENTRY_ROW(vyxiCopyWrapBorder_32f_C1R, "spSdpDbb", true),
    TORVEL_ENTRY_ROW(vyxiTranspose_32f_C1R, "sfdfS"),
    TORVEL_ENTRY_ROW(vyxsConv_32f, "snsnd"),
    TORVEL_ENTRY_ROW(vyxsConv_64f, "snsnd"),
    // The core's own entry points that take a pointer.
    TORVEL_ENTRY_ROW(vyxGetNumThreads, "o"),
    TORVEL_ENTRY_ROW(vyxGetCpuFreqMhz, "o", false, true),
};

// The dispatched entry points that report a status: each must have its row.
struct ListedEntry {
  const char* name;
  bool reportsStatus;
};
constexpr ListedEntry kListedEntries[] = {
#define TORVEL_ENTRY(name, result, params, args) {#name, std::is_same_v<result, StatusCode>},
#include "core/entries.def"
#undef TORVEL_ENTRY
};

bool IsPointer(char role) { return std::strchr("sdoq", role) != nullptr; }
bool IsSize(char role) { return std::strchr("nSDb", role) != nullptr; }

// The role's valid argument, or an invalid one (variant 1, 2, ... of the role's wrong values;
// none where the variant does not exist).
struct Wrong {
  bool exists;
  Arg arg;
};
Arg Valid(char role, double value) {
  Arg a;
  switch (role) {
    case 'n':
      a.integer = 4;
      break;
    case 'S':
      a.size = {4, 3};
      break;
    case 'D':
      a.size = {8, 6};
      break;
    case 'b':
      a.integer = 1;
      break;
    case 'p':
    case 'f':
      a.integer = 64;
      break;
    case 'v':
      a.value = value;
      break;
  }
  return a;
}
Wrong Invalid(char role, int variant) {
  static const int kLengths[] = {0, -1, INT_MIN};
  static const int kBorders[] = {-1, INT_MIN};
  static const int kSteps[] = {0, -64, INT_MIN};
  static const ImageSize kSizes[] = {{0, 3}, {4, 0}, {-4, 3}, {4, -3}, {0, 0}, {INT_MIN, 3}};
  Arg a;
  auto pick = [&](const auto& list, auto& field) {
    if (variant >= int(std::size(list))) return Wrong{false, a};
    field = list[variant];
    return Wrong{true, a};
  };
  switch (role) {
    case 'n':
      return pick(kLengths, a.integer);
    case 'b':
      return pick(kBorders, a.integer);
    case 'p':
      return pick(kSteps, a.integer);
    case 'S':
    case 'D':
      return pick(kSizes, a.size);
  }
  return Wrong{false, a};
}

// Fresh buffers behind every pointer of one call: 1 KiB each, room for every valid region, all
// bytes (and the guard zones round them) holding the guard pattern.
class CallBuffers {
 public:
  CallBuffers(const EntryRow& row, double value) {
    for (const char* r = row.roles; *r; ++r) {
      buffers_.push_back(IsPointer(*r) ? std::make_unique<Guarded<unsigned char>>(1024) : nullptr);
      args_.push_back(Valid(*r, value));
      if (buffers_.back()) args_.back().pointer = buffers_.back()->data();
    }
  }
  Arg* Args() { return args_.data(); }
  // Nothing of any buffer changed, sources included.
  ::testing::AssertionResult Untouched() const {
    for (size_t i = 0; i < buffers_.size(); ++i) {
      if (!buffers_[i]) continue;
      const Guarded<unsigned char>& b = *buffers_[i];
      bool same = b.GuardsIntact();
      for (size_t k = 0; k < b.size(); ++k) same = same && b[k] == Guarded<unsigned char>::kPattern;
      if (!same)
        return ::testing::AssertionFailure() << "the buffer of parameter " << i << " changed";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::vector<std::unique_ptr<Guarded<unsigned char>>> buffers_;
  std::vector<Arg> args_;
};

// Sets every size of the call wrong (their first wrong value) and, with steps, every checked step.
void AllSizesWrong(const EntryRow& row, Arg* args, bool steps) {
  for (int i = 0; row.roles[i]; ++i) {
    const char role = row.roles[i];
    if (IsSize(role) || (steps && role == 'p')) args[i] = Invalid(role, 0).arg;
  }
}

// One refused call on fresh buffers: the status, and nothing written.
template <typename Edit>
void ExpectRefused(const EntryRow& row, double value, StatusCode want, Edit edit) {
  CallBuffers call(row, value);
  edit(call.Args());
  EXPECT_EQ(row.call(call.Args()), want);
  EXPECT_TRUE(call.Untouched());
}

void CheckEntry(const EntryRow& row, double value) {
  SCOPED_TRACE(::testing::Message() << row.name << " (values " << value << ")");
  const std::string roles = row.roles;
  ASSERT_EQ(roles.size(), std::strlen(row.kinds)) << "one role for each parameter";
  for (size_t i = 0; i < roles.size(); ++i) {
    const char kind = IsPointer(roles[i])                  ? 'p'
                      : roles[i] == 'S' || roles[i] == 'D' ? 'S'
                      : roles[i] == 'v'                    ? 'v'
                                                           : 'i';
    ASSERT_EQ(kind, row.kinds[i]) << "role " << roles[i] << " of parameter " << i;
  }
  const bool hasSizes = roles.find_first_of("nSDb") != std::string::npos;

  // The table's valid arguments make a valid call.
  if (!row.slow) {
    CallBuffers call(row, value);
    EXPECT_GE(row.call(call.Args()), vyxStsNoErr) << "with every argument valid";
  }

  // Pointers first: each null in turn, alone and with every size and step wrong as well.
  for (size_t i = 0; i < roles.size(); ++i) {
    if (!IsPointer(roles[i])) continue;
    SCOPED_TRACE(::testing::Message() << "parameter " << i << " null");
    if (roles[i] == 'q') {
      // An optional result may be null; the sizes are still checked.
      if (hasSizes)
        ExpectRefused(row, value, vyxStsSizeErr, [&](Arg* a) {
          a[i].pointer = nullptr;
          AllSizesWrong(row, a, false);
        });
      continue;
    }
    ExpectRefused(row, value, vyxStsNullPtrErr, [&](Arg* a) { a[i].pointer = nullptr; });
    ExpectRefused(row, value, vyxStsNullPtrErr, [&](Arg* a) {
      a[i].pointer = nullptr;
      AllSizesWrong(row, a, true);
    });
  }

  // Then sizes and steps, each wrong value alone.
  for (size_t i = 0; i < roles.size(); ++i) {
    const StatusCode want = IsSize(roles[i]) ? vyxStsSizeErr : vyxStsStepErr;
    for (int variant = 0;; ++variant) {
      const Wrong wrong = Invalid(roles[i], variant);
      if (!wrong.exists) break;
      SCOPED_TRACE(::testing::Message() << "parameter " << i << " wrong, variant " << variant);
      ExpectRefused(row, value, want, [&](Arg* a) { a[i] = wrong.arg; });
    }
  }

  // A wrong size and a wrong step together: the one the entry point checks first.
  if (hasSizes && roles.find('p') != std::string::npos) {
    ExpectRefused(row, value, row.stepsBeforeSizes ? vyxStsStepErr : vyxStsSizeErr,
                  [&](Arg* a) { AllSizesWrong(row, a, true); });
  }
}

TEST(EntryArgs, TableHoldsEveryEntryPointThatReportsAStatus) {
  for (const ListedEntry& entry : kListedEntries) {
    if (!entry.reportsStatus) continue;
    bool found = false;
    for (const EntryRow& row : kEntries) found = found || std::strcmp(row.name, entry.name) == 0;
    EXPECT_TRUE(found) << entry.name << " has no row in the argument table";
  }
}

TORVEL_DISPATCHED_TEST(EntryArgs, RefusedCallsWriteNothing, {
  for (const EntryRow& row : kEntries)
    for (double value : {0.0, 1.0}) CheckEntry(row, value);
})

}  // namespace
}  // namespace torvel::test
