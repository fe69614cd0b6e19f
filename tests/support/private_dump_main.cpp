// The test programs whose cases load firmware start here instead of gtest_main.
#include <gtest/gtest.h>

#include "qytest/private_dump_folder.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the cases (test discovery, while building) loads nothing: it needs no folder
  // of its own and never waits for a turn on the machine's.
  if (!GTEST_FLAG_GET(list_tests)) qytest::UsePrivateDumpFolder();
  return RUN_ALL_TESTS();
}
