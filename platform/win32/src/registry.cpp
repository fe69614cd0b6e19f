// The registry: the one key "Hardware\DeviceMap\SerialComm" of the local machine.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <win32/errors.h>
#include <win32/registry.h>

#include "posix/serial_port_list.h"

namespace {

constexpr const char* kSerialCommKey = "Hardware\\DeviceMap\\SerialComm";
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// An open key holds the values as they were when it was opened.
struct OpenKey {
  std::vector<qywin32::SerialPortValue> values;
};

class OpenKeys {
 public:
  HKEY Add(std::unique_ptr<OpenKey> key) {
    std::lock_guard<std::mutex> lock(m_lock);
    HKEY handle = reinterpret_cast<HKEY>(key.get());
    m_keys.emplace(handle, std::move(key));
    return handle;
  }
  // A copy of the value at index, if the key is open and has it.
  LSTATUS Value(HKEY handle, DWORD index, qywin32::SerialPortValue& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_keys.find(handle);
    if (it == m_keys.end()) return ERROR_INVALID_HANDLE;
    if (index >= it->second->values.size()) return ERROR_NO_MORE_ITEMS;
    value = it->second->values[index];
    return ERROR_SUCCESS;
  }
  bool Remove(HKEY handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keys.erase(handle) > 0;
  }

 private:
  std::mutex m_lock;
  std::map<HKEY, std::unique_ptr<OpenKey>> m_keys;
};

OpenKeys& Keys() {
  static OpenKeys* keys = new OpenKeys();  // outlives every static destructor
  return *keys;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
         key == HKEY_USERS;
}

// Copies what fits of source into a buffer of capacity bytes; whether all of it fitted.
bool CopyFitting(const char* source, size_t length, char* buffer, size_t capacity) {
  std::memcpy(buffer, source, std::min(length, capacity));
  return length <= capacity;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) {
  if (lpSubKey == nullptr || phkResult == nullptr || ulOptions != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  if (hKey != HKEY_LOCAL_MACHINE || strcasecmp(lpSubKey, kSerialCommKey) != 0) {
    return ERROR_FILE_NOT_FOUND;
  }
  auto key = std::make_unique<OpenKey>();
  key->values = qywin32::ListSerialPorts();
  // The serial drivers create the key with their first port.
  if (key->values.empty()) return ERROR_FILE_NOT_FOUND;
  if (samDesired & kWriteAccess) return ERROR_ACCESS_DENIED;
  *phkResult = Keys().Add(std::move(key));
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || lpValueName == nullptr || lpcchValueName == nullptr ||
      (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  qywin32::SerialPortValue value;
  const LSTATUS found = Keys().Value(hKey, dwIndex, value);
  if (found != ERROR_SUCCESS) return found;

  bool fits = true;
  // The name: what fits, always ending in a NUL; the size stays as given when it does not fit.
  if (*lpcchValueName > value.name.size()) {
    std::memcpy(lpValueName, value.name.c_str(), value.name.size() + 1);
    *lpcchValueName = static_cast<DWORD>(value.name.size());
  } else {
    fits = false;
    if (*lpcchValueName > 0) {
      CopyFitting(value.name.data(), *lpcchValueName - 1, lpValueName, *lpcchValueName - 1);
      lpValueName[*lpcchValueName - 1] = '\0';
    }
  }
  if (lpType != nullptr) *lpType = REG_SZ;
  // The data: the port name with its NUL; what fits, and the size that is needed.
  const DWORD dataSize = static_cast<DWORD>(value.data.size() + 1);
  if (lpData != nullptr) {
    fits = CopyFitting(value.data.c_str(), dataSize, reinterpret_cast<char*>(lpData), *lpcbData) &&
           fits;
  }
  if (lpcbData != nullptr) *lpcbData = dataSize;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  return Keys().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
