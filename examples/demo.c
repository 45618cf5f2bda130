/* torvel demo: which processor path runs, the library's own records, and a few operations. */
#include <stdio.h>

#include "torvel.h"

int main(void) {
  /* Chooses the path again, as loading already did; a non-Orvik processor yields the warning
     vyxStsNonOrvikCpu, printed below, though the path still follows its features. */
  StatusCode st = vyxStaticInit();
  const LibVersionRecord* s = vyxsGetLibVersion();
  const LibVersionRecord* i = vyxiGetLibVersion();
  int threads = 0;
  /* In libtorvel this stores 1 and returns the warning vyxStsNoOperation, so the printed status
     tells which library is linked. */
  StatusCode tst = vyxGetNumThreads(&threads);

  printf("torvel %d.%d build %d\n", s->versionMajor, s->versionMinor, s->buildNumber);
  printf("processor path : %s\n", s->cpuCode);
  printf("vyxStaticInit  : %d (%s)\n", st, vyxGetStatusString(st));
  printf("threads        : %d (%s)\n", threads, vyxGetStatusString(tst));
  printf("signal library : %s, %s, built %s\n", s->archiveName, s->versionText, s->buildDate);
  printf("image library  : %s, %s, built %s\n", i->archiveName, i->versionText, i->buildDate);

  double* buf = vyxsMalloc_64f(1024);
  printf("vyxsMalloc_64f : %p (32-byte aligned: %s)\n", (void*)buf,
         ((unsigned long long)(size_t)buf % 32) == 0 ? "yes" : "no");
  if (buf) {
    /* 0.5, 1.5, 2.5, ...: their sum is 1024^2 / 2, their maximum 1023.5 at index 1023. */
    double sum = 0, mean = 0, mx = 0, dp = 0, e[3] = {0.0, 1.0, -1.0};
    int idx = -1, k;
    for (k = 0; k < 1024; ++k) buf[k] = k;
    vyxsAddC_64f_I(0.5, buf, 1024);
    vyxsSum_64f(buf, 1024, &sum);
    vyxsMean_64f(buf, 1024, &mean);
    vyxsMaxIndx_64f(buf, 1024, &mx, &idx);
    /* Only the first four elements: 0.25 + 2.25 + 6.25 + 12.25 = 21, exact whatever the grouping. */
    vyxsDotProd_64f(buf, buf, 4, &dp);
    vyxsExp_64f_I(e, 3);
    printf("vectors        : sum %.1f, mean %.2f, max %.1f at %d, dot %.2f, exp(0,1,-1) %g %g %g\n",
           sum, mean, mx, idx, dp, e[0], e[1], e[2]);
  }
  /* Reached even when allocation failed, since vyxsFree of NULL does nothing. */
  vyxsFree(buf);

  {
    /* A 3x2 image and its transpose. */
    float img[2][3] = {{1, 2, 3}, {4, 5, 6}}, t[3][2];
    ImageSize size = {3, 2};
    /* Steps are bytes per row: three floats in, two out; t becomes [1 4] [2 5] [3 6]. */
    StatusCode ts = vyxiTranspose_32f_C1R(&img[0][0], 3 * sizeof(float), &t[0][0],
                                          2 * sizeof(float), size);
    printf("transpose      : %s -> [%g %g] [%g %g] [%g %g]\n", vyxGetStatusString(ts), t[0][0],
           t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]);
  }

  unsigned long long c0 = vyxGetCpuClocks();
  /* RDTSC does not wait for earlier instructions, so this difference is only a rough read cost. */
  unsigned long long c1 = vyxGetCpuClocks();
  printf("clock counter  : %llu ticks between two reads\n", c1 - c0);
  /* Fails only when the allocation did. */
  return buf ? 0 : 1;
}
