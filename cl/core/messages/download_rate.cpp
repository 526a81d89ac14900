/*
 * Turns byte counts and clock seconds into the progress figures. BodyStart must run first, since
 * Update returns false until then; Update spreads new bytes over a ring of seconds and averages
 * them.
 */
#include "core/download_rate.h"

#include "core/log.h"
#include "core/textconv.h"

#include <algorithm>
#include <cstdio>

namespace cl {

void DownloadRate::BodyStart(long long now, int from_byte) {
    // A retry in the same window starts a new ring: old seconds are not this download's.
    std::fill(std::begin(history_), std::end(history_), 0);
    pos_ = 0;
    body_start_ = last_update_ = now;
    last_done_ = from_byte;
    started_ = true;
}

bool DownloadRate::Update(long long now, int done, int size, DownloadFigures& out) {
    if (!started_) return false;
    // Returning before last_done_ moves leaves these bytes to be counted by the next call.
    if (now <= last_update_ && done != size) return false;
    const int fresh = done - last_done_;
    last_done_ = done;
    const long long secs = now - last_update_;
    LogStep("Got %s new bytes in last %d seconds", lib_comma(fresh), static_cast<int>(secs));
    // A gap of several seconds is shared evenly: 3000 bytes in 3 seconds fill three slots with
    // 1000. With secs 0 the loop body, and so its division, is skipped.
    for (long long i = 0; i < std::min<long long>(secs, 60); i++) {
        history_[pos_] = static_cast<int>(fresh / secs);
        pos_ = (pos_ + 1) % 60;
    }
    const int window = static_cast<int>(std::min<long long>(now - body_start_, 60));
    long long sum = 0;
    for (int i = 0; i < window; i++) sum += history_[i];
    LogStep("Got total of %s bytes over last %d seconds", lib_comma(static_cast<int>(sum)), window);
    if (window <= 0) return false;
    last_update_ = now;
    if (size == 0) return false;
    out.done = done;
    out.size = size;
    out.rate = static_cast<double>(sum) / 1024.0 / window;
    out.percent = static_cast<double>(done) * 100.0 / size;
    // With window 10, sum 51200 and 102400 bytes to go, this gives 20 seconds.
    out.left = sum > 0 ? static_cast<long long>(static_cast<double>(window) * (size - done) / static_cast<double>(sum))
                       : -1;
    return true;
}

std::string DownloadTimeLeft(long long left) {
    char text[64];
    // For example, 3725 gives "1:02:05".
    const int minutes = static_cast<int>(left / 60 % 60), seconds = static_cast<int>(left % 60);
    std::snprintf(text, sizeof text, "%lld:%s%d:%s%d", left / 3600, minutes < 10 ? "0" : "", minutes,
                  seconds < 10 ? "0" : "", seconds);
    return text;
}

}  // namespace cl
