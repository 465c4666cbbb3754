#pragma once

#include <optional>
#include <string>

namespace pellux::office {

// Where a job's document goes: the first page's folder and its name without the page suffix
// and extension ("/s/Desk_20080704093015_1.jpg" -> "/s/Desk_20080704093015").
std::string documentBase(const std::string& firstPage);

// The n-th name tried for a document (1-based): "base.odt", "base (2).odt", ...
std::string candidateName(const std::string& base, const std::string& extension, int n);

// A fresh, empty, hidden file in the base's folder to build the document in.
std::optional<std::string> createTempFile(const std::string& base, const std::string& extension);

// Gives the finished temporary file the first free candidate name, never replacing a file
// that exists. The temporary name is gone afterwards whether or not this succeeds.
std::optional<std::string> publish(const std::string& tempFile, const std::string& base,
                                   const std::string& extension);

}  // namespace pellux::office
