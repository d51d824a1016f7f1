// The progress bar of sea build on a terminal: the phase under way (reading
// the files, compressing, writing), its share done, the amount and the rate,
// redrawn a few times a second by a thread of its own. It shows only once
// the build has taken a second, so a quick build prints nothing but its
// summary, and the line is cleared when it ends.
#pragma once

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ProgressBar {
public:
    // Draws on STREAM; a bar that is not shown only counts.
    ProgressBar(FILE* stream, bool shown, std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // A new phase of TOTAL bytes (0: of no known size), none done yet.
    void begin(const char* phase, size_t total);
    void set_done(size_t done) { done_ = done; }
    const char* phase() const { return phase_; }
    // The counter of the phase's bytes done, for work that counts itself.
    std::atomic<size_t>& done() { return done_; }
    // Ends the display and clears its line.
    void stop();

    // One drawing of the bar (without the line's clearing), for the tests.
    static std::string line(const char* phase, size_t done, size_t total, double seconds);

private:
    void run();
    FILE* stream_;
    std::chrono::milliseconds delay_;
    std::chrono::steady_clock::time_point start_, phase_start_;
    std::atomic<const char*> phase_{nullptr};
    std::atomic<size_t> done_{0}, total_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool drawn_ = false;
    std::thread thread_;
};
