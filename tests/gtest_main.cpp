// The main of every test program: GoogleTest's, except that a run in which
// every test that ran was skipped, and none failed, ends with status 77,
// which ctest reports as skipped (SKIP_RETURN_CODE): a program whose agents,
// recordings or tools are absent here does not count as passed. A program
// with any test passed or failed ends as GoogleTest says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const bool allSkipped =
      unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count();
  return result == 0 && allSkipped ? 77 : result;
}
