// The progress window's figures: bytes per second over a ring of the last
// 60 seconds of this download, the percentage and the time left. The caller
// gives the clock's seconds, so tests run it on a fake clock.
#pragma once

#include <string>

namespace cl {

struct DownloadFigures {
    int done = 0, size = 0;
    double rate = 0;       // K/sec
    double percent = 0;
    long long left = -1;   // seconds; -1 when no bytes came within the window
};

class DownloadRate {
public:
    // The reply header is complete; bytes before from_byte were held already.
    void BodyStart(long long now, int from_byte);
    // A body block: true with the figures to show (at most once a second,
    // and always for the last block once a second has passed).
    bool Update(long long now, int done, int size, DownloadFigures& out);
    bool started() const { return started_; }

private:
    int history_[60] = {};
    int pos_ = 0;
    int last_done_ = 0;
    long long body_start_ = 0, last_update_ = 0;
    bool started_ = false;
};

// "H:MM:SS", hours not wrapped.
std::string DownloadTimeLeft(long long seconds);

}  // namespace cl
