// The administration window's "Default Preferences" page against a socat
// peer, its probe against that peer and against a real kestrumsvr.
#include "admin_support.h"

#include <QKeyEvent>
#include <QTest>
#include <algorithm>

namespace {

using namespace admintest;

std::string Pref(int type, int scope, const std::string& name, const std::string& value, const std::string& help) {
    return "ptype " + std::to_string(type) + "\nztype " + std::to_string(scope) + "\npname " + name + "\npvalue " +
           value + "\nphelp " + help + "\n";
}

class AdminPrefsPage : public AdminWindow {
protected:
    ktest::TempDir fixtures;
    AdminPeer peer;
    // The page shown with the listing as the download's and the save's reply.
    TMainConfig* Load(const std::string& listing, bool save_fails = false) {
        ktest::write_file(fixtures.file("cmd_admin_logs"), "result success\n");
        ktest::write_file(fixtures.file("cmd_default_prefs_new"), listing);
        if (!save_fails) ktest::write_file(fixtures.file("cmd_save_default_prefs"), listing);
        EXPECT_TRUE(peer.start(fixtures.path()));
        Connect(peer.peer.port);
        TMainConfig* w = Open();
        EXPECT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->PrefsTab); }));
        return w;
    }
    std::string Saved(TMainConfig* w) {
        std::string sent;
        TMainConfig::RequestSeen() = [&](const char*, const std::string& args) { sent = args; };
        EXPECT_TRUE(Await(w, [&] { w->SavePrefsButtonClick(); }));
        TMainConfig::RequestSeen() = nullptr;
        return sent;
    }
};

const std::string kListing = "result success\ntop_help Defaults of new users\n" +
                             Pref(0, 1, "idle_on", "0", "Show as idle") + Pref(2, 2, "idle_time", "5", "Minutes") +
                             Pref(4, 3, "signature", "Regards\\nAnn", "Signature") +
                             Pref(1, 5, "max_lines", "", "Lines kept");

TEST_F(AdminPrefsPage, ListsEachPreferenceInTheControlOfItsKindAndSavesEditsOfSeveral) {
    TMainConfig* w = Load(kListing);
    ASSERT_EQ(w->default_prefs.size(), 4u);
    EXPECT_EQ(cl::StdStr(w->PrefsMemo->toPlainText()), "Defaults of new users");
    EXPECT_EQ(cl::StdStr(w->PrefsBox->itemText(0)), "1) Windows Client Only - Show as idle");
    EXPECT_EQ(cl::StdStr(w->PrefsBox->itemText(3)), "4)  - Lines kept");
    EXPECT_EQ(w->PrefsBox->currentIndex(), 0);
    EXPECT_EQ(w->current_pref, 0);
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Windows Client Only - idle_on");
    EXPECT_EQ(cl::StdStr(w->PrefHelp->toPlainText()), "Show as idle");
    EXPECT_TRUE(w->SavePrefsButton->isEnabled());
    EXPECT_FALSE(w->prefs_changed);
    const auto shown = [&] {
        return std::string(w->CheckPref->isVisibleTo(w->PrefsGroupBox) ? "check" : "") +
               (w->TextPref->isVisibleTo(w->PrefsGroupBox) ? "text" : "") +
               (w->MemoPref->isVisibleTo(w->PrefsGroupBox) ? "memo" : "");
    };
    EXPECT_EQ(shown(), "check");
    EXPECT_FALSE(w->CheckPref->isChecked());

    // A click marks the page; the edit is kept when another preference is chosen.
    QTest::mouseClick(w->CheckPref, Qt::LeftButton, {}, QPoint(6, w->CheckPref->height() / 2));
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_TRUE(w->CheckPref->isChecked());
    w->PrefsBox->setCurrentIndex(2);
    EXPECT_EQ(shown(), "memo");
    EXPECT_EQ(cl::StdStr(w->MemoPref->toPlainText()), "Regards\nAnn");
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Web Browser Only - signature");
    w->MemoPref->setPlainText("Bye");
    w->UpdateAllPref->setChecked(true);
    w->PrefsBox->setCurrentIndex(1);
    EXPECT_EQ(shown(), "text");
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "5");
    EXPECT_FALSE(w->UpdateAllPref->isChecked());
    w->TextPref->setText("");  // the value still goes, empty
    EXPECT_EQ(w->default_prefs[0].checked, 1);

    EXPECT_EQ(Saved(w), "&cmd=cmd_save_default_prefs&is_for_all=true&is_idle_on=true&idle_on=checked"
                        "&is_idle_time=true&idle_time=&is_signature=true&select_signature=true&signature=Bye"
                        "&is_max_lines=true&max_lines=");
    // The reply rebuilt the page with the same preference selected and the flag cleared.
    EXPECT_EQ(w->PrefsBox->currentIndex(), 1);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "5");
    EXPECT_FALSE(w->prefs_changed);
    EXPECT_TRUE(w->PrefsBox->isEnabled());
}

TEST_F(AdminPrefsPage, KeysMarkThePageAndAFailedSaveKeepsTheEditsAndEnablesThePage) {
    TMainConfig* w = Load(kListing, true);
    w->PrefsBox->setCurrentIndex(1);
    QTest::keyClick(w->TextPref, Qt::Key_9);
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "59");
    w->prefs_changed = false;
    QTest::keyClick(w->UpdateAllPref, Qt::Key_Shift);
    EXPECT_TRUE(w->prefs_changed);
    w->PrefsBox->setCurrentIndex(2);
    w->prefs_changed = false;
    QTest::keyClick(w->MemoPref->viewport(), Qt::Key_A);
    EXPECT_TRUE(w->prefs_changed);

    EXPECT_NE(Saved(w).find("&is_idle_time=true&idle_time=59&"), std::string::npos);
    EXPECT_EQ(PanelText(w->status, 1), "Invalid Request");
    ASSERT_EQ(w->default_prefs.size(), 4u);
    EXPECT_EQ(w->default_prefs[1].text_value, "59");
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_TRUE(w->SavePrefsButton->isEnabled());
    EXPECT_TRUE(w->PrefsGroupBox->isEnabled());
}

TEST_F(AdminPrefsPage, ARememberedItemPastTheReloadedListSelectsTheFirst) {
    std::string six = "result success\n";
    for (int i = 0; i < 6; ++i) six += Pref(2, 1, "p" + std::to_string(i), std::to_string(i), "H" + std::to_string(i));
    TMainConfig* w = Load(six);
    w->PrefsBox->setCurrentIndex(5);
    std::string five = "result success\n";
    for (int i = 0; i < 5; ++i) five += Pref(2, 1, "q" + std::to_string(i), "v" + std::to_string(i), "G");
    w->SetPreferenceData(five);
    EXPECT_EQ(w->PrefsBox->currentIndex(), 0);
    EXPECT_EQ(w->current_pref, 0);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "v0");
    w->PrefsBox->setCurrentIndex(3);
    w->SetPreferenceData(six);
    EXPECT_EQ(w->PrefsBox->currentIndex(), 3);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "3");
}

TEST_F(AdminPrefsPage, FindStepsWrapsRestartsOnANewTextAndMatchesAllWhenEmpty) {
    TMainConfig* w = Load(kListing);
    const auto find = [&](const char* text) {
        w->FindPref->setText(text);
        w->DoFindPref();
        return PanelText(w->status) + " @" + std::to_string(w->PrefsBox->currentIndex());
    };
    // "idle" is in two names.
    EXPECT_EQ(find("idle"), "Match 1 of 2 @0");
    EXPECT_EQ(find("idle"), "Match 2 of 2 @1");
    EXPECT_EQ(find("idle"), "Match 1 of 2 @0");
    EXPECT_EQ(find("idle"), "Match 2 of 2 @1");
    EXPECT_EQ(find("IDLE_TIME"), "Match 1 of 1 @1");  // a changed text restarts
    EXPECT_EQ(find(""), "Match 1 of 4 @0");
    EXPECT_EQ(find(""), "Match 2 of 4 @1");
    EXPECT_EQ(find("browser only"), "Match 1 of 1 @2");  // the title
    EXPECT_EQ(find("nowhere"), "No matching preferences @2");
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Web Browser Only - signature");
    // Enter in the find edit searches too.
    w->FindPref->setText("lines");
    QTest::keyClick(w->FindPref, Qt::Key_Return);
    EXPECT_EQ(PanelText(w->status), "Match 1 of 1");
    EXPECT_EQ(w->PrefsBox->currentIndex(), 3);
}

TEST_F(AdminPrefsPage, TheUnsavedQuestionIsAskedForThisPage) {
    TMainConfig* w = Load(kListing);
    QTest::mouseClick(w->CheckPref, Qt::LeftButton, {}, QPoint(6, w->CheckPref->height() / 2));
    std::vector<std::string> asked;
    cl::SetModalHook([&](const cl::ModalQuestion& q) {
        asked.push_back(q.text);
        return cl::ModalAnswer{0, ""};
    });
    EXPECT_FALSE(w->CanClose());
    EXPECT_EQ(asked, (std::vector<std::string>{"Default Preference changes have not been saved"}));
}

TEST(AdminProbe, PrefsPageAndAnUneditedSaveAgainstThePeer) {
    AdminPeer peer;
    ASSERT_TRUE(peer.start());
    ktest::RunResult r = AdminProbe(peer.peer.port, {"prefs", "--save"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=",
                                "REQ GET &cmd=cmd_default_prefs_new", "item 1) Web Browser Only - Show as idle",
                                "item 2) Web Browser Only - Minutes",
                                "REQ POST &cmd=cmd_save_default_prefs&is_for_all=true&is_idle_on=true&idle_on=checked"
                                "&is_idle_time=true&idle_time=2",
                                "status "}));
}

// The real server's listing, read and saved back unedited, and read again the same.
TEST(AdminProbe, PrefsPageAgainstARealServer) {
    ktest::ServerRun server;
    ASSERT_TRUE(StartAnnAdmin(server)) << server.proc.out();
    ktest::RunResult r = AdminProbe(server.port, {"prefs", "--save", "--login", "ann", "annpw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    const auto items = [](const std::vector<std::string>& l) {
        std::vector<std::string> out;
        for (const std::string& s : l)
            if (s.rfind("item ", 0) == 0) out.push_back(s);
        return out;
    };
    ASSERT_GT(items(lines).size(), 5u) << r.out;
    EXPECT_EQ(items(lines)[0].rfind("item 1) ", 0), 0u);
    const auto post = std::find_if(lines.begin(), lines.end(), [](const std::string& s) {
        return s.rfind("REQ POST &cmd=cmd_save_default_prefs&is_for_all=true&is_", 0) == 0;
    });
    EXPECT_NE(post, lines.end()) << r.out;
    EXPECT_EQ(lines.back(), "status ") << r.out;
    ktest::RunResult again = AdminProbe(server.port, {"prefs", "--login", "ann", "annpw"});
    EXPECT_EQ(items(Lines(again.out)), items(lines));
}

}  // namespace
