// The login window and the single-instance check of a normal start.
#include "app.h"
#include "lang_env.h"
#include "core/files.h"
#include "core/instance.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "platform/fake/instance_fake.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/login/MivraStart.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class LoginWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
    }
    void TearDown() override {
        SetModalHook(nullptr);
        platform::set_instance(nullptr);
    }
    std::unique_ptr<TLoginForm> make() {
        context = std::make_unique<ClientContext>(CurrentContext());
        return std::make_unique<TLoginForm>(*context);
    }
    platform::FakeInstance inst;
    std::unique_ptr<ClientContext> context;
};

}  // namespace

TEST_F(LoginWindow, FreshWindowHasItsCreationValuesAndControls) {
    auto w = make();
    EXPECT_EQ(Login(), w.get());
    EXPECT_EQ(w->windowTitle(), "Kestrum Login");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->last_local_draft_mid, 100000000);
    EXPECT_EQ(w->last_mid + w->first_mid + w->last_all_mid + w->login_id, 0);
    EXPECT_TRUE(w->ApplyLanguageOnShow);
    EXPECT_TRUE(w->AskNewInstance);
    EXPECT_EQ(w->UserBox->title(), "User Name");
    EXPECT_EQ(w->PassBox->title(), "Password");
    EXPECT_EQ(w->UserBox->width(), 180);
    EXPECT_EQ(w->PassBox->width(), 180);
    EXPECT_EQ(w->t_password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w->UpgradeButton->isHidden());
    EXPECT_TRUE(w->CreateButton->isHidden());
    EXPECT_TRUE(w->GuesIButton->isHidden());
    EXPECT_TRUE(w->LangBox->isHidden());
    w.reset();
    EXPECT_EQ(Login(), nullptr);
}

// "Save Password" shows its caption whole at the right of what shows of its
// row, at the forms' own font and at a large one in a window narrower than
// its design.
TEST_F(LoginWindow, SavePasswordStandsWholeAtTheRowsRightAtEveryFontSize) {
    cltest::FontSizeScope fonts;
    auto w = make();
    w->show();
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        w->DoLang();
        if (size) w->resize(1000, w->height());
        QCoreApplication::processEvents();
        ICheckBox* box = w->SavePassword;
        EXPECT_GE(box->width(), box->sizeHint().width());
        const int right = box->mapTo(w.get(), QPoint(box->width(), 0)).x();
        EXPECT_LE(right, w->width());
        EXPECT_GE(right, w->width() - 2 * box->fontMetrics().height()) << "at the row's right";
    }
}

TEST_F(LoginWindow, MarkerFileStartsWithoutTheQuestion) {
    ASSERT_TRUE(ktest::write_file(FilePath("NewInstanceConfirm.dat"), ""));
    EXPECT_FALSE(make()->AskNewInstance);
}

TEST_F(LoginWindow, EnableAllAlsoCoversTheConfigureMenu) {
    auto w = make();
    w->EnableAll(false);
    EXPECT_FALSE(w->ConfigureMenu->isEnabled());
    EXPECT_FALSE(w->LoginButton->isEnabled());
    EXPECT_FALSE(w->c_username->isEnabled());
    EXPECT_FALSE(w->SavePassword->isEnabled());
    w->EnableAll(true);
    EXPECT_TRUE(w->ConfigureMenu->isEnabled());
    EXPECT_TRUE(w->t_password->isEnabled());
}

TEST_F(LoginWindow, EnterStartsALoginAndEscapeDoesNotClose) {
    auto w = make();
    w->show();
    w->c_username->setEditText("ann");
    QTest::keyClick(w->t_password, Qt::Key_A);
    QTest::keyClick(w->t_password, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    // No server is configured: the login stops there and says so.
    w->status->Panels()[0].text.clear();
    QTest::keyClick(w->t_password, Qt::Key_Return);
    EXPECT_NE(w->status->Panels()[0].text.find("Can't login until you have specified a Kestrum Server"),
              std::string::npos)
        << w->status->Panels()[0].text;
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(TLogin::self().Controls.c_username, "ann");
    EXPECT_EQ(TLogin::self().Controls.t_password, "a");
}

TEST_F(LoginWindow, FocusGoesToThePasswordOnlyWhenANameIsThere) {
    auto w = make();
    w->show();
    struct Row {
        const char* name;
        const char* password;
        QWidget* want;
    } rows[] = {{"ann", "", w->t_password}, {"ann", "pw", w->c_username}, {"", "", w->c_username}};
    for (const auto& r : rows) {
        w->c_username->setEditText(r.name);
        w->t_password->setText(r.password);
        w->DoFocus();
        QWidget* f = w->focusWidget();
        bool in_want = f == r.want || (f && r.want->isAncestorOf(f));
        EXPECT_TRUE(in_want) << r.name << "/" << r.password;
    }
}

TEST_F(LoginWindow, SingleInstanceCheck) {
    struct Row {
        bool lock_free, other_running, marker;
        int answer;  // of the question; -1 when none may come
        bool go_on, asked, focus_posted, listening;
    } rows[] = {
        {true, false, false, -1, true, false, false, true},   // the first instance
        {false, false, false, -1, true, false, false, false}, // lock held, nobody answers
        {false, true, true, -1, true, false, false, false},   // the marker: no question
        {false, true, false, 0, false, true, true, false},    // Cancel: the first comes forward
        {false, true, false, 1, true, true, false, false},    // Start a New Instance
    };
    for (const auto& r : rows) {
        std::string shown = std::to_string(&r - rows);
        ::unlink(FilePath("NewInstanceConfirm.dat").c_str());
        if (r.marker) ktest::write_file(FilePath("NewInstanceConfirm.dat"), "");
        inst = platform::FakeInstance{};
        inst.lock_free = r.lock_free;
        inst.other_running = r.other_running;
        bool asked = false;
        SetModalHook([&](const ModalQuestion& q) {
            asked = true;
            EXPECT_EQ(q.text, "Kestrum is already running. Do you want to");
            return ModalAnswer{r.answer, ""};
        });
        auto w = make();
        EXPECT_EQ(SingleInstanceCheck(*w), r.go_on) << shown;
        EXPECT_EQ(asked, r.asked) << shown;
        EXPECT_EQ(w->OwnsInstanceMutex, r.lock_free) << shown;
        EXPECT_EQ(!inst.posts.empty() && inst.posts[0] == "KestrumFocusNow", r.focus_posted) << shown;
        EXPECT_EQ(inst.listening, r.listening) << shown;
    }
}

TEST_F(LoginWindow, TickedBoxWritesTheMarker) {
    inst.lock_free = false;
    inst.other_running = true;
    SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, "ticked"}; });
    auto w = make();
    EXPECT_TRUE(SingleInstanceCheck(*w));
    EXPECT_TRUE(lib_exists(FilePath("NewInstanceConfirm.dat").c_str()));
}

TEST_F(LoginWindow, HandOverFileIsReadOnlyAsThisUsersRegularFile) {
    std::string hand_over = FilePath("send_file.txt");
    ASSERT_TRUE(ktest::write_file(hand_over, "/home/ann/report.pdf"));
    EXPECT_EQ(ReadSendFile(), "/home/ann/report.pdf");
    ::unlink(hand_over.c_str());
    std::string target = FilePath("elsewhere.txt");
    ASSERT_TRUE(ktest::write_file(target, "/etc/shadow"));
    ASSERT_EQ(::symlink(target.c_str(), hand_over.c_str()), 0);
    EXPECT_EQ(ReadSendFile(), "");
    // Without a running instance nothing is written.
    EXPECT_FALSE(SendFileToRunning("/tmp/a"));
    inst.other_running = true;
    ::unlink(hand_over.c_str());
    EXPECT_TRUE(SendFileToRunning("/tmp/a"));
    EXPECT_EQ(ReadSendFile(), "/tmp/a");
    struct stat st {};
    ASSERT_EQ(::stat(hand_over.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The running side deletes it; a hand-over while nobody is logged in
    // opens nothing.
    SendFile();
    EXPECT_FALSE(lib_exists(hand_over.c_str()));
    EXPECT_EQ(inst.posts, std::vector<std::string>{"KestrumSendFile"});
}

// ---- Captions.

TEST_F(LoginWindow, CaptionsFollowTheLanguageAndTheButtonsLineUp) {
    LangReset();
    lang_htable_add("%s Login", "%s Anmeldung");
    lang_htable_add("&Upgrade to %s Version %s", "%s &Version %s holen");
    lang_htable_add("&Configure", "&Einstellungen");
    auto w = make();
    EXPECT_EQ(w->windowTitle().toStdString(), "Kestrum Anmeldung");
    EXPECT_EQ(w->ConfigureButton->text().toStdString(), "&Einstellungen");
    EXPECT_EQ(w->UpgradeButton->text().toStdString(), "Kestrum &Version  holen") << "no version offered";
    EXPECT_TRUE(w->UpgradeButton->isHidden());

    w->NewVersionVer = "2.7";
    w->UpgradeButton->show();
    w->GuesIButton->show();
    w->CreateButton->hide();
    w->CreateCaptions();
    EXPECT_EQ(w->UpgradeButton->text().toStdString(), "Kestrum &Version 2.7 holen");
    int left = w->ConfigureButton->x();
    EXPECT_EQ(w->UpgradeButton->x(), left + w->ConfigureButton->width() + 5);
    EXPECT_EQ(w->GuesIButton->x(), w->UpgradeButton->x() + w->UpgradeButton->width() + 5)
        << "the hidden Create button takes no room";

    // While phrases are collected the captions stay.
    lang_set_adding();
    w->NewVersionVer = "3.0";
    w->CreateCaptions();
    EXPECT_EQ(w->windowTitle().toStdString(), "Kestrum Anmeldung");
    EXPECT_EQ(w->UpgradeButton->text().toStdString(), "Kestrum &Version 2.7 holen");
    w.reset();
    auto fresh = make();
    EXPECT_EQ(fresh->windowTitle().toStdString(), "Kestrum Login") << "the form's own caption";
    LangReset();
}

// At the forms' own font and at the sizes the preferences offer, the status
// bar stands wholly inside the window at its bottom edge, below the buttons,
// whatever height its font gives it.
TEST_F(LoginWindow, TheStatusBarStandsWhollyAtTheBottom) {
    const cltest::FormFontsOn fonts_on;
    for (int size : {0, 8, 16, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        auto w = make();
        w->DoLang();
        w->show();
        QCoreApplication::processEvents();
        const QRect bar = w->status->geometry();
        EXPECT_TRUE(w->rect().contains(bar)) << bar.y() << "+" << bar.height() << " in " << w->height();
        EXPECT_EQ(bar.bottom(), w->rect().bottom());
        EXPECT_LE(w->ButtonsPanel->geometry().bottom(), bar.top());
        w->hide();
        w.reset();
    }
}
