// Header list lines and the signature sentences.
#include "../core/gif_writer.h"
#include "testsupport.h"
#include "core/address.h"
#include "core/colors.h"
#include "core/message_list.h"
#include "core/paths.h"
#include "DComponents/drawing.h"
#include "forms/headerlist.h"
#include "forms/user_action.h"

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

#include "users_env.h"

namespace {

using Pics = std::vector<std::string>;

// The message store is shared by the program, so it is emptied on both sides of each test. The
// header lines name a message only by number, and a leftover with the same number could change
// what they say.
class HeaderList : public cltest::UsersTest {
protected:
    void SetUp() override {
        UsersTest::SetUp();
        cl::MessagesClear();
    }
    void TearDown() override {
        cl::MessagesClear();
        UsersTest::TearDown();
    }
    // Stores a message from one fixed sender. Only the global name is given here, which is why the
    // sentences in the line tests speak of "ann@host". The signature states are the numbers tested
    // in the sentence table.
    void AddMessage(int mid, bool encrypted, int sig_state) {
        cl::message m;
        m.mid = mid;
        m.from.hid = 1;
        m.from.uid = 2;
        m.from.global_user_name = "ann@host";
        m.is_encrypted = encrypted;
        m.sig_state = sig_state;
        cl::MessagesAdd(m);
    }
};

TEST_F(HeaderList, SignatureSentencesAndLevels) {
    // Only state 4 yields level 1 and only state 2 yields level 3; the others give 2, including 0
    // and 8, which have no sentence at all.
    struct Row {
        int state;
        const char* sentence;
        int level;
    } rows[] = {{0, "", 2},
                {1, "Signed with invalid digital signature for Ann", 2},
                {2, "Signed with unknown digital signature for Ann", 3},
                {3, "Signed with wrong digital signature for Ann", 2},
                {4, "Signed with recognized digital signature for Ann", 1},
                {5, "Not signed - expected a signature for messages from Ann", 2},
                {6, "Signed by Ann, but message not intended for this chat room", 2},
                {7, "Signed by Ann, but message not sent at this time", 2},
                {8, "", 2}};
    for (const Row& r : rows) {
        // No row expects 0, so a call that failed to write the level would be noticed.
        int level = 0;
        EXPECT_EQ(cl::VerifyResultMessage(r.state, "Ann", &level), r.sentence) << r.state;
        EXPECT_EQ(level, r.level) << r.state;
    }
    // Percent signs in a name must come out unchanged, which would fail if the name were used as a
    // format string. The call also shows that the level pointer may be left out.
    EXPECT_EQ(cl::VerifyResultMessage(4, "50%s%n"), "Signed with recognized digital signature for 50%s%n");
}

TEST_F(HeaderList, LinesByField) {
    AddMessage(10, false, 0);
    AddMessage(11, true, 0);
    AddMessage(12, true, 4);
    AddMessage(13, false, 3);
    AddMessage(14, false, 2);
    // Expected only after the wrong signature of message 13; the unknown signature of message 14
    // goes without it and is not marked important.
    const std::string rc = " (right click for options)";
    cl::HeaderParty none;
    cl::HeaderParty sender{"Ann (online)", "idle", 0x123456};
    // Edge cases of the split: a size in brackets goes to second only when a file name stands
    // before it, and brackets in the wrong order stay in the value. "High" is important but "high"
    // is not. A line starting with a blank keeps its whole text as the value, and one without a
    // colon gets a colon added to its label. Number 99 is never stored, hence the deleted message.
    struct Row {
        std::string item;
        std::string label, value, second;
        Pics pictures;
        bool important, party;
    } rows[] = {
        {"Attachment: file.txt (12 KB)", "Attachment:", " file.txt ", "(12 KB)", {}, true, false},
        {"Encrypted Attachment:(12 KB)", "Encrypted Attachment:", "(12 KB)", "", {}, true, false},
        {"attachment: a) b (c", "attachment:", " a) b (c", "", {}, true, false},
        {"Security: 10", "Security:", "None", "", {}, false, false},
        {"Security: 11", "Security:", "Public key encrypted.", "", {"encrypted.gif"}, false, false},
        {"Security: 12", "Security:", "Public key encrypted. Signed with recognized digital signature for ann@host", "",
         {"signature.gif", "encrypted.gif"}, false, false},
        {"Security: 13", "Security:", "Signed with wrong digital signature for ann@host" + rc, "", {"cross.gif"}, true,
         false},
        {"Security: 14", "Security:", "Signed with unknown digital signature for ann@host", "", {}, false, false},
        {"Security: 99", "Security:", "Message has been deleted", "", {}, false, false},
        {"Priority: High", "Priority:", " High", "", {}, true, false},
        {"Priority: high", "Priority:", " high", "", {}, false, false},
        {"Introduction text: hi", "Introduction text:", " hi", "", {}, true, false},
        {"From: Ann", "From:", "Ann (online)", "idle", {}, false, true},
        {" continued: here", " ", " continued: here", "", {}, false, false},
        {"Subject", "Subject:", "", "", {}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        // For the From line the value and second text come from the sender passed here, not from
        // the item's own "Ann".
        cl::HeaderLine l = cl::HeaderLineFor(r.item, sender, none);
        EXPECT_EQ(l.label, r.label);
        EXPECT_EQ(l.value, r.value);
        EXPECT_EQ(l.second, r.second);
        EXPECT_EQ(l.pictures, r.pictures);
        EXPECT_EQ(l.important, r.important);
        EXPECT_EQ(l.party, r.party);
    }
    // A From line without a sender text is an ordinary line.
    cl::HeaderLine plain = cl::HeaderLineFor("From: Ann", none, none);
    // Without a party the text after the colon is kept as it is, leading blank included.
    EXPECT_EQ(plain.value, " Ann");
    EXPECT_TRUE(plain.second.empty());
    EXPECT_FALSE(plain.party);
}

TEST_F(HeaderList, DrawsLabelPictureAndImportantValue) {
    // The shipped picture: an 8 x 8 green GIF, read through the picture cache.
    cltest::GifWriter cross(8, 8);
    cross.solid(0, 0, 8, 8, 2);
    // The folder must exist before the picture can be written into it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cl::GetPath())));
    ASSERT_TRUE(ktest::write_file(cl::PathFile("cross.gif"), cross.end()));
    // State 3 is the one whose line shows cross.gif.
    AddMessage(13, false, 3);
    QListWidget list;
    list.addItem("Security: 13");
    QImage img(400, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    p.setFont(f);
    cl::HeadersListBoxDrawItem(&list, p, 0, QRect(0, 0, 400, 20), false);
    // Painting has to end before the pixels are read.
    p.end();
    // The label is drawn bold, so its width must be measured with the bold font to find where the
    // picture starts.
    QFont bold = f;
    bold.setBold(true);
    int x = QFontMetrics(bold).horizontalAdvance("Security:");
    // An 8-pixel picture in a 20-pixel row starts at (20 - 8) / 2 = 6 and ends at 13. This checks
    // its top left corner and the next line its bottom right, 7 pixels further each way.
    EXPECT_EQ(QColor(img.pixel(x + 4, 6)), QColor(0, 255, 0));  // the picture, centred
    EXPECT_EQ(QColor(img.pixel(x + 11, 13)), QColor(0, 255, 0));
    // The value follows the picture in the important colour.
    const QColor important = cl::QColorOf(cl::ColorImportantText());
    bool found = false;
    // The search starts beyond the picture, whose last column is x + 11. Smoothed letter edges
    // have mixed colours, so a single pixel of the exact colour is enough.
    for (int xx = x + 16; xx < 400 && !found; xx++)
        for (int y = 0; y < 20 && !found; y++) found = QColor(img.pixel(xx, y)) == important;
    EXPECT_TRUE(found);
}

}  // namespace
