// The chooser of a -sendfile start while another instance is linked: the
// plain entry first, then the kept names; a picked name goes to the running
// instance as its record, the plain entry and an empty list leave the plain
// hand-over, and a cancel sends nothing.
#include "app.h"
#include "core/instance.h"
#include "core/sendto.h"
#include "platform/fake/instance_fake.h"
#include "platform/fake/sendto_fake.h"
#include "ui/main/MivraMainSendTo.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class SendToChooser : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::set_sendto(&kept);
        platform::set_instance(&running);
        running.other_running = true;
        running.record_answer = 1;
        kept.linked = true;
        kept.lists.push_back({{"Send using Kestrum", "Send using Kestrum to", "Send %s using Kestrum",
                               "Send %s using Kestrum to %s"},
                              {"Ann", "--", "Bob", "-", "team"}});
    }
    void TearDown() override {
        platform::set_sendto(nullptr);
        platform::set_instance(nullptr);
    }
    // Once the chooser shows: its texts, then the keys.
    void Answer(std::vector<Qt::Key> keys) {
        QTimer::singleShot(0, [this, keys] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) shown.push_back(a->isSeparator() ? "-" : a->text().toStdString());
            for (Qt::Key k : keys) QTest::keyClick(menu, k);
        });
    }
    platform::FakeSendTo kept;
    platform::FakeInstance running;
    std::vector<std::string> shown;
};

TEST_F(SendToChooser, APickedNameGoesToTheLinkedInstance) {
    Answer({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(TLogin::SendFileChooser("/home/u/notes.txt"), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Send notes.txt using Kestrum", "-", "Ann", "Bob", "-", "team"}));
    EXPECT_EQ(running.records, std::vector<std::string>{platform::kSendFile2Record});
    EXPECT_EQ(running.record_data, std::vector<std::string>{"/home/u/notes.txt\nBob"});
}

TEST_F(SendToChooser, ThePlainEntryANonListAndACancel) {
    Answer({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(TLogin::SendFileChooser("/home/u/notes.txt"), 0) << "the plain entry";
    Answer({Qt::Key_Escape});
    EXPECT_EQ(TLogin::SendFileChooser("/home/u/notes.txt"), -1) << "cancelled";
    EXPECT_TRUE(running.records.empty());
    kept.lists.back().entries.clear();
    EXPECT_EQ(TLogin::SendFileChooser("/home/u/notes.txt"), 0) << "no names: the plain hand-over";
    kept.linked = false;
    EXPECT_EQ(TLogin::SendFileChooser("/home/u/notes.txt"), 0) << "nobody linked";
    EXPECT_TRUE(running.records.empty());
}

}  // namespace
