// The progress bar's line: the phase, the bar and share, the amounts and the
// rate, as the terminal shows it.
#include "builder/progress.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProgressBar, LineShowsTheShareDoneOfAKnownTotal) {
    struct Case {
        const char* phase;
        size_t done, total;
        double seconds;
        std::string line;
    };
    const Case cases[] = {
        {"reading", 0, 200000000, 0.0, "reading     [------------------------]   0%  0.0 MB of 200.0 MB"},
        {"compressing", 50000000, 200000000, 10.0,
         "compressing [######------------------]  25%  50.0 MB of 200.0 MB, 5.0 MB/s"},
        {"writing", 200000000, 200000000, 2.0, "writing     [########################] 100%  200.0 MB of 200.0 MB, 100.0 MB/s"},
        // A counter beyond its total (a file that grew while read) stops at
        // a full bar.
        {"reading", 300000000, 200000000, 0.1, "reading     [########################] 100%  200.0 MB of 200.0 MB"},
        // Packing a stored payload has no total to measure against.
        {"packing", 0, 0, 3.0, "packing     0.0 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressBar::line(c.phase, c.done, c.total, c.seconds), c.line);
}

// A build that ends before the delay draws nothing; a longer one draws the
// phase under way and clears its line at the end.
TEST(ProgressBar, DrawsOnlyAfterItsDelayAndClearsItsLine) {
    for (bool slow : {false, true}) {
        char* text = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&text, &size);
        {
            ProgressBar bar(stream, true, std::chrono::milliseconds(slow ? 0 : 60000));
            bar.begin("reading", 100);
            bar.set_done(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            bar.stop();
        }
        fclose(stream);
        std::string shown(text, size);
        free(text);
        if (slow) {
            EXPECT_NE(shown.find("reading     [############------------]  50%"), std::string::npos) << shown;
            EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}
