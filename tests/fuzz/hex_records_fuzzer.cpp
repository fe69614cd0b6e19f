// The ':' record reader of mode 6 (LoadFile after SetMode(6)): the image must be the one the
// reference reader builds, with its result, whatever the lines hold; it refuses no file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "image_probe.h"
#include "reference_reader.h"

namespace {

// Small enough that a load runs past its end often, and fast: every load rebuilds the
// image and rewrites its dump. Nothing in the readers depends on the size but the end.
constexpr int kCells = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& path = qyfuzz::WriteInputFile(data, size);

  {
    const int cells = kCells;
    const qyfuzz::ReferenceLoad expected = qyfuzz::ReferenceHexLoad(text, static_cast<size_t>(cells));
    qyfuzz::ImageProbe image(0, cells);
    image.SetMode(PrgFileUpdater::kModeHexRecords);
    const int result = image.LoadFile(path);

    QY_FUZZ_CHECK(image.Cells().size() == static_cast<size_t>(cells), "the image changed size to %zu",
                  image.Cells().size());
    QY_FUZZ_CHECK(result == expected.result, "gave %d, expected %d", result, expected.result);
    int line = -1;
    QY_FUZZ_CHECK(image.GetRefusal(&line) == PrgFileUpdater::kRefusedNothing && line == 0,
                  "the record reader refused line %d", line);
    for (uint32_t cell : image.Cells()) QY_FUZZ_CHECK(cell <= 0xFF, "a cell holds %08X", cell);
    const size_t at = qyfuzz::FirstDifference(image.Cells(), expected.cells);
    QY_FUZZ_CHECK(at == expected.cells.size(), "cell %zu holds %02X, expected %02X", at, image.Cells()[at],
                  expected.cells[at]);
  }
  return 0;
}
