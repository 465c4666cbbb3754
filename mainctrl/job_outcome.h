#pragma once

#include <string>

#include "common/records.h"

namespace pellux {

// What the user is told about a job that ended: the notification's texts and action
// targets, and the message box of a failed write.
struct JobOutcomeView {
    bool notify = false;  // the device asks for finished-job notices and there is news
    bool failed = false;
    std::string summary;
    std::string body;
    std::string openPath;    // empty: no "Open" action
    std::string folderPath;  // empty: no "Show in folder" action
    std::string boxCaption;
    std::string boxText;
};

// cancelled: the document was ended because the scan was cancelled or its connection lost.
JobOutcomeView jobOutcomeView(const JobOutcomeRecord& outcome, bool cancelled);

}  // namespace pellux
