// Which library the test executable links, for the test sources compiled once for both.
#pragma once

namespace torvel::test {

// True in the threaded library's tests (torvel_tests_t), false in the single-threaded one's.
bool ThreadedLibrary();

// Threaded library: sets the thread count the library takes when it loads as a shared library,
// the smaller of the OpenMP runtime's processor count and maximum. A statically linked test
// executable (what the emulated runs need) runs the library's initializer before the runtime has
// read its environment, which leaves the count at 1 there. Nothing in the single-threaded one.
void UseTheRuntimeThreadCount();

}  // namespace torvel::test
