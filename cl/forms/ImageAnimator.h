// A downloaded picture in an image control; several frames (an animated
// GIF) play from a timer with their own delays (at least 50 ms each) and
// loop count (0 without end), then rest on the last frame. Made and freed
// by the window that owns the control; GUI thread only.
#pragma once

#include "DComponents/DPicture.h"
#include "net/loop.h"

#include <QLabel>
#include <memory>
#include <string>
#include <vector>

namespace cl {

class ImageAnimator {
public:
    // image: the control (not owned); resize: it takes each frame's size.
    ImageAnimator(QLabel* image, bool resize);
    ~ImageAnimator();
    ImageAnimator(const ImageAnimator&) = delete;
    ImageAnimator& operator=(const ImageAnimator&) = delete;

    // Stops the timer and frees the frames; the control keeps its picture.
    void Clear();
    // Plays the data of the content type from its first frame; false when
    // it gives no picture (the control then keeps what it showed).
    bool SetImageData(const std::string& data, const std::string& type);
    // Shows the current frame and arms the timer for its delay.
    void DoImage();
    // The timer's handler: the next frame.
    void OnTimer();

    int frame_count = 0;
    int current_frame = 0;
    int loops_left = 1;  // -1: without end
    bool resize;
    std::vector<std::unique_ptr<DPicture>> frames;
    std::vector<int> delays;
    std::unique_ptr<net::LoopTimer> timer;
    QLabel* image;

private:
    void Show(const DPicture& frame);
};

// The shortest delay a frame is shown for.
inline constexpr int kMinFrameDelayMs = 50;

}  // namespace cl
