// The administration window's "Default Preferences" page against a real
// kestrumsvr, user1 its administrator: the server's preferences in the
// control of each kind, edits of several saved and read back, a save the
// server cannot store, the search, the close question; the probe against a
// real server. Reloads of a shorter list are fed to the page's reader.
#include "admin_support.h"
#include "admin_server.h"

#include <QKeyEvent>
#include <QTest>
#include <algorithm>

namespace {

using namespace admintest;

class AdminPrefsPage : public cltest::AdminOnServer {
protected:
    // The server started, user1 its administrator and logged in, the page
    // shown with the server's list; null when any of it failed.
    TMainConfig* Load() {
        if (std::string failed = nettest::start_server_with_user1(server); !failed.empty()) {
            ADD_FAILURE() << failed;
            return nullptr;
        }
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "user1"});
        if (made.status != 0 || !LogInUser1()) {
            ADD_FAILURE() << "user1 is no administrator logged in: " << made.out << made.err;
            return nullptr;
        }
        TMainConfig* w = cl::ui::OpenMainConfig();
        w->resize(800, 600);
        if (!Await(w, [&] { w->repaint(); }) || !Await(w, [&] { w->Tabs->setCurrentWidget(w->PrefsTab); })) {
            ADD_FAILURE() << "no reply";
            return nullptr;
        }
        return w;
    }
    std::string Saved(TMainConfig* w) {
        std::string sent;
        TMainConfig::RequestSeen() = [&](const char*, const std::string& args) { sent = args; };
        EXPECT_TRUE(Await(w, [&] { w->SavePrefsButtonClick(); }));
        TMainConfig::RequestSeen() = nullptr;
        return sent;
    }
    // The position of the preference in the page's list, -1 when absent.
    static int At(TMainConfig* w, const std::string& name) {
        for (size_t i = 0; i < w->default_prefs.size(); i++)
            if (w->default_prefs[i].name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no preference " << name;
        return -1;
    }
    static std::string Shown(TMainConfig* w) {
        return std::string(w->CheckPref->isVisibleTo(w->PrefsGroupBox) ? "check" : "") +
               (w->TextPref->isVisibleTo(w->PrefsGroupBox) ? "text" : "") +
               (w->MemoPref->isVisibleTo(w->PrefsGroupBox) ? "memo" : "");
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(AdminPrefsPage, ListsEachPreferenceInTheControlOfItsKindAndSavesEditsOfSeveral) {
    TMainConfig* w = Load();
    ASSERT_TRUE(w);
    ASSERT_GT(w->default_prefs.size(), 100u);
    EXPECT_EQ(cl::StdStr(w->PrefsMemo->toPlainText()).rfind("This page is for changing the preferences for any future users.", 0), 0u);
    // The web's own preferences first, the client's last.
    EXPECT_EQ(cl::StdStr(w->PrefsBox->itemText(0)), "1) Web Browser Only - Number of instant messages per page");
    EXPECT_NE(cl::StdStr(w->PrefsBox->itemText(w->PrefsBox->count() - 1)).find(") Windows Client Only - "),
              std::string::npos);
    EXPECT_EQ(w->PrefsBox->currentIndex(), 0);
    EXPECT_EQ(w->current_pref, 0);
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Web Browser Only - page_size");
    EXPECT_EQ(cl::StdStr(w->PrefHelp->toPlainText()), "Number of instant messages per page");
    EXPECT_EQ(Shown(w), "text");
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "30");
    EXPECT_TRUE(w->SavePrefsButton->isEnabled());
    EXPECT_FALSE(w->prefs_changed);

    // An on/off preference of the client, on by default: a click turns it off and marks the page.
    const int idle = At(w, "idle_on"), signature = At(w, "message_signature"), width = At(w, "compose_width");
    ASSERT_GE(std::min({idle, signature, width}), 0);
    w->PrefsBox->setCurrentIndex(idle);
    EXPECT_EQ(Shown(w), "check");
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Windows Client Only - idle_on");
    EXPECT_TRUE(w->CheckPref->isChecked());
    QTest::mouseClick(w->CheckPref, Qt::LeftButton, {}, QPoint(6, w->CheckPref->height() / 2));
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_FALSE(w->CheckPref->isChecked());
    // A signature is several lines; its new default goes to every user too.
    w->PrefsBox->setCurrentIndex(signature);
    EXPECT_EQ(Shown(w), "memo");
    EXPECT_EQ(cl::StdStr(w->PrefsGroupBox->title()), "Windows Client & Web Browser - message_signature");
    w->MemoPref->setPlainText("Regards\nAnn");
    w->UpdateAllPref->setChecked(true);
    // The edits are kept when another preference is chosen.
    w->PrefsBox->setCurrentIndex(width);
    EXPECT_EQ(Shown(w), "text");
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "60");
    EXPECT_FALSE(w->UpdateAllPref->isChecked());
    w->TextPref->setText("72");
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(idle)].checked, 0);
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(signature)].text_value, "Regards\nAnn");

    const std::string sent = Saved(w);
    EXPECT_EQ(sent.rfind("&cmd=cmd_save_default_prefs&is_for_all=true&is_page_size=true&page_size=30&", 0), 0u) << sent;
    EXPECT_TRUE(Has(sent, "&is_idle_on=true&is_")) << "no value for a preference turned off";
    EXPECT_FALSE(Has(sent + "&", "&idle_on="));
    EXPECT_TRUE(Has(sent, "&is_message_signature=true&select_message_signature=true&message_signature=Regards"));
    EXPECT_TRUE(Has(sent, "&is_compose_width=true&compose_width=72&"));
    EXPECT_TRUE(Has(sent, "&is_custom_text_1=true&custom_text_1=&")) << "an empty text still goes";
    // The reply rebuilt the page from what the server stored, the same preference selected.
    EXPECT_EQ(PanelText(w->status, 1), "");
    EXPECT_EQ(w->PrefsBox->currentIndex(), width);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "72");
    EXPECT_FALSE(w->prefs_changed);
    EXPECT_TRUE(w->PrefsBox->isEnabled());
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(idle)].checked, 0);
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(signature)].text_value, "Regards\nAnn");
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(signature)].update_all, 0);
    // A new download reads the same.
    ASSERT_TRUE(Await(w, [&] { w->GetDefaultPreferences(); }));
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(width)].text_value, "72");
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(idle)].checked, 0);
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(signature)].text_value, "Regards\nAnn");
}

// The defaults' file cannot be written (libc fails its writes, as a full
// disk does): the answer is a failure with the server's reason, the edits
// stay for another try, the page is enabled, and nothing was stored.
TEST_F(AdminPrefsPage, KeysMarkThePageAndAFailedSaveKeepsTheEditsAndEnablesThePage) {
    ktest::libc_faults(server.env, "write:/-4/info.dat:ENOSPC");
    TMainConfig* w = Load();
    ASSERT_TRUE(w);
    const int width = At(w, "compose_width"), signature = At(w, "message_signature");
    ASSERT_GE(std::min(width, signature), 0);
    w->PrefsBox->setCurrentIndex(width);
    QTest::keyClick(w->TextPref, Qt::Key_9);
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "609");
    w->prefs_changed = false;
    QTest::keyClick(w->UpdateAllPref, Qt::Key_Shift);
    EXPECT_TRUE(w->prefs_changed);
    w->PrefsBox->setCurrentIndex(signature);
    w->prefs_changed = false;
    QTest::keyClick(w->MemoPref->viewport(), Qt::Key_A);
    EXPECT_TRUE(w->prefs_changed);

    EXPECT_TRUE(Has(Saved(w), "&is_compose_width=true&compose_width=609&"));
    EXPECT_EQ(PanelText(w->status, 1), "Preferences were not saved");
    ASSERT_GT(w->default_prefs.size(), 100u);
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(width)].text_value, "609");
    EXPECT_TRUE(w->prefs_changed);
    EXPECT_TRUE(w->SavePrefsButton->isEnabled());
    EXPECT_TRUE(w->PrefsGroupBox->isEnabled());
    // Nothing was stored.
    ASSERT_TRUE(Await(w, [&] { w->GetDefaultPreferences(); }));
    EXPECT_EQ(w->default_prefs[static_cast<size_t>(width)].text_value, "60");
}

// A reload that brings fewer preferences than the remembered position: the
// first is selected. The server's list does not shrink between two replies,
// so the shorter list is given to the page's reader as a reply body.
TEST_F(AdminPrefsPage, ARememberedItemPastTheReloadedListSelectsTheFirst) {
    TMainConfig* w = Load();
    ASSERT_TRUE(w);
    const std::string reply = [&] {
        // The server's own lines of its first five preferences.
        std::string five = "result success\n";
        for (int i = 0; i < 5; ++i) {
            const cl::DPrefType& p = w->default_prefs[static_cast<size_t>(i)];
            five += "ptype " + std::to_string(p.type) + "\nztype " + std::to_string(p.scope) + "\npname " + p.name +
                    "\npvalue " + p.text_value + "\nphelp " + p.help + "\n";
        }
        return five;
    }();
    w->PrefsBox->setCurrentIndex(5);
    w->SetPreferenceData(reply);
    EXPECT_EQ(w->PrefsBox->count(), 5);
    EXPECT_EQ(w->PrefsBox->currentIndex(), 0);
    EXPECT_EQ(w->current_pref, 0);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "30");
    // Within the list the position stays, also after a download.
    w->PrefsBox->setCurrentIndex(2);
    ASSERT_TRUE(Await(w, [&] { w->GetDefaultPreferences(); }));
    EXPECT_GT(w->PrefsBox->count(), 100);
    EXPECT_EQ(w->PrefsBox->currentIndex(), 2);
    EXPECT_EQ(cl::StdStr(w->TextPref->text()), "10");
}

TEST_F(AdminPrefsPage, FindStepsWrapsRestartsOnANewTextAndMatchesAllWhenEmpty) {
    TMainConfig* w = Load();
    ASSERT_TRUE(w);
    const int all = static_cast<int>(w->default_prefs.size());
    const int page_width = At(w, "compose_width"), page_height = At(w, "compose_height");
    const auto find = [&](const char* text) {
        w->FindPref->setText(text);
        w->DoFindPref();
        return PanelText(w->status) + " @" + std::to_string(w->PrefsBox->currentIndex());
    };
    const auto at = [](int i) { return " @" + std::to_string(i); };
    // "message writing box" is in two helps.
    EXPECT_EQ(find("message writing box"), "Match 1 of 2" + at(page_width));
    EXPECT_EQ(find("message writing box"), "Match 2 of 2" + at(page_height));
    EXPECT_EQ(find("message writing box"), "Match 1 of 2" + at(page_width));
    EXPECT_EQ(find("Message Writing Box"), "Match 1 of 2" + at(page_width)) << "a changed text restarts";
    EXPECT_EQ(find("COMPOSE_HEIGHT"), "Match 1 of 1" + at(page_height));
    EXPECT_EQ(find(""), "Match 1 of " + std::to_string(all) + at(0));
    EXPECT_EQ(find(""), "Match 2 of " + std::to_string(all) + at(1));
    EXPECT_EQ(find("xyzzy nowhere"), "No matching preferences" + at(1));
    // The title is searched too: its scope text.
    w->FindPref->setText("Windows Client Only - idle_on");
    QTest::keyClick(w->FindPref, Qt::Key_Return);  // Enter searches too
    EXPECT_EQ(PanelText(w->status), "Match 1 of 1");
    EXPECT_EQ(w->PrefsBox->currentIndex(), At(w, "idle_on"));
}

TEST_F(AdminPrefsPage, TheUnsavedQuestionIsAskedForThisPage) {
    TMainConfig* w = Load();
    ASSERT_TRUE(w);
    w->PrefsBox->setCurrentIndex(At(w, "idle_on"));
    QTest::mouseClick(w->CheckPref, Qt::LeftButton, {}, QPoint(6, w->CheckPref->height() / 2));
    std::vector<std::string> asked;
    cl::SetModalHook([&](const cl::ModalQuestion& q) {
        asked.push_back(q.text);
        return cl::ModalAnswer{0, ""};
    });
    EXPECT_FALSE(w->CanClose());
    EXPECT_EQ(asked, (std::vector<std::string>{"Default Preference changes have not been saved"}));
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
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(lines.size(), 3)),
              (std::vector<std::string>{"REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=",
                                        "REQ GET &cmd=cmd_default_prefs_new",
                                        "item 1) Web Browser Only - Number of instant messages per page"}))
        << r.out;
    ASSERT_GT(items(lines).size(), 5u) << r.out;
    const auto post = std::find_if(lines.begin(), lines.end(), [](const std::string& s) {
        return s.rfind("REQ POST &cmd=cmd_save_default_prefs&is_for_all=true&is_page_size=true&page_size=30&", 0) == 0;
    });
    EXPECT_NE(post, lines.end()) << r.out;
    EXPECT_EQ(lines.back(), "status ") << r.out;
    ktest::RunResult again = AdminProbe(server.port, {"prefs", "--login", "ann", "annpw"});
    EXPECT_EQ(items(Lines(again.out)), items(lines));
}

}  // namespace
