// The reader of ':' record files (mode 6): the data bytes of all data records, one after
// another from address 0 in file order; load addresses and checksums are not used.
#include "prgfileupdater.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

// Character positions of a record line.
constexpr size_t kCountField = 1;
constexpr size_t kTypeField = 7;
constexpr size_t kFirstDataField = 9;
constexpr size_t kFieldWidth = 2;
constexpr size_t kShortestRecord = 7;
constexpr uint32_t kDataRecord = 0;

}  // namespace

int PrgFileUpdater::LoadHexFile(const std::string& szPath) {
  std::cout << "Update file: " << szPath << std::endl;
  if (szPath.empty()) return 0;

  std::ifstream file(szPath);
  return LoadStream(file, Reader::kRecords);
}

// Filler is blank, as every cell it would cover already is: only data past the image
// may refuse the file, so filler that would run past the end is left out.
void PrgFileUpdater::PadRecordsToPage() {
  std::cout << "STM Complete" << std::endl;
  const size_t nFiller = std::min(m_tokens.size() % kPageSize, CellsLeftAfterTokens());
  m_tokens.insert(m_tokens.end(), nFiller, kBlank);
  std::cout << "STM DONE" << std::endl;
}

int PrgFileUpdater::ParseHexLine(std::istream& file) {
  char lpszBuffer[kLineBufferSize];
  std::memset(lpszBuffer, 0, sizeof lpszBuffer);
  ReadLine(file, lpszBuffer);
  const std::string szLine(lpszBuffer);
  if (szLine.size() < kShortestRecord) return 1;

  // A field converts only the characters of it that the line holds.
  const auto Field = [&szLine](size_t nPosition) {
    const size_t nBegin = std::min(nPosition, szLine.size());
    const size_t nEnd = std::min(nPosition + kFieldWidth, szLine.size());
    return HexToUInt32(szLine.data() + nBegin, szLine.data() + nEnd, nullptr);
  };

  const uint32_t nCount = Field(kCountField);
  if (Field(kTypeField) != kDataRecord) return 1;
  for (uint32_t nByte = 0; nByte < nCount; ++nByte) {
    const size_t nPosition = kFirstDataField + kFieldWidth * nByte;
    // A field that would begin past the line's end is not there: the record is short.
    if (nPosition > szLine.size()) return 0;
    m_tokens.push_back(Field(nPosition));
  }
  return 1;
}
