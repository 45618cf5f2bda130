/* torvel demo: which processor path runs, the library's own records, and a few operations. */
#include <stdio.h>

#include "torvel.h"

int main(void) {
  StatusCode st = vyxStaticInit();
  const LibVersionRecord* s = vyxsGetLibVersion();
  const LibVersionRecord* i = vyxiGetLibVersion();
  int threads = 0;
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
  vyxsFree(buf);

  unsigned long long c0 = vyxGetCpuClocks();
  unsigned long long c1 = vyxGetCpuClocks();
  printf("clock counter  : %llu ticks between two reads\n", c1 - c0);
  return buf ? 0 : 1;
}
