/* torvel: processor-tuned signal and image routines for 64-bit x86 (public C interface).
 *
 * This header is the reference for every exported function: the comment above each declaration
 * is its contract. What holds for all of them is said once here; a function's own comment says
 * only where it adds to this or departs from it.
 *
 * Libraries. libtorvel_t and libtorvel export the same functions. Nothing needs initialising: when
 * a library is loaded it picks one of three code paths from the processor's features (SSE4.1,
 * SSSE3 or SSE3; see vyxStaticInit), and every call runs that path. Called with the same
 * arguments, at the same addresses and under the same floating-point state, the two libraries
 * return the same status, write the same bits and raise the same exception flags, but for these:
 * the version records name their library (archiveName) and the signal family's record gives its
 * own build date; vyxGetNumThreads reports libtorvel_t's thread count, and 1 with a warning from
 * libtorvel; vyxGetCpuClocks and vyxGetCpuFreqMhz read and measure the processor's time-stamp
 * counter, the same counter through either library; vyxsConv_64f on the SSSE3 and SSE4.1 paths
 * where its transforms have 2^14 to 2^17 points: libtorvel_t computes those in a threaded form
 * that groups the sums otherwise (on one thread as on more), so the two libraries' results may
 * differ in their last bits, each within the bound the function states; and overlap-save in
 * vyxsConv_32f and vyxsConv_64f, whose scratch grows with libtorvel_t's team: on T threads it
 * refuses with vyxStsMemAllocErr, before anything is allocated, a shorter input of more than
 * 2^26 / F samples in vyxsConv_32f and 2^25 / F in vyxsConv_64f, F the largest power of two not
 * above T + 1 (on more than 125 threads some shorter ones too), where libtorvel, as one and two
 * threads, refuses more than 2^25 and 2^24; so libtorvel_t on three to six threads refuses the
 * shorter inputs of 2^24 + 1 to 2^25 samples and of 2^23 + 1 to 2^24 that libtorvel computes, on
 * seven to fourteen those from half as many, and so on. (Where a transform fails inside
 * vyxiConvValid_32f_C1R, or inside an overlap-save block of vyxsConv_32f or vyxsConv_64f, which
 * results are left written differs too: their comments say how.)
 *
 * Status codes. A function that can fail returns a StatusCode (torvel_types.h): vyxStsNoErr (0)
 * on success; a negative code is an error, and the call has written nothing unless its comment
 * says otherwise; a positive code is a warning, and the results have been written. Arguments are
 * checked before anything is written, in one order: pointers (vyxStsNullPtrErr when one is NULL;
 * a comment names any that may be NULL), then lengths and sizes (vyxStsSizeErr), then steps
 * (vyxStsStepErr) where a function restricts them, then what is particular to the function; the
 * first check that fails gives the status, and a call that passes them returns vyxStsNoErr unless
 * its comment names another status. There is no error state between calls, no logging and no
 * exception. vyxGetStatusString gives a code's text.
 *
 * Units. A length (len, src1Len, ...) counts elements, from 1 to 2^31 - 1; a length below 1 is
 * vyxStsSizeErr. An ImageSize gives width and height in pixels, each pixel one float; a width or
 * height below 1 is vyxStsSizeErr. A step is the distance in bytes from the start of one row to
 * the start of the next; it need not be a multiple of 4.
 *
 * Alignment. No pointer needs to be aligned, not even to the size of its element; blocks from
 * vyxsMalloc_32f and vyxsMalloc_64f are 32-byte aligned. Element-wise results never depend on
 * where the data lies. The functions whose grouping does, and with it their rounding or the NaN
 * they report, say so: vyxsSum_64f, vyxsMean_64f, vyxsDotProd_64f, vyxsMax_64f, vyxsMaxIndx_64f
 * and vyxiConvValid_32f_C1R.
 *
 * Overlap. Unless a function's comment allows it, the memory a call writes must not overlap the
 * memory it reads. The functions whose names end in _I work in place on pSrcDst.
 *
 * Floating point. The arithmetic is IEEE binary32 and binary64 in a fixed order, without fused
 * multiply-add, under the caller's MXCSR: its rounding mode, flush-to-zero and denormals-are-zero
 * apply as they would to the same operations written in C, in the threads of libtorvel_t's team
 * as in the calling thread, and the exception flags the work raises are left set in the caller's
 * MXCSR (a team's are merged into it). Copies, fills, borders and transposes move bit patterns:
 * NaN payloads, signed zeros and denormals arrive unchanged. vyxsExp_64f, vyxsExp_64f_I and
 * vyxsInv_64f_A26 say where they depart from this.
 *
 * Threads. Any function may be called from several threads at once: the library keeps no state
 * between calls but the path choice, the thread count and what it has learned of the processor.
 * libtorvel_t spreads the work of vyxiConvValid_32f_C1R, vyxsConv_32f and vyxsConv_64f over an
 * OpenMP team of at most the thread count vyxGetNumThreads reports, read when the call's work
 * starts: once per call, but on the row-filter road of vyxiConvValid_32f_C1R by each of the row
 * filters and additions it runs (their comments say when). Each thread computes its share
 * exactly as a lone thread would, so a library's results are the same bits on every thread count,
 * but that on three threads or more libtorvel_t refuses overlap-save in vyxsConv_32f and
 * vyxsConv_64f with vyxStsMemAllocErr where its scratch, which grows with the team, no longer
 * fits: from a shorter input of 2^24 + 1 and 2^23 + 1 samples on three to six threads, from half
 * as many on seven to fourteen, and so on, where one and two threads compute up to 2^25 and 2^24
 * (the rule, and where the two libraries differ, are under Libraries). Every other function, and
 * all of libtorvel, runs in the calling thread. */
#ifndef TORVEL_H
#define TORVEL_H

#include <stdint.h>

#include "torvel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Core: processor, start-up, threads, status texts --------------------------------------- */

/* The processor's time-stamp counter, as the RDTSC instruction reads it (for timing; the
 * instruction does not wait for earlier instructions to finish). vyxGetCpuFreqMhz measures its
 * rate. */
uint64_t vyxGetCpuClocks(void);

/* Measures the rate of the time-stamp counter (vyxGetCpuClocks) against the wall clock and stores
 * it in *pMhz, in MHz rounded down: it waits for the next second of time() to begin, counts the
 * counter's ticks over each of the two seconds after it and stores their mean. The call takes two
 * to three seconds. */
StatusCode vyxGetCpuFreqMhz(int* pMhz);

/* Chooses the code path again from the processor's features, as the library does when it is
 * loaded: with SSE4.1 the SSE4.1 path, else with SSSE3 the SSSE3 path, else the SSE3 path (also
 * when the processor has none of the three). libtorvel_t also sets its thread count afresh (see
 * vyxGetNumThreads). Returns vyxStsNoErr on a "GenuineOrvik" processor with SSE3, SSSE3 or
 * SSE4.1; the warning vyxStsNotSupportedCpu on a "GenuineOrvik" processor with none of them; the
 * warning vyxStsNonOrvikCpu on another vendor's processor, whatever its features (the path follows
 * them all the same). Calls made before the library's own start-up ran (from another library's
 * constructor) take the SSE3 path. It may be called at any time, also while other threads are
 * inside the library: each of their calls runs on the old path or on the new one. */
StatusCode vyxStaticInit(void);

/* The number of threads libtorvel_t may use for one call, stored in *pNumThreads. The count is set
 * when the library is loaded, and again by every vyxStaticInit, to the smaller of the processor
 * count the OpenMP runtime reports and omp_get_max_threads() (set by OMP_NUM_THREADS) on the
 * thread that loads the library or calls vyxStaticInit; no parallel region asks for more.
 * libtorvel stores 1 and returns the warning vyxStsNoOperation. */
StatusCode vyxGetNumThreads(int* pNumThreads);

/* The text of a status code: for a named code its name, a colon and a description
 * ("vyxStsNullPtrErr: Null pointer error"); a few unnamed values have texts of their own. Any
 * other value gives the text of vyxStsUnknownStatusCodeErr. Never NULL; the text is static and
 * is not to be freed. */
const char* vyxGetStatusString(int status);

/* ---- Version records ------------------------------------------------------------------------ */

/* The version record of the image family on the path that runs; static, never NULL, not to be
 * freed. Fields: versionMajor 7, versionMinor 0, buildNumber 205, revisionNumber 1054; cpuCode
 * the path, "m7" (SSE3), "u8" (SSSE3) or "y8" (SSE4.1), NUL-terminated; archiveName "vyxi" +
 * cpuCode + "_t.a" in libtorvel_t or "_l.a" in libtorvel, with "+" appended on the SSE4.1 path
 * when the processor has SSE4.2 ("vyxiy8_t.a+"); versionText "7.0 build 205.58"; buildDate
 * "Apr 19 2011" on the SSE4.1 path, else "Apr 18 2011". */
const LibVersionRecord* vyxiGetLibVersion(void);

/* The version record of the signal family on the path that runs, as vyxiGetLibVersion describes
 * it, with revisionNumber 1058, archiveName beginning "vyxs" ("vyxsu8_l.a") and, in libtorvel,
 * buildDate "Apr 17 2011". */
const LibVersionRecord* vyxsGetLibVersion(void);

/* ---- Memory --------------------------------------------------------------------------------- */

/* A block of len floats, 32-byte aligned, its contents undefined, from the C library's malloc;
 * NULL when len is below 1 or above 536870911 (the most floats 2^31 - 1 bytes hold), or when the
 * memory cannot be had. Release it with vyxsFree, never with free. */
float* vyxsMalloc_32f(int len);

/* A block of len doubles, 32-byte aligned, its contents undefined, from the C library's malloc;
 * NULL when len is below 1 or above 268435455 (the most doubles 2^31 - 1 bytes hold), or when the
 * memory cannot be had. Release it with vyxsFree, never with free. */
double* vyxsMalloc_64f(int len);

/* Releases a block from vyxsMalloc_32f or vyxsMalloc_64f; NULL does nothing. */
void vyxsFree(void* p);

/* ---- Images: single-channel float regions, steps in bytes ---------------------------------- */

/* Valid two-dimensional convolution of two single-channel float images.
 *
 * Of the two images the source S is the one at least as large as the other in both directions
 * (pSrc1 when each is), W x H pixels; the other is the kernel K, kw x kh pixels. pDst receives
 * the (W - kw + 1) x (H - kh + 1) results, one for each place where the kernel lies wholly inside
 * the source:
 *
 *   dst(x, y) = sum over 0 <= j < kh, 0 <= i < kw of K(i, j) * S(x + kw - 1 - i, y + kh - 1 - j)
 *
 * in (column, row) coordinates from each image's top-left pixel. A 640 x 480 image and a 5 x 5
 * kernel, rows without padding, give 636 x 476 results:
 *
 *   ImageSize imageSize = {640, 480}, kernelSize = {5, 5};
 *   float* out = vyxsMalloc_32f(636 * 476);
 *   StatusCode st = vyxiConvValid_32f_C1R(image, 640 * 4, imageSize, kernel, 5 * 4, kernelSize,
 *                                         out, 636 * 4);
 *
 * Roads, by size: a kernel of fewer than 225 pixels runs a direct 2D filter; a larger kernel with
 * fewer than 144 results sums kh row filters into a zeroed result, kernel rows last to first;
 * everything else runs overlap-save tiles through two-dimensional real transforms of 2^m x 2^n
 * points, each side the least power of two at least twice the kernel's side, doubled once more
 * when below 256 and below the result's side. A tile gives (2^m - kw + 1) x (2^n - kh + 1)
 * results; the tiles are taken row by row from the top left. Accuracy, in single precision: on
 * the filter roads each result is within (kw kh + 1) FLT_EPSILON times the sum of its terms'
 * magnitudes; on the tile road the error is that of the tile's transforms, within
 * (6.7 log2(A) + 3) FLT_EPSILON x sum |K| x sqrt(A) x max |S| with A = 2^(m + n), so results far
 * smaller than the data may keep no correct digit.
 *
 * Where the data lies: the filter roads sum part of some results in vector lanes split by the
 * addresses of the source rows. So where the result is fewer than 16 columns wide and the kernel
 * at least 8 columns wide, the results may differ, within the accuracy above, with the source's
 * address and step; on the filter roads so may results of any width when the source step is no
 * multiple of 4 or memory for the filters' tap tables cannot be had. Otherwise, and always on the
 * tile road, the results are the same bits wherever the images lie.
 *
 * Steps below a row: the filter roads refuse a source step below 4 W, the direct road also a
 * destination step below 4 (W - kw + 1); otherwise rows that overlap are read as they lie, and
 * result rows that overlap are written as follows. The row-filter road zeroes the result rows and
 * adds the filtered rows into them one row at a time, so each float that rows share holds the sum
 * of the results falling on it (a destination step that is no multiple of 4 leaves the floats
 * rows share without meaning). The tile road copies each tile's piece of the result rows, tile
 * after tile and each piece's rows top to bottom, so each byte that rows share holds what the
 * piece written last put there, which may belong to an earlier row.
 *
 * Returns, after the checks every function makes (a step below 1 is vyxStsStepErr):
 * vyxStsSizeErr when neither image holds the other; then what the road meets: vyxStsStepErr (a
 * step below a row, above), vyxStsMemAllocErr (memory for the work cannot be had) or, on the tile
 * road, vyxStsFftOrderErr (a kernel side too long for the transforms: always above 2^29 pixels,
 * and from 2^27 pixels up either this status or vyxStsMemAllocErr); else vyxStsNoErr. When a
 * transform fails inside a tile, the call returns its status with the results of the tiles whose
 * transforms succeeded written: libtorvel stops at the failing tile, libtorvel_t runs every other
 * tile; the failing tile's results, and in libtorvel those of the tiles after it, are left as
 * they were.
 *
 * Threads (libtorvel_t): the direct road splits results of at least 64 x 64 into bands of rows
 * over the team, the row-filter road adds its filtered rows into the result on the team and the
 * tile road deals the tiles out to it, both in the calling thread alone where result rows
 * overlap. */
StatusCode vyxiConvValid_32f_C1R(const float* pSrc1, int src1Step, ImageSize src1Size,
                                 const float* pSrc2, int src2Step, ImageSize src2Size, float* pDst,
                                 int dstStep);

/* Copies a roiSize region of floats bit for bit: destination row y, at pDst + y * dstStep bytes,
 * receives the 4 x roiSize.width bytes at pSrc + y * srcStep. Any step is accepted: 0 repeats one
 * row (a destination step of 0 keeps the last), and a negative step walks upward. Source and
 * destination must not overlap. */
StatusCode vyxiCopy_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                            ImageSize roiSize);

/* Copies the srcRoiSize source region into the dstRoiSize destination region with its top-left
 * pixel at column leftBorderWidth and row topBorderHeight, and sets every other destination pixel
 * to value, by its bit pattern. The destination must hold the source and the top and left
 * borders: leftBorderWidth + srcRoiSize.width <= dstRoiSize.width and topBorderHeight +
 * srcRoiSize.height <= dstRoiSize.height; the right and bottom borders take what is left. Steps
 * are in bytes and must be positive; they are not checked against the widths. Source and
 * destination must not overlap. The steps are checked before the sizes: after the pointers,
 * vyxStsStepErr (a step below 1), then vyxStsSizeErr (a width or height below 1, a negative
 * border, or a destination too small for source and borders). */
StatusCode vyxiCopyConstBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                       float* pDst, int dstStep, ImageSize dstRoiSize,
                                       int topBorderHeight, int leftBorderWidth, float value);

/* Copies the srcRoiSize source region into the dstRoiSize destination region at column
 * leftBorderWidth and row topBorderHeight, as vyxiCopyConstBorder_32f_C1R places it, and fills
 * the borders with the source repeated around it: destination pixel (x, y) receives source pixel
 * ((x - leftBorderWidth) mod srcRoiSize.width, (y - topBorderHeight) mod srcRoiSize.height), each
 * mod taken into 0 .. size - 1, so borders of any width repeat the source periodically. The
 * destination must hold the source and the top and left borders, as for the constant border.
 * Steps are in bytes and must be positive; they are not checked against the widths. Source and
 * destination must not overlap. A 100 x 80 image with 3 pixels of border on every side:
 *
 *   ImageSize srcSize = {100, 80}, dstSize = {106, 86};
 *   float* out = vyxsMalloc_32f(106 * 86);
 *   StatusCode st = vyxiCopyWrapBorder_32f_C1R(image, 100 * 4, srcSize, out, 106 * 4, dstSize,
 *                                              3, 3);
 *
 * gives out(0, 0) = image(97, 77) and out(105, 85) = image(2, 2). The checks are those of
 * vyxiCopyConstBorder_32f_C1R, steps before sizes. */
StatusCode vyxiCopyWrapBorder_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize,
                                      float* pDst, int dstStep, ImageSize dstRoiSize,
                                      int topBorderHeight, int leftBorderWidth);

/* Transposes the roiSize source region bit for bit: source pixel (x, y) becomes destination pixel
 * (y, x), so the destination is roiSize.height pixels wide and roiSize.width rows tall.
 * Steps are in bytes and not checked: a source step of 0 repeats one row, a negative step walks
 * upward. There is no in-place transpose: source and destination must not overlap. */
StatusCode vyxiTranspose_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                 ImageSize roiSize);

/* ---- One-dimensional linear convolution ----------------------------------------------------- */

/* One-dimensional linear convolution of two float vectors: the src1Len + src2Len - 1 values
 *
 *   pDst[k] = sum over i of pSrc1[i] * pSrc2[k - i],   0 <= k <= src1Len + src2Len - 2,
 *
 * the sum taken over the i for which both indices lie inside their vectors. pDst must hold
 * src1Len + src2Len - 1 floats and must not overlap either input. A 1000-sample signal and a
 * 31-tap filter:
 *
 *   float out[1030];
 *   StatusCode st = vyxsConv_32f(signal, 1000, taps, 31, out);
 *
 * Roads, by length: a result shorter than 512 or an input shorter than 64 is summed directly,
 * each output's products added one by one in single precision; otherwise through real transforms
 * of M points, a power of two: one transform of the whole result (M the least power of two at
 * least the result's length) when the longer input is shorter than three times the shorter, else
 * overlap-save blocks of the longer input (M four times the least power of two at least the
 * shorter length, M - shorter + 1 results a block). The transform roads' error is that of the
 * transforms: under round to nearest, the results one transform gives (the whole result, or one
 * block's) are off by at most (6.8 log2(M) + 3) eps (|a|2 |y|1 + |a|1 |y|2) in the 2-norm, each
 * result by at most as much, where eps is FLT_EPSILON, y the shorter input, a the samples of the
 * longer input the transform takes (all of them, or those from shorter - 1 before the block's
 * first result to its last), |v|1 the sum of the magnitudes of v and |v|2 the square root of the
 * sum of their squares. So a result far smaller than its neighbours may keep no correct digit.
 *
 * After the lengths: vyxStsSizeErr for a result longer than 2^31 - 1; vyxStsFftOrderErr for a
 * transform longer than 2^29 points; vyxStsMemAllocErr when memory cannot be had. A road's
 * scratch must fit one block of 2^31 - 1 bytes, and one too large is refused before anything is
 * allocated: one transform's fits up to 2^27 points; overlap-save's holds the shorter input's
 * spectrum and, for each thread of the team it is sized for (one in libtorvel), a block and a
 * transform's work area, more than (T + 1) M floats on T threads. So on T threads overlap-save
 * refuses a shorter input of more than 2^26 / F samples, F the largest power of two not above
 * T + 1: more than 2^25 on one or two threads (in both libraries alike), 2^24 on three to six,
 * 2^23 on seven to fourteen, and so on; on more than 125 threads the work areas can refuse
 * shorter inputs too. libtorvel_t thus refuses on three threads or more calls that fewer threads,
 * and libtorvel, compute.
 *
 * When a transform fails, the call returns its status. On the one-transform road pDst is then
 * left as it was, and so it is on overlap-save when the transform of the shorter input fails.
 * When a transform fails inside an overlap-save block (block b gives the results from
 * b (M - shorter + 1) on), the results of the blocks whose transforms succeeded are written:
 * libtorvel stops at the failing block, libtorvel_t runs every other block where it deals the
 * blocks out to its team (below) and otherwise stops as libtorvel does; the failing block's
 * results, and where the call stops those of the blocks after it, are left as they were.
 *
 * Threads (libtorvel_t): overlap-save deals its blocks out to the team when the longer input has
 * more than 4096 samples, and where the OpenMP runtime reports at most two processors a
 * transform of middle length may run on two threads; the same bits on every thread count that
 * does not refuse the call (above).
 *
 * Calls in a loop: each call builds its transform record and scratch (up to about 22 bytes a
 * transform point, the scratch at most 12 of them, and on overlap-save 8 more for each further
 * thread of libtorvel_t's team) and frees them before it returns. With glibc's
 * own malloc settings, in a program that allocates nothing else between its calls, the freed
 * pages go back to the system (the heap's top trimmed, or a block above the mmap threshold
 * unmapped) on every call whose transform has 8192 to 32768 points (a result of 4097 to 32768
 * values on the one-transform road, a shorter input of 1025 to 8192 samples on overlap-save) or
 * more than 2^21 points, and the next call faults them in again: on one machine (an 8-core AMD
 * EPYC KVM guest, glibc 2.36) such a call of 8192 to 32768 points took 3.9 to 6.7 times as long as
 * with the pages kept (4096 x 4096: 0.25 to 0.33 ms instead of 57 to 64 us over two measurements,
 * 3.9 to 5.8 times) and one of 2^22 points 2.9 times; while other work kept every core busy, 15 to
 * 20 times and 5.8 times. A program keeps the pages by raising both thresholds before its first
 * call, the mmap threshold above the largest block a call takes and the trim threshold above all
 * of them together; for transforms of up to 2^22 points on one thread:
 *
 *   #include <malloc.h>
 *   mallopt(M_MMAP_THRESHOLD, 64 << 20);
 *   mallopt(M_TRIM_THRESHOLD, 128 << 20);
 *
 * or GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=134217728 in
 * its environment. Raise both: setting one stops glibc from raising the other by itself, which can
 * make calls of other lengths slower. Freed memory then stays with the process, up to the trim
 * threshold. */
StatusCode vyxsConv_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len,
                        float* pDst);

/* One-dimensional linear convolution of two double vectors, as vyxsConv_32f describes it, in
 * double precision (eps is DBL_EPSILON in its bound): pDst (src1Len + src2Len - 1 doubles)
 * receives pDst[k] = sum over i of pSrc1[i] * pSrc2[k - i], and must not overlap either input.
 * The roads, the threads and what a failing transform leaves written are those of vyxsConv_32f.
 * After the lengths: vyxStsSizeErr for a result longer than 2^31 - 1; vyxStsFftOrderErr for a
 * transform longer than 2^28 points; vyxStsMemAllocErr when memory cannot be had (a road's
 * scratch must fit one block of 2^31 - 1 bytes: one transform's fits up to 2^26 points, and on
 * T threads overlap-save refuses a shorter input of more than 2^25 / F samples, F as
 * vyxsConv_32f gives it: more than 2^24 on one or two threads, 2^23 on three to six, 2^22 on
 * seven to fourteen, and so on, shorter inputs too on more than 125 threads).
 *
 * Libraries: on the SSSE3 and SSE4.1 paths libtorvel_t computes the transforms of 2^14 to 2^17
 * points (a result of 8193 to 131072 values on the one-transform road, a shorter input of 2049 to
 * 32768 samples on overlap-save) in its threaded form, which groups the sums otherwise than
 * libtorvel does, on one thread as on more: the two libraries' results may then differ in their
 * last bits, each within the bound above.
 *
 * Calls in a loop pay for glibc giving back the freed record and scratch as vyxsConv_32f says, at
 * twice the bytes a transform point: with glibc's own settings on transforms of 4096 to 16384
 * points (a result of 2049 to 16384 values on the one-transform road, a shorter input of 513 to
 * 4096 samples on overlap-save) and of more than 2^20; the thresholds given there keep the pages
 * for transforms of up to 2^21 points on one thread. */
StatusCode vyxsConv_64f(const double* pSrc1, int src1Len, const double* pSrc2, int src2Len,
                        double* pDst);

/* ---- Vectors: copy, fill, conversion, threshold, random numbers ----------------------------- */

/* Copies len floats from pSrc to pDst, bit for bit; the two must not overlap. */
StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len);

/* Copies len doubles from pSrc to pDst, bit for bit; the two must not overlap. */
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len);

/* Sets len floats at pDst to +0 (every byte zero). */
StatusCode vyxsZero_32f(float* pDst, int len);

/* Sets len doubles at pDst to +0 (every byte zero). */
StatusCode vyxsZero_64f(double* pDst, int len);

/* Sets len floats at pDst to val, by its bit pattern (a -0 or a NaN payload arrives unchanged). */
StatusCode vyxsSet_32f(float val, float* pDst, int len);

/* Sets len doubles at pDst to val, by its bit pattern (a -0 or a NaN payload arrives unchanged). */
StatusCode vyxsSet_64f(double val, double* pDst, int len);

/* pDst[i] = pSrc[i] widened to double, exactly: a signalling NaN comes out quiet with its sign and
 * payload, and under the caller's denormals-are-zero a denormal float becomes a zero of its
 * sign. */
StatusCode vyxsConvert_32f64f(const float* pSrc, double* pDst, int len);

/* pDst[i] = pSrc[i] clamped to -FLT_MAX .. FLT_MAX, then rounded to float in the caller's
 * rounding mode: infinities give -FLT_MAX or FLT_MAX and a NaN of either sign gives FLT_MAX, so no
 * result is infinite or NaN. */
StatusCode vyxsConvert_64f32f(const double* pSrc, float* pDst, int len);

/* Two-sided threshold: pDst[i] = valueGT where pSrc[i] > levelGT, else valueLT where
 * pSrc[i] < levelLT, else pSrc[i], bit for bit. A NaN element gives valueLT. A NaN level takes
 * part in no comparison: with levelGT a NaN no element takes valueGT; with levelLT a NaN every
 * element not above levelGT takes valueLT. pDst may equal pSrc. levelLT > levelGT gives
 * vyxStsThresholdErr. */
StatusCode vyxsThreshold_LTValGTVal_64f(const double* pSrc, double* pDst, int len, double levelLT,
                                        double valueLT, double levelGT, double valueGT);

/* Fills pDst with len normally distributed pseudo-random doubles of mean `mean` and standard
 * deviation stdDev (any values: neither is checked), by the polar method, and advances the
 * generator state *pSeed. The draws depend on *pSeed alone, the same on every path and in both
 * libraries. With L(x) = 69069 x + 1013904243 mod 2^32: a subtract-with-borrow generator starts
 * at v(-1) = *pSeed, v(-2) = L(*pSeed), v(-3) = L(v(-2)) with borrow c = 1, and a congruential
 * one at E = 1131199209. Each uniform draw takes d = v(n-2) - v(n-3) - c mod 2^32, sets c to 1
 * if d is negative as a 32-bit integer (and then d -= 18) or else to 0, makes d the new v(n),
 * sets E = L(E), and gives U = (int32_t)(d + E) * 4.656612873077e-10 in (-1, 1). Pairs of draws
 * (a, b) are taken until 0 < s = a^2 + b^2 < 1; with f = sqrt(-2 ln(s) / s), a pair gives
 * b * stdDev * f + mean and then a * stdDev * f + mean, evaluated left to right (an odd length
 * ends with the b value of a last pair). A call takes len / 2 + 1 pairs, rounded down (an even
 * length draws one pair it does not use), and stores the last v(n) in *pSeed: consecutive calls
 * continue one stream but do not give the values of one longer call. */
StatusCode vyxsRandGauss_Direct_64f(double* pDst, int len, double mean, double stdDev,
                                    unsigned int* pSeed);

/* ---- Vectors: element-wise arithmetic, one IEEE operation per element ----------------------- */

/* pSrcDst[i] = pSrcDst[i] + val. A val of +0 or -0 leaves the vector as it was, bit for bit (a -0
 * element stays -0). */
StatusCode vyxsAddC_64f_I(double val, double* pSrcDst, int len);

/* pSrcDst[i] = pSrcDst[i] - val. A val of +0 or -0 leaves the vector as it was, bit for bit. */
StatusCode vyxsSubC_64f_I(double val, double* pSrcDst, int len);

/* pSrcDst[i] = pSrcDst[i] * val. A val of 1 leaves the vector as it was; a val of +0 or -0 stores
 * +0 in every element, NaNs, infinities and negative values included (where an IEEE product
 * would give a NaN or -0). */
StatusCode vyxsMulC_64f_I(double val, double* pSrcDst, int len);

/* pDst[i] = val - pSrc[i] (no shortcut: a val of 0 negates, and 0 - (+0) is +0). pDst may equal
 * pSrc. */
StatusCode vyxsSubCRev_64f(const double* pSrc, double val, double* pDst, int len);

/* pDst[i] = pSrc[i] * val. A val of 1 copies bit for bit; a val of +0 or -0 stores +0 in every
 * element, NaNs, infinities and negative values included (where an IEEE product would give a NaN
 * or -0). pDst may equal pSrc. */
StatusCode vyxsMulC_64f(const double* pSrc, double val, double* pDst, int len);

/* pSrcDst[i] = pSrcDst[i] + pSrc[i]. pSrc may equal pSrcDst. */
StatusCode vyxsAdd_64f_I(const double* pSrc, double* pSrcDst, int len);

/* pSrcDst[i] = pSrcDst[i] - pSrc[i]. pSrc may equal pSrcDst. */
StatusCode vyxsSub_64f_I(const double* pSrc, double* pSrcDst, int len);

/* pSrcDst[i] = pSrcDst[i] * pSrc[i]. pSrc may equal pSrcDst. */
StatusCode vyxsMul_64f_I(const double* pSrc, double* pSrcDst, int len);

/* pDst[i] = pSrc1[i] + pSrc2[i]. pDst may equal pSrc1 or pSrc2. */
StatusCode vyxsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);

/* pDst[i] = pSrc2[i] - pSrc1[i]: the second operand minus the first. pDst may equal pSrc1 or
 * pSrc2. */
StatusCode vyxsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len);

/* pSrcDst[i] = pSrcDst[i] * pSrcDst[i]. */
StatusCode vyxsSqr_64f_I(double* pSrcDst, int len);

/* pSrcDst[i] = e^pSrcDst[i], computed as vyxsExp_64f describes. */
StatusCode vyxsExp_64f_I(double* pSrcDst, int len);

/* pDst[i] = e^pSrc[i], the natural exponent. Not correctly rounded: under round to nearest each
 * result is within 2 units in the last place (e^1 comes out one unit high). x / ln 2 is rounded
 * to an integer in the caller's rounding mode, and the rest of the computation follows the
 * caller's MXCSR too. Any NaN gives the default quiet NaN, 0x7FF8000000000000; inputs above
 * 709.782712893383 (ln of DBL_MAX) give +Inf, inputs below -708.3964185322641 (-1022 ln 2) give
 * +0, so no result is subnormal; -Inf gives +0, +Inf gives +Inf. The invalid-operation and
 * underflow flags the call raises are cleared again (those the caller had set stay set); the
 * other flags stay as raised. pDst may equal pSrc. */
StatusCode vyxsExp_64f(const double* pSrc, double* pDst, int len);

/* pDst[i] = 1 / pSrc[i], to 50 bits rather than correctly rounded: for magnitudes from just above
 * sqrt(2) x 2^-256 to just below 2^256 the relative error is below 2^-50 (groups of eight such
 * elements share one division), elsewhere the result is one correctly rounded division. The
 * computation runs in round to nearest without flush-to-zero or denormals-are-zero, whatever the
 * caller set: when the caller's MXCSR holds any of them the call switches them off and puts the
 * caller's MXCSR back exactly afterwards (the flags the call raised are then dropped); otherwise
 * the flags it raises stay set. A zero element gives an infinity of its sign and the warning
 * vyxStsSingularity, with every element written. pDst may equal pSrc. */
StatusCode vyxsInv_64f_A26(const double* pSrc, double* pDst, int len);

/* ---- Vectors: sums, extrema, dot products --------------------------------------------------- */

/* *pSum = the sum of the len elements in double, without compensation, in eight partial sums:
 * two-lane sums P, Q, R and S, every lane starting at +0. When pSrc lies 8 to 15 bytes past a
 * 16-byte boundary (its address modulo 16 is 8 or more; it need not be aligned, even to 8),
 * pSrc[0] starts P's first lane alone and the blocks begin at pSrc[1]; otherwise they begin at
 * pSrc[0]. While eight elements remain, the next eight are added, in order, one to each lane: P's
 * first and second lane, then Q's, R's and S's. After the last block, if there was one, P = (P +
 * Q) + (R + S), lane by lane. The last zero to seven elements are then added to P one at a time,
 * in order, alternately to its first and its second lane, starting with the first; the result is
 * P's second lane plus its first. So the grouping, and with it the rounding, depends on len and on
 * the address modulo 16. Cancellation can lose every digit: {1, 1e100, 1, -1e100} sums to 2 from a
 * 16-byte boundary, to 1 from 8 bytes past one. */
StatusCode vyxsSum_64f(const double* pSrc, int len, double* pSum);

/* *pMean = the sum vyxsSum_64f gives (grouped as it says) divided by len. */
StatusCode vyxsMean_64f(const double* pSrc, int len, double* pMean);

/* *pMax = the largest element, over the eight lanes of vyxsSum_64f's partial sums and in their
 * order (the same blocks from the same start, the same last elements, and P = max(max(P, Q),
 * max(R, S)) after the blocks), but with every lane starting as pSrc[0], which P's first lane
 * meets again when the blocks begin at it, and the comparison of the MAXPD instruction in place of
 * each addition: a lane holding h that meets x holds max(h, x) = h > x ? h : x; the result is
 * max(P's second lane, P's first). A tie or a NaN on either side gives the second operand, the
 * value met. So a NaN element replaces what its lane held, dropping the elements the lane met
 * before it however large, and the next element the lane meets replaces the NaN; where lanes are
 * compared, a NaN gives way when held and wins when met. {18, 21, 7, NaN, -1} gives 18 from a
 * 16-byte boundary (the NaN takes over 21's lane, P's second, and gives way to 18 at the end) and
 * the NaN from 8 bytes past one (there the NaN is the last element of P's first lane). When +0
 * and -0 are both the largest, either may be reported, as the comparisons fall; the value
 * reported is always one of the elements. */
StatusCode vyxsMax_64f(const double* pSrc, int len, double* pMax);

/* *pMax = the largest element and *pIndx the index of the first element holding *pMax bit for
 * bit. pIndx may be NULL, and then *pMax is what vyxsMax_64f gives. Otherwise the comparison is
 * max(h, x) = h > x ? h : x as there (a tie or a NaN on either side gives x), and *pMax is found
 * in one of two ways. When pSrc is 8-byte aligned and len is 32 or more, in four lanes that start
 * as pSrc[0]: blocks of four begin at pSrc[1] when pSrc lies 8 bytes past a 16-byte boundary,
 * else at pSrc[0]; while four elements remain, the next four go in order one to each lane; the
 * last zero to three go to the first lane one at a time; then lane 0 = max(lane 0, lane 2), lane 1
 * = max(lane 1, lane 3), and the result is max(lane 0, lane 1). A NaN element fares in its lane as
 * in vyxsMax_64f. Otherwise as a loop that holds pSrc[0] and replaces what it holds, h, by each
 * later element x greater than it (h = x > h ? x : h): a NaN element is never taken, and a NaN
 * pSrc[0] is never replaced, giving (NaN, 0). When +0 and -0 are both the largest, either may be
 * reported. The pair reported is always an element and its first index. */
StatusCode vyxsMaxIndx_64f(const double* pSrc, int len, double* pMax, int* pIndx);

/* *pMin and *pMax = the smallest and the largest element, each over two lanes that start as
 * pSrc[0], compared as the MINPD and MAXPD instructions compare: a lane holding h that meets x
 * holds min(h, x) = h < x ? h : x, or max(h, x) = h > x ? h : x. Whatever the address, the
 * elements go in order from pSrc[0] (which the first lane meets again): while four remain, the
 * next four alternately to the first and the second lane; the last zero to three to the first
 * lane; the results are min(second lane, first lane) and max(second lane, first lane). A tie or a
 * NaN on either side gives the value met, the second operand. So a NaN element replaces what its
 * lane held, dropping the elements the lane met before it, and the next element the lane meets
 * replaces the NaN; both results are that NaN exactly when it is the last element the first lane
 * meets (pSrc[len - 1], or pSrc[len - 2] when len is a multiple of 4). {-8, -18, 18, NaN, 17}
 * gives a minimum of -8, the NaN having taken over -18's lane, the second, and a maximum of 18.
 * When +0 and -0 are both the extreme, either may be reported, as the comparisons fall; the
 * values reported are always elements. */
StatusCode vyxsMinMax_64f(const double* pSrc, int len, double* pMin, double* pMax);

/* *pMin and *pMax as vyxsMinMax_64f gives them, and the index of each: the first element equal to
 * it (+0 and -0 compare equal, so the index may point at a zero of the other sign), or for a NaN
 * the first element holding that NaN bit for bit. */
StatusCode vyxsMinMaxIndx_64f(const double* pSrc, int len, double* pMin, int* pMinIndx,
                              double* pMax, int* pMaxIndx);

/* *pDp = the sum of pSrc1[i] * pSrc2[i], each product rounded to double, added without
 * compensation in up to eight partial sums whose grouping depends on len and on both vectors'
 * addresses modulo 16: {1, 1e100, 1, -1e100} . {1, 1, 1, 1} gives 2 with both vectors on 16-byte
 * boundaries, 0 with the first 8 bytes past one. */
StatusCode vyxsDotProd_64f(const double* pSrc1, const double* pSrc2, int len, double* pDp);

/* *pDp = the sum of pSrc1[i] * pSrc2[i] over the floats widened to double, each product exact,
 * added in double without compensation in four partial sums whose grouping depends on len alone:
 * per six elements the products of the first two go to sums 1 and 2, of the next two to sums 3
 * and 4, of the last two to sums 1 and 2 again; the zero to five left over go to sum 3; the result
 * is (1 + 3) + (2 + 4). */
StatusCode vyxsDotProd_32f64f(const float* pSrc1, const float* pSrc2, int len, double* pDp);

#ifdef __cplusplus
}
#endif

#endif /* TORVEL_H */
