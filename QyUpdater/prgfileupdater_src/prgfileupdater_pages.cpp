// Page access: the blank test, the page forms, and the used-range search.
#include "prgfileupdater.h"

#include <algorithm>
#include <iostream>

#include "textutils.h"

namespace {

constexpr int kRowSize = 16;

// Address windows of the used-range search.
constexpr int kUsedRangeFloor = 17920;     // 0x4600: the upward scan starts here
constexpr int kUpperBankStart = 65536;     // 0x10000: a row here moves the end scan above it
constexpr int kLowerBankLastScan = 65376;  // 0xFF60: otherwise the end scan starts here

}  // namespace

uint32_t PrgFileUpdater::CellAt(int64_t nAddress) const {
  if (nAddress < 0 || nAddress >= static_cast<int64_t>(m_memory.size())) return kBlank;
  return m_memory[static_cast<size_t>(nAddress)];
}

int PrgFileUpdater::IsBlank(int nStart, int nLength) const {
  const int64_t nEnd = static_cast<int64_t>(nStart) + nLength;
  if (nStart < 0 || nEnd > static_cast<int64_t>(m_memory.size())) return 1;
  for (int64_t nAddress = nStart; nAddress < nEnd; ++nAddress)
    if (m_memory[static_cast<size_t>(nAddress)] != kBlank) return 0;
  return 1;
}

void PrgFileUpdater::GetPage(std::string& szPage, int nAddress) const {
  switch (m_nMode) {
    case 1:
      FormatAddressedLine(szPage, nAddress);
      break;
    case 2:
      FormatDataLine(szPage, nAddress);
      break;
    case 3:
    case 4:
      GetRawBytes(szPage, nAddress, kPageSize);
      break;
    default:
      DumpHex(szPage, nAddress, kHexDumpLength);
      break;
  }
}

void PrgFileUpdater::GetRawBytes(std::string& szBytes, int nStart, int nLength) const {
  szBytes.clear();
  for (int64_t nAddress = nStart; nAddress < static_cast<int64_t>(nStart) + nLength; ++nAddress)
    szBytes.push_back(static_cast<char>(CellAt(nAddress)));
}

void PrgFileUpdater::FormatAddressedLine(std::string& szLine, int nAddress) const {
  const unsigned nHigh = (static_cast<unsigned>(nAddress) >> 16) & 0xFF;
  const unsigned nMiddle = (static_cast<unsigned>(nAddress) >> 8) & 0xFF;
  const unsigned nLow = static_cast<unsigned>(nAddress) & 0xFF;
  szLine = FormatString("%.2X%.2X%.2X", nHigh, nMiddle, nLow);

  uint16_t nSum = static_cast<uint16_t>(nHigh + nMiddle + nLow);
  for (int nCell = 0; nCell < kRowSize; ++nCell) {
    const uint32_t nValue = CellAt(static_cast<int64_t>(nAddress) + nCell);
    nSum = static_cast<uint16_t>(nSum + nValue);
    szLine += FormatString("%.2X", nValue);
  }
  szLine += FormatString("%.2X%.2X", nSum & 0xFFu, nSum >> 8u);  // low byte first
}

void PrgFileUpdater::FormatDataLine(std::string& szLine, int nAddress) const {
  szLine.clear();
  uint16_t nSum = 0;
  for (int nCell = 0; nCell < kRowSize; ++nCell) {
    const uint32_t nValue = CellAt(static_cast<int64_t>(nAddress) + nCell);
    nSum = static_cast<uint16_t>(nSum + nValue);
    szLine += FormatString("%.2X", nValue);
  }
  szLine += FormatString("%.2X%.2X", nSum & 0xFFu, nSum >> 8u);  // low byte first
}

void PrgFileUpdater::DumpHex(std::string& szDump, int nStart, int nLength) const {
  const int64_t nFirst = std::max<int64_t>(nStart, 0);
  const int64_t nEnd =
      std::min(static_cast<int64_t>(nStart) + nLength, static_cast<int64_t>(m_memory.size()));
  for (int64_t nAddress = nFirst; nAddress < nEnd; ++nAddress) {
    szDump += FormatString("%.2X ", CellAt(nAddress));
    if (nAddress % kRowSize == kRowSize - 1) szDump += "\r";
  }
}

void PrgFileUpdater::DumpRows(std::string& szRows, int nStart, int nLength) const {
  szRows.clear();
  const int64_t nEnd = static_cast<int64_t>(nStart) + nLength;
  for (int64_t nRow = nStart; nRow < nEnd; nRow += kRowSize) {
    for (int nCell = 0; nCell < kRowSize; ++nCell)
      szRows += FormatString("%.2X,", CellAt(nRow + nCell));
    szRows += "\r";
  }
}

int PrgFileUpdater::CountPages() const {
  int nPages = 0;
  for (size_t nOffset = 0; nOffset < m_memory.size(); nOffset += kPageSize)
    if (!IsBlank(static_cast<int>(nOffset), kPageSize)) ++nPages;
  std::cout << "Number of page: " << nPages << std::endl;
  return nPages;
}

int* PrgFileUpdater::FindUsedRange(int* pnStart, int* pnEnd) const {
  const int nSize = static_cast<int>(m_memory.size());

  int nStart = kUsedRangeFloor;
  while (nStart < nSize && IsBlank(nStart, kRowSize)) nStart += kRowSize;

  int nEnd = 0;
  if (IsBlank(kUpperBankStart, kRowSize)) {
    nEnd = kLowerBankLastScan;
    while (nEnd > nStart && IsBlank(nEnd, kRowSize)) nEnd -= kRowSize;
  } else {
    nEnd = nSize - kRowSize;
    while (nEnd > kUpperBankStart && IsBlank(nEnd, kRowSize)) nEnd -= kRowSize;
  }

  *pnStart = nStart;
  *pnEnd = nEnd;
  return nStart < nEnd ? pnEnd : nullptr;
}

void PrgFileUpdater::CopyBytes(char* pBuffer, int nStart, int nLength, int /*bFlag*/) const {
  for (int nIndex = 0; nIndex < nLength; ++nIndex)
    pBuffer[nIndex] = static_cast<char>(CellAt(static_cast<int64_t>(nStart) + nIndex));
}
