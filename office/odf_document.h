#pragma once

#include <string>
#include <vector>

#include "jpeg_info.h"

namespace pellux::office {

// The three documents the hand-over can build, numbered as the caller passes them.
enum class DocumentKind { Text = 1, Spreadsheet = 2, Presentation = 3 };

// One scanned page: the image file, the text a screen reader gives for it, its header.
struct PageImage {
    std::string file;
    std::string title;
    JpegInfo info;
};

// Lengths in hundredths of a millimetre, written without the locale's decimal separator.
struct Size {
    long width = 0;
    long height = 0;
};

// The largest size of the given shape that fits the box.
Size fitInto(double aspect, Size box);

// Text made safe for XML content and attribute values: markup characters escaped, bytes that
// are not UTF-8 and characters XML does not allow replaced by U+FFFD.
std::string xmlEscape(const std::string& text);

const char* mimeType(DocumentKind kind);
const char* extension(DocumentKind kind);  // with its dot

// Name of page i (0-based) inside the package. Never taken from a file name.
std::string pictureEntry(size_t index);

std::string manifestXml(DocumentKind kind, size_t pages);
std::string stylesXml(DocumentKind kind);
std::string contentXml(DocumentKind kind, const std::vector<PageImage>& pages);

}  // namespace pellux::office
