// The process's signals while a worker runs, and from RefuseInterruptions on: the work
// must then reach its end whatever happens to the terminal and to the outputs.
#pragma once

namespace qymfc::detail {

// Called once by the entry point, before the application runs. SIGPIPE is ignored from
// then on: a write to a closed output fails, and its text is lost. And from then on, while
// a worker runs, SIGHUP is ignored (a closed terminal ends the input, and the boxes take
// their answers for the end of input) and SIGINT asks the dialog to close, as the close
// box does (or is ignored, when no thread can be had to carry the request); when no worker
// runs, both have the effect the process started with. Once RefuseInterruptions has been
// called, the same holds to the end of the process, and SIGINT's request is refused
// whether a worker runs or not.
void ShieldWorkersFromSignals();

// The number of running workers has changed.
void UpdateWorkerSignals();

// RefuseInterruptions: the guard of the workers stays in place to the end of the
// process, and SIGINT's request is refused whether a worker runs or not.
void GuardToTheEnd();

}  // namespace qymfc::detail
