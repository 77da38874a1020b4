// The texts of the process kinds that the window and qvr-cli batch show.
#include "core/kind_texts.h"
#include "core/job_state.h"
#include "core/process_controller.h"

#include <gtest/gtest.h>

using namespace qvr;

namespace {

// After a batch the information window says how far it came.
TEST(BatchResultText, SaysHowManyFilesWereProcessed)
{
    const struct {
        int kind, done, failed, total;
        const char* text;
    } cases[] = {
        {5, 5, 0, 5, "The selected files were encrypted."},
        {5, 2, 0, 5, "2 of 5 files were encrypted; the rest were skipped."},
        {6, 1, 0, 3, "1 of 3 files was decrypted; the rest were skipped."},
        {6, 3, 2, 5, "3 of 5 files were decrypted; 2 failed."},
        {1, 1, 1, 4, "1 of 4 files was protected; 1 failed and the rest were skipped."},
        {4, 0, 2, 2, "0 of 2 files were unlocked; 2 failed."},
        {2, 2, 0, 2, "Selected files are ready for use."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessControl::BatchResultText(c.kind, c.done, c.failed, c.total), c.text)
            << c.kind << " " << c.done << "/" << c.failed << "/" << c.total;
}

// F11 and F12 under the three method settings.
TEST(KindFor, LockAndUnlockOfEachMethod)
{
    EXPECT_EQ(TProcessController::KindFor(true, true, false), pkStandardEncryption);
    EXPECT_EQ(TProcessController::KindFor(false, true, false), pkStandardDecryption);
    EXPECT_EQ(TProcessController::KindFor(true, true, true), pkPasswordLock);
    EXPECT_EQ(TProcessController::KindFor(false, true, true), pkPasswordUnlock);
    // Without the standard process the simple key does not matter.
    EXPECT_EQ(TProcessController::KindFor(true, false, true), pkObjectFileLock);
    EXPECT_EQ(TProcessController::KindFor(false, false, false), pkObjectFileUnlock);
}

} // namespace
