/* A client's calling loop: vyxsConv_32f called from a plain loop of a C program linked with the
 * shared library, as a program links and calls it. ConvCallingLoop_32f
 * (conv_calling_loop_bench.cpp) runs it in fresh processes, because what a call costs here
 * depends on the state of the C library's allocator, which is the process's:
 *
 *   torvel_calling_loop LEN1 LEN2 CALLS WARMUPS [MMAP_THRESHOLD TRIM_THRESHOLD]
 *
 * makes two inputs of LEN1 and LEN2 floats and an output with malloc, calls vyxsConv_32f WARMUPS
 * times, then times CALLS calls and prints the mean per call: thread CPU time and wall time in
 * microseconds, and the minor page faults, "cpu_us wall_us faults" on one line. With the two
 * thresholds (bytes) it first sets glibc's M_MMAP_THRESHOLD and M_TRIM_THRESHOLD with mallopt;
 * GLIBC_TUNABLES in its environment sets them as well. Exit status 1 on a bad argument or a call
 * that fails. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include "torvel.h"

static double Microseconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static long MinorFaults(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

/* The next input in [-1, 1), from a linear congruential generator. */
static float NextInput(unsigned* state) {
  *state = *state * 1664525u + 1013904223u;
  return (float)(*state >> 8) / 8388608.0f - 1.0f;
}

/* One call; 0, or 1 after saying why it failed. */
static int Convolve(const float* x, int len1, const float* y, int len2, float* dst) {
  const StatusCode st = vyxsConv_32f(x, len1, y, len2, dst);
  if (st == vyxStsNoErr) return 0;
  fprintf(stderr, "torvel_calling_loop: vyxsConv_32f: %s\n", vyxGetStatusString(st));
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    fprintf(stderr, "usage: %s LEN1 LEN2 CALLS WARMUPS [MMAP_THRESHOLD TRIM_THRESHOLD]\n", argv[0]);
    return 1;
  }
  const int len1 = atoi(argv[1]), len2 = atoi(argv[2]), calls = atoi(argv[3]);
  const int warmups = atoi(argv[4]);
  if (len1 < 1 || len2 < 1 || calls < 1 || warmups < 0) {
    fprintf(stderr, "%s: lengths and calls must be 1 or more, warm-ups 0 or more\n", argv[0]);
    return 1;
  }
  if (argc == 7 && (mallopt(M_MMAP_THRESHOLD, atoi(argv[5])) != 1 ||
                    mallopt(M_TRIM_THRESHOLD, atoi(argv[6])) != 1)) {
    fprintf(stderr, "%s: mallopt refused the thresholds\n", argv[0]);
    return 1;
  }
  float* x = malloc(sizeof(float) * (size_t)len1);
  float* y = malloc(sizeof(float) * (size_t)len2);
  float* dst = malloc(sizeof(float) * ((size_t)len1 + (size_t)len2 - 1));
  if (!x || !y || !dst) {
    fprintf(stderr, "%s: out of memory\n", argv[0]);
    return 1;
  }
  unsigned state = 12345u;
  for (int i = 0; i < len1; ++i) x[i] = NextInput(&state);
  for (int i = 0; i < len2; ++i) y[i] = NextInput(&state);
  for (int i = 0; i < warmups; ++i)
    if (Convolve(x, len1, y, len2, dst) != 0) return 1;
  const long faults0 = MinorFaults();
  const double wall0 = Microseconds(CLOCK_MONOTONIC);
  const double cpu0 = Microseconds(CLOCK_THREAD_CPUTIME_ID);
  for (int i = 0; i < calls; ++i)
    if (Convolve(x, len1, y, len2, dst) != 0) return 1;
  const double cpu = Microseconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  const double wall = Microseconds(CLOCK_MONOTONIC) - wall0;
  const double faults = (double)(MinorFaults() - faults0);
  printf("%.2f %.2f %.2f\n", cpu / calls, wall / calls, faults / calls);
  free(dst);
  free(y);
  free(x);
  return 0;
}
