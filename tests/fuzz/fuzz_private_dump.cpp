// libFuzzer calls this once before the first input: the loads' image dumps then go to a
// private folder, not to the machine's dump file.
#include "qytest/private_dump_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qytest::UsePrivateDumpFolder();
  return 0;
}
