// Code-page conversion between Windows-1252 (the ANSI code page) and UTF-16, on glibc iconv.
#include <win32/stringapiset.h>

#include <iconv.h>
#include <win32/errors.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little, "WCHAR is converted as UTF-16LE");

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

namespace {

constexpr const char* kAnsiCharset = "WINDOWS-1252";
constexpr const char* kWideCharset = "UTF-16LE";

// One conversion descriptor, closed when it goes out of scope.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (IsOpen()) iconv_close(m_cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// The five bytes that Windows-1252 leaves undefined; Windows maps each to the C1 control
// character of the same value, both ways.
bool IsUndefinedIn1252(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// Runs the whole input through cd, appending to out. onUnconvertible(in, inLeft, out) is
// called at a character that the conversion rejects and must step past it.
template <typename Out, typename OnUnconvertible>
bool ConvertAll(iconv_t cd, const char* input, size_t inputBytes, Out& out,
                OnUnconvertible onUnconvertible) {
  using Unit = typename Out::value_type;
  char* in = const_cast<char*>(input);  // iconv takes char**, reads only
  size_t inLeft = inputBytes;
  while (inLeft > 0) {
    Unit chunk[256];
    char* next = reinterpret_cast<char*>(chunk);
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, &in, &inLeft, &next, &outLeft);
    const int error = errno;
    out.append(chunk, (sizeof chunk - outLeft) / sizeof(Unit));
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG) continue;
    if (error != EILSEQ && error != EINVAL) return false;
    onUnconvertible(in, inLeft, out);
  }
  return true;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Shared tail of both calls: the size query, or the copy into a buffer large enough.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* output, int outputUnits) {
  if (converted.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  const int needed = static_cast<int>(converted.size());
  if (outputUnits == 0) return needed;
  if (needed > outputUnits) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(output, converted.data(), converted.size() * sizeof(Unit));
  return needed;
}

// ERROR_SUCCESS when the arguments are usable, otherwise the error that the call reports.
template <typename Unit>
DWORD CheckArguments(UINT codePage, DWORD flags, const void* input, int inputUnits,
                     const Unit* output, int outputUnits) {
  if (codePage != CP_ACP) return ERROR_INVALID_PARAMETER;
  if (flags != 0) return ERROR_INVALID_FLAGS;
  if (input == nullptr || inputUnits == 0 || inputUnits < -1) return ERROR_INVALID_PARAMETER;
  if (outputUnits < 0 || (outputUnits > 0 && output == nullptr)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  const DWORD error =
      CheckArguments(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
  if (error != ERROR_SUCCESS) return Fail(error);
  const size_t inputBytes =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);

  Iconv cd(kWideCharset, kAnsiCharset);
  if (!cd.IsOpen()) return Fail(ERROR_NOT_SUPPORTED);
  std::basic_string<WCHAR> converted;
  converted.reserve(inputBytes);  // one unit per byte in a single-byte code page
  const bool ok = ConvertAll(cd.Get(), lpMultiByteStr, inputBytes, converted,
                             [](char*& in, size_t& inLeft, std::basic_string<WCHAR>& out) {
                               out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(*in)));
                               ++in;
                               --inLeft;
                             });
  if (!ok) return Fail(ERROR_GEN_FAILURE);
  return Deliver(converted, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  const DWORD error =
      CheckArguments(CodePage, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte);
  if (error != ERROR_SUCCESS) return Fail(error);
  size_t inputUnits = static_cast<size_t>(cchWideChar);
  if (cchWideChar == -1) inputUnits = std::char_traits<WCHAR>::length(lpWideCharStr) + 1;

  Iconv cd(kAnsiCharset, kWideCharset);
  if (!cd.IsOpen()) return Fail(ERROR_NOT_SUPPORTED);
  const char defaultChar = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
  bool usedDefault = false;
  std::string converted;
  converted.reserve(inputUnits);
  // Each unit that the code page lacks is replaced on its own, so a surrogate pair gives two.
  const bool ok = ConvertAll(cd.Get(), reinterpret_cast<const char*>(lpWideCharStr),
                             inputUnits * sizeof(WCHAR), converted,
                             [&](char*& in, size_t& inLeft, std::string& out) {
                               WCHAR unit = 0;
                               std::memcpy(&unit, in, sizeof unit);
                               if (IsUndefinedIn1252(unit)) {
                                 out.push_back(static_cast<char>(unit));
                               } else {
                                 out.push_back(defaultChar);
                                 usedDefault = true;
                               }
                               in += sizeof unit;
                               inLeft -= sizeof unit;
                             });
  if (!ok) return Fail(ERROR_GEN_FAILURE);
  const int result = Deliver(converted, lpMultiByteStr, cbMultiByte);
  if (result != 0 && lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return result;
}
