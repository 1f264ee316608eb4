// Ctrl+C at any moment of a run stops it: also when it comes before a job
// starts and clears the cancel flag it inherits.
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(InterruptCancels, ASignalBeforeTheJobStartsStillStopsIt)
{
    dw::cli::TerminalProgress progress(false);
    {
        dw::cli::InterruptCancels interrupt(progress);
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_TRUE(progress.cancelled());
        EXPECT_EQ(dw::cli::interruptingSignal(), SIGINT);
        // The job starts: it clears the flag, then names its phase and folders.
        progress.cancel.store(false);
        progress.setPhase("Анализ");
        EXPECT_TRUE(progress.cancelled()) << "the signal that came first is kept";
        progress.cancel.store(false);
        progress.setFolder("/home/");
        EXPECT_TRUE(progress.cancelled());
    }
    // Outside the guard the default action is back.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
