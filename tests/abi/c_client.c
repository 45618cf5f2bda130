/* A plain C client: the header compiles as C99 and the library links and answers. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "torvel.h"

/* Counts the failed checks; main's exit status depends on it. */
static int failures = 0;
/* Prints the failed condition's text and line and counts it, then carries on, so one run reports
   every failure; the do-while makes it a single statement. */
#define CHECK(cond)                                  \
  do {                                               \
    if (!(cond)) {                                   \
      printf("FAILED: %s (line %d)\n", #cond, __LINE__); \
      failures++;                                    \
    }                                                \
  } while (0)

int main(void) {
  int n = 0;
  const LibVersionRecord* v;
  double* d;
  ImageSize size = {3, 2};
  ImagePoint anchor = {1, 1};

  CHECK(sizeof(ImageSize) == 8 && size.width == 3 && anchor.y == 1);
  CHECK(sizeof(LibVersionRecord) == 48);
  CHECK(vyxStaticInit() >= 0);
  CHECK(vyxGetNumThreads(&n) >= 0 && n >= 1);
  /* A NULL output must be refused with the null-pointer status. */
  CHECK(vyxGetNumThreads(NULL) == vyxStsNullPtrErr);
  CHECK(strcmp(vyxGetStatusString(vyxStsNullPtrErr), "vyxStsNullPtrErr: Null pointer error") == 0);
  CHECK(vyxGetCpuClocks() != 0);
  CHECK(vyxGetCpuFreqMhz(NULL) == vyxStsNullPtrErr);

  v = vyxsGetLibVersion();
  CHECK(v != NULL && v->versionMajor == 7 && v->revisionNumber == 1058);
  v = vyxiGetLibVersion();
  CHECK(v != NULL && v->revisionNumber == 1054);

  d = vyxsMalloc_64f(100);
  /* The low five address bits must be zero: a 32-byte aligned block. */
  CHECK(d != NULL && ((uintptr_t)d & 31) == 0);
  vyxsFree(d);
  /* A zero length gives no block. */
  CHECK(vyxsMalloc_32f(0) == NULL);

  printf("C client: path %s, %d thread(s), %d failure(s)\n", vyxsGetLibVersion()->cpuCode, n,
         failures);
  /* Exits with 1 when any check failed, else 0. */
  return failures ? 1 : 0;
}
