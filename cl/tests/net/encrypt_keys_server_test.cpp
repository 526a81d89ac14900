// The own key and certificate against a real kestrumsvr: the first login's
// set-up for each encryption level, the registration the server then holds
// (bob fetches it, the checksum makes it answer "cert x"), a second computer
// without the key, a server copy that differs, the key's password, its
// deletion, and a creation that fails part way, checked with openssl.
#include "../recorded.h"
#include "core/args.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "net_support.h"
#include "testsupport.h"
#include "../reset.h"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace cl;

std::string Item(const std::string& reply, const std::string& name) {
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, name.size() + 1, name + " ") == 0) return TplUnencode(line.substr(name.size() + 1));
    }
    return "";
}

int Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string Openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{nettest::which("openssl")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = ktest::run_program(argv);
    return r.status == 0 ? r.out : "failed: " + r.err;
}

class OwnKey : public testing::Test {
protected:
    void SetUp() override {
        curl = nettest::which("curl");
        if (curl.empty() || nettest::which("openssl").empty()) GTEST_FAIL() << ktest::missing_tools({"curl", "openssl"});
        std::string failed = nettest::start_server_with_users(server, {"alice", "bob"});
        ASSERT_TRUE(failed.empty()) << failed;
        Config.host = "http://127.0.0.1";
        cltest::ResetClient();
        Controller().ser.encryption_level = 3;
        OwnUser().user_name = "alice";
        PrefsReset();
        Prefs().encrypt_done_setup = 0;  // as a new account's preferences arrive
        TLogin::self() = TLogin::Members{};
        TMain_Menu::ClearNotices();
        cltest::Posts().clear();
        MessageCacheSetUser("127.0.0.1:" + std::to_string(server.port) + "-alice");
        encrypt_key_hooks& h = EncryptKeyHooks();
        h.login_user = [] { return std::string("alice"); };
        h.login_password = [this] { return login_password; };
        h.server_cert = [this] { return server_cert; };
        h.doing_callback = [this] { return in_callback; };
        h.wrap = [](const std::string& t) { return t; };
        h.copy_key_notice_shown = [this] { return copy_notice_shown; };
        h.set_copy_key_notice_shown = [this] { copy_notice_shown = true; };
        h.password_prompt = [this](const std::string&, const std::string& text, bool, std::string& value) {
            prompts.push_back(text);
            if (answers.empty()) return false;
            value = answers.front();
            answers.pop_front();
            return value != "<cancel>";
        };
        TMain::SetPostHandler([this](const std::string& args) {
            if (to_server) post("v1=2.6b&auth_user=alice&auth_pass=alice" + args);
        });
    }
    void TearDown() override {
        encrypt_free();
        encrypt_free_cert_cache();  // as the program's end does
        EncryptKeyHooks() = encrypt_key_hooks{};
        TMain::SetPostHandler(nullptr);
        cltest::Posts().clear();
        TMain_Menu::ClearNotices();
        MessageCacheClear();
        PrefsReset();
        cltest::ResetClient();
        TLogin::self() = TLogin::Members{};
    }
    std::string post(const std::string& body) { return nettest::curl_post(curl, server, body).out; }
    // A login as alice carrying the checksum of her certificate file; the
    // reply's "cert" item becomes what the client holds of the server's copy.
    void Login() {
        std::string args = "r_login=1&user=alice&pass=alice&v1=2.6b";
        int sum = encrypt_get_cert_checksum();
        if (sum >= 0) args += "&cert_csum=" + std::to_string(sum);
        server_cert = Item(post(args), "cert");
    }
    std::string ServerCopy() {
        return Item(post("v1=2.6b&auth_user=bob&auth_pass=bob&cmd=get_certificate&uname=alice-localhost"), "cert");
    }
    int Registrations() const {
        int n = 0;
        for (const std::string& p : cltest::Posts()) n += p.find("cmd=set_my_certificate") != std::string::npos;
        return n;
    }
    std::string KeyFile() const { return MessageCacheFile("private_key.txt"); }
    std::string CertFile() const { return MessageCacheFile("certificate.txt"); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& n : TMain_Menu::ok_messages1()) out.push_back(n.caption + "|" + n.button1_caption);
        return out;
    }

    std::string curl;
    ktest::ServerRun server;
    std::string server_cert, login_password;
    bool in_callback = false, to_server = true, copy_notice_shown = false;
    std::deque<std::string> answers;
    std::vector<std::string> prompts;
};

TEST_F(OwnKey, FirstLoginMakesRegistersAndTellsOnce) {
    Login();
    ASSERT_EQ(server_cert, "");
    ASSERT_EQ(encrypt_init(), 1);
    const std::string key = KeyFile(), cert = CertFile();
    EXPECT_EQ(Mode(key), 0600);
    EXPECT_EQ(Mode(cert), 0600);
    EXPECT_EQ(Mode(lib_dir(key)), 0700);
    EXPECT_EQ(Mode(MessageCacheFile("certificates")), 0700);
    EXPECT_NE(Openssl({"rsa", "-in", key, "-noout", "-text"}).find("Private-Key: (2048 bit"), std::string::npos);
    EXPECT_EQ(Openssl({"x509", "-in", cert, "-noout", "-subject"}), "subject=CN = alice-127.0.0.1\n");
    const std::string text = Openssl({"x509", "-in", cert, "-noout", "-text"});
    for (const char* want : {"sha256WithRSAEncryption", "Netscape Cert Type", "SSL Server", "alice-127.0.0.1"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(Openssl({"x509", "-in", cert, "-noout", "-modulus"}), Openssl({"rsa", "-in", key, "-noout", "-modulus"}));
    EXPECT_TRUE(encrypt_private_key_exists());
    EXPECT_NE(encrypt_get_my_private_key(false), nullptr);
    EXPECT_FALSE(encrypt_private_key_is_password_protected());

    // Registered once; the server hands bob the same text.
    EXPECT_EQ(Registrations(), 1);
    EXPECT_EQ(ServerCopy(), ktest::read_file(cert));
    EXPECT_EQ(Prefs().encrypt_done_setup, 1);
    ASSERT_EQ(Captions(), std::vector<std::string>{"Kestrum Encryption Setup|View encryption preferences"});
    const std::string& notice = TMain_Menu::ok_messages1()[0].text;
    EXPECT_EQ(notice.substr(notice.size() - key.size() - 1), "\n" + key);

    // The next login: the server has the same certificate ("cert x"):
    // nothing is sent, nothing is said.
    cltest::Posts().clear();
    TMain_Menu::ClearNotices();
    Login();
    EXPECT_EQ(server_cert, "x");
    ASSERT_EQ(encrypt_init(), 1);
    EXPECT_EQ(Registrations(), 0);
    EXPECT_TRUE(Captions().empty());
    EXPECT_FALSE(encrypt_must_copy_private_key());
    EXPECT_NE(my_cert, nullptr);
}

TEST_F(OwnKey, SecondComputerWithoutTheKeyIsToldOnceAndTakesTheServersCopy) {
    Login();
    ASSERT_EQ(encrypt_init(), 1);
    const std::string key_text = ktest::read_file(KeyFile());
    const std::string cert_text = ktest::read_file(CertFile());
    ASSERT_FALSE(key_text.empty());
    encrypt_free();
    std::filesystem::remove_all(lib_dir(KeyFile()));
    cltest::Posts().clear();
    TMain_Menu::ClearNotices();

    Login();
    EXPECT_EQ(server_cert, cert_text) << "no checksum sent: the server's text";
    ASSERT_EQ(encrypt_init(), 1);
    EXPECT_TRUE(encrypt_must_copy_private_key());
    EXPECT_TRUE(ktest::file_exists(KeyFile()));
    EXPECT_EQ(ktest::read_file(KeyFile()), "") << "an empty key file, no new key";
    EXPECT_EQ(Registrations(), 0);
    ASSERT_EQ(Captions(), std::vector<std::string>{"Kestrum Encryption Setup|OK"});
    EXPECT_EQ(TMain_Menu::ok_messages1()[0].text, encrypt_copy_message());
    TMain_Menu::ClearNotices();
    ASSERT_EQ(encrypt_init(), 1);
    EXPECT_TRUE(Captions().empty()) << "the copy notice is shown once per account";

    // The key copied here and reloaded: the server's certificate becomes ours.
    ASSERT_TRUE(ktest::write_file(KeyFile(), key_text));
    EXPECT_TRUE(encrypt_reload_private_key());
    EXPECT_FALSE(encrypt_must_copy_private_key());
    EXPECT_EQ(ktest::read_file(CertFile()), cert_text);
    EXPECT_EQ(Registrations(), 0);
}

TEST_F(OwnKey, ADifferentServerCopyIsReplacedByTheLocalOne) {
    Login();
    ASSERT_EQ(encrypt_init(), 1);
    const std::string cert_text = ktest::read_file(CertFile());
    ktest::TempDir other;
    ASSERT_NE(Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=alice-elsewhere", "-keyout",
                       other.file("k"), "-out", other.file("c")})
                  .rfind("failed", 0),
              0u);
    std::string args = "v1=2.6b&auth_user=alice&auth_pass=alice";
    AddArgs(args, "cmd", "set_my_certificate");
    AddArgs(args, "cert", ktest::read_file(other.file("c")));
    post(args);
    ASSERT_EQ(ServerCopy(), ktest::read_file(other.file("c")));
    cltest::Posts().clear();

    Login();
    ASSERT_EQ(encrypt_init(), 1);
    EXPECT_EQ(Registrations(), 1);
    EXPECT_EQ(ServerCopy(), cert_text);
}

TEST_F(OwnKey, DeletingEmptiesTheServersCopyAndTheKeyFile) {
    Login();
    ASSERT_EQ(encrypt_init(), 1);
    ASSERT_FALSE(ServerCopy().empty());
    encrypt_delete_private_key();
    EXPECT_EQ(ServerCopy(), "");
    EXPECT_TRUE(ktest::file_exists(KeyFile()));
    EXPECT_EQ(ktest::read_file(KeyFile()), "");
    EXPECT_FALSE(ktest::file_exists(CertFile()));
    EXPECT_EQ(my_cert, nullptr);
    EXPECT_EQ(encrypt_get_cert_checksum(), -1);
    // With the choice not to keep a certificate on the server, a
    // registration sends an empty text.
    ASSERT_TRUE(encrypt_create_key_and_certificate(2048, ""));
    EXPECT_FALSE(ServerCopy().empty());
    Prefs().encrypt_no_cert_on_server = 1;
    encrypt_check_cert_on_server();
    EXPECT_EQ(ServerCopy(), "");
}

TEST_F(OwnKey, EachLevelOffersItsOwnSetUp) {
    to_server = false;
    struct Row {
        int level;
        bool guest, done_before;
        int init;
        bool key;
        const char* caption;  // of the notice, "" none
        int done_after;
    };
    const Row rows[] = {
        {0, false, false, 0, false, "", 0},
        {1, false, false, 1, false, "", 0},
        {2, false, false, 1, false, "Kestrum Encryption Setup|Yes", 1},
        {3, false, false, 1, true, "Kestrum Encryption Setup|View encryption preferences", 1},
        {4, false, false, 1, true, "", 1},
        {3, true, false, 1, false, "", 0},
        {3, false, true, 1, false, "", 1},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n);
        encrypt_free();
        MessageCacheSetUser("127.0.0.1:1-user" + std::to_string(n++));
        TMain_Menu::ClearNotices();
        cltest::Posts().clear();
        PrefsReset();
        Prefs().encrypt_done_setup = r.done_before ? 1 : 0;
        Controller().ser.encryption_level = r.level;
        TLogin::self().GuestLogin = r.guest;
        server_cert.clear();
        EXPECT_EQ(encrypt_init(), r.init);
        EXPECT_EQ(encrypt_private_key_exists(), r.key);
        EXPECT_EQ(Registrations(), r.key ? 1 : 0);
        std::vector<std::string> want;
        if (*r.caption) want.push_back(r.caption);
        EXPECT_EQ(Captions(), want);
        EXPECT_EQ(Prefs().encrypt_done_setup, r.done_after);
        if (r.level == 2 && !TMain_Menu::ok_messages1().empty()) {
            EXPECT_NE(TMain_Menu::ok_messages1()[0].text.find("set up encryption now?"), std::string::npos);
        }
    }
}

TEST_F(OwnKey, APasswordIsAskedUntilRightAndChangedWithConfirmation) {
    to_server = false;
    Controller().ser.encryption_level = 1;
    ASSERT_EQ(encrypt_init(), 1);
    ASSERT_TRUE(encrypt_create_key_and_certificate(1024, "pw2"));
    const std::string key = KeyFile();
    EXPECT_NE(Openssl({"rsa", "-in", key, "-passin", "pass:pw2", "-noout", "-text"}).find("Private-Key: (2048 bit"),
              std::string::npos)
        << "a smaller size is raised";
    EXPECT_EQ(Openssl({"rsa", "-in", key, "-passin", "pass:x", "-noout"}).rfind("failed", 0), 0u);
    EXPECT_TRUE(encrypt_private_key_is_password_protected());

    // Not asked without leave, nor inside a socket callback.
    encrypt_free_private_key();
    EXPECT_EQ(encrypt_get_my_private_key(false), nullptr);
    in_callback = true;
    EXPECT_EQ(encrypt_get_my_private_key(true), nullptr);
    in_callback = false;
    EXPECT_TRUE(prompts.empty());
    // The login password serves when it is the key's.
    login_password = "pw2";
    EXPECT_NE(encrypt_get_my_private_key(false), nullptr);
    EXPECT_TRUE(prompts.empty());
    login_password = "other";

    // A wrong password asks again with the reason in front.
    encrypt_free_private_key();
    answers = {"bad", "pw2"};
    EXPECT_NE(encrypt_get_my_private_key(true), nullptr);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1], "Password is wrong or private key file is corrupt.\n \n" + prompts[0]);
    EXPECT_GT(encrypt_get_read_password_time(), 0);

    // Cancelled: no second prompt until a user action allows one.
    encrypt_free_private_key();
    prompts.clear();
    answers = {"<cancel>"};
    EXPECT_EQ(encrypt_get_my_private_key(true), nullptr);
    EXPECT_EQ(encrypt_get_my_private_key(true), nullptr);
    EXPECT_EQ(prompts.size(), 1u);
    encrypt_allow_password_prompt();
    answers = {"pw2"};
    EXPECT_NE(encrypt_get_my_private_key(true), nullptr);
    EXPECT_EQ(prompts.size(), 2u);

    // A confirmation that differs writes nothing.
    const std::string before = ktest::read_file(key);
    answers = {"pw2", "new1", "new2"};
    EXPECT_FALSE(encrypt_change_private_key_password());
    EXPECT_EQ(ktest::read_file(key), before);
    ASSERT_FALSE(TMain_Menu::ok_messages1().empty());
    EXPECT_EQ(TMain_Menu::ok_messages1().back().text, "Password confirmation does not match");
    // An empty new password is not confirmed: the key is written plain.
    answers = {"pw2", ""};
    EXPECT_TRUE(encrypt_change_private_key_password());
    EXPECT_FALSE(encrypt_private_key_is_password_protected());
    EXPECT_EQ(ktest::read_file(key).find("ENCRYPTED"), std::string::npos);
    EXPECT_NE(Openssl({"rsa", "-in", key, "-passin", "pass:", "-noout", "-modulus"}).rfind("Modulus=", 0),
              std::string::npos);
}

TEST_F(OwnKey, ACreationThatFailsKeepsTheOldKeyAndRegistersNothing) {
    to_server = false;
    Controller().ser.encryption_level = 1;
    ASSERT_EQ(encrypt_init(), 1);
    ASSERT_TRUE(encrypt_create_key_and_certificate(2048, ""));
    const std::string old_key = ktest::read_file(KeyFile());
    encrypt_free();
    // The certificate cannot take its name: a folder with content stands there.
    RemoveFile(CertFile());
    ASSERT_EQ(mkdir(CertFile().c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(CertFile() + "/x", "x"));
    cltest::Posts().clear();
    EXPECT_FALSE(encrypt_create_key_and_certificate(2048, ""));
    EXPECT_EQ(ktest::read_file(KeyFile()), old_key);
    EXPECT_EQ(Registrations(), 0);
    EXPECT_EQ(my_cert, nullptr);
}

}  // namespace
