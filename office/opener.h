#pragma once

#include <string>

namespace pellux::office {

// Opens a file with the desktop's associated application: xdg-open, found on PATH, started
// without a shell in a session of its own. Returns once xdg-open has been started; it is not
// our child, so nothing is left to reap and no thread waits for it. False when it could not be
// started.
bool openDetached(const std::string& file);

}  // namespace pellux::office
