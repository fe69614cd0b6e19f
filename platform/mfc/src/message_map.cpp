/*
 * The root of the message-map chain: an empty map with no base, and the lookup that walks the
 * chain.
 */
#include <qymfc/message_map.h>

namespace {

const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, nullptr}};
const AFX_MSGMAP kCmdTargetMap = {nullptr, kNoEntries};

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() { return &kCmdTargetMap; }

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
  // Each table ends at an entry with message zero; the first entry matching message, code and id
  // all three wins.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nMessage != 0; ++entry)
      if (entry->nMessage == nMessage && entry->nCode == nCode && entry->nID == nID) return entry;
  return nullptr;
}
