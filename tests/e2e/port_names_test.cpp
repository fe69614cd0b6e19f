// One device under two names, as a user lists it: the same name twice, or a port and a link
// to it (as the names under /dev/serial/by-id/ are). It is one port: probed once, found
// once, and updated.
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "qy_build_config.h"

namespace qye2e {
namespace {

using ::testing::ElementsAreArray;

struct Case {
  std::string name;
  bool linkFirst;  // the first name is a link to the device's port; else the port itself
  bool linkNext;   // the second name is a link to it; else the port again
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"SameNameTwice", false, false},
    {"PortAndALinkToIt", false, true},
    {"LinkAndThePort", true, false},
};

class SameDeviceTwice : public ::testing::TestWithParam<Case> {};

TEST_P(SameDeviceTwice, IsOnePortAndIsUpdated) {
  const Case& c = GetParam();
  UpdateSetup setup;
  ASSERT_TRUE(setup.Ready());
  const std::string link = setup.folder.File("usb-QY_Link-if00-port0");
  ASSERT_EQ(0, symlink(setup.device.Port().c_str(), link.c_str()));
  const std::string first = c.linkFirst ? link : setup.device.Port();
  const std::string next = c.linkNext ? link : setup.device.Port();

  const ProcessResult run = RunUpdater({{first, next}, setup.firmware, "y\n\n", {}});
  qysim::DeviceRecord record;
  std::string endReason;
  ASSERT_TRUE(setup.device.Finish(record, endReason));
  ASSERT_TRUE(Succeeded(run));
  EXPECT_TRUE(CommittedExactly(record, endReason, SmallFirmware()));
  EXPECT_THAT(ReceivedCommands(record),
              ElementsAreArray(std::vector<std::string>{"*VER", "*GFW", "*ERF ", "*ADD004400", "*FLA", "*ADD010000",
                                                        "*FLA", "*ADD024300", "*FLA", "*GCK",
                                                        std::string("*UPD") + QY_COMMIT_GUARD}));
  // Found under the first name, which the update then uses.
  EXPECT_TRUE(ShownInOrder(run.err, {"Device found at " + first + "...", "Update completed!"})) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, SameDeviceTwice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace qye2e
