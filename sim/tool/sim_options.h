// The command line of qy-device-sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qysim/device_config.h"

namespace qysim {

struct SimOptions {
  DeviceConfig device;
  std::string link;          // symlink to the pseudo-terminal's slave; empty: none
  std::string report;        // file the report goes to at the end; empty: none
  int64_t timeoutMs = -1;    // serve at most this long; -1: no limit
  bool keepServing = false;  // go on after a commit
  bool verbose = false;      // trace commands and answers on standard error
  bool help = false;
};

// Fills options from the arguments after the program name; on failure gives false and
// a one-line reason in error.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// Text with \r, \n, \t, \\ and \xNN escapes, as the reply options take it.
bool ParseEscapedText(const std::string& text, std::string& bytes);

// CMD:KIND[@N][,delay=MS][,split=BYTES][,bytes=N][,text=TEXT]
bool ParseFaultText(const std::string& value, Fault& fault, std::string& error);

std::string SimUsage();

}  // namespace qysim
