// The message window's Encryption menu on the controller: the check marks
// taken from the preferences (and from an encrypted original), the toggles'
// status texts, saving them as defaults, and its shortcuts.
#include "app.h"
#include "core/controller.h"
#include "core/encrypt_keys.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/messages/MivraUserAction.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class UserActionEncrypt : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        ControllerReset();
        Prefs().SetDefaults();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        main = std::make_unique<TMainForm>(*context);
    }
    void TearDown() override {
        main.reset();
        login.reset();
        Prefs().SetDefaults();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        ControllerReset();
    }
    TUserActionWindow* Open() {
        user bob = MakeUser(1, 6, "Bob");
        return qobject_cast<TUserActionWindow*>(main->OpenUserWindow(bob, false));
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
};

TEST_F(UserActionEncrypt, TheMarksStartFromThePreferencesAndEncryptedOriginals) {
    TUserActionWindow* w = Open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->SignMessageMenu->isChecked());
    EXPECT_FALSE(w->EncryptMessageMenu->isChecked());
    EXPECT_TRUE(w->WarnEncryptMenu->isChecked()) << "the warning is on by default";
    EXPECT_FALSE(w->CheckKeysMenu->isChecked());
    EXPECT_TRUE(Prefs().encrypt_warn_user_groups_changing) << "so is the user-group warning";
    EXPECT_EQ(StdStr(w->EncryptMessageMenu->text()), "Encrypt message if possible");
    EXPECT_EQ(StdStr(w->EncryptTopMenu->title()), "E&ncryption");
    EXPECT_FALSE(w->DecryptNowMenu->isVisible()) << "only for chat mode";

    Prefs().encrypt_sign = 1;
    Prefs().encrypt_messages = 1;
    Prefs().encrypt_warn = 0;
    Prefs().encrypt_check_keys_on_send = 1;
    TUserActionWindow* v = Open();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->SignMessageMenu->isChecked());
    EXPECT_TRUE(v->EncryptMessageMenu->isChecked());
    EXPECT_FALSE(v->WarnEncryptMenu->isChecked());
    EXPECT_TRUE(v->CheckKeysMenu->isChecked());

    // The answer to an encrypted message is encrypted.
    Prefs().encrypt_messages = 0;
    TUserActionWindow* r = Open();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->EncryptMessageMenu->isChecked());
    message original;
    original.mid = 40;
    original.is_encrypted = true;
    original.from = MakeUser(1, 6, "Bob");
    r->SetMessage(original, false, false);
    EXPECT_TRUE(r->EncryptMessageMenu->isChecked());
}

TEST_F(UserActionEncrypt, TogglesSayWhatTheyDidAndAreThisWindowsUntilSaved) {
    TUserActionWindow* w = Open();
    ASSERT_TRUE(w);
    struct Row {
        QAction* item;
        const char* on;
        const char* off;
    } rows[] = {
        {w->SignMessageMenu, "Message signature on", "Message signature off"},
        {w->EncryptMessageMenu, "Message encryption on", "Message encryption off"},
        {w->WarnEncryptMenu, "No encryption warning on", "No encryption warning off"},
        {w->CheckKeysMenu, "Key checking on", "Key checking off"},
    };
    for (const Row& row : rows) {
        const bool was = row.item->isChecked();
        row.item->trigger();
        EXPECT_NE(row.item->isChecked(), was) << row.on;
        EXPECT_EQ(w->status->Panels()[0].text, was ? row.off : row.on);
        row.item->trigger();
        EXPECT_EQ(row.item->isChecked(), was) << row.on;
        EXPECT_EQ(w->status->Panels()[0].text, was ? row.on : row.off);
    }
    w->EncryptMessageMenu->trigger();
    w->WarnEncryptMenu->trigger();
    EXPECT_EQ(Prefs().encrypt_messages, 0) << "per window until saved";
    TUserActionWindow* other = Open();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->EncryptMessageMenu->isChecked());
    w->SaveEncryptMenu->trigger();
    EXPECT_EQ(Prefs().encrypt_messages, 1);
    EXPECT_EQ(Prefs().encrypt_warn, 0);
    EXPECT_EQ(Prefs().encrypt_sign, 0);
    EXPECT_EQ(Prefs().encrypt_check_keys_on_send, 0);

    // Ctrl+E from the text works with the menu closed.
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    w->send_text->setFocus();
    const bool before = w->EncryptMessageMenu->isChecked();
    QTest::keyClick(w->send_text, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(w->EncryptMessageMenu->isChecked(), before);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "") << "the shortcut types nothing";
    w->hide();
}

TEST_F(UserActionEncrypt, WithoutAKeyTheItemsAreDisabledAndTheMenuHiddenWithoutEncryption) {
    TUserActionWindow* w = Open();
    ASSERT_TRUE(w);
    // Encryption is not allowed until the own key and certificate are
    // loaded: the menu is not offered and its items cannot be used.
    EXPECT_EQ(w->EncryptTopMenu->menuAction()->isVisible(), encrypt_allow());
    w->EncryptTopMenuClick();
    for (QAction* a : {w->SignMessageMenu, w->EncryptMessageMenu, w->WarnEncryptMenu, w->CheckKeysMenu,
                       w->SaveEncryptMenu, w->DecryptNowMenu})
        EXPECT_EQ(a->isEnabled(), encrypt_private_key_exists()) << StdStr(a->objectName());
    EXPECT_TRUE(w->SetupEncryptionMenu->isEnabled());
}

}  // namespace
