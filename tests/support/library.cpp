// Which library the test executable links: compiled once per test executable.
#include "support/library.h"

namespace torvel::test {

bool ThreadedLibrary() { return TORVEL_THREADED != 0; }

}  // namespace torvel::test
