// The terminal's say over the process. A closed terminal, Ctrl-C, Ctrl-\ and a request to
// terminate end the program as they end any other, until the program begins work outside
// the process that a run cut short would leave broken; from then on they cannot.
#pragma once

namespace qymfc {

// From now until the process ends, a hang-up of the terminal is ignored, and SIGINT,
// SIGQUIT and SIGTERM are a request to close the dialog, taken as its close box is:
// refused while a worker runs (the front end says so), closing the dialog while none
// runs. Only a process started by the class library's entry point is concerned.
void RefuseInterruptions();

}  // namespace qymfc
