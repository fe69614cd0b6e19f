// Every firmware load rewrites one fixed file, the image dump. A program that loads firmware
// for a test, a benchmark or a fuzzer calls UsePrivateDumpFolder first, so that its dump
// is its own and no other run on the machine (a second test suite, the demo) sees it.
#pragma once

namespace qytest {

enum class DumpFolder {
  kPrivate,  // an empty scratch folder that only this process and its children see
  kLocked,   // the machine's own folder, held exclusively until the process ends
  kShared,   // the machine's own folder, neither private nor locked
  kAbsent,   // no dump folder here: loads write no dump
};

// Call before any other thread starts: the calling thread, the threads it starts later and
// their child processes get a mount namespace of their own with a tmpfs over the dump
// folder, or over its parent when the folder does not exist (root and mount namespaces
// needed). No tmpfs goes over a folder that holds the working folder, this program, $HOME,
// $TMPDIR or the source tree. Where none can be made, waits for and holds a lock on the
// machine's folder instead (making it when it is not there), so that runs take turns; at
// the process's end the machine's folder is left as it was found: a folder made is removed,
// a dump that was there is put back, one that was not is removed.
DumpFolder UsePrivateDumpFolder();

}  // namespace qytest
