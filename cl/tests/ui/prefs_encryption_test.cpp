// The preferences window's encryption pages on an offscreen window, the
// key registered with a real kestrumsvr: what each key state shows and
// enables, the key-size prompt's range, the notice after creating a key
// (success only when the key and certificate are there), and certificate
// entries whose names reach the folder only percent-encoded.
#include "../recorded.h"
#include "../net/net_support.h"
#include "app.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "core/local_prefs.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "forms/appearance.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "testsupport.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsEncryption.h"
#include "../reset.h"

#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

class EncryptionPage : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        std::string failed = nettest::start_server_with_users(server, {"alice", "bob"});
        ASSERT_TRUE(failed.empty()) << failed;
        Config.host = "http://127.0.0.1";
        cltest::ResetClient();
        Controller().ser.encryption_level = 1;  // allowed, nothing made at login
        OwnUser().user_name = "alice";
        PrefsReset();
        TLogin::self() = TLogin::Members{};
        TMain_Menu::ClearNotices();
        cltest::Posts().clear();
        TMain_Menu::SetLocalPrefsBlock(&block);
        MessageCacheSetUser("127.0.0.1:" + std::to_string(server.port) + "-alice");
        encrypt_key_hooks& h = EncryptKeyHooks();
        h.login_user = [] { return std::string("alice"); };
        h.wrap = [](const std::string& t) { return t; };
        h.server_cert = [this] { return server_cert; };
        h.password_prompt = [](const std::string&, const std::string&, bool, std::string& value) {
            value = "pw";
            return true;
        };
        TMain::SetPostHandler([this](const std::string& args) {
            nettest::curl_post(curl, server, "v1=2.6b&auth_user=alice&auth_pass=alice" + args);
        });
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q.title + "|" + q.text);
            if (answers.empty()) return ModalAnswer{0, ""};
            ModalAnswer a = answers.front();
            answers.pop_front();
            return a;
        });
        ASSERT_EQ(encrypt_init(), 1);
        encrypt_lib_set_certificate_dir(MessageCacheFile("certificates"));
        w = ui::PreferencesWindow();
        w->ShowWithPage(w->EncryptionTab);
        p = w->encryption;
    }
    void TearDown() override {
        SetModalHook(nullptr);
        ui::FreePreferencesWindow();
        encrypt_free();
        encrypt_free_cert_cache();
        EncryptKeyHooks() = encrypt_key_hooks{};
        TMain::SetPostHandler(nullptr);
        cltest::Posts().clear();
        TMain_Menu::ClearNotices();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        MessageCacheClear();
        PrefsReset();
        cltest::ResetClient();
        TLogin::self() = TLogin::Members{};
    }
    std::string ServerCopy() {
        return GetItem(nettest::curl_post(curl, server,
                                       "v1=2.6b&auth_user=bob&auth_pass=bob&cmd=get_certificate&uname=alice-localhost")
                        .out,
                    "cert");
    }
    static std::string Text(ZRichEdit* v) { return StdStr(v->toPlainText()); }
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        for (const auto& n : TMain_Menu::ok_messages1()) out.push_back(n.text);
        return out;
    }
    // The key-size prompt answered with these entries, "" for Cancel.
    void CreateKey(std::initializer_list<const char*> typed) {
        for (const char* t : typed) answers.push_back(ModalAnswer{*t ? 1 : 0, t});
        p->CreateKeyButtonClick();
    }
    int Prompts(const char* title) const {
        int n = 0;
        for (const std::string& a : asked) n += a.rfind(std::string(title) + "|", 0) == 0;
        return n;
    }

    std::string curl, server_cert;
    ktest::ServerRun server;
    local_prefs block;
    std::deque<ModalAnswer> answers;
    std::vector<std::string> asked;
    ui::TPreferencesForm* w = nullptr;
    ui::EncryptionPages* p = nullptr;
};

TEST(KeySizeEntry, TheRangeIs2048To65536AndLettersReadAsNothing) {
    struct Row {
        const char* typed;
        int bits;
    } rows[] = {{"2047", -1}, {"2048", 2048}, {"65536", 65536}, {"65537", -1}, {"abc", -1},
                {"", -1},     {"-4096", -1},  {"4096", 4096},   {"99999999999999", -1}};
    for (const Row& r : rows) EXPECT_EQ(ui::KeySizeEntry(r.typed), r.bits) << r.typed;
}

TEST_F(EncryptionPage, WithoutAKeyOnlyCreateAndReloadAreOffered) {
    // The encryption set-up openers bring the window up on this page.
    w->ShowWithPage(w->CertTab);
    ASSERT_EQ(w->MainTab->ActivePage(), w->CertTab);
    TMain_Menu::ShowEncryptionPrefs();
    EXPECT_EQ(w->MainTab->ActivePage(), w->EncryptionTab);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(Text(p->EncryptionStatus).find("you must create or import an existing private key"), std::string::npos);
    EXPECT_EQ(Text(p->pkfilename), "Empty Private Key File: " + encrypt_get_private_key_name());
    EXPECT_TRUE(p->CreateKeyButton->isEnabled());
    EXPECT_TRUE(p->ReloadKeyButton->isEnabled());
    for (QWidget* off : std::initializer_list<QWidget*>{
             p->DeleteKeyButton, p->ChangeKeyPasswordButton, p->certfilename, p->EncryptClearPassword,
             p->EncryptClearPasswordTimeOn, p->EncryptClearPasswordTime, p->EncryptSaveToDisk, p->EncryptSign,
             p->EncryptMessages, p->EncryptWarn, p->EncryptCheckKeysOnSend, p->EncryptNoCertOnServer,
             p->WarnDownloadCerts, p->EncryptWarnUserGroupsChanging})
        EXPECT_FALSE(off->isEnabled()) << StdStr(off->objectName());
}

// Sizes outside the range bring the prompt back with what was typed;
// Cancel at any prompt makes nothing.
TEST_F(EncryptionPage, TheKeySizePromptComesBackUntilInRangeOrCancelled) {
    CreateKey({"2047", "65537", "letters", ""});
    EXPECT_EQ(Prompts("Create private key"), 4);
    EXPECT_FALSE(ktest::file_exists(encrypt_get_private_key_name()) &&
                 !ktest::read_file(encrypt_get_private_key_name()).empty());
    EXPECT_TRUE(Notices().empty());
    EXPECT_NE(asked.front().find("Allowed range is 2048 to 65536"), std::string::npos) << asked.front();
}

TEST_F(EncryptionPage, AKeyMadeHereIsRegisteredAndChangesThePage) {
    CreateKey({"2048"});
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].rfind("Private key successfully created.", 0), 0u);
    EXPECT_NE(Notices()[0].find("\n" + encrypt_get_private_key_name()), std::string::npos);
    EXPECT_FALSE(ServerCopy().empty());
    EXPECT_TRUE(encrypt_is_cert(my_cert));

    // Present, not protected: the key-valid text, the label in the important colour.
    EXPECT_EQ(Text(p->EncryptionStatus).rfind("Your private key is valid", 0), 0u);
    EXPECT_EQ(p->status_colour, ColorWindowText());
    EXPECT_EQ(Text(p->pkfilename), "Existing Private Key File: " + encrypt_get_private_key_name());
    EXPECT_EQ(StdStr(p->ChangeKeyPasswordLabel->text()), "Private key file is not password protected");
    EXPECT_EQ(p->ChangeKeyPasswordLabel->palette().color(QPalette::WindowText), LookupQColor(ColorImportantText()));
    EXPECT_EQ(StdStr(p->ChangeKeyPasswordButton->text()), "Set password");
    EXPECT_TRUE(p->DeleteKeyButton->isEnabled());
    EXPECT_TRUE(p->EncryptSign->isEnabled());
    EXPECT_FALSE(p->EncryptClearPassword->isEnabled());
    EXPECT_FALSE(p->EncryptClearPasswordTimeOn->isEnabled());

    // Not saving messages to disk: the decrypted copies cannot be chosen, and the label does nothing.
    p->SaveMessagesToDisk->setChecked(false);
    p->SaveMessagesToDiskClick();
    EXPECT_FALSE(p->EncryptSaveToDisk->isEnabled());
    const bool before = p->EncryptSaveToDisk->isChecked();
    QTest::mouseClick(p->EncryptSaveToDiskLabel, Qt::LeftButton);
    EXPECT_EQ(p->EncryptSaveToDisk->isChecked(), before);
    p->SaveMessagesToDisk->setChecked(true);
    p->SaveMessagesToDiskClick();
    EXPECT_TRUE(p->EncryptSaveToDisk->isEnabled());

    // Not registered on the server by choice: no status text, a panel 1 high.
    Prefs().encrypt_no_cert_on_server = 1;
    p->EncryptionCheck();
    EXPECT_EQ(Text(p->EncryptionStatus), "");
    EXPECT_EQ(p->EncryptionStatusPanel->height(), 1);
    Prefs().encrypt_no_cert_on_server = 0;

    // Protected: the seconds field waits for its box.
    p->ChangeKeyPasswordButtonClick();
    ASSERT_TRUE(encrypt_private_key_is_password_protected());
    EXPECT_EQ(StdStr(p->ChangeKeyPasswordButton->text()), "Change or clear password");
    EXPECT_TRUE(p->EncryptClearPasswordTimeOn->isEnabled());
    p->EncryptClearPasswordTimeOn->setChecked(false);
    p->EncryptionCheck();
    EXPECT_FALSE(p->EncryptClearPasswordTime->isEnabled());
    QTest::mouseClick(p->EncryptClearPasswordTimeOn, Qt::LeftButton);
    EXPECT_TRUE(p->EncryptClearPasswordTime->isEnabled());

    // A second creation asks first; Cancel keeps the key.
    const std::string key = ktest::read_file(encrypt_get_private_key_name());
    asked.clear();
    answers.push_back(ModalAnswer{0, ""});
    p->CreateKeyButtonClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("You already have a private key."), std::string::npos);
    EXPECT_EQ(ktest::read_file(encrypt_get_private_key_name()), key);
}

// The server holds our certificate but this computer has no key: the copy
// text in the important colour; the key copied here and reloaded, the page
// shows it valid.
TEST_F(EncryptionPage, ARegisteredCertificateWithoutTheKeyAsksForItsCopy) {
    CreateKey({"2048"});
    const std::string key = ktest::read_file(encrypt_get_private_key_name());
    ASSERT_FALSE(key.empty());
    encrypt_free();
    ASSERT_TRUE(ktest::write_file(encrypt_get_private_key_name(), ""));
    std::remove(MessageCacheFile("certificate.txt").c_str());
    server_cert = GetItem(nettest::curl_post(curl, server, "r_login=1&user=alice&pass=alice&v1=2.6b").out, "cert");
    ASSERT_FALSE(server_cert.empty());
    ASSERT_EQ(encrypt_init(), 1);
    ASSERT_TRUE(encrypt_must_copy_private_key());
    p->EncryptionCheck();
    EXPECT_EQ(Text(p->EncryptionStatus), encrypt_copy_message());
    EXPECT_EQ(p->status_colour, ColorImportantText());
    EXPECT_FALSE(p->DeleteKeyButton->isEnabled());

    TMain_Menu::ClearNotices();
    ASSERT_TRUE(ktest::write_file(encrypt_get_private_key_name(), key));
    p->ReloadKeyButtonClick();
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].rfind("Private key successfully loaded", 0), 0u);
    EXPECT_EQ(Text(p->EncryptionStatus).rfind("Your private key is valid", 0), 0u);
    EXPECT_TRUE(p->DeleteKeyButton->isEnabled());
}

// A creation that fails says so, never that the key was made.
TEST_F(EncryptionPage, AFailedCreationIsToldAsAFailure) {
    const std::string cert = MessageCacheFile("certificate.txt");
    ASSERT_EQ(mkdir(cert.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(cert + "/x", "x"));
    CreateKey({"2048"});
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].rfind("Failed to create private key", 0), 0u) << Notices()[0];
    EXPECT_EQ(my_cert, nullptr);
    EXPECT_EQ(ServerCopy(), "");
}

// Names go to the folder percent-encoded and come back decoded; a name with
// ".." has no file at all.
TEST_F(EncryptionPage, CertificateEntriesKeepOddNamesOutOfPaths) {
    w->ShowWithPage(w->CertTab);
    const std::string odd = "../x";  // no path
    const std::string name = "we/ird %n\xc3\xa9\n";
    const std::string encoded = MessageCacheFile("certificates/we%2Fird%20%25n%C3%A9%0A.txt");
    answers.push_back(ModalAnswer{1, name});
    p->AddUserCertButtonClick();
    ASSERT_EQ(p->CertCopies.size(), 1u);
    EXPECT_TRUE(ktest::file_exists(encoded));
    EXPECT_EQ(ktest::read_file(encoded), "");
    EXPECT_EQ(Text(p->SelectedCertFileName), "Empty Certificate: " + encoded);
    EXPECT_EQ(p->CertExpect->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(p->DeleteUserCertButton->isEnabled());
    EXPECT_TRUE(p->DeleteCertUserEntryButton->isEnabled());

    answers.push_back(ModalAnswer{1, odd});
    p->AddUserCertButtonClick();
    ASSERT_EQ(p->CertCopies.size(), 2u);
    EXPECT_EQ(Text(p->SelectedCertFileName), "No Certificate: ");

    // The same name again selects its entry.
    answers.push_back(ModalAnswer{1, name});
    p->AddUserCertButtonClick();
    EXPECT_EQ(p->CertCopies.size(), 2u);
    EXPECT_EQ(p->CertListBox->currentRow(), 0);

    // Read again from the folder: the decoded name, the ".." one gone.
    p->EncryptionCertFill();
    ASSERT_EQ(p->CertCopies.size(), 1u);
    EXPECT_EQ(p->CertCopies[0].name, name);
    EXPECT_EQ(StdStr(p->CertListBox->item(0)->text()), name);

    // Clicks cycle grey, unticked, ticked; only applying writes the mark.
    p->CertListBox->setCurrentRow(0);
    EXPECT_EQ(p->CertExpect->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(p->CertExpect, Qt::LeftButton);
    EXPECT_EQ(p->CertExpect->checkState(), Qt::Unchecked);
    QTest::mouseClick(p->CertExpect, Qt::LeftButton);
    EXPECT_EQ(p->CertExpect->checkState(), Qt::Checked);
    EXPECT_EQ(p->CertCopies[0].expect_sig, 1);
    p->EncryptionCertFill();
    p->CertListBox->setCurrentRow(0);
    EXPECT_EQ(p->CertExpect->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(p->CertExpect, Qt::LeftButton);
    QTest::mouseClick(p->CertExpect, Qt::LeftButton);
    w->ApplyButton->click();
    EXPECT_EQ(encrypt_lib_expect_sig(name), 1);
    // The apply fills the form again: the entry is chosen anew.
    p->CertListBox->setCurrentRow(0);

    // Deleting the entry removes both files.
    answers.push_back(ModalAnswer{1, ""});
    p->DeleteCertUserEntryButtonClick();
    EXPECT_TRUE(p->CertCopies.empty());
    EXPECT_FALSE(ktest::file_exists(encoded));
    EXPECT_EQ(encrypt_lib_expect_sig(name), 2);
    EXPECT_FALSE(p->DeleteCertUserEntryButton->isEnabled());
}

}  // namespace
