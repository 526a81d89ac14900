// The preferences window's own logic on an offscreen window: which pages and
// controls the features leave visible, the registered controls filled and
// read back by name with their bounds, the apply paths (nothing sent when
// nothing changed, the details request, a failure keeping the window open),
// the User Details field list, and the translated captions and tree. Then
// the same window against a real kestrumsvr: the details request, restoring
// the defaults, and deleting an account.
#include "../recorded.h"
#include "controller_env.h"
#include "core/controller.h"
#include "core/friend_notices.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/paths.h"
#include "core/folders.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "forms/window_kit.h"
#include "forms/control.h"
#include "DComponents/DTreeTab.h"
#include "core/main_calls.h"
#include "core/user_fields.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/login/MivraLogin.h"
#include "ui/prefs/MivraPreferences.h"
#include "../reset.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace cl;

namespace {

bool TabShown(ui::TPreferencesForm* w, const char* sheet) {
    auto* page = w->findChild<ITabSheet*>(sheet);
    return page && w->MainTab->isTabVisible(w->MainTab->indexOf(page));
}

// The control of that name, made on the page when no group has made it yet.
template <class W>
W* Control(ui::TPreferencesForm* w, const char* name, const char* page = "OtherTab") {
    if (auto* c = w->findChild<W*>(name)) return c;
    auto* c = new W(w->findChild<ITabSheet*>(page));
    c->setObjectName(name);
    return c;
}

std::string Panel(const StatusBar* bar, size_t i) {
    return i < bar->Panels().size() ? bar->Panels()[i].text : "";
}

class PrefsForm : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        LangReset();
        lang_init();
        cltest::ResetClient();
        PrefsReset();
        AccountPermissions() = account_permissions{};
        PrefsUserFields().clear();
        cltest::Posts().clear();
        TMain_Menu::ClearNotices();
        TMain_Menu::SetLocalPrefsBlock(&block);
        w = ui::PreferencesWindow();
    }
    void TearDown() override {
        SetModalHook(nullptr);
        ui::FreePreferencesWindow();
        FreeNewUser();
        TMain_Menu::ClearNotices();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        PrefsUserFields().clear();
        AccountPermissions() = account_permissions{};
        PrefsReset();
        cltest::ResetClient();
        LangReset();
    }
    local_prefs block;
    ui::TPreferencesForm* w = nullptr;
};

// The window's existence is what the font choice and the window housekeeping
// read: while it exists a logged-in user's choice of its font boxes is the
// font in force; once it is gone, the installation's default again.
TEST_F(PrefsForm, ItsExistenceDecidesWhoseFontIsInForce) {
    EXPECT_TRUE(PreferencesFormExists());
    TLogin::self().LoggedIn = true;
    PreferencesFonts() = {"DejaVu Sans", "DejaVu Sans Mono", 22, 9};
    EXPECT_EQ(GetCurrentFontSize(), 22);
    ui::FreePreferencesWindow();
    EXPECT_FALSE(PreferencesFormExists());
    EXPECT_EQ(GetCurrentFontSize(), GetDefaultFontSize());
    w = ui::PreferencesWindow();
    EXPECT_TRUE(PreferencesFormExists());
    TLogin::self().LoggedIn = false;
    PreferencesFonts() = {};
}

TEST_F(PrefsForm, FeaturesDecideThePagesAndControls) {
    // Every feature, but the account may not be changed: no features page.
    TMain::Features() = TMain::FeatureCaps{};
    AccountPermissions().modify_account_allowed = false;
    w->FillForm();
    EXPECT_FALSE(TabShown(w, "FeaturesTab"));
    EXPECT_TRUE(TabShown(w, "TransportsTab"));  // messages on and the server offers gateways
    Controller().ser.gateways = false;
    w->FillForm();
    EXPECT_FALSE(TabShown(w, "TransportsTab"));
    Controller().ser.gateways = true;
    for (const char* page : {"DetailsTab", "StatusTab", "GettingAttentionTab", "InstantMessagesTab", "ChatRoomTab",
                             "HotKeyPage", "OtherTab", "ComposingMessagesPage"})
        EXPECT_TRUE(TabShown(w, page)) << page;
    AccountPermissions().modify_account_allowed = true;
    w->FillForm();
    EXPECT_TRUE(TabShown(w, "FeaturesTab"));

    // Chat rooms alone: the attention and chat pages, none of the message pages.
    auto* transcripts = Control<ICheckBox>(w, "ChatTranscripts", "ChatRoomTab");
    auto* idle = Control<ICheckBox>(w, "IdleCheck", "StatusTab");
    TMain::Features().im = TMain::Features().disc = TMain::Features().ugroups = false;
    w->FillForm();
    for (const char* page : {"GettingAttentionTab", "AttentionSoundTab", "AttVisual", "ChatRoomTab", "HotKeyPage"})
        EXPECT_TRUE(TabShown(w, page)) << page;
    for (const char* page : {"FeaturesTab", "StatusTab", "AttMisc", "InstantMessagesTab", "IMMiscTab", "EmailTab",
                             "TalkTab", "FriendsTab", "PopupLeft", "ComposingMessagesPage", "TransportsTab"})
        EXPECT_FALSE(TabShown(w, page)) << page;
    EXPECT_TRUE(transcripts->isHidden());
    EXPECT_TRUE(idle->isHidden());
    EXPECT_TRUE(w->UseUserGroups->isHidden());
    // The tree holds the shown pages only.
    std::vector<std::string> nodes;
    for (QTreeWidgetItemIterator it(w->PrefTree); *it; ++it) nodes.push_back(StdStr((*it)->text(0)));
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), "Chat Rooms"), nodes.end());
    EXPECT_EQ(std::find(nodes.begin(), nodes.end(), "Instant Messages"), nodes.end());
}

TEST_F(PrefsForm, RegisteredControlsAreFilledAndReadWithinTheirBounds) {
    auto* max_cur = Control<IEdit>(w, "MaxCurMessages");          // 10 - 999999
    auto* aged = Control<IEdit>(w, "HideAgedFriendsTime");        // 0 - 9999
    auto* forward = Control<IEdit>(w, "ForwardToEmailAddress");   // text
    auto* signature = Control<IMemo>(w, "MessageSignature");      // memo
    TPreferences& p = Prefs();
    p.max_cur_messages = 1234;
    p.forward_to_email_address = "a@b.c";
    p.message_signature = "line 1\nline 2";
    p.use_chat_rooms = 0;
    w->FillForm();
    EXPECT_EQ(StdStr(max_cur->text()), "1234");
    EXPECT_EQ(StdStr(forward->text()), "a@b.c");
    EXPECT_EQ(StdStr(signature->toPlainText()), "line 1\nline 2");
    EXPECT_FALSE(w->UseChatRooms->isChecked());
    EXPECT_TRUE(w->UseInstantMessages->isChecked());

    struct Case {
        const char* typed;
        int max_cur, aged;
    } cases[] = {
        {"0", 10, 0},  {"-5", 10, 0},        {"5000000", 999999, 9999}, {"", 10, 0},
        {"abc", 10, 0}, {"12345", 12345, 9999}, {" 77 ", 77, 77},
    };
    for (const Case& c : cases) {
        max_cur->setText(c.typed);
        aged->setText(c.typed);
        w->ParseFormValues();
        EXPECT_EQ(p.max_cur_messages, c.max_cur) << "[" << c.typed << "]";
        EXPECT_EQ(p.hide_aged_friends_time, c.aged) << "[" << c.typed << "]";
    }
    forward->setText("x@y.z");
    signature->setPlainText("sig");
    w->UseChatRooms->setChecked(true);
    w->ParseFormValues();
    EXPECT_EQ(p.forward_to_email_address, "x@y.z");
    EXPECT_EQ(p.message_signature, "sig");
    EXPECT_EQ(p.use_chat_rooms, 1);
}

TEST_F(PrefsForm, ApplyWithoutChangesSendsOnlyThePreferences) {
    w->ShowWithPage(nullptr);
    cltest::Posts().clear();
    w->Apply(false);
    EXPECT_EQ(Panel(w->status, 0), "Preferences Applied");
    ASSERT_EQ(cltest::Posts().size(), 1u);
    EXPECT_NE(cltest::Posts()[0].find("cmd=cmd_set_prefs"), std::string::npos) << cltest::Posts()[0];
    EXPECT_EQ(cltest::Posts()[0].find("update_details"), std::string::npos);
    // The page count and the shown page are kept for the next opening.
    EXPECT_EQ(block.prefs_page_count, w->MainTab->count());
    EXPECT_EQ(block.prefs_page, w->MainTab->currentIndex());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PrefsForm, AFailedDetailsRequestKeepsTheWindowOpenAndUnapplied) {
    w->ShowWithPage(nullptr);
    cltest::Posts().clear();
    w->UseDiscussions->click();  // a feature box counts as a details change
    Prefs().idle_time = 7;
    w->Apply(true);
    EXPECT_EQ(Panel(w->status, 0), "Saving");
    // No server: the request fails when the loop turns.
    QTest::qWait(50);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->state.details_changed);
    EXPECT_TRUE(cltest::Posts().empty());  // nothing applied, so nothing sent
    EXPECT_NE(Panel(w->status, 1), "");
}

TEST_F(PrefsForm, AFieldListWithoutItsStartKeepsTheShownRows) {
    w->ParseUserDetails("uf_start 1:1\r\nuf display:Display Name:help:Ann:::t:1\r\n");
    EXPECT_TRUE(w->state.refill_details);
    ASSERT_EQ(PrefsUserFields().size(), 1u);
    EXPECT_TRUE(AccountPermissions().delete_account_allowed);
    w->FillForm();
    ASSERT_EQ(w->state.details_components.size(), 1u);
    EXPECT_FALSE(w->state.refill_details);
    EXPECT_FALSE(w->DetailsButtonPanel->height() == 0);

    w->ParseUserDetails("result success\r\nmessage done\r\n");
    EXPECT_TRUE(PrefsUserFields().empty());
    EXPECT_FALSE(w->state.refill_details);
    w->FillForm();
    EXPECT_EQ(w->state.details_components.size(), 1u);
}

// The User Details rows in a view wide and narrow: each name shows whole
// (above its field where the row cannot hold both side by side), and a view
// narrower than the rows' least scrolls sideways to all they hold. Following
// the view's width, the rows cut "Confirm Password" beside a whole tree.
TEST_F(PrefsForm, TheDetailsRowsKeepTheirLeastWidthAndTheViewScrollsSideways) {
    w->ParseUserDetails("uf_start 1:2\r\nuf display:Display Name:help:Ann:::t:1\r\n"
                        "uf confirm:Confirm Password:help::::t:1\r\n");
    w->FillForm();
    ASSERT_EQ(w->state.details_components.size(), 2u);
    w->show();
    ASSERT_TRUE(w->FocusPage("User Details"));
    QApplication::processEvents();
    QScrollArea* box = w->DetailsScrollBox;
    for (int width : {420, 200, 90}) {
        SCOPED_TRACE(width);
        box->setFixedWidth(width);
        QApplication::processEvents();
        QWidget* content = box->widget();
        for (const INFO_VALUE& row : w->state.details_components) {
            const QString caption = row.label->text().remove('&');
            EXPECT_GE(row.label->width(), row.label->fontMetrics().horizontalAdvance(caption)) << StdStr(caption);
            const QRect at(row.label->mapTo(content, QPoint(0, 0)), row.label->size());
            EXPECT_LE(at.right(), content->width()) << StdStr(caption);
        }
        const int across = box->horizontalScrollBar()->maximum();
        EXPECT_EQ(across + box->viewport()->width(), std::max(content->width(), box->viewport()->width()))
            << "the view scrolls to all the rows hold";
        if (width == 90) {
            EXPECT_GT(across, 0);
        } else if (width == 420) {
            EXPECT_EQ(across, 0);
        }
    }
}

TEST_F(PrefsForm, AReplyNamingAnotherLanguageRebuildsTheDetailsNextTime) {
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    lang_set_host("prefs,1");
    ASSERT_EQ(lang_add_data("xlt_name Deutsch\r\nxlt_version 1\r\n"), 1);
    ASSERT_EQ(lang_add_data("xlt_name English\r\nxlt_version 1\r\n"), 1);
    lang_set_name("English");
    w->ShowWithPage(nullptr);
    EXPECT_FALSE(w->state.refill_details);
    // Applied and closed: the flag waits for the next showing.
    w->state.close_after_apply = true;
    ui::TPreferencesForm::ApplyCallback(w, "HTTP/1.1 200 OK", "result success\r\ncur_language English\r\n");
    EXPECT_FALSE(w->state.refill_details);
    EXPECT_FALSE(w->isVisible());
    ui::TPreferencesForm::ApplyCallback(w, "HTTP/1.1 200 OK", "result success\r\ncur_language Deutsch\r\n");
    EXPECT_TRUE(w->state.refill_details);
    EXPECT_EQ(lang_current(), "Deutsch");
    // A failed reply changes nothing.
    w->state.refill_details = false;
    ui::TPreferencesForm::ApplyCallback(w, "", "no connection");
    EXPECT_FALSE(w->state.refill_details);
}

TEST_F(PrefsForm, LogoutForgetsTheUsersFieldsAndRows) {
    w->ParseUserDetails("uf_start 0:1\r\nuf display:Display Name:help:Ann:::t:1\r\n");
    w->FillForm();
    Prefs().prefs_received = true;
    ui::PreferencesClearAll();
    EXPECT_TRUE(w->state.details_components.empty());
    EXPECT_TRUE(PrefsUserFields().empty());
    EXPECT_TRUE(w->state.refill_details);
    EXPECT_FALSE(Prefs().prefs_received);
    EXPECT_EQ(w->DetailsButtonPanel->height(), 0);
}

TEST_F(PrefsForm, CaptionsFollowTheLanguage) {
    EXPECT_EQ(StdStr(w->windowTitle()), "Kestrum Preferences");
    EXPECT_EQ(StdStr(w->DeleteAccountButton->text()), "Delete your Kestrum account");
    lang_htable_add("%s Preferences", "%s Einstellungen");
    lang_htable_add("Delete your %s account", "Ihr %s-Konto löschen");
    lang_htable_add("Apply", "Übernehmen");
    lang_htable_add("Show chat rooms", "Chaträume zeigen");
    lang_htable_add("Getting Attention", "Aufmerksamkeit");
    lang_htable_add("Getting Attention - Sound", "Achtung - Ton");
    lang_htable_add("Getting Attention - Visual", "Aufmerksamkeit - Bild");
    w->MainTab->SetActivePage(w->findChild<ITabSheet*>("ChatRoomTab"));
    w->DoLang();
    EXPECT_EQ(StdStr(w->windowTitle()), "Kestrum Einstellungen");
    EXPECT_EQ(StdStr(w->DeleteAccountButton->text()), "Ihr Kestrum-Konto löschen");
    EXPECT_EQ(StdStr(w->ApplyButton->text()), "Übernehmen");
    EXPECT_EQ(StdStr(w->UseChatRooms->text()), "Chaträume zeigen");
    EXPECT_EQ(w->MainTab->ActivePage(), w->findChild<ITabSheet*>("ChatRoomTab"));
    // A sub-page whose group words differ from its group's caption gets a top node of its own.
    QTreeWidgetItem* sound = nullptr;
    std::vector<std::string> tops;
    for (int i = 0; i < w->PrefTree->topLevelItemCount(); i++) {
        QTreeWidgetItem* top = w->PrefTree->topLevelItem(i);
        tops.push_back(StdStr(top->text(0)));
        for (int c = 0; c < top->childCount(); c++)
            if (top->child(c)->text(0).contains("Ton")) sound = top->child(c);
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(StdStr(sound->parent()->text(0).trimmed()), "Achtung");
    EXPECT_NE(std::find(tops.begin(), tops.end(), "Aufmerksamkeit"), tops.end());
    // A caption a group builds from its format is left to the group.
    auto* built = Control<ICheckBox>(w, "BuiltCaption");
    built->setProperty("en_caption", "Keep %s days");
    built->setText("Keep 5 days");
    lang_htable_add("Keep 5 days", "wrong");
    w->DoLang();
    EXPECT_EQ(StdStr(built->text()), "Keep 5 days");
    EXPECT_EQ(StdStr(built->property("en_caption").toString()), "Keep %s days");
    // A second language change starts from the English again.
    LangReset();
    lang_init();
    lang_htable_add("Apply", "Aplicar");
    w->DoLang();
    EXPECT_EQ(StdStr(w->ApplyButton->text()), "Aplicar");
    EXPECT_EQ(StdStr(w->UseChatRooms->text()), "Show chat rooms");
}

TEST_F(PrefsForm, WithLanguageChangesOffTheDesignCaptionsStay) {
    ui::FreePreferencesWindow();
    lang_set_adding();
    lang_htable_add("Apply", "Übernehmen");
    w = ui::PreferencesWindow();
    EXPECT_EQ(StdStr(w->DeleteAccountButton->text()), "Delete your %s account");
    w->DoLang();
    EXPECT_EQ(StdStr(w->ApplyButton->text()), "Apply");
    EXPECT_EQ(StdStr(w->DeleteAccountButton->text()), "Delete your %s account");
}

TEST_F(PrefsForm, TheTestButtonQueuesANotice) {
    w->TesIButton->click();
    std::vector<ok_message_type> n = TMain_Menu::Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, "Test Message");
}

// The controller's check after a login: the server wants the details, so the
// window opens on User Details; shown already, it is only brought forward.
class PrefsSetupCheck : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        ui::FreePreferencesWindow();
        login.reset();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        ControllerOnServer::TearDown();
    }
    local_prefs block;
    std::unique_ptr<ui::TLoginForm> login;
};

TEST_F(PrefsSetupCheck, APendingSetupOpensTheDetailsPage) {
    TMain_Menu::SetLocalPrefsBlock(&block);
    block.prefs_page_count = 30;
    block.prefs_page = 5;  // the page shown last is not the one asked for
    login = std::make_unique<ui::TLoginForm>(*context);
    TLogin::self().LoggedIn = true;
    main->SetupCheck();
    EXPECT_EQ(ui::PreferencesWindowIfMade(), nullptr);  // nothing asked
    Controller().ser.setup_check = true;
    main->SetupCheck();
    ui::TPreferencesForm* w = ui::PreferencesWindowIfMade();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->MainTab->ActivePage(), w->DetailsTab);
    EXPECT_TRUE(w->DetailsLabel->isVisibleTo(w));
    w->SetPage(w->findChild<ITabSheet*>("StatusTab"));
    main->SetupCheck();
    EXPECT_EQ(w->MainTab->ActivePage(), w->findChild<ITabSheet*>("StatusTab"));
    TLogin::self().LoggedIn = false;
}

// ---- Against a real server.

class PrefsFormServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        PrefsReset();
        AccountPermissions() = account_permissions{};
        PrefsUserFields().clear();
        TMain_Menu::SetLocalPrefsBlock(&block);
        ASSERT_EQ(nettest::start_server_with_users(server, {"ann", "carol"}), "");
        // The values' fire-and-forget posts go out through this session.
        TMain::SetPostHandler([this](const std::string& args) {
            posted.push_back(args);
            main->Post(args, nullptr, {});
        });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        TMain::SetPostHandler(nullptr);
        TMain_Menu::Closing() = false;
        TMain_Menu::signing_off = false;
        ui::FreePreferencesWindow();
        FreeNewUser();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        PrefsUserFields().clear();
        AccountPermissions() = account_permissions{};
        ControllerOnServer::TearDown();
        PrefsReset();
        PreferencesFonts() = {};  // the login's block and the window's boxes
    }
    bool LogIn(const std::string& name) {
        main->SetMivraHost("127.0.0.1", server.port, cl::proxy_settings{}, nettest::manager_settings(false));
        bool in = false;
        main->cons->login_success_callback = {[](void* c, const std::string&, const std::string& body) {
                                                  const auto d = cl::TLogin::ReadLoginUserData(body);
                                                  cl::TLogin::LoginSuccessTakeUser(*cl::ui::Main()->cons, d);
                                                  OwnUser().hid = d.hid;
                                                  OwnUser().uid = d.uid;
                                                  *static_cast<bool*>(c) = true;
                                              },
                                              &in};
        main->LoginAndListen(name, name, 0, 0, nullptr);
        return nettest::pump_until([&] { return in && !main->cons->listen_out; }, 20000);
    }
    // The login reply's lines of that name, by curl.
    std::string ServerLine(const std::string& name, const std::string& line) {
        ktest::RunResult r = CurlServer(curl, {"-d", "r_login=1&user=" + name + "&pass=" + name + "&v1=1.6c"});
        std::string out;
        for (size_t at = 0; (at = r.out.find(line, at)) != std::string::npos; at += line.size())
            if (at == 0 || r.out[at - 1] == '\n') out = r.out.substr(at, r.out.find_first_of("\r\n", at) - at);
        return out.empty() ? r.out.substr(0, 200) : out;
    }
    // The whole set as the values' save sends it.
    std::string SavedPrefsArgs() {
        TMain::SetPostHandler([this](const std::string& args) { posted.push_back(args); });
        Prefs().ServerSavePrefs();
        TMain::SetPostHandler([this](const std::string& args) {
            posted.push_back(args);
            main->Post(args, nullptr, {});
        });
        return posted.back();
    }
    bool WaitStatus(ui::TPreferencesForm* w, const std::string& text) {
        return nettest::pump_until([&] { return Panel(w->status, 0) == text; }, 15000);
    }
    std::string curl;
    local_prefs block;
    std::vector<std::string> posted;
};

TEST_F(PrefsFormServer, ChangedDetailsGoToTheServerFirst) {
    ASSERT_TRUE(LogIn("ann"));
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ParseUserDetails(PostAndWait("&cmd=user_setup_data"));
    w->ShowWithPage(w->DetailsTab);
    ASSERT_FALSE(w->state.details_components.empty());
    posted.clear();
    w->UseChatRooms->click();
    EXPECT_TRUE(w->state.details_changed);
    Prefs().idle_time = 2;
    w->Apply(false);
    EXPECT_EQ(Panel(w->status, 0), "Saving");
    EXPECT_TRUE(posted.empty());  // nothing applied before the reply
    ASSERT_TRUE(WaitStatus(w, "Preferences Applied")) << Panel(w->status, 1);
    EXPECT_FALSE(w->state.details_changed);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("cmd=cmd_set_prefs"), std::string::npos);
    // The feature choice reached the server with the details.
    EXPECT_EQ(Prefs().use_chat_rooms, 0);
    EXPECT_TRUE(nettest::pump_until([&] { return ServerLine("ann", "p_use_chat_rooms") == "p_use_chat_rooms 0"; },
                                    10000))
        << ServerLine("ann", "p_use_chat_rooms");
}

TEST_F(PrefsFormServer, RestoringDefaultsAsksThenTakesTheServersValues) {
    ASSERT_TRUE(LogIn("ann"));
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(nullptr);
    Prefs().idle_time = 77;
    // Saved through this session and answered before anything else logs in.
    ASSERT_TRUE(IsSuccess(PostAndWait(SavedPrefsArgs())));
    std::vector<std::string> asked;
    int answer = 0;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{answer, ""};
    });
    // "&No": nothing is sent.
    w->RestoreDefaultsButton->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("restore all your preference values"), std::string::npos);
    EXPECT_NE(Panel(w->status, 0), "Restoring defaults");
    block.prefs_page = 5;
    answer = 1;
    w->RestoreDefaultsButton->click();
    EXPECT_EQ(Panel(w->status, 0), "Restoring defaults");
    ASSERT_TRUE(nettest::pump_until([] { return Prefs().idle_time == 2; }, 15000));
    EXPECT_EQ(ServerLine("ann", "p_idle_time"), "p_idle_time 2");
    // This computer's block starts afresh too.
    EXPECT_EQ(block.prefs_page, local_prefs{}.prefs_page);
}

// Restoring the defaults refills the form and shows or hides pages and
// controls again: the search must still find, on the same page, what it
// found before, and nothing it did not.
TEST_F(PrefsFormServer, ASearchAfterRestoringDefaultsFindsWhatItFoundBefore) {
    ASSERT_TRUE(LogIn("ann"));
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(nullptr);
    struct NoFlashPause {
        int kept = FlashPauseMs();
        NoFlashPause() { FlashPauseMs() = 0; }
        ~NoFlashPause() { FlashPauseMs() = kept; }
    } no_pause;
    struct Found {
        std::string caption;
        QWidget* page;
    };
    auto search = [w](const char* text) {
        w->PrefSearch->setText(text);
        QTest::keyClick(w->PrefSearch, Qt::Key_Return);
        return Found{Caption(w->PrefSearchBox), w->MainTab->ActivePage()};
    };
    const char* texts[] = {"Other Users See You As Idle", "Show additional flashing icon positioned",
                           "Maximum number of messages to download", "no such preference anywhere"};
    std::vector<Found> before;
    for (const char* t : texts) before.push_back(search(t));
    EXPECT_EQ(before[0].caption, "Result 1 of 1");
    EXPECT_EQ(before[0].page, w->findChild<ITabSheet*>("StatusTab"));
    EXPECT_EQ(before[3].caption, "No matching results");
    Prefs().idle_time = 77;  // the defaults' 2 tells that the reply was taken
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    w->MainTab->SetActivePage(w->DetailsTab);
    w->RestoreDefaultsButton->click();
    ASSERT_TRUE(nettest::pump_until([] { return Prefs().idle_time == 2; }, 15000));
    for (size_t i = 0; i < std::size(texts); i++) {
        w->MainTab->SetActivePage(w->DetailsTab);
        const Found after = search(texts[i]);
        EXPECT_EQ(after.caption, before[i].caption) << texts[i];
        // A miss leaves the page as it was, which differs between the rounds.
        if (after.caption != "No matching results") {
            EXPECT_EQ(after.page, before[i].page) << texts[i];
        }
    }
}

TEST_F(PrefsFormServer, DeletingTheAccountLogsOutAndTheLoginFails) {
    ASSERT_TRUE(LogIn("carol"));
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->ShowWithPage(w->DetailsTab);
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{0, ""}; });
    w->DeleteAccountButton->click();
    EXPECT_NE(Panel(w->status, 0), "Deleting User Account");  // "&No" sends nothing
    Prefs().idle_time = 77;  // the defaults' 2 tells that the reply was taken
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    ktest::TempDir dir;
    const std::string log = dir.path() + "/client.log";
    LogReset();
    LogSetPath(log);
    LogBegin(true);
    LogSetLevel(3);
    w->DeleteAccountButton->click();
    ASSERT_TRUE(WaitStatus(w, "User Account Deleted")) << Panel(w->status, 1);
    // The logout runs from the queue once the reply is done with.
    nettest::pump_for(300);
    LogClose();
    LogReset();
    const std::string written = ktest::read_file(log);
    const size_t deleted = written.find("User Account Deleted");
    ASSERT_NE(deleted, std::string::npos) << written.substr(0, 300);
    EXPECT_NE(written.find("INFO:Logout", deleted), std::string::npos) << "no logout after the deletion";
    ktest::RunResult r = CurlServer(curl, {"-d", "r_login=1&user=carol&pass=carol&v1=1.6c"});
    EXPECT_NE(r.out.find("Sorry - login failed - user or password incorrect"), std::string::npos) << r.out;
}

}  // namespace
