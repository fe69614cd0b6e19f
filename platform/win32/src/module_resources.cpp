// The executable's resources, from the section the build links them into.
#include "module_resources.h"

#include <atomic>

// The linker marks the bounds of the section; a program linked without resources has no
// such section, and both are null.
extern "C" {
extern const BYTE __start_qy_resources[] __attribute__((weak));
extern const BYTE __stop_qy_resources[] __attribute__((weak));
}

namespace qywin32 {
namespace {

std::atomic<const ResourceImage*> g_installed{nullptr};

const ResourceImage& EmbeddedResources() {
  static const ResourceImage* const image = [] {
    const BYTE* begin = __start_qy_resources;
    const BYTE* end = __stop_qy_resources;
    const size_t size = begin && end > begin ? static_cast<size_t>(end - begin) : 0;
    return new ResourceImage(begin, size);  // outlives every static destructor
  }();
  return *image;
}

}  // namespace

const ResourceImage& ModuleResources() {
  const ResourceImage* installed = g_installed.load();
  return installed ? *installed : EmbeddedResources();
}

void InstallModuleResources(const ResourceImage* image) { g_installed.store(image); }

}  // namespace qywin32
