// Test hooks: allocation and step failures, thread-count changes, and a processor count and thread
// limit on demand. Compiled into the static test archives only (TORVEL_TEST_HOOKS=1); the shared
// libraries hold none of it.
#pragma once

namespace torvel::test_hooks {

// For the tests -------------------------------------------------------------------------------

// The k-th next vyxMalloc returns nullptr (1 = the very next); 0 cancels.
void FailAllocation(int k);
// vyxMalloc calls since the last Reset().
int AllocationCount();
// Threaded build: after `reads` more reads of ownGetNumThreads(), the count becomes n (from then
// on, as if vyxSetNumThreads(n) had run). The single-threaded build has no count to change.
void ChangeThreadCountAfterReads(int reads, int n);
// Threaded build: the processor count the library reads from the OpenMP runtime becomes n (the
// thread count vyxStaticInit sets, the team ceiling and the threaded transform band's decision to
// fork follow it); 0 cancels. The single-threaded build reads no processor count.
void SetProcessorCount(int n);
// Threaded build: the thread limit the library reads from the OpenMP runtime (omp_get_thread_limit)
// becomes n, so a test can bound the team a large thread count asks for without starting
// thousands of threads; 0 cancels.
void SetThreadLimit(int n);
// The k-th next step status a run of steps records (StepStatus of path/simd/team.h: the calling
// thread alone or any thread of a team) becomes `status` (an error, or a warning, which stops no
// run; 1 = the very next step); 0 cancels.
void FailStep(int k, int status);
// From now on every step a run of steps records on the thread that calls this records `here`, and
// every step recorded on any other thread `elsewhere` (a status code; 0 leaves those steps their
// own). The calling thread is thread 0 of every team it forks, its share the first, so a test can
// give the first share of a team one status and the later shares another. A step FailStep arms
// records the status FailStep gave it.
void SetStepStatusesByThread(int here, int elsewhere);
// Cancels everything above and sets the allocation count to 0.
void Reset();
// Blocks vyxMalloc has handed out that vyxFree has not yet taken back, since the process began
// (Reset leaves it alone). Two readings around a call show whether the call leaked a block,
// whatever the system allocator caches.
long LiveBlocks();
// What is armed, without touching it: the number of the allocation that is to fail, the thread
// count a read is to switch to, the processor count and thread limit standing in for the
// runtime's, and the steps left until the one that is to fail (that one included), each 0 for
// none. The tests' listener holds every test to leaving them as it found them.
struct Armed {
  int failingAllocation, pendingThreadCount, processorCount, threadLimit, failingStep;
  int stepStatusHere, stepStatusElsewhere;
  bool operator==(const Armed&) const = default;
};
Armed ArmedHooks();

// For the core, which asks only where TORVEL_TEST_HOOKS is 1 ------------------------------------

// Counts one vyxMalloc call (a relaxed increment; the failure is looked at only while armed);
// true when this call is the one to fail.
bool AllocationFails();
// Counts a block handed out (+1) or taken back (-1).
void CountLiveBlock(int delta);
// Counts one read of the thread count; the new count when it is to change now, else 0.
int ThreadCountOnRead();
// The processor count set above, or 0: the runtime's own.
int ProcessorCount();
// The thread limit set above, or 0: the runtime's own.
int ThreadLimit();
// One recorded step, whose own status is `status`, counted only while a step failure is armed;
// the status it records: its own, or the one an armed hook gives it. With neither step hook
// armed, one relaxed load, a test and a return, nothing pushed, in the default preset's Release
// build (the sanitize preset's -O1 AddressSanitizer build adds a frame and the load's shadow
// check).
int StepStatusOnRecord(int status);

}  // namespace torvel::test_hooks
