// Status texts: the table of every code the library knows and its lookup.
#include "core/core.h"
#include "torvel.h"

namespace torvel {
namespace {

struct StatusRow {
  int code;
  const char* text;
};

// Ascending by code.
constexpr StatusRow vyxMsg[] = {
#define TORVEL_STATUS(name, code, text) {code, text},
#define TORVEL_STATUS_UNNAMED(code, text) {code, text},
#include "torvel_status.def"
#undef TORVEL_STATUS
#undef TORVEL_STATUS_UNNAMED
};
static_assert(sizeof(vyxMsg) / sizeof(vyxMsg[0]) == 269);

const char* Find(int status) {
  for (const StatusRow& row : vyxMsg)
    if (row.code == status) return row.text;
  return nullptr;
}

}  // namespace
}  // namespace torvel

extern "C" __attribute__((visibility("default"))) const char* vyxGetStatusString(int status) {
  const char* text = torvel::Find(status);
  return text ? text : torvel::Find(vyxStsUnknownStatusCodeErr);
}
