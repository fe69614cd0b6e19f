// Inside the Win32 layer: the serial ports that the registry key SerialComm lists.
#pragma once

#include <string>
#include <vector>

namespace qywin32 {

struct SerialPortValue {
  std::string name;  // the driver's device path: \Device\ttyUSB0, or the absolute path given
  std::string data;  // the port name: ttyUSB0, or the absolute path given
};

// The list that QY_SERIAL_PORTS gives when it is set, else the ports found in the terminal
// class directory, in natural order of their names; each device once, under the first name
// that reaches it.
std::vector<SerialPortValue> ListSerialPorts();

}  // namespace qywin32
