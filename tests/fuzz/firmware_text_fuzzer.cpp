// The firmware text reader: from text (LoadTxtText) and from a file (LoadFile in mode 0).
// Both must build the image that the reference reader builds and give its result, so no
// cell outside the image is written, a byte beyond the image makes the load give 0, and
// every cell holds 0x00 to 0xFF; and both must refuse what the reference refuses, naming
// the same line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "image_probe.h"
#include "reference_reader.h"

namespace {

qyfuzz::Refusal RefusalOf(int nRefusal) {
  switch (nRefusal) {
    case PrgFileUpdater::kRefusedNothing: return qyfuzz::Refusal::kNone;
    case PrgFileUpdater::kRefusedNotFirmwareText: return qyfuzz::Refusal::kNotHex;
    case PrgFileUpdater::kRefusedUtf16: return qyfuzz::Refusal::kUtf16;
    case PrgFileUpdater::kRefusedLowAddress: return qyfuzz::Refusal::kLowAddress;
    case PrgFileUpdater::kRefusedAddressNotNumber: return qyfuzz::Refusal::kAddressNotNumber;
    case PrgFileUpdater::kRefusedLongLine: return qyfuzz::Refusal::kLongLine;
    case PrgFileUpdater::kRefusedBeyondMemory: return qyfuzz::Refusal::kBeyondImage;
  }
  QY_FUZZ_CHECK(false, "unknown refusal %d", nRefusal);
  return qyfuzz::Refusal::kNone;
}

// Small enough that a load runs past its end often, and fast: every load rebuilds the
// image and rewrites its dump. Nothing in the readers depends on the size but the end.
constexpr int kCells = 4096;

void CheckImage(const qyfuzz::ImageProbe& image, const qyfuzz::ReferenceLoad& expected, int result, const char* how) {
  QY_FUZZ_CHECK(image.Cells().size() == expected.cells.size(), "%s: the image changed size to %zu", how,
                image.Cells().size());
  QY_FUZZ_CHECK(result == expected.result, "%s: gave %d, expected %d", how, result, expected.result);
  int line = -1;
  const qyfuzz::Refusal refusal = RefusalOf(image.GetRefusal(&line));
  QY_FUZZ_CHECK(refusal == expected.refusal && line == expected.refusedLine,
                "%s: refused %d on line %d, expected %d on line %d", how, static_cast<int>(refusal), line,
                static_cast<int>(expected.refusal), expected.refusedLine);
  for (uint32_t cell : image.Cells()) QY_FUZZ_CHECK(cell <= 0xFF, "%s: a cell holds %08X", how, cell);
  const size_t at = qyfuzz::FirstDifference(image.Cells(), expected.cells);
  QY_FUZZ_CHECK(at == expected.cells.size(), "%s: cell %zu holds %02X, expected %02X", how, at, image.Cells()[at],
                expected.cells[at]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& path = qyfuzz::WriteInputFile(data, size);

  {
    const int cells = kCells;
    const qyfuzz::ReferenceLoad expected = qyfuzz::ReferenceTxtLoad(text, static_cast<size_t>(cells));
    qyfuzz::ImageProbe fromText(0, cells);
    CheckImage(fromText, expected, fromText.LoadTxtText(text), "LoadTxtText");

    // A file is read as the same text: same image, same result.
    qyfuzz::ImageProbe fromFile(0, cells);
    CheckImage(fromFile, expected, fromFile.LoadFile(path), "LoadFile");

    // The page access reads what was loaded and nothing beyond the image.
    fromFile.SetMode(3);
    std::string page;
    for (int address = 0; address < cells; address += PrgFileUpdater::kPageSize) {
      if (fromFile.IsBlank(address, PrgFileUpdater::kPageSize)) continue;
      fromFile.GetPage(page, address);
      QY_FUZZ_CHECK(page.size() == 256u, "page %06X has %zu bytes", address, page.size());
      for (size_t i = 0; i < page.size(); ++i)
        QY_FUZZ_CHECK(static_cast<uint8_t>(page[i]) == expected.cells[address + i], "page %06X byte %zu", address, i);
    }
  }
  return 0;
}
