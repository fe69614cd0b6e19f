// The test programs whose cases load firmware start here instead of gtest_main.
#include <gtest/gtest.h>

#include "qytest/private_dump_folder.h"

int main(int argc, char** argv) {
  qytest::UsePrivateDumpFolder();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
