// Inside the Win32 layer: the resources of the executable. They are the .res file that
// the build places in the section qy_resources; a testing library may install an image
// of its own instead.
#pragma once

#include "resource_image.h"

namespace qywin32 {

// The installed image, or the executable's own.
const ResourceImage& ModuleResources();
// The image stays in place while installed; nullptr: the executable's own again.
void InstallModuleResources(const ResourceImage* image);

}  // namespace qywin32
