// Inside the Win32 layer: the process's handle table. A handle names a kernel object that
// is shared between the table and the calls under way on it, so closing a handle while
// another thread still uses it releases the object only when that call returns.
// Handle values are never reused.
#pragma once

#include <memory>

#include <win32/types.h>

namespace qywin32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
std::shared_ptr<KernelObject> EraseHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace qywin32
