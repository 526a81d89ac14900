// Rows of the Messages tab's list: pictures by state, the columns behind
// them, bold unread rows and the colours of sent and urgent messages.
#include "DComponents/IListBox.h"
#include "core/colors.h"
#include "core/message_list.h"
#include "core/message_rows.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "forms/appearance.h"
#include "pixels.h"
#include "testsupport.h"
#include "ui/main/MessageRows.h"

#include <QStyleFactory>
#include <memory>
#include <gtest/gtest.h>

#include "lang_env.h"

using namespace cl;

namespace {

using cltest::Bounds;

QPixmap Solid(QRgb colour) {
    QPixmap p(16, 13);
    p.fill(QColor(colour));
    return p;
}

// The pixels of the rectangle that are not the background.
int ink(const QImage& img, const QRect& r, QRgb background) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) n += img.pixel(x, y) != background;
    return n;
}

// The first column holding a pixel other than the background, from x on; -1 when none.
int first_ink(const QImage& img, const QRect& r, int x, QRgb background) {
    for (; x <= r.right(); x++)
        for (int y = r.top(); y <= r.bottom(); y++)
            if (img.pixel(x, y) != background) return x;
    return -1;
}

class MessageRowsUi : public cltest::LangTest {
protected:
    std::vector<QPixmap> images;
    MessageRowSources s;
    int list_type = 0;
    std::unique_ptr<IListBox> owned;
    IListBox* list_ = nullptr;
    void SetUp() override {
        LangTest::SetUp();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        PrefsReset();
        MessagesClear();
        TMain_Menu::MessageListState() = TMain_Menu::message_list_state{};
        for (int i = 0; i < 10; i++) images.push_back(Solid(qRgb(10 * i, 0, 200)));
        s.message_images = &images;
        s.column_widths = [] { return std::vector<int>{160, 100, 9999}; };
        s.list_type = [this] { return list_type; };
        owned = std::make_unique<IListBox>();
        list_ = owned.get();
        QFont f = list_->font();
        f.setStyleStrategy(QFont::NoAntialias);
        list_->setFont(f);
        list_->ItemHeight = 13;
        list_->resize(600, 80);
        list_->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool selected) {
            MessageDrawItem(s, list_, c, i, r, selected);
        };
    }
    void TearDown() override {
        MessagesClear();
        TMain_Menu::MessageListState() = TMain_Menu::message_list_state{};
        PrefsReset();
        ColorSchemeReset();
        owned.reset();
        LangTest::TearDown();
    }
    // The messages as rows 0.. of the list.
    void rows(const std::vector<message>& list_messages) {
        auto& st = TMain_Menu::MessageListState();
        for (const message& m : list_messages) {
            st.message_rows.push_back(messages_len);
            MessagesAdd(m);
            list_->addItem("");
        }
        st.message_row_count = static_cast<int>(list_messages.size());
        list_->addItem("");  // one row past the messages
        list_->show();
    }
    QImage grab() { return list_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect row(int i) { return list_->visualItemRect(list_->item(i)); }
};

message simple(int mid, const std::string& from) {
    message m;
    m.mid = mid;
    m.from.display = from;
    m.send_date = "Dec 27";
    m.send_time = "8:03";
    m.body = "hello from bob";
    return m;
}

TEST_F(MessageRowsUi, PicturesThenColumnsBehindThem) {
    message draft = simple(1, "Bob");
    draft.msg_type = 3;
    draft.is_trash = draft.is_marked = draft.is_read = true;
    message unread = simple(2, "Bob");
    rows({draft, unread});
    const QImage img = grab();
    const QRect r0 = row(0), r1 = row(1), r2 = row(2);
    const int y = r0.center().y();
    EXPECT_EQ(img.pixel(r0.left() + 8, y), images[2].toImage().pixel(0, 0));
    EXPECT_EQ(img.pixel(r0.left() + 24, y), images[1].toImage().pixel(0, 0));
    EXPECT_EQ(img.pixel(r0.left() + 40, y), images[0].toImage().pixel(0, 0));
    const QRgb background = img.pixel(r2.left() + 1, r2.top() + 1);
    // The Date text starts 2 pixels behind the three pictures.
    const int date = first_ink(img, r0, r0.left() + 48, background);
    EXPECT_GE(date, r0.left() + 50);
    EXPECT_LE(date, r0.left() + 52);
    // One picture for the unread message, its text at 18.
    EXPECT_EQ(img.pixel(r1.left() + 8, r1.center().y()), images[6].toImage().pixel(0, 0));
    const int date1 = first_ink(img, r1, r1.left() + 16, background);
    EXPECT_GE(date1, r1.left() + 18);
    EXPECT_LE(date1, r1.left() + 20);
    // The row past the messages: its background only.
    EXPECT_EQ(Bounds(img, background, r2), r2);
}

TEST_F(MessageRowsUi, PicturesTallerThanTheRowAreScaledIntoSquares) {
    for (int i = 0; i < 10; i++) {
        QPixmap tall(16, 20);
        tall.fill(QColor(qRgb(10 * i, 0, 200)));
        images[static_cast<size_t>(i)] = tall;
    }
    message draft = simple(1, "Bob");
    draft.msg_type = 3;
    draft.is_trash = draft.is_marked = draft.is_read = true;
    rows({draft});
    const QImage img = grab();
    const QRect r0 = row(0), r1 = row(1);
    ASSERT_EQ(r0.height(), 13);
    const QRgb background = img.pixel(r1.left() + 1, r1.top() + 1);
    // Each picture a 13-pixel square at its 16-pixel step, top to bottom of the row.
    const int pictures[] = {2, 1, 0};
    for (int k = 0; k < 3; k++) {
        const QRgb colour = images[static_cast<size_t>(pictures[k])].toImage().pixel(0, 0);
        const int x = r0.left() + 16 * k;
        EXPECT_EQ(img.pixel(x + 6, r0.top()), colour) << k;
        EXPECT_EQ(img.pixel(x + 6, r0.bottom()), colour) << k;
        EXPECT_EQ(img.pixel(x + 12, r0.center().y()), colour) << k;
        EXPECT_EQ(img.pixel(x + 14, r0.center().y()), background) << k;
    }
}

TEST_F(MessageRowsUi, UnreadRowsAreBold) {
    message read = simple(1, "Bob"), unread = simple(2, "Bob");
    read.is_read = true;
    rows({read, unread});
    const QImage img = grab();
    const QRgb background = img.pixel(row(2).left() + 1, row(2).top() + 1);
    // Past the pictures, the same texts: the bold one has more ink.
    QRect t0 = row(0).adjusted(18, 0, 0, 0), t1 = row(1).adjusted(18, 0, 0, 0);
    EXPECT_GT(ink(img, t1, background), ink(img, t0, background) * 11 / 10);
}

TEST_F(MessageRowsUi, SentAndUrgentColours) {
    message sent = simple(1, "ann"), urgent = simple(2, "Bob");
    sent.msg_type = 1;
    sent.is_read = urgent.is_read = true;
    urgent.priority = 1;
    rows({sent, urgent});
    const QRgb unimportant = LookupQColor(ColorUnimportantText()).rgb();
    const QRgb important = LookupQColor(ColorImportantText()).rgb();
    QImage img = grab();
    EXPECT_FALSE(Bounds(img, unimportant, row(0)).isEmpty());
    EXPECT_FALSE(Bounds(img, important, row(1)).isEmpty());
    // In the view "Received" a sent message has the ordinary colour.
    list_type = TMain_Menu::kViewReceived;
    img = grab();
    EXPECT_TRUE(Bounds(img, unimportant, row(0)).isEmpty());
    // A selected row keeps the selection colours.
    list_type = 0;
    list_->item(1)->setSelected(true);
    img = grab();
    EXPECT_TRUE(Bounds(img, important, row(1)).isEmpty());
}

}  // namespace
