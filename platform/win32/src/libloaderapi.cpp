// Finding the executable's resources and reaching their bytes.
#include <win32/libloaderapi.h>

#include <win32/errors.h>
#include <win32/stringapiset.h>

#include <string>

#include "module_resources.h"

namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// What lpName or lpType asks for: a number, "#" and a number in decimal, or a name.
qywin32::ResourceId Requested(LPCSTR id) {
  qywin32::ResourceId wanted;
  if (IS_INTRESOURCE(id)) {
    wanted.ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
    return wanted;
  }
  if (id[0] == '#' && id[1] != '\0') {
    unsigned long value = 0;
    const char* p = id + 1;
    while (*p >= '0' && *p <= '9' && value <= 0xFFFF) value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    if (*p == '\0' && value <= 0xFFFF) {
      wanted.ordinal = static_cast<WORD>(value);
      return wanted;
    }
  }
  wanted.isName = true;
  const int units = MultiByteToWideChar(CP_ACP, 0, id, -1, nullptr, 0);
  if (units > 1) {
    wanted.name.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, id, -1, wanted.name.data(), units);
    wanted.name.pop_back();  // the terminating zero
  }
  return wanted;
}

bool Matches(const qywin32::ResourceId& have, const qywin32::ResourceId& wanted) {
  if (have.isName != wanted.isName) return false;
  return have.isName ? SameName(have.name, wanted.name) : have.ordinal == wanted.ordinal;
}

template <typename T>
T FailWith(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (hModule != nullptr) return FailWith<HRSRC>(ERROR_INVALID_HANDLE, nullptr);
  const std::vector<HRSRC__>& resources = qywin32::ModuleResources().Resources();
  if (resources.empty()) return FailWith<HRSRC>(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  const qywin32::ResourceId type = Requested(lpType);
  const qywin32::ResourceId name = Requested(lpName);
  bool typeFound = false;
  for (const HRSRC__& resource : resources) {
    if (!Matches(resource.type, type)) continue;
    typeFound = true;
    if (Matches(resource.name, name)) return const_cast<HRSRC>(&resource);
  }
  return FailWith<HRSRC>(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND, nullptr);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (hModule != nullptr || hResInfo == nullptr) return FailWith<HGLOBAL>(ERROR_INVALID_HANDLE, nullptr);
  return const_cast<BYTE*>(hResInfo->data);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (hModule != nullptr || hResInfo == nullptr) return FailWith<DWORD>(ERROR_INVALID_HANDLE, 0);
  return hResInfo->size;
}
