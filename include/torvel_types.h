/* torvel: the types of the public C interface (status codes and records), without the entry points.
 * torvel.h includes it; the library's own code includes only this. */
#ifndef TORVEL_TYPES_H
#define TORVEL_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every operation that reports one: 0 success, negative an error (nothing was written),
 * positive a warning (the result was written). */
typedef int StatusCode;

#define TORVEL_STATUS(name, code, text) name = (code),
#define TORVEL_STATUS_UNNAMED(code, text)
enum {
#include "torvel_status.def"
};
#undef TORVEL_STATUS
#undef TORVEL_STATUS_UNNAMED

/* Width and height in pixels, passed by value (width in the low half of the 64-bit argument). */
typedef struct {
  int width;
  int height;
} ImageSize;

typedef struct {
  int x;
  int y;
} ImagePoint;

/* Which build of a family is running, down to the processor path that was selected. */
typedef struct {
  int versionMajor;
  int versionMinor;
  int buildNumber;
  int revisionNumber;
  char cpuCode[4];
  const char* archiveName;
  const char* versionText;
  const char* buildDate;
} LibVersionRecord;

#ifdef __cplusplus
}
#endif

#endif /* TORVEL_TYPES_H */
