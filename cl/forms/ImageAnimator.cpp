#include "forms/ImageAnimator.h"

#include "forms/picture_cache.h"

#include <QPixmap>
#include <algorithm>

namespace cl {

ImageAnimator::ImageAnimator(QLabel* image_control, bool resize_flag)
    : resize(resize_flag), timer(net::loop().make_timer([this] { OnTimer(); })), image(image_control) {
    timer->set_interval(0);
    timer->stop();
}

ImageAnimator::~ImageAnimator() {
    Clear();
    timer.reset();
}

void ImageAnimator::Clear() {
    timer->stop();
    frames.clear();
    delays.clear();
}

void ImageAnimator::Show(const DPicture& frame) {
    if (image) image->setPixmap(QPixmap::fromImage(frame.image));
}

bool ImageAnimator::SetImageData(const std::string& data, const std::string& type) {
    loops_left = 1;  // pictures without a loop count play once
    Clear();
    if (!DataToPictures(data, type, frames, delays, loops_left) || frames.empty()) return false;
    if (loops_left == 0) loops_left = -1;
    if (frames.size() == 1) {
        Show(*frames[0]);
        if (resize && image) {
            image->setFixedHeight(frames[0]->Height());
            image->setFixedWidth(frames[0]->Width());
        }
        return true;
    }
    current_frame = 0;
    frame_count = static_cast<int>(frames.size());
    DoImage();
    return true;
}

void ImageAnimator::DoImage() {
    timer->stop();
    if (frame_count <= 0 || frames.empty()) return;
    if (current_frame >= frame_count) {
        // The sequence has just run through.
        current_frame %= frame_count;
        if (loops_left > 0) loops_left--;
        if (loops_left == 0) return;
    }
    current_frame %= frame_count;
    const DPicture& frame = *frames[static_cast<size_t>(current_frame)];
    Show(frame);
    if (resize && image) {
        if (frame.Width() != image->width()) image->setFixedWidth(frame.Width());
        if (frame.Height() != image->height()) image->setFixedHeight(frame.Height());
    }
    const int delay = static_cast<size_t>(current_frame) < delays.size() ? delays[static_cast<size_t>(current_frame)] : 0;
    timer->set_interval(std::max(delay, kMinFrameDelayMs));
    timer->start();
}

void ImageAnimator::OnTimer() {
    current_frame++;
    DoImage();
}

}  // namespace cl
