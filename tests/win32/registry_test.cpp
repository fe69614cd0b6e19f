// The SerialComm key: its values from QY_SERIAL_PORTS or from the terminal class directory.
#include <gtest/gtest.h>
#include <qyfake/device_dirs.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pty_pair.h"
#include "qytest/temp_folder.h"

namespace {

constexpr const char* kKey = "Hardware\\DeviceMap\\SerialComm";

using Values = std::vector<std::pair<std::string, std::string>>;  // name, data

// Every value of the key, through buffers large enough.
Values ReadKey(const char* subKey = kKey) {
  HKEY key = NULL;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key));
  Values values;
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[512];
    DWORD nameSize = sizeof(name);
    DWORD dataSize = sizeof(data);
    DWORD type = REG_NONE;
    const LSTATUS r = RegEnumValueA(key, i, name, &nameSize, NULL, &type, data, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(ERROR_SUCCESS, r);
    if (r != ERROR_SUCCESS) break;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string(name).size(), nameSize);
    EXPECT_EQ('\0', data[dataSize - 1]);
    values.emplace_back(name, reinterpret_cast<const char*>(data));
  }
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  return values;
}

TEST(SerialCommKeyTest, EnvironmentListGivesTheValuesInItsOrder) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", "COM3;/dev/pts/7;;COM12;ttyUSB0");
  const Values expected = {{"\\Device\\COM3", "COM3"},
                           {"/dev/pts/7", "/dev/pts/7"},
                           {"\\Device\\COM12", "COM12"},
                           {"\\Device\\ttyUSB0", "ttyUSB0"}};
  EXPECT_EQ(expected, ReadKey());
  // The registry compares key names without regard to case.
  EXPECT_EQ(expected, ReadKey("HARDWARE\\devicemap\\SERIALCOMM"));
}

// A list typed by hand: white space around the names, empty names, and names that reach
// the same device. In a list and its values, <A> and <B> stand for the paths of two
// pseudo-terminals, <link-A> for a link to A, and the bare name COM7 is a link to A in
// the device directory.
struct ListCase {
  const char* what;
  const char* list;  // QY_SERIAL_PORTS
  Values values;     // empty: no key
};

const ListCase kListCases[] = {
    {"BlankAfterSeparator", "/dev/ttyUSB0; /dev/ttyUSB1",
     {{"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyUSB1", "/dev/ttyUSB1"}}},
    {"TabsAndBlanksOnBothSides", " \tCOM3 \t;\tttyACM0\t ",
     {{"\\Device\\COM3", "COM3"}, {"\\Device\\ttyACM0", "ttyACM0"}}},
    {"OverSeveralLines", "/dev/ttyUSB0;\n  /dev/ttyUSB1;\r\n",
     {{"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyUSB1", "/dev/ttyUSB1"}}},
    {"BlankNamesAreSkipped", "COM1; ;\t;;COM2; ", {{"\\Device\\COM1", "COM1"}, {"\\Device\\COM2", "COM2"}}},
    {"BlanksInsideANameStay", " /dev/serial/by-id/usb-QY Link-if00 ;COM 4",
     {{"/dev/serial/by-id/usb-QY Link-if00", "/dev/serial/by-id/usb-QY Link-if00"}, {"\\Device\\COM 4", "COM 4"}}},
    {"OnlyBlanksMeansNoPort", " ; \t ;", {}},
    // Each device once, under the first name that reaches it.
    {"SameDeviceTwice", "<A>;<A>", {{"<A>", "<A>"}}},
    {"SameDeviceTwiceWithBlanks", "<A>; <A> ", {{"<A>", "<A>"}}},
    {"NameAndALinkToIt", "<A>;<link-A>", {{"<A>", "<A>"}}},
    {"LinkFirstIsKept", "<link-A>;<A>", {{"<link-A>", "<link-A>"}}},
    {"BareNameAndThePathItReaches", "COM7;<A>", {{"\\Device\\COM7", "COM7"}}},
    {"TwoDevices", "<A>;<B>", {{"<A>", "<A>"}, {"<B>", "<B>"}}},
    {"TwoDevicesUnderSeveralNames", "<B>;<link-A>;<A>;COM7;<B>",
     {{"<B>", "<B>"}, {"<link-A>", "<link-A>"}}},
    // The serial class reads ten names at most: a second device after ten names of the
    // first is still among them.
    {"SecondDeviceAfterTenNamesOfTheFirst", "<A>;<A>;<A>;<A>;<A>;<A>;<A>;<A>;<A>;<A>;<link-A>;<B>",
     {{"<A>", "<A>"}, {"<B>", "<B>"}}},
    // A name that reaches no device stays a name of its own.
    {"MissingNameTwice", "COM3;COM3", {{"\\Device\\COM3", "COM3"}}},
    {"MissingNamesAndADevice", "COM3;<A>;/dev/qy-none;<link-A>;COM3",
     {{"\\Device\\COM3", "COM3"}, {"<A>", "<A>"}, {"/dev/qy-none", "/dev/qy-none"}}},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class SerialCommListTest : public ::testing::TestWithParam<ListCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Ok() && b.Ok() && devices.Ok());
    ASSERT_EQ(0, symlink(a.SlaveName().c_str(), devices.File("COM7").c_str()));
    ASSERT_EQ(0, symlink(a.SlaveName().c_str(), devices.File("link-A").c_str()));
    qyfake::SetDeviceDirs("/nonexistent", devices.Path());
  }
  void TearDown() override { qyfake::ResetDeviceDirs(); }

  std::string Filled(std::string text) const {
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"<A>", a.SlaveName()},
                                     {"<B>", b.SlaveName()},
                                     {"<link-A>", devices.File("link-A")}}) {
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + path.size()))
        text.replace(at, mark.size(), path);
    }
    return text;
  }

  qytest::PtyPair a;
  qytest::PtyPair b;
  qytest::TempFolder devices{"qy-dev"};
};

TEST_P(SerialCommListTest, NamesAreTakenWithoutTheBlanksAroundThemAndEachDeviceOnce) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", Filled(GetParam().list).c_str());
  if (GetParam().values.empty()) {
    HKEY key = NULL;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
    return;
  }
  Values expected;
  for (const auto& [name, data] : GetParam().values) expected.emplace_back(Filled(name), Filled(data));
  EXPECT_EQ(expected, ReadKey());
}

INSTANTIATE_TEST_SUITE_P(Lists, SerialCommListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(SerialCommKeyTest, SmallBuffersGiveMoreDataWithWhatFits) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", "ttyUSB0");
  HKEY key = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));

  char name[32];
  BYTE data[4];
  DWORD nameSize = sizeof(name);
  DWORD dataSize = sizeof(data);
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueA(key, 0, name, &nameSize, NULL, NULL, data, &dataSize));
  EXPECT_EQ(std::string("ttyU"), std::string(reinterpret_cast<char*>(data), 4));
  EXPECT_EQ(8u, dataSize);  // the size needed, the NUL included
  EXPECT_EQ(std::string("\\Device\\ttyUSB0"), name);

  char shortName[5];
  DWORD shortSize = sizeof(shortName);
  dataSize = sizeof(data);
  EXPECT_EQ(ERROR_MORE_DATA,
            RegEnumValueA(key, 0, shortName, &shortSize, NULL, NULL, NULL, &dataSize));
  EXPECT_EQ(std::string("\\Dev"), shortName);  // what fits, still ending in a NUL
  EXPECT_EQ(5u, shortSize);                    // unchanged
  EXPECT_EQ(8u, dataSize);                     // no data buffer: only its size

  nameSize = sizeof(name);
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueA(key, 1, name, &nameSize, NULL, NULL, NULL, NULL));
  DWORD reserved = 0;
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegEnumValueA(key, 0, name, &nameSize, &reserved, NULL, NULL, NULL));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumValueA(key, 0, name, &nameSize, NULL, NULL, NULL, NULL));
}

TEST(SerialCommKeyTest, OnlyTheSerialCommKeyExists) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", "COM3");
  HKEY key = NULL;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\Video", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST(SerialCommKeyTest, NoPortsMeansNoKey) {
  qytest::ScopedEnv ports("QY_SERIAL_PORTS", "");
  HKEY key = NULL;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
}

// A terminal class directory and a device directory of the test's own.
class SysfsPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    root = std::filesystem::temp_directory_path() / ("qy-sysfs-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "class" / "tty");
    std::filesystem::create_directories(root / "dev");
    qyfake::SetDeviceDirs((root / "class" / "tty").string(), (root / "dev").string());
  }
  void TearDown() override {
    qyfake::ResetDeviceDirs();
    std::filesystem::remove_all(root);
  }
  // A terminal whose device lies at devicePath under the tree's devices, bound to driver.
  void AddTty(const std::string& name, const std::string& devicePath, const std::string& driver) {
    const auto tty = root / "class" / "tty" / name;
    std::filesystem::create_directories(tty);
    if (devicePath.empty()) return;  // a virtual terminal: no device behind it
    const auto device = root / "devices" / devicePath;
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(root / "drivers" / driver);
    std::filesystem::create_directory_symlink(root / "drivers" / driver, device / "driver");
    std::filesystem::create_directory_symlink(device, tty / "device");
  }

  qytest::PtyPair pty;
  qytest::ScopedEnv noList{"QY_SERIAL_PORTS", nullptr};
  std::filesystem::path root;
};

TEST_F(SysfsPortsTest, HardwarePortsInNaturalOrderWithoutLegacyPlaceholders) {
  AddTty("ttyUSB10", "pci0/usb1/1-2/1-2:1.0/ttyUSB10", "ftdi_sio");
  AddTty("ttyUSB2", "pci0/usb1/1-1/1-1:1.0/ttyUSB2", "cp210x");
  AddTty("ttyACM0", "pci0/usb1/1-3/1-3:1.0", "cdc_acm");
  AddTty("tty5", "", "");
  AddTty("console", "", "");
  // Legacy ports, old and new kernel layout: the driver cannot name a UART behind them
  // (ttyS1's node is not a UART, ttyS2 has no node), so neither is listed.
  AddTty("ttyS1", "platform/serial8250/tty/ttyS1", "serial8250");
  AddTty("ttyS2", "platform/serial8250/serial8250:0/serial8250:0.2", "port");
  std::filesystem::create_symlink(pty.SlaveName(), root / "dev" / "ttyS1");

  const Values expected = {{"\\Device\\ttyACM0", "ttyACM0"},
                           {"\\Device\\ttyUSB2", "ttyUSB2"},
                           {"\\Device\\ttyUSB10", "ttyUSB10"}};
  EXPECT_EQ(expected, ReadKey());
}

TEST_F(SysfsPortsTest, NoPortsMeansNoKey) {
  AddTty("tty1", "", "");
  HKEY key = NULL;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
}

}  // namespace
