// The machine's serial ports, from the environment or from sysfs.
#include "serial_port_list.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "deadline.h"
#include "device_source.h"

namespace qywin32 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPortsVariable = "QY_SERIAL_PORTS";

SerialPortValue ValueFor(const std::string& port) {
  if (!port.empty() && port[0] == '/') return {port, port};
  return {"\\Device\\" + port, port};
}

// "/dev/ttyUSB0; /dev/ttyUSB1", or a list written over several lines, means the same
// ports as without the white space; a name left empty is skipped.
std::vector<SerialPortValue> PortsFromList(const std::string& list) {
  constexpr const char* kBlanks = " \t\n\v\f\r";
  std::vector<SerialPortValue> values;
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t end = list.find(';', begin);
    if (end == std::string::npos) end = list.size();
    const size_t first = list.find_first_not_of(kBlanks, begin);
    if (first != std::string::npos && first < end) {
      const size_t last = list.find_last_not_of(kBlanks, end - 1);
      values.push_back(ValueFor(list.substr(first, last + 1 - first)));
    }
    begin = end + 1;
  }
  return values;
}

// ttyS2 before ttyS10: runs of digits compare by their value.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t iEnd = i;
      size_t jEnd = j;
      while (iEnd < a.size() && std::isdigit(static_cast<unsigned char>(a[iEnd]))) ++iEnd;
      while (jEnd < b.size() && std::isdigit(static_cast<unsigned char>(b[jEnd]))) ++jEnd;
      std::string x = a.substr(i, iEnd - i);
      std::string y = b.substr(j, jEnd - j);
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = iEnd;
      j = jEnd;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The kernel creates the legacy serial8250 ports whether or not a UART exists; older
// kernels bind them to the serial8250 driver, newer ones put them under the serial8250
// platform device.
bool IsLegacy8250(const fs::path& deviceLink) {
  std::error_code ec;
  const fs::path driver = fs::read_symlink(deviceLink / "driver", ec);
  if (!ec && driver.filename() == "serial8250") return true;
  const fs::path device = fs::canonical(deviceLink, ec);
  if (ec) return false;
  for (const fs::path& part : device) {
    if (part.string().rfind("serial8250", 0) == 0) return true;
  }
  return false;
}

// Whether the driver reports a UART behind a legacy port; a port that cannot be asked is
// not listed.
bool HasUart(const std::string& devicePath) {
  const int fd = RetryOnEintr(
      [&] { return ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return false;
  serial_struct info{};
  const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return known;
}

std::vector<SerialPortValue> PortsFromSysfs() {
  const fs::path classDir = Devices().TtyClassDir();
  const std::string devDir = Devices().DevDir();
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(classDir, ec)) {
    const std::string name = entry.path().filename().string();
    const fs::path deviceLink = entry.path() / "device";
    std::error_code linkError;
    if (!fs::exists(deviceLink, linkError)) continue;  // virtual terminals, pseudo-terminals
    if (IsLegacy8250(deviceLink) && !HasUart(devDir + "/" + name)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<SerialPortValue> values;
  for (const std::string& name : names) values.push_back(ValueFor(name));
  return values;
}

// Names that reach the same device are one port, under the first of them: the same name
// twice, or a name and a link to it (as the names under /dev/serial/by-id are). A name that
// reaches no character device is told apart by the name alone.
std::vector<SerialPortValue> OnePerDevice(std::vector<SerialPortValue> values) {
  std::set<dev_t> devices;
  std::set<std::string> names;
  std::vector<SerialPortValue> ports;
  for (SerialPortValue& value : values) {
    struct stat reached {};
    const bool isDevice = ::stat(Devices().PathOf(value.data).c_str(), &reached) == 0 &&
                          S_ISCHR(reached.st_mode);
    const bool isNew = isDevice ? devices.insert(reached.st_rdev).second
                                : names.insert(value.data).second;
    if (isNew) ports.push_back(std::move(value));
  }
  return ports;
}

}  // namespace

std::vector<SerialPortValue> ListSerialPorts() {
  if (const char* list = std::getenv(kPortsVariable)) return OnePerDevice(PortsFromList(list));
  return OnePerDevice(PortsFromSysfs());
}

}  // namespace qywin32
