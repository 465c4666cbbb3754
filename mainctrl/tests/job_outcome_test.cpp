/*
 * Checks what jobOutcomeView derives from a JobOutcomeRecord and a cancelled flag: the
 * notification summary and body, the path the open action targets, the folder, the failure box
 * text and whether to notify at all. The outcome helper builds a saved or failed record with a
 * fixed device name and folder. Each case therefore varies only the file, page count, alarm bits,
 * touched flag and error.
 */
#include "mainctrl/job_outcome.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace pellux {
namespace {

// The defaults give an alarm value with bit 0 set and no error, so a record notifies unless a case
// overrides them. touched is 1, so the record counts as having written something.
JobOutcomeRecord outcome(JobOutcome result, const std::string& file, int32_t pages,
                         int32_t alarm = 0x13, int32_t error = 0) {
    // Value-initialised, so every field not set below, text buffers included, starts zeroed.
    JobOutcomeRecord r{};
    r.index = 0;
    r.outcome = int32_t(result);
    r.error = error;
    r.pageFiles = pages;
    r.touched = 1;
    r.alarmFlags = alarm;
    copyText(r.deviceName, "Front desk");
    copyText(r.file, file);
    copyText(r.folder, "/home/u/Scans");
    return r;
}

TEST(JobOutcomeView, TellsWhatArrivedWhereAndWhatTheActionsOpen) {
    const struct {
        const char* name;
        JobOutcomeRecord record;
        bool cancelled;
        const char* summary;
        const char* body;
        const char* open;
    } cases[] = {
        {"document", outcome(JobOutcome::Saved, "/home/u/Scans/A_1.pdf", 0), false,
         "Scan from Front desk saved", "A_1.pdf in /home/u/Scans", "/home/u/Scans/A_1.pdf"},
        {"one page file", outcome(JobOutcome::Saved, "/home/u/Scans/A_1_1.jpg", 1), false,
         "Scan from Front desk saved", "A_1_1.jpg in /home/u/Scans", "/home/u/Scans/A_1_1.jpg"},
        {"page files", outcome(JobOutcome::Saved, "", 3), false, "Scan from Front desk saved",
         "3 page files in /home/u/Scans", ""},
        {"cancelled", outcome(JobOutcome::Saved, "/home/u/Scans/A_1.tif", 0), true,
         "Scan from Front desk cancelled", "What arrived is in A_1.tif in /home/u/Scans",
         "/home/u/Scans/A_1.tif"},
        {"failed", outcome(JobOutcome::Failed, "/home/u/Scans/A_1.incomplete.pdf", 0, 0x13, ENOSPC),
         false, "Scan from Front desk could not be saved",
         "A_1.incomplete.pdf: No space left on device", ""},
    };
    // Every case expects notify to be true and the folder to be the record's folder, so only
    // summary, body and open path differ. An empty file with pageFiles 3 gives a count in the body
    // and no open path. A failed write gives no open path even though a file name is present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobOutcomeView view = jobOutcomeView(c.record, c.cancelled);
        EXPECT_TRUE(view.notify);
        EXPECT_EQ(view.summary, c.summary);
        EXPECT_EQ(view.body, c.body);
        EXPECT_EQ(view.openPath, c.open);
        EXPECT_EQ(view.folderPath, "/home/u/Scans");
    }
}

// The box text must contain the device name, the full file path and the strerror text for ENOSPC,
// while a saved record must not be marked failed.
TEST(JobOutcomeView, AFailedWriteNamesDeviceFileAndReasonInTheBox) {
    const JobOutcomeView view = jobOutcomeView(
        outcome(JobOutcome::Failed, "/home/u/Scans/A_1.incomplete.pdf", 0, 0x13, ENOSPC), false);
    EXPECT_TRUE(view.failed);
    for (const char* part :
         {"Front desk", "/home/u/Scans/A_1.incomplete.pdf", "No space left on device"})
        EXPECT_NE(view.boxText.find(part), std::string::npos) << part;
    EXPECT_FALSE(jobOutcomeView(outcome(JobOutcome::Saved, "/x/A.pdf", 0), false).failed);
}

TEST(JobOutcomeView, FollowsTheDevicesJobFinishedAlarm) {
    const struct {
        int32_t alarm;
        bool touched;
        bool cancelled;
        bool notify;
    } cases[] = {
        {0x13, true, false, true},    // bit 0 on
        {0x12, true, false, false},   // bit 0 off: the device's owner turned it off
        {0x01, false, false, false},  // nothing written: no news
        {0x01, false, true, true},    // a cancelled scan is news even with nothing written
    };
    for (const auto& c : cases) {
        // The file is empty and there are no page files, so only alarm, touched and cancelled
        // decide notify.
        JobOutcomeRecord r = outcome(JobOutcome::Saved, "", 0, c.alarm);
        r.touched = c.touched;
        EXPECT_EQ(jobOutcomeView(r, c.cancelled).notify, c.notify) << c.alarm << c.touched;
    }
    // Text from the network or the user is never read as a format.
    JobOutcomeRecord r = outcome(JobOutcome::Saved, "/d/%s%n.pdf", 0);
    copyText(r.deviceName, "%s%n");
    const JobOutcomeView view = jobOutcomeView(r, false);
    EXPECT_EQ(view.summary, "Scan from %s%n saved");
    EXPECT_EQ(view.body, "%s%n.pdf in /home/u/Scans");
}

}  // namespace
}  // namespace pellux
