/*
 * Builds what the user is told when a scan job ends: a summary and body for a notification, a
 * message box caption and text on failure, and the file and folder paths to open. The case is
 * chosen in order: failed first, then cancelled, then saved. Each string is looked up in the
 * MainCtrl text table under JobNotice with a built-in default, and device, file and reason values
 * are placed into it by fill.
 */
#include "job_outcome.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "common/text.h"

namespace pellux {

namespace {

// Bit of alarmFlags that must be set for the view to ask for a notification.
constexpr int32_t kJobFinishedAlarm = 0x01;

std::string noticeText(const char* key, const char* builtIn) {
    return text(TextModule::MainCtrl, "JobNotice", key, builtIn);
}

// Replaces each "%s" in turn; the values are never read as a format.
std::string fill(std::string pattern, std::initializer_list<std::string> values) {
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = pattern.find("%s", from);
        if (at == std::string::npos)
            break;
        pattern.replace(at, 2, value);
        // The search resumes after the inserted value, so a "%s" inside a value stays as it is:
        // fill("%s: %s", {"a%s", "b"}) gives "a%s: b". Values beyond the last placeholder are
        // dropped.
        from = at + value.size();
    }
    return pattern;
}

std::string leafOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path without a slash is returned whole; a trailing slash gives an empty leaf.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

JobOutcomeView jobOutcomeView(const JobOutcomeRecord& outcome, bool cancelled) {
    JobOutcomeView view;
    const std::string device = fieldText(outcome.deviceName);
    const std::string file = fieldText(outcome.file);
    const std::string folder = fieldText(outcome.folder);
    view.failed = outcome.outcome == int32_t(JobOutcome::Failed);
    view.folderPath = folder;

    if (view.failed) {
        // An error of zero is reported as EIO, so a failure never shows the no-error text.
        const std::string reason = std::strerror(outcome.error != 0 ? outcome.error : EIO);
        view.summary = fill(noticeText("FailedTitle", "Scan from %s could not be saved"), {device});
        view.body = fill(noticeText("FailedBody", "%s: %s"), {leafOf(file), reason});
        view.boxCaption = noticeText("FailedCaption", "Pellux");
        view.boxText = fill(noticeText("FailedBox",
                                       "The scan from %s could not be saved.\n\nFile: %s\n"
                                       "Reason: %s\n\nThe rest of this scan was not written. What "
                                       "could be kept has \".incomplete\" in its name."),
                            {device, file, reason});
    } else if (cancelled) {
        view.summary = fill(noticeText("CancelledTitle", "Scan from %s cancelled"), {device});
        if (!file.empty())
            view.body = fill(noticeText("CancelledFile", "What arrived is in %s in %s"),
                             {leafOf(file), folder});
        else if (outcome.pageFiles > 0)
            view.body = fill(noticeText("CancelledPages", "%s page files arrived in %s"),
                             {std::to_string(outcome.pageFiles), folder});
        else
            view.body = noticeText("CancelledNothing", "Nothing was saved.");
        view.openPath = file;
    } else {
        view.summary = fill(noticeText("SavedTitle", "Scan from %s saved"), {device});
        if (!file.empty())
            view.body = fill(noticeText("SavedFile", "%s in %s"), {leafOf(file), folder});
        else
            view.body = fill(noticeText("SavedPages", "%s page files in %s"),
                             {std::to_string(outcome.pageFiles), folder});
        view.openPath = file;
    }
    if (folder.empty())
        view.folderPath.clear();
    // A job that wrote nothing and was not cancelled has no news; a failure is always told.
    const bool news = view.failed || cancelled || outcome.touched != 0 || outcome.pageFiles > 0;
    // A notification is asked for only when there is news and the finished-alarm bit is set: a
    // failure whose alarmFlags is 0 still has failed set, but notify stays false.
    view.notify = news && (outcome.alarmFlags & kJobFinishedAlarm) != 0;
    return view;
}

}  // namespace pellux
