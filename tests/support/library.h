// Which library the test executable links, for the test sources compiled once for both.
#pragma once

namespace torvel::test {

// True in the threaded library's tests (torvel_tests_t), false in the single-threaded one's.
bool ThreadedLibrary();

}  // namespace torvel::test
