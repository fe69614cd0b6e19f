/*
 * RefuseInterruptions hands straight to the window layer's detail::GuardToTheEnd.
 */
#include <qymfc/interruptions.h>

#include <window_system/worker_signals.h>

namespace qymfc {

void RefuseInterruptions() { detail::GuardToTheEnd(); }

}  // namespace qymfc
