// main() of every test program. The death-test style is chosen here, once, for
// every death test (no test sets it on its own), before the command line is read
// so that --gtest_death_test_style still overrides it.
#include <gtest/gtest.h>

namespace {

// "threadsafe" starts a fresh copy of the test program for each death test, so
// the child never inherits the pool threads (and the locks they hold) that
// earlier tests left running, as a plain fork ("fast") would. The 32-bit program
// runs under an emulator, and the kernel cannot start a 32-bit program file by
// itself (execv fails with "Exec format error"), so there the child is a fork.
const char* death_test_style() { return sizeof(void*) == 4 ? "fast" : "threadsafe"; }

}  // namespace

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, death_test_style());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
