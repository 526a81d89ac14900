// The image animator: frames on the timer with their delays (at least
// 50 ms), loop counts (0 without end) and the rest on the last frame; the
// control's size by the resize flag. The timer's ticks are called by hand.
#include "../core/gif_writer.h"
#include "app.h"
#include "core/folders.h"
#include "core/paths.h"
#include "forms/ImageAnimator.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Frame i of a GIF from gif() shows entry i % 3, since palette colour 1 is red. Black is reached
// only by a fourth frame in play().
const QRgb kColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};

// A GIF of solid 4 x 4 frames of the palette's colours 1, 2, 3, ...
std::string gif(int frames, int loop /* -1: no loop block */) {
    cltest::GifWriter g;
    // Loop 0 and no loop block are different cases: the first plays without end, the second once.
    if (loop >= 0) g.loop(loop);
    for (int i = 0; i < frames; i++) {
        g.control(0, 10);
        g.solid(0, 0, 4, 4, 1 + i % 3);
    }
    return g.end();
}

std::unique_ptr<DPicture> picture(int w, int h, QRgb colour) {
    auto p = std::make_unique<DPicture>();
    p->image = QImage(w, h, QImage::Format_RGB32);
    p->image.fill(colour);
    return p;
}

// Tests call OnTimer() themselves, so no test waits for real time and the number of ticks is
// exact. The label belongs to the fixture and outlives the animators, which are local to the test
// bodies.
class Animator : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        label.resize(30, 20);
    }
    // One pixel is enough because the pictures are filled with a single colour.
    QRgb shown() const { return label.pixmap().toImage().pixel(0, 0); }
    // Ticks until the timer rests (at most limit): how many ran.
    int ticks_until_rest(ImageAnimator& a, int limit) {
        int n = 0;
        // The limit ends the count for an animation that never rests, so a result equal to the
        // limit can mean "still running".
        while (a.timer->running() && n < limit) {
            a.OnTimer();
            n++;
        }
        return n;
    }
    // Hand-made frames of the given sizes and delays, played from frame 0.
    void play(ImageAnimator& a, const std::vector<QSize>& sizes, const std::vector<int>& delays, int loops) {
        // Fills the animator's fields directly, without decoding anything. sizes and delays need
        // the same length, and DoImage() comes last because it shows frame 0 and sets the timer
        // from these fields.
        a.Clear();
        for (size_t i = 0; i < sizes.size(); i++)
            a.frames.push_back(picture(sizes[i].width(), sizes[i].height(), kColours[i % 4]));
        a.delays = delays;
        a.loops_left = loops;
        a.frame_count = static_cast<int>(sizes.size());
        a.current_frame = 0;
        a.DoImage();
    }
    // Members are built in the order they are declared, and before SetUp() runs. A QLabel needs a
    // QApplication, so this line has to stay above label.
    bool app_ = (cltest::TestApp(), true);  // before the label
    QLabel label;
};

}  // namespace

TEST_F(Animator, SinglePictureIsShownOnceWithoutTimer) {
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "bmp");
    // The length is passed explicitly because a bitmap contains zero bytes, which would cut the
    // string short.
    const std::string bmp(bytes.constData(), static_cast<size_t>(bytes.size()));
    for (bool resize : {false, true}) {
        // resize() stays within the label's minimum and maximum, so both are opened first. A limit
        // left by an earlier pass could otherwise spoil the 30 by 20 starting size.
        label.setMinimumSize(0, 0);
        label.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label.resize(30, 20);
        ImageAnimator a(&label, resize);
        ASSERT_TRUE(a.SetImageData(bmp, "image/bmp"));
        EXPECT_FALSE(a.timer->running());
        EXPECT_EQ(shown(), qRgb(0, 0, 255));
        EXPECT_EQ(label.size(), resize ? QSize(6, 4) : QSize(30, 20)) << "resize " << resize;
    }
    ImageAnimator a(&label, false);
    ASSERT_TRUE(a.SetImageData(gif(1, -1), "image/gif"));
    EXPECT_FALSE(a.timer->running()) << "a one-frame GIF";
}

// Delays 0 and 30 are raised to 50, while 120 and exactly 50 stay as they are.
TEST_F(Animator, FrameDelaysHaveAFloorOfFiftyMilliseconds) {
    ImageAnimator a(&label, false);
    play(a, {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, {0, 30, 120, 50}, -1);
    // play() has already set the timer for frame 0, so three ticks are enough to read all four
    // intervals.
    std::vector<int> intervals{a.timer->interval()};
    for (int i = 0; i < 3; i++) {
        a.OnTimer();
        intervals.push_back(a.timer->interval());
    }
    EXPECT_EQ(intervals, (std::vector<int>{50, 50, 120, 50}));
}

// With three frames, two ticks reach the last one and the third ends the round. One loop therefore
// takes 3 ticks and three loops take 9.
TEST_F(Animator, LoopCountsRunThroughAndRestOnTheLastFrame) {
    struct {
        const char* name;
        int loops;   // as the animator holds it
        int ticks;   // until it rests
    } cases[] = {
        {"once", 1, 3},
        {"three times", 3, 9},
        {"without end", -1, 100},
    };
    for (auto& c : cases) {
        ImageAnimator a(&label, false);
        play(a, {{4, 4}, {4, 4}, {4, 4}}, {100, 100, 100}, c.loops);
        std::vector<QRgb> seen{shown()};
        for (int i = 0; i < 2; i++) {
            a.OnTimer();
            seen.push_back(shown());
        }
        EXPECT_EQ(seen, (std::vector<QRgb>{kColours[0], kColours[1], kColours[2]})) << c.name;
        // Two ticks already ran in the loop above, which leaves 98 of the 100 allowed for the
        // endless case.
        EXPECT_EQ(2 + ticks_until_rest(a, 98), c.ticks) << c.name;
        if (c.loops > 0) {
            EXPECT_EQ(shown(), kColours[2]) << c.name << ": rests on the last frame";
        }
    }
}

TEST_F(Animator, GifLoopCountsFromTheData) {
    ImageAnimator a(&label, false);
    ASSERT_TRUE(a.SetImageData(gif(3, -1), "image/gif"));
    EXPECT_EQ(ticks_until_rest(a, 100), 3) << "no loop block: once";
    ASSERT_TRUE(a.SetImageData(gif(3, 0), "image/gif"));
    // The file's 0 is held as -1, the value play() is given for endless runs.
    EXPECT_EQ(a.loops_left, -1);
    EXPECT_EQ(ticks_until_rest(a, 100), 100) << "loop count 0: without end";
}

TEST_F(Animator, NewDataWhilePlayingStartsAtItsFirstFrame) {
    ImageAnimator a(&label, false);
    ASSERT_TRUE(a.SetImageData(gif(3, 0), "image/gif"));
    // Moves off frame 0, so that the index 0 after the next load proves a restart.
    a.OnTimer();
    EXPECT_EQ(a.current_frame, 1);
    ASSERT_TRUE(a.SetImageData(gif(2, 0), "image/gif"));
    EXPECT_EQ(a.current_frame, 0);
    EXPECT_EQ(a.frames.size(), 2u);
    EXPECT_EQ(shown(), qRgb(255, 0, 0));
    // Data that gives no picture: nothing plays, the control keeps its picture.
    EXPECT_FALSE(a.SetImageData("not a picture", "image/gif"));
    // The failed load has still stopped the old animation and dropped its frames. The label shows
    // red because it keeps its own pixmap, apart from the frames.
    EXPECT_FALSE(a.timer->running());
    EXPECT_TRUE(a.frames.empty());
    EXPECT_EQ(shown(), qRgb(255, 0, 0));
}

// The second frame is wider but lower than the first, so the label has to grow in one direction
// and shrink in the other.
TEST_F(Animator, ResizeFollowsEachFrameOnlyWhenAsked) {
    for (bool resize : {true, false}) {
        label.setMinimumSize(0, 0);
        label.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label.resize(30, 20);
        ImageAnimator a(&label, resize);
        play(a, {{5, 6}, {8, 3}}, {100, 100}, -1);
        // Kept in a copy because the tick changes the label's size.
        QSize first = label.size();
        a.OnTimer();
        EXPECT_EQ(first, resize ? QSize(5, 6) : QSize(30, 20)) << "resize " << resize;
        EXPECT_EQ(label.size(), resize ? QSize(8, 3) : QSize(30, 20)) << "resize " << resize;
    }
}
