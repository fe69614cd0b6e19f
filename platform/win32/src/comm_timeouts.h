// Inside the Win32 layer: what COMMTIMEOUTS mean for ReadFile and WriteFile.
//
// Read combinations (ReadIntervalTimeout / ReadTotalTimeoutMultiplier / ...Constant):
//
//   | interval | multiplier | constant | ReadFile                                           |
//   |----------|------------|----------|----------------------------------------------------|
//   | MAXDWORD | 0          | 0        | returns at once with the bytes that have arrived,  |
//   |          |            |          | possibly none                                      |
//   | 0        | 0          | 0        | waits until the full count has arrived             |
//   | 0        | m          | c        | waits until the full count has arrived or m x count|
//   |          |            |          | + c ms have passed, then returns what has arrived  |
//   | anything else (interval time-outs, MAXDWORD/MAXDWORD/c)   | not implemented: |
//   |          |            |          | SetCommTimeouts fails, ERROR_CALL_NOT_IMPLEMENTED  |
//
// Writes: WriteFile waits at most WriteTotalTimeoutMultiplier x count +
// WriteTotalTimeoutConstant ms for the device to take the bytes; both 0: no bound.
// A time-out ends either call with TRUE and the count transferred so far. Under every
// combination, a line that has gone (hung up, unplugged, or said ready and then giving
// no byte) ends either call at once with FALSE and ERROR_BAD_COMMAND: a wait never
// outlives the device.
#pragma once

#include <win32/commapi.h>

#include "deadline.h"

namespace qywin32 {

struct ReadPlan {
  bool immediate;     // return at once with what has arrived
  Deadline deadline;  // otherwise: wait for the full count until this deadline
};

bool IsImplementedReadTimeouts(const COMMTIMEOUTS& timeouts);
ReadPlan PlanRead(const COMMTIMEOUTS& timeouts, DWORD count);
Deadline PlanWrite(const COMMTIMEOUTS& timeouts, DWORD count);

}  // namespace qywin32
