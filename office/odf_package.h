#pragma once

#include <string>
#include <vector>

#include "odf_document.h"

namespace pellux::office {

// Writes a complete ODF package to path (which it replaces): the mimetype first and stored, the
// manifest, content and styles, and every page's JPEG stored byte for byte.
bool writePackage(const std::string& path, DocumentKind kind, const std::vector<PageImage>& pages);

}  // namespace pellux::office
