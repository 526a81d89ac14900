// The user-group search window without a server: replies fill and page the
// list, failures keep it, the properties entry opens the editor, and the
// right-click menu.
#include "user_calls.h"
#include "app.h"
#include "popup_captions.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "forms/user_action.h"
#include "ui/friends/FriendWindows.h"
#include "ui/ugroups/UGroup.h"
#include "../reset.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class UGroupSearchWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        PrefsReset();
        cltest::ResetUserState();
        w = new TUGroupSearch;
    }
    void TearDown() override {
        delete w;
        cltest::ResetUserState();
        cltest::ResetClient();
    }
    void Reply(const std::string& body, const std::string& header = "HTTP/1.0 200 OK") {
        w->searching = true;
        w->SearchDone(w->search_generation, header, body);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < w->results->count(); i++) out.push_back(w->results->item(i)->text().toStdString());
        return out;
    }
    std::string Caption() const { return w->ResultsPanel->title().toStdString(); }
    TUGroupSearch* w = nullptr;
};

TEST_F(UGroupSearchWindow, PagesAppendAndTheCaptionCountsAllHeld) {
    EXPECT_EQ(w->windowTitle(), "User Group Search");
    EXPECT_EQ(Caption(), "Results");
    EXPECT_EQ(w->next_from, -1);
    Reply("result success\r\nfrom 0\r\nis_more true\r\nugroup 0:1:4:Sales\r\nugroup 0:0:9:dropped\r\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Sales (Public)"}));
    EXPECT_EQ(Caption(), "Results - 1 match");
    EXPECT_TRUE(w->MoreButton->isEnabled());
    EXPECT_TRUE(w->SearchButton->isEnabled());
    EXPECT_EQ(w->next_from, 0);
    Reply("result success\r\nfrom 2\r\nugroup 1:1:3:team: west\r\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Sales (Public)", "team: west (Personal)"}));
    EXPECT_EQ(Caption(), "Results - 2 matches");
    EXPECT_FALSE(w->MoreButton->isEnabled());
    EXPECT_FALSE(w->searching);
    EXPECT_EQ(w->next_from, 2);

    // A failure or no answer keeps what is listed; Search comes back, More does not.
    w->has_more = true;
    Reply("result failure\r\nmessage Not now\r\n");
    EXPECT_EQ(Lines().size(), 2U);
    EXPECT_EQ(Caption(), "Results - 2 matches");
    EXPECT_TRUE(w->SearchButton->isEnabled());
    EXPECT_FALSE(w->MoreButton->isEnabled());
    Reply("", "");
    EXPECT_EQ(Lines().size(), 2U);

    // A reply to an earlier request is not taken.
    w->SearchDone(w->search_generation - 1, "HTTP/1.0 200 OK", "result success\r\nugroup 0:1:8:late\r\n");
    EXPECT_EQ(Lines().size(), 2U);

    // A change of language resets the caption; the lines stay.
    w->DoLang(1);
    EXPECT_EQ(Caption(), "Results");
    EXPECT_EQ(Lines().size(), 2U);

    w->ClearResults();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Caption(), "Results");
    EXPECT_EQ(w->next_from, -1);
    Reply("result success\r\nfrom 0\r\n");
    EXPECT_EQ(Caption(), "Results - No matches");
}

TEST_F(UGroupSearchWindow, PropertiesOpenTheEditorWithoutJoining) {
    Reply("result success\r\nugroup 0:1:4:Sales\r\n");
    w->UGroupDo(false);  // nothing selected
    EXPECT_TRUE(TMain::UGroupEditors().empty());
    w->results->setCurrentRow(0);
    w->UGroupDo(false);
    const std::vector<TUGroupForm*> editors = TMain::UGroupEditors();
    ASSERT_EQ(editors.size(), 1U);
    EXPECT_EQ(editors[0]->hid, 1);
    EXPECT_EQ(editors[0]->ugid, 4);
    EXPECT_EQ(editors[0]->ugroup_name, "Sales");
    TMain::FreeUGroupEditors();
}

// A right click on a line selects it and offers the three entries; one
// below the lines keeps the selection; with nothing selected no menu shows.
TEST_F(UGroupSearchWindow, TheRightClickMenu) {
    w->show();
    Reply("result success\r\nugroup 0:1:4:Sales\r\nugroup 1:1:5:team\r\n");
    QApplication::processEvents();
    QWidget* view = w->results->viewport();
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(5, 3));
    EXPECT_EQ(w->results->ItemIndex(), 0);
    QTest::mouseClick(view, Qt::RightButton, {}, w->results->visualItemRect(w->results->item(1)).center());
    EXPECT_EQ(w->results->ItemIndex(), 1);
    EXPECT_EQ(cltest::Top(), (std::vector<std::string>{"Add \"team\" to user group list",
                                                       "Properties and members of \"team\"",
                                                       "Send message to \"team\""}));
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(5, view->height() - 3));
    EXPECT_EQ(w->results->ItemIndex(), 1);
    EXPECT_EQ(cltest::Top().size(), 3U);
    SharedPopupMenu()->hide();

    w->results->setCurrentRow(-1);
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(5, view->height() - 3));
    EXPECT_TRUE(cltest::Top().empty());
}

}  // namespace
