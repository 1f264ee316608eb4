/*
 * Shows a one-line progress display on stderr and turns SIGINT and SIGTERM into a cancel request.
 * InterruptCancels points a file-scope Progress pointer at the current job's progress and installs
 * the handler; the handler stores the signal and sets that job's cancel flag. The received signal
 * is never cleared, so keepInterrupt makes any later job that resets its flag stop again.
 * TerminalProgress draws from its own thread every 200 ms under one mutex that the setters also
 * take; finish stops that thread once and erases the line.
 */
#include "cli/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace dw::cli {

namespace {

// Reached only by the handler; null outside an InterruptCancels lifetime, when a signal is only
// recorded.
Progress* interruptedProgress = nullptr;
// volatile sig_atomic_t is the one type a handler may write; it holds the last signal received.
volatile std::sig_atomic_t receivedSignal = 0;

void onInterrupt(int signal)
{
    receivedSignal = signal;
    // The cancel flag is atomic, so setting it from the handler needs no lock.
    if (interruptedProgress)
        interruptedProgress->cancel.store(true, std::memory_order_relaxed);
}

}  // namespace

InterruptCancels::InterruptCancels(Progress& progress)
{
    interruptedProgress = &progress;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

InterruptCancels::~InterruptCancels()
{
    // Default handling returns, so a Ctrl+C after the job has finished ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    interruptedProgress = nullptr;
}

int interruptingSignal() { return receivedSignal; }

void TerminalProgress::keepInterrupt()
{
    // A job starting clears the cancel flag it inherits; a signal that came
    // before it started must still stop it.
    if (receivedSignal != 0)
        requestCancel();
}

TerminalProgress::TerminalProgress(bool enabled) : enabled_(enabled)
{
    // No thread when stderr is not a terminal; finish then only marks the object stopped.
    if (enabled_)
        thread_ = std::thread([this] { run(); });
}

TerminalProgress::~TerminalProgress() { finish(); }

void TerminalProgress::finish()
{
    {
        std::lock_guard lock(mutex_);
        // Makes finish idempotent: an explicit call followed by the destructor's joins and clears
        // only once.
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (enabled_)
        std::fputs("\r\033[K", stderr);
}

void TerminalProgress::setPhase(const std::string& text)
{
    keepInterrupt();
    std::lock_guard lock(mutex_);
    phase_ = text;
}

void TerminalProgress::setFolder(const std::string& text)
{
    keepInterrupt();
    // The phase is always kept, but the folder only when something is drawn.
    if (!enabled_)
        return;
    std::lock_guard lock(mutex_);
    folder_ = text;
}

void TerminalProgress::setAnimation(bool on)
{
    std::lock_guard lock(mutex_);
    animation_ = on;
}

void TerminalProgress::rangeChanged(std::uint64_t, std::uint64_t upper)
{
    std::lock_guard lock(mutex_);
    upper_ = upper;
}

void TerminalProgress::run()
{
    std::unique_lock lock(mutex_);
    // The loop holds the mutex while drawing; wait_for releases it for up to 200 ms, about five
    // frames a second, and finish's notify ends the wait early.
    while (!stopping_) {
        draw();
        wake_.wait_for(lock, std::chrono::milliseconds(200));
    }
}

void TerminalProgress::draw()
{
    struct winsize size {};
    // 80 columns when the terminal size cannot be read.
    int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    static const char* spinner = "|/-\\";
    std::string line = phase_;
    if (animation_) {
        line += ' ';
        line += spinner[frame_++ % 4];
    } else if (upper_ > 0) {
        // A percentage of the range's upper bound: position 50 with upper 200 gives 25%.
        line += ' ' + std::to_string(position.load() * 100 / upper_) + '%';
    }
    QString text = QString::fromStdString(line);
    if (!folder_.empty())
        text += ' ' + QString::fromUtf8(folder_.data(), static_cast<qsizetype>(folder_.size()));
    // QString is cut in UTF-16 units, not in bytes, so a multi-byte character is never split; with
    // 80 columns at most 79 are drawn, keeping the cursor on the same line.
    if (text.size() >= columns)
        text = text.left(columns - 1);  // one line, never wrapped
    std::fprintf(stderr, "\r\033[K%s", text.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace dw::cli
