// The handle table and CloseHandle.
#include "handle_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <win32/errors.h>
#include <win32/handleapi.h>

#include "last_error.h"

namespace qywin32 {
namespace {

class HandleTable {
 public:
  HANDLE Insert(std::shared_ptr<KernelObject> object) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Multiples of four from 0x100 up, as Windows hands them out; never null nor -1.
    m_next += 4;
    m_objects.emplace(m_next, std::move(object));
    return reinterpret_cast<HANDLE>(m_next);
  }

  std::shared_ptr<KernelObject> Find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
  }

  std::shared_ptr<KernelObject> Erase(HANDLE handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    m_objects.erase(it);
    return object;
  }

 private:
  std::mutex m_lock;
  uintptr_t m_next = 0xFC;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> m_objects;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable();  // outlives every static destructor
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  return Table().Insert(std::move(object));
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) { return Table().Find(handle); }

std::shared_ptr<KernelObject> EraseHandle(HANDLE handle) { return Table().Erase(handle); }

}  // namespace qywin32

BOOL CloseHandle(HANDLE hObject) {
  // The object is released here, outside the table's lock, unless a call still uses it.
  std::shared_ptr<qywin32::KernelObject> object = qywin32::EraseHandle(hObject);
  if (!object) return qywin32::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
