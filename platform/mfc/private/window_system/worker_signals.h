// The process's signals while a worker runs, and from RefuseInterruptions on: the work
// must then reach its end whatever happens to the terminal and to the outputs.
#pragma once

namespace qymfc::detail {

// Called once by the entry point, before the application runs. SIGPIPE is ignored from
// then on: a write to a closed output fails, and its text is lost. And from then on, while
// a worker runs, SIGHUP is ignored (a closed terminal ends the input, and the boxes take
// their answers for the end of input), and SIGINT, SIGQUIT and SIGTERM each ask the
// dialog to close as its close box does, on the dialog's thread when it next looks: the
// request is refused while a worker runs, and closes the dialog when none does by then.
// A signal the process was started to ignore stays ignored, and one that no thread can be
// had to carry is ignored. When no worker runs, all have the effect the process started
// with; one that came while the guard was going is raised again to have it.
void ShieldWorkersFromSignals();

// The number of running workers has changed.
void UpdateWorkerSignals();

// RefuseInterruptions: the guard of the workers stays in place to the end of the
// process, whether a worker runs or not.
void GuardToTheEnd();

}  // namespace qymfc::detail
