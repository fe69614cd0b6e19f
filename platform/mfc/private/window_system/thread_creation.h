// Thread creation refused on request, as on Windows a thread cannot be made when the
// process runs short of memory or handles, and AfxBeginThread then gives NULL.
#pragma once

namespace qymfc::detail {

// The next `count` threads that CWinThread::CreateThread would start are refused as the
// system refuses them; 0 refuses none.
void FailThreadCreations(int count);

}  // namespace qymfc::detail
