// Construction, the firmware text reader, laying the tokens into the image, and the dump.
#include "prgfileupdater.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>

namespace {

bool IsBlankSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Creates a file of a new name beside szPath, named in szTemporary. "x" creates the file
// or fails, and never opens what stands at the name, a link included; the file gets the
// permissions of any new file.
std::FILE* CreateFileBeside(const std::string& szPath, std::string& szTemporary) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr int kTries = 100;
  static thread_local std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      reinterpret_cast<std::uintptr_t>(&szTemporary)));
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);

  for (int nTry = 0; nTry < kTries; ++nTry) {
    szTemporary = szPath + ".";
    for (int i = 0; i < 6; ++i) szTemporary.push_back(kLetters[letter(generator)]);
    std::FILE* pFile = std::fopen(szTemporary.c_str(), "wbx");
    if (pFile != nullptr || errno != EEXIST) return pFile;
  }
  return nullptr;
}

void AppendHex(std::string& szOut, uint32_t nValue, int nDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int nShift = 4 * (nDigits - 1); nShift >= 0; nShift -= 4)
    szOut.push_back(kDigits[(nValue >> nShift) & 0xF]);
}

}  // namespace

PrgFileUpdater::PrgFileUpdater(int nMode, int nSize)
    : m_memory(static_cast<size_t>(std::max(nSize, 0)), kBlank), m_nMode(nMode) {}

PrgFileUpdater::~PrgFileUpdater() = default;

void PrgFileUpdater::SetMode(int nMode) { m_nMode = nMode; }

size_t PrgFileUpdater::GetMemorySize() const { return m_memory.size(); }

int PrgFileUpdater::LoadFile(const std::string& szPath) {
  if (m_nMode == kModeHexRecords) return LoadHexFile(szPath);
  return LoadTxtFile(szPath);
}

int PrgFileUpdater::LoadTxtFile(const std::string& szPath) {
  std::cout << "Update file: " << szPath << std::endl;
  if (szPath.empty()) return 0;

  errno = 0;
  std::ifstream file(szPath);
  // The stream keeps no reason of its own; the open's errno is the system's.
  const int nOpenError = file.is_open() ? 0 : (errno != 0 ? errno : EIO);
  const int nResult = LoadStream(file, Reader::kText, nOpenError);
  std::cout << "memory populated" << std::endl;
  return nResult;
}

int PrgFileUpdater::LoadTxtText(const std::string& szText) {
  std::istringstream text(szText);
  return LoadStream(text, Reader::kText);
}

// The steps every load shares: read the whole source into tokens, lay them into the
// image and dump it. A stream that never opened is in failure from the start and never
// reaches its end, so it is not read whole.
int PrgFileUpdater::LoadStream(std::istream& stream, Reader reader, int nOpenError) {
  BeginLoad();
  m_nReadError = nOpenError;
  if (reader == Reader::kText && StartsWithUtf16Mark(stream)) Refuse(kRefusedUtf16, 1);
  SkipByteOrderMark(stream);
  int nRecordsWhole = 1;
  while (!stream.fail()) {
    if (reader == Reader::kText)
      ParseTxtStream(stream);
    else if (!ParseHexLine(stream))
      nRecordsWhole = 0;
  }
  // Only the end of the source ends a complete read; a cut line or a read error does not.
  const bool bReadWhole = stream.eof();
  if (reader == Reader::kText && m_nReadError != 0) Refuse(kRefusedUnreadable, 0);
  if (reader == Reader::kRecords) PadRecordsToPage();

  const int nInside = PopulateMemory();
  return bReadWhole && nRecordsWhole && nInside && m_nRefusal == kRefusedNothing ? 1 : 0;
}

int PrgFileUpdater::GetRefusal(int* pnLine, int* pnError) const {
  if (pnLine != nullptr) *pnLine = m_nRefusedLine;
  if (pnError != nullptr) *pnError = m_nRefusal == kRefusedUnreadable ? m_nReadError : 0;
  return m_nRefusal;
}

void PrgFileUpdater::BeginLoad() {
  m_tokens.clear();
  m_nLine = 0;
  m_nTxtAddress = 0;
  m_nRefusal = kRefusedNothing;
  m_nRefusedLine = 0;
}

// The first refusal names the file's fault; what follows it is often only its echo.
void PrgFileUpdater::Refuse(int nRefusal, int nLine) {
  if (m_nRefusal != kRefusedNothing) return;
  m_nRefusal = nRefusal;
  m_nRefusedLine = nLine;
}

void PrgFileUpdater::ParseTxtLine(std::ifstream& file) { ParseTxtStream(file); }

void PrgFileUpdater::ParseTxtLine(std::istringstream& text) { ParseTxtStream(text); }

void PrgFileUpdater::ParseTxtStream(std::istream& stream) {
  char lpszBuffer[kLineBufferSize];
  std::memset(lpszBuffer, 0, sizeof lpszBuffer);
  ReadLine(stream, lpszBuffer);
  ++m_nLine;
  // A read that stops neither at the end nor at an error stopped at the buffer's end.
  const bool bCut = stream.fail() && !stream.eof() && !stream.bad();

  if (lpszBuffer[0] == '@') {
    const char* pEnd = lpszBuffer + std::strlen(lpszBuffer);
    const char* pStop = nullptr;
    bool bNumber = false;
    const uint32_t nAdress = HexToUInt32(lpszBuffer + 1, pEnd, &bNumber, &pStop);
    // Without a number, or with more after it, the line names no one address: taking
    // what the conversion reads, or the address before, would misplace the bytes.
    if (!bNumber || !std::all_of(pStop, pEnd, IsBlankSpace)) Refuse(kRefusedAddressNotNumber, m_nLine);
    // The token stream tells an address from a byte by its value alone: this address
    // would be laid as a byte, and every byte after it one cell too high.
    if (bNumber && nAdress <= 0xFF) Refuse(kRefusedLowAddress, m_nLine);
    if (bNumber) AppendTxtToken(nAdress);
  } else if (lpszBuffer[0] != 'q') {
    ParseDataTokens(std::string(lpszBuffer));
  }
  // The rest of the line, and every line after it, is left out of the firmware.
  if (bCut) Refuse(kRefusedLongLine, m_nLine);
}

void PrgFileUpdater::ParseDataTokens(const std::string& szLine) {
  std::istringstream line(szLine);
  std::string szPiece;
  while (line >> szPiece) {
    const char* pEnd = szPiece.data() + szPiece.size();
    const char* pStop = nullptr;
    bool bNumber = false;
    const uint32_t nToken = HexToUInt32(szPiece.data(), pEnd, &bNumber, &pStop);
    // Taken as the number in front, "1F,20" would drop the 0x20 and move every later byte,
    // and a piece of another format would be flashed as the byte 0.
    if (pStop != pEnd) Refuse(kRefusedNotFirmwareText, m_nLine);
    AppendTxtToken(nToken);
  }
}

// Appends a token of the text reader, following where it would be laid: a byte past the
// image's end would make the firmware flashed in part.
void PrgFileUpdater::AppendTxtToken(uint32_t nToken) {
  m_tokens.push_back(nToken);
  if (nToken > 0xFF)
    m_nTxtAddress = nToken;
  else if (m_nTxtAddress < m_memory.size())
    ++m_nTxtAddress;
  else
    Refuse(kRefusedBeyondMemory, m_nLine);
}

int PrgFileUpdater::PopulateMemory() {
  std::fill(m_memory.begin(), m_memory.end(), kBlank);

  int nInside = 1;
  size_t nAddress = 0;
  for (const uint32_t nToken : m_tokens) {
    if (nToken > 0xFF) {
      nAddress = nToken;
    } else if (nAddress < m_memory.size()) {
      m_memory[nAddress++] = nToken;
    } else {
      nInside = 0;  // dropped: a firmware larger than the device must not be flashed in part
    }
  }

  std::printf("pop Memory: %i\r\n", static_cast<int>(m_memory.size()));
  WriteDump();
  return nInside;
}

// Where laying the tokens would stop: the cells from there to the image end.
size_t PrgFileUpdater::CellsLeftAfterTokens() const {
  size_t nAddress = 0;
  for (const uint32_t nToken : m_tokens) nAddress = nToken > 0xFF ? nToken : nAddress + 1;
  return nAddress < m_memory.size() ? m_memory.size() - nAddress : 0;
}

void PrgFileUpdater::WriteDump() const {
  constexpr size_t kCellsPerLine = 16;
  std::string szDump;
  szDump.reserve((m_memory.size() / kCellsPerLine + 1) * (8 + kCellsPerLine * 3 + 2));
  for (size_t nLine = 0; nLine < m_memory.size(); nLine += kCellsPerLine) {
    AppendHex(szDump, static_cast<uint32_t>(nLine), 6);
    szDump += ": ";
    const size_t nEnd = std::min(nLine + kCellsPerLine, m_memory.size());
    for (size_t nCell = nLine; nCell < nEnd; ++nCell) {
      AppendHex(szDump, m_memory[nCell], 2);
      szDump.push_back(' ');
    }
    szDump += "\r\n";
  }

  // The dump is for diagnosis only: a folder that does not exist skips it without a word.
  // It is written to a new file that then takes the dump's name: whatever stood there, a
  // link included, is replaced and never written through, and a reader sees either the
  // old dump or the new one, whole.
  std::string szTemporary;
  std::FILE* pFile = CreateFileBeside(kDumpPath, szTemporary);
  if (pFile == nullptr) return;
  const bool bWritten = std::fwrite(szDump.data(), 1, szDump.size(), pFile) == szDump.size();
  std::error_code error;
  if (std::fclose(pFile) != 0 || !bWritten) {
    std::filesystem::remove(szTemporary, error);
    return;
  }
  std::filesystem::rename(szTemporary, kDumpPath, error);
  if (error) std::filesystem::remove(szTemporary, error);
}

// Editors on Windows save "Unicode" text as UTF-16. Read byte by byte it falls apart at
// its NULs, so it is refused by its mark. Nothing is taken from the stream.
bool PrgFileUpdater::StartsWithUtf16Mark(std::istream& stream) {
  using Traits = std::char_traits<char>;

  std::streambuf* buffer = stream.rdbuf();
  if (!stream.good() || buffer == nullptr) return false;
  try {
    const Traits::int_type nFirst = buffer->sgetc();
    if (nFirst != 0xFF && nFirst != 0xFE) return false;
    buffer->sbumpc();
    const Traits::int_type nSecond = buffer->sgetc();
    if (Traits::eq_int_type(buffer->sungetc(), Traits::eof())) {
      stream.setstate(std::ios_base::badbit);
      return false;
    }
    return nSecond == (nFirst == 0xFF ? 0xFE : 0xFF);
  } catch (...) {
    FailRead(stream);
    return false;
  }
}

// Editors on Windows often save text with the UTF-8 mark in front. Left in, it would turn
// the first '@' line into a data line and lay the whole image from address 0. Only the
// whole mark is taken: any other start is given back untouched.
void PrgFileUpdater::SkipByteOrderMark(std::istream& stream) {
  using Traits = std::char_traits<char>;
  static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};

  std::streambuf* buffer = stream.rdbuf();
  if (!stream.good() || buffer == nullptr) return;
  try {
    size_t nTaken = 0;
    while (nTaken < sizeof kMark && buffer->sgetc() == kMark[nTaken]) {
      buffer->sbumpc();
      ++nTaken;
    }
    if (nTaken == sizeof kMark) return;
    while (nTaken-- > 0)
      if (Traits::eq_int_type(buffer->sungetc(), Traits::eof())) stream.setstate(std::ios_base::badbit);
  } catch (...) {
    FailRead(stream);
  }
}

// Reads one line as getline does with a buffer of kLineBufferSize characters, where the line
// ends at LF or CR LF (as the text mode of the platform's file streams delivers it). A line
// too long for the buffer is cut and fails the stream; the reading ends there.
void PrgFileUpdater::ReadLine(std::istream& stream, char* lpszBuffer) {
  using Traits = std::char_traits<char>;
  constexpr int kMaxChars = kLineBufferSize - 1;

  const std::istream::sentry sentry(stream, true);
  if (!sentry) return;

  std::ios_base::iostate state = std::ios_base::goodbit;
  int nCount = 0;
  try {
    std::streambuf* buffer = stream.rdbuf();
    for (;;) {
      const Traits::int_type c = buffer->sgetc();
      if (Traits::eq_int_type(c, Traits::eof())) {
        state |= std::ios_base::eofbit;
        if (nCount == 0) state |= std::ios_base::failbit;
        break;
      }
      if (c == '\n') {
        buffer->sbumpc();
        break;
      }
      if (c == '\r') {
        buffer->sbumpc();
        if (buffer->sgetc() == '\n') {
          buffer->sbumpc();
          break;
        }
        // A CR alone is a character of the line. Past the limit it is already consumed,
        // which no one sees: a cut ends the reading.
        if (nCount == kMaxChars) {
          state |= std::ios_base::failbit;
          break;
        }
        lpszBuffer[nCount++] = '\r';
        continue;
      }
      if (nCount == kMaxChars) {
        state |= std::ios_base::failbit;
        break;
      }
      lpszBuffer[nCount++] = Traits::to_char_type(c);
      buffer->sbumpc();
    }
  } catch (...) {
    FailRead(stream);
  }
  lpszBuffer[nCount] = '\0';
  stream.setstate(state);
}

// Called from a handler: libstdc++ reports a failed read (a directory, say) by throwing
// from the buffer, with the read's errno in the exception. The first one is kept.
void PrgFileUpdater::FailRead(std::istream& stream) {
  int nError = EIO;
  try {
    throw;
  } catch (const std::system_error& error) {
    if (error.code().category() == std::generic_category() || error.code().category() == std::system_category())
      nError = error.code().value();
  } catch (...) {
  }
  if (m_nReadError == 0) m_nReadError = nError;
  stream.setstate(std::ios_base::badbit);
}

// The conversion of strtoul with base 16 where unsigned long has 32 bits: white space, an
// optional sign, an optional 0x, then digits up to the first other character. No digit
// gives 0; a value beyond 32 bits gives 0xFFFFFFFF; '-' negates modulo 2^32.
uint32_t PrgFileUpdater::HexToUInt32(const char* pBegin, const char* pEnd, bool* pbDigits,
                                     const char** ppStop) {
  const char* p = pBegin;
  while (p < pEnd && IsBlankSpace(*p)) ++p;
  bool bNegative = false;
  if (p < pEnd && (*p == '+' || *p == '-')) {
    bNegative = *p == '-';
    ++p;
  }
  if (pEnd - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigitValue(p[2]) >= 0)
    p += 2;

  bool bDigits = false;
  bool bOverflow = false;
  uint64_t nValue = 0;
  for (; p < pEnd && HexDigitValue(*p) >= 0; ++p) {
    bDigits = true;
    nValue = nValue * 16 + static_cast<uint64_t>(HexDigitValue(*p));
    if (nValue > 0xFFFFFFFFu) {
      bOverflow = true;
      nValue = 0xFFFFFFFFu;  // keeps the sum bounded; the rest of the digits still count
    }
  }
  if (pbDigits != nullptr) *pbDigits = bDigits;
  if (ppStop != nullptr) *ppStop = bDigits ? p : pBegin;
  if (!bDigits) return 0;
  if (bOverflow) return 0xFFFFFFFFu;
  const uint32_t nMagnitude = static_cast<uint32_t>(nValue);
  return bNegative ? 0u - nMagnitude : nMagnitude;
}
