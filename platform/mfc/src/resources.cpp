#include <qymfc/resources.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace qymfc::res {

namespace {

struct Tables {
  std::mutex lock;
  std::vector<const ResourceTable*> list;
};

// Registrations run during static initialisation, before anything else of the layer.
Tables& AllTables() {
  static Tables* tables = new Tables;
  return *tables;
}

template <typename Fn>
auto FindIn(Fn fn) -> decltype(fn(*static_cast<const ResourceTable*>(nullptr))) {
  Tables& t = AllTables();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const ResourceTable* table : t.list)
    if (auto found = fn(*table)) return found;
  return nullptr;
}

}  // namespace

Registration::Registration(const ResourceTable& table) : table_(&table) {
  Tables& t = AllTables();
  std::lock_guard<std::mutex> guard(t.lock);
  t.list.push_back(table_);
}

Registration::~Registration() {
  Tables& t = AllTables();
  std::lock_guard<std::mutex> guard(t.lock);
  t.list.erase(std::remove(t.list.begin(), t.list.end(), table_), t.list.end());
}

const DialogTemplate* FindDialog(int id) {
  return FindIn([id](const ResourceTable& table) -> const DialogTemplate* {
    for (size_t i = 0; i < table.dialogCount; ++i)
      if (table.dialogs[i].id == id) return &table.dialogs[i];
    return nullptr;
  });
}

const StringEntry* FindString(UINT id) {
  return FindIn([id](const ResourceTable& table) -> const StringEntry* {
    for (size_t i = 0; i < table.stringCount; ++i)
      if (table.strings[i].id == id) return &table.strings[i];
    return nullptr;
  });
}

const BinaryResource* FindBinary(const char* type, int id) {
  return FindIn([type, id](const ResourceTable& table) -> const BinaryResource* {
    for (size_t i = 0; i < table.binaryCount; ++i)
      if (table.binaries[i].id == id && std::strcmp(table.binaries[i].type, type) == 0) return &table.binaries[i];
    return nullptr;
  });
}

const VersionInfo* FindVersion() {
  return FindIn([](const ResourceTable& table) -> const VersionInfo* { return table.version; });
}

}  // namespace qymfc::res
