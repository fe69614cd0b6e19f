// COMMTIMEOUTS turned into read plans and write deadlines (the table is in the header).
#include "comm_timeouts.h"

#include <cstdint>

namespace qywin32 {
namespace {

Deadline TotalDeadline(DWORD multiplier, DWORD constant, DWORD count) {
  if (multiplier == 0 && constant == 0) return Deadline::Never();
  return Deadline::AfterMs(static_cast<uint64_t>(multiplier) * count + constant);
}

bool IsReturnAtOnce(const COMMTIMEOUTS& t) {
  return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
         t.ReadTotalTimeoutConstant == 0;
}

}  // namespace

bool IsImplementedReadTimeouts(const COMMTIMEOUTS& timeouts) {
  return IsReturnAtOnce(timeouts) || timeouts.ReadIntervalTimeout == 0;
}

ReadPlan PlanRead(const COMMTIMEOUTS& timeouts, DWORD count) {
  if (IsReturnAtOnce(timeouts)) return ReadPlan{true, Deadline::AfterMs(0)};
  return ReadPlan{false, TotalDeadline(timeouts.ReadTotalTimeoutMultiplier,
                                       timeouts.ReadTotalTimeoutConstant, count)};
}

Deadline PlanWrite(const COMMTIMEOUTS& timeouts, DWORD count) {
  return TotalDeadline(timeouts.WriteTotalTimeoutMultiplier, timeouts.WriteTotalTimeoutConstant,
                       count);
}

}  // namespace qywin32
