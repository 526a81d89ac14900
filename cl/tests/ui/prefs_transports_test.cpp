// The gateway page on an offscreen preferences window: the list from the
// server's gateways and the user's value, what each selection shows, the
// value an Apply stores (placeholders unchanged, a value read in part kept),
// adding and deleting own gateways, the state label and an import.
#include "app.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/shell.h"
#include "core/main_calls.h"
#include "core/transports.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "platform/fake/shell_fake.h"
#include "testsupport.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsTransports.h"
#include "../reset.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::ui;

namespace {

// Drives the page through two text values. Fill puts the server's list and the user's value into
// the global state and rebuilds the list box, Select moves between its rows, and Read writes the
// controls back to Prefs().jabber_gateways, where the tests compare the whole text. Both values
// hold five fields a gateway after the leading 5, and a user's record is matched to a server
// gateway by its suffix. Language, preferences, client, transport states and modal hook are
// process-wide, so TearDown clears them all after each test.
class TransportPagesTest : public testing::Test {
protected:
    TPreferencesForm* form = nullptr;
    TransportPages* tp = nullptr;
    void SetUp() override {
        cltest::TestApp();
        // The global state is reset before the window is made, so the page starts from known
        // captions and values.
        LangReset();
        lang_init();
        PrefsReset();
        cltest::ResetClient();
        TransportStatusClearAll();
        form = PreferencesWindow();
        tp = TransportPagesOf(form);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // page.
        ASSERT_NE(tp, nullptr);
    }
    void TearDown() override {
        // The hook goes first: the lambdas set by a test refer to its locals, which are gone by
        // now.
        SetModalHook(nullptr);
        FreePreferencesWindow();
        TransportStatusClearAll();
        // An import adds friends: the next test's send menu listed them.
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        cltest::ResetClient();
        PrefsReset();
        LangReset();
    }
    // The shown index returns to 0 before the list is rebuilt, so a second Fill in one test does
    // not start from the row the first one left.
    void Fill(const std::string& server, const std::string& value) {
        Controller().gateway_list = server;
        Prefs().jabber_gateways = value;
        tp->transport_shown_index = 0;
        tp->Fill();
    }
    void Select(int i) { tp->TransportsListBox->setCurrentRow(i); }
    // Each name is followed by a semicolon, so an empty list gives "" and a gateway with an empty
    // name would still show as ";".
    std::string Items() {
        std::string out;
        for (int i = 0; i < tp->TransportsListBox->count(); i++)
            out += tp->TransportsListBox->item(i)->text().toStdString() + ";";
        return out;
    }
    static std::string T(QWidget* w) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
        return "";
    }
};

TEST_F(TransportPagesTest, AServerGatewayShowsItsCaptionsAndButtons) {
    Fill("5|icq.gw|@icq|ICQ|ICQ Number|ICQ Password|", "");
    EXPECT_EQ(Items(), "ICQ;");
    EXPECT_EQ(T(tp->TransportUserNameLabel), "ICQ Number");
    EXPECT_EQ(T(tp->TransportPasswordLabel), "ICQ Password");
    EXPECT_EQ(T(tp->TransportUserName), "");
    // The server decides a gateway's name, suffix and domain; only the login can be edited here.
    for (QWidget* w : std::initializer_list<QWidget*>{tp->TransportName, tp->TransportSuffix, tp->TransportDomain})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(tp->TransportUserName->isEnabled());
    EXPECT_FALSE(tp->GatewayButton->isHidden());
    EXPECT_EQ(T(tp->GatewayButton), "Import ICQ Contact List");
    EXPECT_FALSE(tp->CreateAccountButton->isHidden());
    EXPECT_EQ(T(tp->CreateAccountButton), "Create ICQ Account");
    EXPECT_EQ(T(tp->AddTransportFriendButton), "Add ICQ Friend");
    // No registration page is set: the button opens nothing; a page set in
    // the settings file opens in the browser.
    platform::FakeShell shell;
    // The fake shell is a local, so it must be unset before the test ends. Only EXPECT checks
    // stand in between, and they do not leave the test early.
    platform::set_shell(&shell);
    EXPECT_TRUE(Config.icq_account_page.empty());
    tp->CreateAccountButtonClick();
    EXPECT_TRUE(shell.opened.empty());
    Config.icq_account_page = "https://icq.example/register";
    tp->CreateAccountButtonClick();
    Config.icq_account_page.clear();
    platform::set_shell(nullptr);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://icq.example/register"}));

    // A gateway without a known suffix shows neither button; MSN offers its login hint.
    Fill("5|a.gw|@other|Other|||a.msn|@msn|MSN|||", "");
    Select(0);
    EXPECT_TRUE(tp->GatewayButton->isHidden());
    EXPECT_TRUE(tp->CreateAccountButton->isHidden());
    // The record's caption fields are empty, so the general caption stands in their place.
    EXPECT_EQ(T(tp->TransportUserNameLabel), "Gateway User Name");
    Select(1);
    EXPECT_EQ(T(tp->TransportUserName).substr(0, 1), "@");
    tp->Read();
    EXPECT_EQ(Prefs().jabber_gateways, "") << "the hint alone is no login name";
}

// The labels beside the edits are one column, as wide as the widest
// caption, which a gateway's own captions widen.
TEST_F(TransportPagesTest, TheLabelsAreOneColumnAsWideAsTheWidestCaption) {
    Fill("5|a.gw|@other|Other|||", "");
    form->show();
    form->resize(500, 480);
    ASSERT_TRUE(form->FocusPage("ICQ, MSN, etc."));
    Select(0);
    // Several passes let the layout settle before widths are read.
    for (int i = 0; i < 3; i++) QApplication::processEvents();
    const std::vector<QLabel*> labels = {tp->TransportNameLabel, tp->TransportUserNameLabel, tp->TransportPasswordLabel,
                                         tp->TransportSuffixLabel, tp->TransportDomainLabel};
    int widest = 0;
    for (QLabel* l : labels) widest = std::max(widest, l->sizeHint().width());
    // Without a caption wider than 110 the equal widths below would hold for the fixed column too
    // and prove nothing.
    ASSERT_GT(widest, 110) << "a caption wider than the design's column";
    for (QLabel* l : labels) {
        EXPECT_EQ(l->width(), widest) << l->objectName().toStdString();
        EXPECT_EQ(l->x(), labels[0]->x()) << l->objectName().toStdString();
    }
}

TEST_F(TransportPagesTest, AnApplyStoresLoginsWithThePlaceholdersAsTheyCame) {
    // The user's @gw record has an empty domain and name, as the server's list supplies both. It
    // adds no second row; the Own record, unknown to the server, gets one.
    Fill("5|gw.example|@gw|GatewayX|Number|Password|", "5||@gw||12345|[placeholder]|own.example|@own|Own|x|pw2|");
    EXPECT_EQ(Items(), "GatewayX;Own;");
    tp->Read();
    EXPECT_EQ(Prefs().jabber_gateways, "5||@gw||12345|[placeholder]|own.example|@own|Own|x|pw2|");
    // An edited login is taken; an emptied one leaves the value.
    Select(1);
    tp->TransportUserName->setText("");
    // Leaving row 1 takes over its edits, so the emptied login counts although Read runs with row
    // 0 selected.
    Select(0);
    tp->TransportPassword->setText("new|pw");
    tp->Read();
    // The bar inside the password is stored as a backslash and b, since a plain bar would end the
    // field. The Own record is dropped whole, although it still had the password pw2.
    EXPECT_EQ(Prefs().jabber_gateways, "5||@gw||12345|new\\bpw|");
}

TEST_F(TransportPagesTest, AValueReadInPartIsKeptOnApply) {
    // The second record stops after two of its five fields, so only Own is listed. Storing just
    // the listed rows would lose the rest.
    const std::string cut = "5|own.example|@own|Own|x|pw2|two.example|@two|";
    Fill("", cut);
    EXPECT_EQ(Items(), "Own;");
    tp->Read();
    EXPECT_EQ(Prefs().jabber_gateways, cut);
}

TEST_F(TransportPagesTest, OwnGatewaysAreAddedAndDeleted) {
    Fill("", "5|a.gw|@a|A|u|p|b.gw|@b|B|v|q|c.gw|@c|C|w|r|");
    Select(2);
    EXPECT_TRUE(tp->TransportName->isEnabled());
    EXPECT_EQ(T(tp->GatewayButton), "Delete Gateway");
    tp->GatewayButtonClick();
    EXPECT_EQ(Items(), "A;B;");
    // With the last row deleted, the selection moves to the one before it, from 2 to 1.
    EXPECT_EQ(tp->TransportsListBox->currentRow(), 1);
    EXPECT_EQ(T(tp->TransportSuffix), "@b");
    tp->IButton1Click();
    EXPECT_EQ(Items(), "A;B;New Gateway;");
    tp->TransportName->setText("Mine");
    tp->TransportSuffix->setText("@mine");
    tp->TransportUserName->setText("me");
    tp->Read();
    // The new gateway's domain and password were left empty, yet its record keeps all five fields:
    // nothing, @mine, Mine, me, nothing.
    EXPECT_EQ(Prefs().jabber_gateways, "5|a.gw|@a|A|u|p|b.gw|@b|B|v|q||@mine|Mine|me||");
    EXPECT_EQ(Items(), "A;B;Mine;");

    Fill("", "5|a.gw|@a|A|u|p|");
    tp->GatewayButtonClick();
    EXPECT_EQ(Items(), "");
    EXPECT_EQ(tp->TransportsListBox->currentRow(), -1);
    EXPECT_FALSE(tp->TransportUserName->isEnabled());
    EXPECT_TRUE(tp->GatewayButton->isHidden());
    EXPECT_TRUE(tp->AddTransportFriendButton->isHidden());
    tp->GatewayButtonClick();  // no selection: nothing
    tp->Read();
    // With no gateway left the value is empty text, without the leading 5.
    EXPECT_EQ(Prefs().jabber_gateways, "");
}

TEST_F(TransportPagesTest, TheStateLabelFollowsTheReportedState) {
    form->show();
    Fill("5|icq.gw|@icq|ICQ|||", "");
    // The text holds the state, the suffix and then a message, which is empty here.
    TransportStatusSet("1 @icq ");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; i++) {
        tp->EverySecond();
        seen.push_back(T(tp->TransportStatusLabel));
    }
    // Four ticks show each number of dots once; sorting makes the test independent of where the
    // cycle starts.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Connecting ", "Connecting .", "Connecting ..", "Connecting ..."}));
    TransportStatusSet("0 @icq Login failed");
    tp->EverySecond();
    EXPECT_EQ(T(tp->TransportStatusLabel), "Not Connected (Login failed)");
    form->hide();
    // The states go at logout.
    form->ClearAll();
    EXPECT_TRUE(transport_statuses().empty());
}

TEST_F(TransportPagesTest, AnImportAddsFriendsAndQueuesItsNotice) {
    ktest::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // import reads it. The row with number 0 is not counted, hence one friend from two rows.
    std::ofstream(dir.file("list.clb")) << "x;123;Ann;\nx;0;Zero;\n";
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind + ":" + q.text);
        return ModalAnswer{1, q.kind == "open" ? dir.file("list.clb") : ""};
    });
    TMain_Menu::ok_messages1().clear();
    TMain_Menu::ok_messages2().clear();
    Fill("5|icq.gw|@icq|ICQ|||", "");
    tp->GatewayButtonClick();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("ICQ"), std::string::npos) << asked[0];
    EXPECT_EQ(asked[1].rfind("open:", 0), 0u) << asked[1];
    std::string notices;
    // Both queues are searched, so the test does not depend on which one takes the notice.
    for (auto* q : {&TMain_Menu::ok_messages1(), &TMain_Menu::ok_messages2()})
        for (const ok_message_type& m : *q) notices += m.text;
    EXPECT_NE(notices.find("Successfully imported 1 friends"), std::string::npos) << notices;
    // A cancelled dialog ends the import with no notice.
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    TMain_Menu::ok_messages1().clear();
    TMain_Menu::ok_messages2().clear();
    tp->GatewayButtonClick();
    EXPECT_TRUE(TMain_Menu::ok_messages1().empty() && TMain_Menu::ok_messages2().empty());

    // With the program's contact-list folder present the dialog starts in it.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    // HOME changes before ProgramFilesDir is called and stays so through the click, so the folder
    // made and the one offered follow the same setting.
    setenv("HOME", dir.path().c_str(), 1);
    const std::string folder = ProgramFilesDir() + "/ICQ/Contact List";
    ktest::run_program({"/bin/mkdir", "-p", folder});
    asked.clear();
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind + ":" + q.text);
        return ModalAnswer{1, ""};
    });
    tp->GatewayButtonClick();
    // HOME is put back before the ASSERT, which would leave the test on failure and skip it.
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("Select an ICQ contact list file to import in the following window."), std::string::npos)
        << asked[0];
    EXPECT_EQ(asked[1].rfind("open:" + folder, 0), 0u) << asked[1];
}

}  // namespace
