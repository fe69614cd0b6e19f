// Message maps: each class that handles messages lists its entries between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP; a lookup walks from the class to its bases.
// An entry holds a small function that calls the handler on the right class, so
// handlers keep their own signatures and access.
#pragma once

#include <win32/types.h>
#include <win32/winuser.h>

#include <qymfc/object.h>

class CCmdTarget;

// clang-format off
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_*
  UINT nCode;     // notification code of WM_COMMAND; 0 otherwise
  UINT nID;       // control or command identifier of WM_COMMAND; 0 otherwise
  LRESULT (*pfn)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose nMessage is 0
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP* GetThisMessageMap();   \
  virtual const AFX_MSGMAP* GetMessageMap() const;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                    \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                               \
    typedef theClass ThisClass;                                                   \
    typedef baseClass TheBaseClass;                                               \
    static_assert(sizeof(ThisClass) > 0);                                         \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                     \
  {0, 0, 0, nullptr}};                                                                        \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                         \
  }

#define ON_COMMAND(id, memberFxn)                                                          \
  {WM_COMMAND, 0, static_cast<UINT>(id), [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT { \
     (static_cast<ThisClass*>(pTarget)->*(memberFxn))();                                   \
     return 0;                                                                             \
   }},

#define ON_BN_CLICKED(id, memberFxn)                                                                \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT { \
     (static_cast<ThisClass*>(pTarget)->*(memberFxn))();                                            \
     return 0;                                                                                      \
   }},

#define ON_WM_SYSCOMMAND()                                                               \
  {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     static_cast<ThisClass*>(pTarget)->OnSysCommand(static_cast<UINT>(wParam), lParam);  \
     return 0;                                                                           \
   }},

#define ON_WM_PAINT()                                                        \
  {WM_PAINT, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {        \
     static_cast<ThisClass*>(pTarget)->OnPaint();                            \
     return 0;                                                               \
   }},

#define ON_WM_QUERYDRAGICON()                                                                 \
  {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                 \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(pTarget)->OnQueryDragIcon());  \
   }},
// clang-format on

class CCmdTarget : public CObject {
 public:
  CCmdTarget() = default;

  static const AFX_MSGMAP* GetThisMessageMap();

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // The entry of this object's map, or of a base class's, for the message.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};
