#include "builder/progress.h"

#include <algorithm>
#include <string>

namespace {

std::string megabytes(size_t bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(FILE* stream, bool shown, std::chrono::milliseconds delay)
    : stream_(stream), delay_(delay), start_(std::chrono::steady_clock::now()), phase_start_(start_) {
    if (shown) thread_ = std::thread([this] { run(); });
}

ProgressBar::~ProgressBar() { stop(); }

void ProgressBar::begin(const char* phase, size_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_start_ = std::chrono::steady_clock::now();
    total_ = total;
    done_ = 0;
    phase_ = phase;
}

void ProgressBar::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (drawn_) {
        fputs("\r\033[K", stream_);
        fflush(stream_);
        drawn_ = false;
    }
}

std::string ProgressBar::line(const char* phase, size_t done, size_t total, double seconds) {
    const int width = 24;
    char head[32];
    snprintf(head, sizeof head, "%-12s", phase);
    std::string text = head;
    if (total) {
        done = std::min(done, total);
        int filled = static_cast<int>(static_cast<double>(done) * width / static_cast<double>(total));
        char share[16];
        snprintf(share, sizeof share, "%3.0f%%", 100.0 * static_cast<double>(done) / static_cast<double>(total));
        text += "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] " + share + "  " +
                megabytes(done) + " of " + megabytes(total);
    } else {
        text += megabytes(done);
    }
    if (seconds > 0.2 && done) {
        char rate[32];
        snprintf(rate, sizeof rate, ", %.1f MB/s", static_cast<double>(done) / 1e6 / seconds);
        text += rate;
    }
    return text;
}

void ProgressBar::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) {
        auto now = std::chrono::steady_clock::now();
        const char* phase = phase_;
        if (!phase || now - start_ < delay_) continue;
        double seconds = std::chrono::duration<double>(now - phase_start_).count();
        fprintf(stream_, "\r\033[K%s", line(phase, done_, total_, seconds).c_str());
        fflush(stream_);
        drawn_ = true;
    }
}
