#pragma once

#include <cstdint>
#include <string>

namespace pellux {

// What became of a job's files, for the user to be told.
struct JobResult {
    bool failed = false;
    int error = 0;  // errno of the step that failed
    // The document, the only page file, or the file that failed (under the name it is kept).
    std::string file;
    std::string folder;
    int32_t pageFiles = 0;
    // Something was written or tried.
    bool touched = false;
};

}  // namespace pellux
