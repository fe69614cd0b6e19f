// Runs the device model on a pseudo-terminal in real time.
#pragma once

#include <string>

#include "pty_port.h"
#include "qysim/device_model.h"
#include "sim_options.h"

namespace qysim {

// Serves until a commit (unless options.keepServing), SIGINT/SIGTERM, options.timeoutMs
// or a hangup fault, and gives the reason: "commit", "signal", "timeout" or "hangup".
// After a hangup the port is closed.
std::string Serve(PtyPort& port, DeviceModel& model, const SimOptions& options);

}  // namespace qysim
