// CObject and the run-time class information that RUNTIME_CLASS names.
#pragma once

#include <win32/types.h>

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
};

class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name) \
 public:                            \
  static const CRuntimeClass class##class_name;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), nullptr};
