// ListComPorts: the port names under the SerialComm key, ten at most, appended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_pair.h"
#include "serialobject.h"

namespace {

using Ports = std::vector<std::string>;

struct ListCase {
  const char* what;
  std::string variable;  // QY_SERIAL_PORTS
  Ports before;
  Ports after;
};

class ListComPortsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListComPortsTest, AppendsThePortNames) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", GetParam().variable.c_str());
  Ports list = GetParam().before;
  lirn::SerialObject::ListComPorts(list);
  EXPECT_EQ(GetParam().after, list);
}

const std::string kLongName(120, 'p');

INSTANTIATE_TEST_SUITE_P(
    Cases, ListComPortsTest,
    ::testing::Values(
        ListCase{"InKeyOrder", "COM3;COM1;/dev/pts/4", {}, {"COM3", "COM1", "/dev/pts/4"}},
        ListCase{"AfterWhatTheListHeld", "COM5", {"COM1", "COM2"}, {"COM1", "COM2", "COM5"}},
        ListCase{"TenAtMost",
                 "C1;C2;C3;C4;C5;C6;C7;C8;C9;C10;C11;C12",
                 {"x"},
                 {"x", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"}},
        ListCase{"NoKeyLeavesTheList", "", {"COM1"}, {"COM1"}},
        ListCase{"TooLongDataGivesWhatFits",
                 "COM2;" + kLongName + ";COM3",
                 {},
                 {"COM2", kLongName.substr(0, 100), "COM3"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.what); });

}  // namespace
