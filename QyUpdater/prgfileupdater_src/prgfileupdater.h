// The firmware image: one cell per byte address that an update can write, 0xFF when blank.
// It is read from a firmware text file ('@' address lines, lines of hexadecimal bytes,
// 'q' lines skipped) or, in mode 6, from a file of ':' records, and handed out page by page.
// Every load rebuilds the whole image and writes its text dump to kDumpPath, replacing
// whatever stands there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

class PrgFileUpdater {
 public:
  static constexpr int kImageSize = 148480;  // the system's image: 580 pages
  static constexpr int kPageSize = 256;
  static constexpr int kHexDumpLength = kImageSize;  // cells that GetPage's default form dumps
  static constexpr int kModeHexRecords = 6;          // LoadFile reads ':' records
  static constexpr int kLineBufferSize = 2096;       // a line holds at most 2095 characters
  static constexpr uint32_t kBlank = 0xFF;
  static constexpr const char* kDumpPath = "/home/root/memory.txt";

  // What made the text reader refuse a file (GetRefusal).
  enum {
    kRefusedNothing = 0,
    kRefusedNotFirmwareText,   // a piece of a data line is not one hexadecimal number
    kRefusedUtf16,             // the file starts with a UTF-16 byte-order mark
    kRefusedLowAddress,        // an '@' address of 0xFF or below, which only a data byte could carry
    kRefusedAddressNotNumber,  // the rest of an '@' line is not one hexadecimal number
    kRefusedUnreadable,        // the file could not be opened or read (no line)
    kRefusedLongLine,          // a line longer than kLineBufferSize - 1 characters
    kRefusedBeyondMemory,      // a data byte that would lie past the image's last cell
  };

  // nSize: the number of cells, positive and a multiple of 16; fixed for the object's life.
  PrgFileUpdater(int nMode, int nSize);
  ~PrgFileUpdater();

  void SetMode(int nMode);
  size_t GetMemorySize() const;

  // Loads give 1 when the whole source was read and every byte lies inside the image,
  // otherwise 0; an empty path changes nothing. Bytes that would lie outside the image are
  // never stored, and a line longer than 2095 characters ends the reading: both still
  // leave what was read in the image and in the dump, but the load gives 0. A UTF-8
  // byte-order mark at the very start of the source is skipped; anywhere else it is text.
  // The text reader gives 0 for every source it refuses (GetRefusal), these included: its
  // tokens are still laid and dumped, for diagnosis, but nothing of it may be flashed.
  int LoadFile(const std::string& szPath);  // LoadHexFile in mode 6, LoadTxtFile otherwise
  int LoadTxtFile(const std::string& szPath);
  int LoadTxtText(const std::string& szText);
  int LoadHexFile(const std::string& szPath);

  // Why the last load refused its source, one of the kRefused values, and the line it
  // refused (the first such line, counted from 1) in *pnLine; kRefusedNothing and 0 when
  // it refused none. For kRefusedUnreadable the line is 0 and *pnError holds the system's
  // error number (errno), otherwise 0. A load of an empty path changes none of them.
  int GetRefusal(int* pnLine, int* pnError = nullptr) const;

  // Steps of a load.
  void ParseTxtLine(std::ifstream& file);
  void ParseTxtLine(std::istringstream& text);
  void ParseDataTokens(const std::string& szLine);
  int ParseHexLine(std::istream& file);  // 0 when the record asks for more than its line
  int PopulateMemory();                  // 0 when a byte fell outside the image

  // Page access (prgfileupdater_pages.cpp). None of these changes the image or the mode.
  // A range running past the image end counts as blank in IsBlank; DumpHex stops at the
  // image end; the fixed-size forms read a cell outside the image as blank (0xFF).
  int IsBlank(int nStart, int nLength) const;
  void GetPage(std::string& szPage, int nAddress) const;  // form chosen by the mode
  void GetRawBytes(std::string& szBytes, int nStart, int nLength) const;
  void FormatAddressedLine(std::string& szLine, int nAddress) const;  // 42 characters
  void FormatDataLine(std::string& szLine, int nAddress) const;       // 36 characters
  void DumpHex(std::string& szDump, int nStart, int nLength) const;   // appends
  void DumpRows(std::string& szRows, int nStart, int nLength) const;
  int CountPages() const;
  int* FindUsedRange(int* pnStart, int* pnEnd) const;
  void CopyBytes(char* pBuffer, int nStart, int nLength, int bFlag) const;

 protected:
  std::vector<uint32_t> m_memory;  // cell i is the byte at address i
  std::vector<uint32_t> m_tokens;  // last load: above 0xFF an address, otherwise a data byte
  int m_nMode;

 private:
  // clang-format off
  enum class Reader { kText, kRecords };
  // clang-format on
  int LoadStream(std::istream& stream, Reader reader, int nOpenError = 0);
  void PadRecordsToPage();
  void BeginLoad();
  void Refuse(int nRefusal, int nLine);
  void ParseTxtStream(std::istream& stream);
  void AppendTxtToken(uint32_t nToken);
  size_t CellsLeftAfterTokens() const;
  void WriteDump() const;
  uint32_t CellAt(int64_t nAddress) const;

  bool StartsWithUtf16Mark(std::istream& stream);
  void SkipByteOrderMark(std::istream& stream);
  void ReadLine(std::istream& stream, char* lpszBuffer);
  void FailRead(std::istream& stream);
  // *ppStop, when given, is where the conversion stopped: pBegin when it read no digit.
  static uint32_t HexToUInt32(const char* pBegin, const char* pEnd, bool* pbDigits,
                              const char** ppStop = nullptr);

  int m_nLine = 0;             // lines the current load has read
  uint64_t m_nTxtAddress = 0;  // where the text reader's next data byte goes
  int m_nReadError = 0;        // errno of the first failed open or read of the current load
  int m_nRefusal = kRefusedNothing;
  int m_nRefusedLine = 0;
};
