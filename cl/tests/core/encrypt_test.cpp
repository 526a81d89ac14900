// Other users' certificates and the encryption, signing and verification of
// messages and attachments, with the openssl command line as the other
// side: its envelopes and signatures are read here, ours are read there.
// Keys: alice is the logged-in user, bob and carol write to her, mallory's
// certificate names someone else.
#include "core/controller.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_pkcs7.h"
#include "core/files.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "testsupport.h"
#include "../reset.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace cl;

namespace {

const std::string& Openssl() {
    static const std::string path = [] {
        for (const char* p : {"/usr/bin/openssl", "/bin/openssl", "/usr/local/bin/openssl"})
            if (ktest::file_exists(p)) return std::string(p);
        return std::string();
    }();
    return path;
}

// The keys and certificates of the run, made once by the openssl command line.
struct Party {
    std::string key_file, cert_file;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

class Keys {
public:
    static Keys& Get() {
        static Keys keys;
        return keys;
    }
    ~Keys() {
        for (auto& [who, p] : parties_) {
            EVP_PKEY_free(p.key);
            X509_free(p.cert);
        }
    }
    const Party& operator[](const std::string& who) {
        auto it = parties_.find(who);
        if (it != parties_.end()) return it->second;
        Party p;
        p.key_file = dir_.file(who + ".key");
        p.cert_file = dir_.file(who + ".crt");
        const std::string cn = who == "mallory" ? "bob-localhost" : who + "-localhost";
        auto made = ktest::run_program({Openssl(), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                        "/CN=" + cn, "-days", "30", "-keyout", p.key_file, "-out", p.cert_file});
        EXPECT_EQ(made.status, 0) << made.err;
        p.key = ReadKey(ktest::read_file(p.key_file));
        p.cert = ReadCert(ktest::read_file(p.cert_file));
        return parties_.emplace(who, p).first->second;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    static EVP_PKEY* ReadKey(const std::string& pem) {
        BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
        BIO_free(b);
        return k;
    }
    static X509* ReadCert(const std::string& pem) {
        BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
        BIO_free(b);
        return c;
    }

private:
    ktest::TempDir dir_;
    std::map<std::string, Party> parties_;
};

// A certificate of key for common_name, valid from `from` to `to` seconds from now.
X509* MakeCert(EVP_PKEY* key, const std::string& common_name, long from, long to) {
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 7);
    X509_gmtime_adj(X509_getm_notBefore(c), from);
    X509_gmtime_adj(X509_getm_notAfter(c), to);
    X509_set_pubkey(c, key);
    X509_NAME* n = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(c, n);
    X509_sign(c, key, EVP_sha256());
    return c;
}

user Person(const std::string& name, int uid) {
    user u;
    u.hid = 1;
    u.uid = uid;
    u.user_name = name;
    u.global_user_name = name + "-localhost";
    u.display = name;
    return u;
}

const user kAlice = Person("alice", 10), kBob = Person("bob", 11), kCarol = Person("carol", 12);

struct Asked {
    std::string text, first, second, check_text;
    bool had_check = false;
};

class Encrypt : public testing::Test {
protected:
    void SetUp() override {
        if (Openssl().empty()) GTEST_FAIL() << ktest::missing_tools({"openssl"});
        MessageCacheSetUser("127.0.0.1_8132-alice");
        folder = MessageCacheFile("certificates");
        encrypt_lib_set_certificate_dir(folder);
        Controller().own_user = kAlice;
        Controller().ser.encryption_level = 3;
        Prefs().encrypt_warn_download_certs = 1;
        UseOwnKey("alice");
        encrypt_cert_hooks& h = EncryptCertHooks();
        h.confirm = [this](const std::string& text, const std::string& first, const std::string& second,
                           const std::string& check_text, bool* check, bool) {
            asked.push_back({text, first, second, check_text, check != nullptr});
            if (check && tick) *check = false;  // inverted: ticked means no more first questions
            return answer;
        };
        h.post = [this](const std::string& args, encrypt_cert_hooks::ReplyFn reply, void* context) {
            posts.push_back(args);
            replies.push_back({reply, context});
        };
    }
    void TearDown() override {
        encrypt_cancel_downloads();
        encrypt_free_cert_cache();
        EncryptCertHooks() = encrypt_cert_hooks{};
        AttachmentVerifyHooks() = attachment_verify_hooks{};
        encrypt_cert_free(my_cert);
        my_cert = nullptr;
        TMain_Menu::ok_messages1().clear();
        TMain_Menu::ok_messages2().clear();
        MessageCacheClear();
        cltest::ResetClient();
    }
    // The own key and certificate as the login leaves them.
    void UseOwnKey(const std::string& who) {
        const Party& p = Keys::Get()[who];
        ASSERT_TRUE(SaveFile(MessageCacheFile("private_key.txt"), ktest::read_file(p.key_file), true));
        ASSERT_TRUE(SaveFile(MessageCacheFile("certificate.txt"), ktest::read_file(p.cert_file), true));
        encrypt_cert_free(my_cert);
        my_cert = X509_dup(p.cert);
        encrypt_init();  // as the login does: the key is read through the paths it sets
    }
    void NoOwnKey() {
        ASSERT_TRUE(SaveFile(MessageCacheFile("private_key.txt"), "", true));
        encrypt_cert_free(my_cert);
        my_cert = nullptr;
        encrypt_init();
    }
    // The server's answer to the oldest outstanding request.
    void Reply(const std::string& header, const std::string& body) {
        ASSERT_FALSE(replies.empty());
        auto [fn, context] = replies.front();
        replies.erase(replies.begin());
        fn(context, header, body);
    }
    static std::string CertReply(const std::string& pem) { return "result success\ncert " + TplEncode(pem) + "\n"; }
    ktest::RunResult Openssl_(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> argv{Openssl()};
        argv.insert(argv.end(), args.begin(), args.end());
        ktest::RunOptions o;
        o.input = input;
        return ktest::run_program(argv, o);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Keys::Get().file(name);
        EXPECT_TRUE(ktest::write_file(path, text));
        return path;
    }
    // bob's (or who's) detached signature of data, made by openssl.
    std::string SignedBy(const std::string& who, const std::string& data) {
        const Party& p = Keys::Get()[who];
        auto r = Openssl_({"smime", "-sign", "-binary", "-outform", "PEM", "-signer", p.cert_file, "-inkey",
                           p.key_file, "-in", Write("data.bin", data)});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    std::string folder;
    std::vector<Asked> asked;
    int answer = 2;
    bool tick = false;
    std::vector<std::string> posts;
    std::vector<std::pair<encrypt_cert_hooks::ReplyFn, void*>> replies;
};

std::string FileText(const std::string& path) { return ktest::file_exists(path) ? ktest::read_file(path) : "(none)"; }

int Mode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

TEST_F(Encrypt, HandlesTreatTheMarkerAsAValueOfItsOwn) {
    X509* a = Keys::Get()["bob"].cert;
    X509* copy = encrypt_cert_dup(a);
    EXPECT_NE(copy, a);
    EXPECT_EQ(encrypt_cert_compare(copy, a), 0);
    EXPECT_EQ(encrypt_cert_compare(kNoCertificate, kNoCertificate), 0);
    EXPECT_EQ(encrypt_cert_compare(kNoCertificate, a), 1);
    EXPECT_EQ(encrypt_cert_compare(a, kNoCertificate), 1);
    EXPECT_EQ(encrypt_cert_dup(kNoCertificate), kNoCertificate);
    encrypt_cert_free(kNoCertificate);
    encrypt_cert_free(copy);
}

TEST_F(Encrypt, FileNamesArePercentEncodedAndConfinedToTheFolder) {
    struct Row {
        std::string name, file;
    } rows[] = {{"bob-localhost", "bob-localhost.txt"},
                {"ann.b_c@example.org", "ann.b_c@example.org.txt"},
                {"a/b", "a%2Fb.txt"},
                {"a\\b c", "a%5Cb%20c.txt"},
                {"50%", "50%25.txt"},
                {"J\xc3\xb6rg", "J%C3%B6rg.txt"},
                {"..", ""},
                {"a..b", ""},
                {"", ""},
                {std::string(300, 'x'), ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(encrypt_lib_file_name(r.name), r.file.empty() ? "" : folder + "/" + r.file);
        if (!r.file.empty()) {
            EXPECT_EQ(encrypt_lib_decode_name(r.file.substr(0, r.file.size() - 4)), r.name);
        }
    }
    EXPECT_EQ(encrypt_lib_expect_file_name("a/b"), folder + "/a%2Fb.expect_cert");
    EXPECT_EQ(Mode(folder), 0700);
    // The preferences' list names the users as they were given.
    ASSERT_TRUE(encrypt_set_expect_sig(Person("a/b", 40), 1));
    ASSERT_TRUE(encrypt_lib_save_certificate("a/b-localhost", kNoCertificate));
    ASSERT_TRUE(encrypt_lib_save_certificate("dora-localhost", Keys::Get()["bob"].cert));
    ASSERT_EQ(encrypt_lib_set_expect_sig("dora-localhost", 1), 1);
    std::vector<UserCertCacheCopyEntry> list;
    encrypt_cert_cache_read_all(list);
    std::map<std::string, int> got;
    for (const auto& e : list) got[e.name] = e.expect_sig;
    // The own certificate is mirrored into the folder at the login too.
    EXPECT_EQ(got, (std::map<std::string, int>{{"a/b-localhost", 1}, {"alice-localhost", 2}, {"dora-localhost", 1}}));
    // No folder: nothing has a path.
    encrypt_lib_set_certificate_dir("");
    EXPECT_EQ(encrypt_lib_file_name("bob"), "");
    EXPECT_EQ(encrypt_lib_expect_sig("bob"), 2);
}

TEST_F(Encrypt, LookupsAddEntriesAndReadTheFilesOnce) {
    EXPECT_FALSE(encrypt_got_user_cert(kBob));
    EXPECT_EQ(encrypt_expect_user_sig(kBob), 2);
    ASSERT_TRUE(SaveFile(folder + "/carol-localhost.txt", "", true));
    EXPECT_TRUE(encrypt_got_user_cert(kCarol));
    EXPECT_EQ(encrypt_get_user_cert(kCarol), kNoCertificate);
    EXPECT_EQ(encrypt_get_user_cert(kAlice), my_cert);  // the own certificate, not the folder's
    // A file written later is not seen until the cache is freed.
    ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", Keys::Get()["bob"].cert), 1);
    EXPECT_FALSE(encrypt_got_user_cert(kBob));
    encrypt_free_cert_cache();
    EXPECT_EQ(encrypt_cert_compare(encrypt_get_user_cert(kBob), Keys::Get()["bob"].cert), 0);
    // Marks: "11" and "0" on disk, 2 removes the file.
    for (int v : {1, 0, 2}) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(encrypt_set_expect_sig(kBob, v));
        EXPECT_EQ(FileText(folder + "/bob-localhost.expect_cert"), v == 1 ? "11" : v == 0 ? "0" : "(none)");
        encrypt_free_cert_cache();
        EXPECT_EQ(encrypt_expect_user_sig(kBob), v);
    }
}

TEST_F(Encrypt, TheTrustTable) {
    X509* a = Keys::Get()["bob"].cert;
    X509* b = MakeCert(Keys::Get()["carol"].key, "bob-localhost", -60, 3600);  // another certificate for bob
    struct Row {
        const char* stored;    // "none", "a", "marker"
        const char* received;  // "a", "b", "marker", "null"
        bool warn_on_change, trust_new;
        int answer;  // 1 the first button, 2 "Yes"
        bool asked, result;
        const char* after;  // what the cache and the file hold
    } rows[] = {
        {"a", "a", true, false, 1, false, true, "a"},
        {"a", "b", true, true, 1, true, false, "a"},
        {"a", "b", true, true, 2, true, true, "b"},
        {"a", "b", false, false, 1, false, true, "b"},
        {"a", "marker", true, true, 2, true, true, "marker"},
        {"a", "null", false, true, 1, false, true, "marker"},
        {"none", "a", true, false, 1, true, false, "none"},
        {"none", "a", true, false, 2, true, true, "a"},
        {"none", "a", true, true, 1, false, true, "a"},
        {"marker", "a", false, false, 2, true, true, "a"},
        {"marker", "a", false, true, 1, false, true, "a"},
        {"none", "marker", true, false, 1, false, true, "marker"},
        {"none", "null", true, false, 1, false, true, "marker"},
        {"marker", "marker", true, false, 1, false, true, "marker"},
    };
    auto handle = [&](const std::string& which) -> X509* {
        if (which == "a") return a;
        if (which == "b") return b;
        if (which == "marker") return kNoCertificate;
        return nullptr;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.stored) + " <- " + r.received + " answer " + std::to_string(r.answer));
        encrypt_free_cert_cache();
        const std::string file = folder + "/bob-localhost.txt";
        RemoveFile(file);
        if (std::string(r.stored) != "none") {
            ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", handle(r.stored)), 1);
        }
        asked.clear();
        answer = r.answer;
        EXPECT_EQ(encrypt_set_cert(kBob, handle(r.received), r.warn_on_change, r.trust_new, false), r.result);
        EXPECT_EQ(asked.size(), r.asked ? 1u : 0u);
        X509* now = encrypt_get_user_cert(kBob);
        const std::string after = r.after;
        if (after == "none") EXPECT_EQ(now, nullptr);
        else if (after == "marker") EXPECT_EQ(now, kNoCertificate);
        else EXPECT_EQ(encrypt_cert_compare(now, handle(r.after)), 0);
        // The file says the same after a new login.
        encrypt_free_cert_cache();
        X509* read = encrypt_get_user_cert(kBob);
        if (after == "none") EXPECT_EQ(read, nullptr);
        else if (after == "marker") EXPECT_EQ(read, kNoCertificate);
        else EXPECT_EQ(encrypt_cert_compare(read, handle(r.after)), 0);
    }
    X509_free(b);
}

TEST_F(Encrypt, AFirstSignedCertificateIsAskedAboutWithItsFingerprint) {
    const Party& bob = Keys::Get()["bob"];
    auto fp = Openssl_({"x509", "-in", bob.cert_file, "-noout", "-fingerprint", "-sha256"});
    ASSERT_EQ(fp.status, 0);
    const std::string fingerprint = fp.out.substr(fp.out.find('=') + 1, 95);
    answer = 1;  // "No"
    EXPECT_FALSE(encrypt_set_cert(kBob, bob.cert, true, false, true));
    ASSERT_EQ(asked.size(), 1u);
    const Asked& q = asked[0];
    EXPECT_EQ(q.text.rfind("You have not received a signed message from bob-localhost before.", 0), 0u) << q.text;
    EXPECT_NE(q.text.find("SHA-256 fingerprint:\n" + fingerprint), std::string::npos) << q.text;
    EXPECT_EQ(q.first, "No");
    EXPECT_EQ(q.second, "Yes");
    EXPECT_TRUE(q.had_check);
    // The shown file is private and holds the certificate under its label.
    const size_t at = q.text.find("New certificate is:\n\n");
    ASSERT_NE(at, std::string::npos);
    const std::string path = q.text.substr(at + 21, q.text.find('\n', at + 21) - at - 21);
    EXPECT_EQ(Mode(path), 0600);
    const std::string shown = ktest::read_file(path);
    EXPECT_EQ(shown.rfind("New Certificate\n", 0), 0u);
    EXPECT_NE(shown.find(ktest::read_file(bob.cert_file)), std::string::npos);
    // Declining in the signature context: signatures are no longer expected.
    EXPECT_EQ(encrypt_expect_user_sig(kBob), 0);
    EXPECT_EQ(FileText(folder + "/bob-localhost.expect_cert"), "0");
    EXPECT_EQ(encrypt_get_user_cert(kBob), nullptr);
    // Ticking the box turns the question off for later first certificates.
    tick = true;
    answer = 2;
    EXPECT_TRUE(encrypt_set_cert(kBob, bob.cert, true, false, true));
    EXPECT_EQ(Prefs().encrypt_warn_download_certs, 0);
    // The next display file replaces that one.
    const std::string next = encrypt_temp_cert_file(bob.cert);
    EXPECT_NE(next, path);
    EXPECT_FALSE(ktest::file_exists(path));
}

TEST_F(Encrypt, CertificatesNamingSomeoneElseOrOutOfDateAreRefused) {
    EVP_PKEY* key = Keys::Get()["carol"].key;
    struct Row {
        std::string cn;
        long from, to;
        bool refused;
    } rows[] = {{"bob-localhost", -60, 3600, false},
                {"bob-127.0.0.1", -60, 3600, false},
                {"bob", -60, 3600, false},
                {"mallory-localhost", -60, 3600, true},
                {"bobby-localhost", -60, 3600, true},
                {"", -60, 3600, true},
                {"bob-localhost", -7200, -3600, true},
                {"bob-localhost", 3600, 7200, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cn + " " + std::to_string(r.from));
        encrypt_free_cert_cache();
        RemoveFile(folder + "/bob-localhost.txt");
        X509* c = MakeCert(key, r.cn, r.from, r.to);
        asked.clear();
        EXPECT_EQ(encrypt_cert_refusal(kBob, c).empty(), !r.refused);
        EXPECT_EQ(encrypt_set_cert(kBob, c, true, true, false), !r.refused);
        EXPECT_EQ(encrypt_get_user_cert(kBob) == nullptr, r.refused);
        EXPECT_TRUE(asked.empty());
        X509_free(c);
    }
}

// A received message's sender as the server's record gives it: only the
// name across hosts (value 31, "bob-localhost"), which names his
// certificate's file and request as it names him as a recipient; what an
// earlier run kept under "uid-hid" is taken over by that name.
TEST_F(Encrypt, AMessageSenderIsNamedAsTheServerNamesHim) {
    std::string line;
    for (int i = 1; i <= 35; i++) {
        const char* v = i == 1 ? "5" : i == 4 ? "1" : i == 5 ? "11" : i == 6 ? "bob" : i == 30 ? "bob-localhost" : "";
        line += std::string(v) + (i < 35 ? ":" : "");
    }
    const user sender = ParseMessage2(line.c_str()).from;  // server form: value 31 is the 30th without the body
    ASSERT_EQ(sender.uid, 11);
    EXPECT_EQ(encrypt_user_to_text(sender), "bob-localhost");

    // The common name's user part is the name before the own server's host
    // (the own record: "alice" and "alice-localhost").
    EVP_PKEY* key = Keys::Get()["carol"].key;
    struct Row {
        std::string cn;
        bool refused;
    } rows[] = {{"bob-localhost", false},
                {"bob-127.0.0.1", false},
                {"bob", false},
                {"bobby-localhost", true},
                {"mallory-localhost", true},
                {"localhost", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cn);
        X509* c = MakeCert(key, r.cn, -60, 3600);
        EXPECT_EQ(encrypt_cert_refusal(sender, c).empty(), !r.refused) << encrypt_cert_refusal(sender, c);
        X509_free(c);
    }

    // bob's certificate and mark kept under his old name "11-1".
    const Party& bob = Keys::Get()["bob"];
    encrypt_free_cert_cache();
    ASSERT_EQ(encrypt_lib_save_certificate("11-1", bob.cert), 1);
    ASSERT_EQ(encrypt_lib_set_expect_sig("11-1", 1), 1);
    X509* held = encrypt_get_user_cert(sender);
    ASSERT_TRUE(encrypt_is_cert(held));
    EXPECT_EQ(encrypt_cert_compare(held, bob.cert), 0);
    EXPECT_EQ(encrypt_expect_user_sig(sender), 1);
    EXPECT_EQ(FileText(folder + "/bob-localhost.txt"), ktest::read_file(bob.cert_file));
    EXPECT_EQ(FileText(folder + "/bob-localhost.expect_cert"), "11");
    EXPECT_FALSE(ktest::file_exists(folder + "/11-1.txt") || ktest::file_exists(folder + "/11-1.expect_cert"));
    // As a recipient (friend record) he is the same entry.
    EXPECT_EQ(encrypt_get_user_cert(kBob), held);
    message m;
    m.from = sender;
    m.body = "hello alice";
    m.signature = SignedBy("bob", m.body);
    EXPECT_EQ(MessageVerify(&m, true), 4);
    EXPECT_TRUE(posts.empty());

    // A name of his own already kept wins over an old file, which stays.
    encrypt_free_cert_cache();
    ASSERT_EQ(encrypt_lib_save_certificate("11-1", Keys::Get()["mallory"].cert), 1);
    EXPECT_EQ(encrypt_cert_compare(encrypt_get_user_cert(sender), bob.cert), 0);
    EXPECT_TRUE(ktest::file_exists(folder + "/11-1.txt"));
}

TEST_F(Encrypt, ExtractSignatureAndCombine) {
    const std::string sig = "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----\n";
    const std::string binary("a\0b\0\n-----END PKCS7-----\n", 26);
    struct Row {
        std::string data, signature, rest;
    } rows[] = {{sig + binary, sig, binary},
                {sig + sig + "x", sig, sig + "x"},
                {sig, sig, ""},
                {" " + sig + "x", "", " " + sig + "x"},
                {"-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----", "", "-----BEGIN PKCS7-----\nMIIB\n-----END PKCS7-----"},
                {std::string("\0", 1) + sig, "", std::string("\0", 1) + sig},
                {"", "", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.data);
        std::string data = r.data;
        EXPECT_EQ(ExtractSignature(data), r.signature);
        EXPECT_EQ(data, r.rest);
    }
    for (const std::string& data : {binary, sig + "y", std::string()}) {
        std::string both = CombineDataAndSignature(data, sig);
        EXPECT_EQ(both.size(), sig.size() + data.size());
        EXPECT_EQ(ExtractSignature(both), sig);
        EXPECT_EQ(both, data);
    }
}

TEST_F(Encrypt, EncryptMessageCodes) {
    const Party& bob = Keys::Get()["bob"];
    ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", bob.cert), 1);
    ASSERT_EQ(encrypt_lib_save_certificate("carol-localhost", kNoCertificate), 1);
    const user dora = Person("dora", 13);
    struct Row {
        std::vector<user> to;
        int level;
        bool own_cert;
        int code, index;
    } rows[] = {{{kBob}, 0, true, 0, -1},     {{kBob}, 3, false, 0, -1},       {{kBob, dora}, 3, true, 1, 1},
                {{kCarol, dora}, 3, true, 1, 1}, {{kBob, kCarol}, 3, true, 2, 1}, {{kBob}, 3, true, 4, -1},
                {{}, 3, true, 4, -1},         {{kAlice, kBob}, 3, true, 4, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " " + std::to_string(r.to.size()));
        Controller().ser.encryption_level = r.level;
        if (r.own_cert) UseOwnKey("alice");
        else NoOwnKey();
        std::string text = "secret text";
        int index = -1;
        EXPECT_EQ(encrypt_message(text, r.to, &index), r.code);
        EXPECT_EQ(index, r.index);
        if (r.code != 4) {
            EXPECT_EQ(text, "secret text");
            continue;
        }
        EXPECT_EQ(text.rfind("-----BEGIN PKCS7-----", 0), 0u);
        // The sender always reads the sent copy; bob reads it with openssl.
        auto mine = Openssl_({"smime", "-decrypt", "-inform", "PEM", "-recip", Keys::Get()["alice"].cert_file,
                              "-inkey", Keys::Get()["alice"].key_file},
                             text);
        EXPECT_EQ(mine.out, "secret text") << mine.err;
        auto his = Openssl_({"smime", "-decrypt", "-inform", "PEM", "-recip", bob.cert_file, "-inkey", bob.key_file},
                            text);
        EXPECT_EQ(his.status == 0 && his.out == "secret text", !r.to.empty() && r.to.back().uid == kBob.uid)
            << his.err;
        // The cipher is AES-256-CBC.
        auto printed = Openssl_({"cms", "-cmsout", "-print", "-inform", "PEM"}, text);
        EXPECT_NE(printed.out.find("aes-256-cbc"), std::string::npos) << printed.out;
    }
    // A recipient whose key cannot take an envelope: 3, the text kept.
    Controller().ser.encryption_level = 3;
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    ASSERT_NE(ec, nullptr);
    X509* ec_cert = MakeCert(ec, "dora-localhost", -60, 3600);
    ASSERT_EQ(encrypt_lib_save_certificate("dora-localhost", ec_cert), 1);
    encrypt_free_cert_cache();
    std::string text = "secret text";
    EXPECT_EQ(encrypt_message(text, {dora}), 3);
    EXPECT_EQ(text, "secret text");
    X509_free(ec_cert);
    EVP_PKEY_free(ec);
}

TEST_F(Encrypt, AnEnvelopeFromOpensslIsReadOnceAndKept) {
    auto sealed = Openssl_({"smime", "-encrypt", "-aes256", "-binary", "-outform", "PEM",
                            Keys::Get()["alice"].cert_file},
                           std::string("hello alice\0tail", 16));
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    message m;
    m.mid = 5;
    m.from = kBob;
    m.is_encrypted = true;
    m.body = sealed.out;
    // Without the key: the explanation, and the next call tries again.
    NoOwnKey();
    EXPECT_NE(TMain_Menu::GetMessageDataP(m, false).find("could not be decrypted because your private key"),
              std::string::npos);
    EXPECT_FALSE(m.decrypt_tried);
    UseOwnKey("alice");
    EXPECT_EQ(TMain_Menu::GetMessageDataP(m, false), "hello alice");  // up to the zero byte
    EXPECT_TRUE(m.decrypted);
    // Not decrypted again: a changed body does not matter any more.
    m.body = "garbage";
    EXPECT_EQ(TMain_Menu::GetMessageDataP(m, false), "hello alice");
    // A failure is kept too, with the text as received after it.
    message bad = m;
    bad.decrypt_tried = bad.decrypted = false;
    bad.body = "-----BEGIN PKCS7-----\nAAAA\n-----END PKCS7-----\n";
    const std::string failed = TMain_Menu::GetMessageDataP(bad, false);
    EXPECT_EQ(failed, "This message is encrypted, but it could not be decrypted using your private key\n\n" + bad.body);
    UseOwnKey("bob");
    EXPECT_EQ(TMain_Menu::GetMessageDataP(bad, false), failed);
    // Plain bodies.
    for (auto [body, shown] : std::vector<std::pair<std::string, std::string>>{
             {"hello", "hello"}, {"hello\n", "hello\n"}, {"", ""}}) {
        message plain;
        plain.body = body;
        EXPECT_EQ(TMain_Menu::GetMessageDataP(plain, false), shown);
    }
    // Attachments keep every byte.
    auto bin = Openssl_({"smime", "-encrypt", "-aes256", "-binary", "-outform", "PEM", Keys::Get()["bob"].cert_file},
                        std::string("\0\1\2\0", 4));
    bool ok = false;
    EXPECT_EQ(DecryptAttachment(bin.out, false, ok), std::string("\0\1\2\0", 4));
    EXPECT_TRUE(ok);
    EXPECT_EQ(DecryptAttachment("junk", true, ok),
              "This message is encrypted, but it could not be decrypted using your private key\n\njunk");
    EXPECT_FALSE(ok);
}

TEST_F(Encrypt, OurSignatureVerifiesWithOpenssl) {
    const std::string data("signed \0 bytes\r\nand more\n", 25);
    const std::string sig = MessageSign(data);
    ASSERT_EQ(sig.rfind("-----BEGIN PKCS7-----\n", 0), 0u);
    const std::string sig_file = Write("sig.pem", sig), data_file = Write("signed.bin", data);
    const std::string alice_crt = Keys::Get()["alice"].cert_file;
    auto checked = Openssl_({"smime", "-verify", "-binary", "-inform", "PEM", "-in", sig_file, "-content", data_file,
                             "-CAfile", alice_crt, "-purpose", "any", "-out", "/dev/null"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.err.find("Verification successful"), std::string::npos) << checked.err;
    auto other = Openssl_({"smime", "-verify", "-binary", "-inform", "PEM", "-in", sig_file, "-content",
                           Write("other.bin", data + "x"), "-noverify", "-out", "/dev/null"});
    EXPECT_NE(other.status, 0);
    // And our own check finds alice as the signer.
    X509* signer = encrypt_lib_verify_and_get_cert(data, sig);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(X509_cmp(signer, Keys::Get()["alice"].cert), 0);
    X509_free(signer);
    NoOwnKey();
    EXPECT_EQ(MessageSign(data), "");
}

TEST_F(Encrypt, MessageVerifyStatusesAndTheExpectMark) {
    const Party& bob = Keys::Get()["bob"];
    const std::string body = "hello alice";
    const std::string by_bob = SignedBy("bob", body), by_mallory = SignedBy("mallory", body);
    struct Row {
        const char* what;
        bool cert_held;
        int mark;  // the mark before, 2 none
        std::string signature, body;
        bool allowed;
        int status, mark_after;
        size_t downloads;
    } rows[] = {
        {"unsigned, nothing expected", true, 2, "", body, true, 0, 2, 0},
        {"unsigned, mark cleared", true, 0, "", body, true, 0, 0, 0},
        {"unsigned but expected", true, 1, "", body, true, 5, 1, 0},
        {"unsigned, expected, no certificate", false, 1, "", body, true, 0, 1, 0},
        {"invalid", true, 2, by_bob, body + "!", true, 1, 2, 0},
        {"unknown signer", false, 2, by_bob, body, true, 2, 2, 1},
        {"unknown signer, no downloads", false, 2, by_bob, body, false, 2, 2, 0},
        {"unknown signer, mark set", false, 1, by_bob, body, true, 2, 1, 0},
        {"wrong certificate", true, 2, by_mallory, body, true, 3, 2, 0},
        {"recognized", true, 2, by_bob, body, true, 4, 1, 0},
        {"recognized, mark kept", true, 0, by_bob, body, true, 4, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        encrypt_cancel_downloads();
        encrypt_free_cert_cache();
        RemoveFile(folder + "/bob-localhost.txt");
        if (r.cert_held) {
            ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", bob.cert), 1);
        }
        ASSERT_EQ(encrypt_lib_set_expect_sig("bob-localhost", r.mark), 1);
        posts.clear();
        replies.clear();
        message m;
        m.from = kBob;
        m.body = r.body;
        m.signature = r.signature;
        EXPECT_EQ(MessageVerify(&m, r.allowed), r.status);
        EXPECT_EQ(m.sig_state, r.status);
        EXPECT_EQ(encrypt_lib_expect_sig("bob-localhost"), r.mark_after);
        EXPECT_EQ(posts.size(), r.downloads);
        if (r.downloads) {
            EXPECT_EQ(posts[0], "&cmd=get_certificate&uname=bob%2Dlocalhost");
        }
    }
    // The logged-in user's own signature never starts a download.
    encrypt_cancel_downloads();
    posts.clear();
    NoOwnKey();
    message own;
    own.from = kAlice;
    own.body = body;
    own.signature = SignedBy("alice", body);
    EXPECT_EQ(MessageVerify(&own, true), 2);
    EXPECT_TRUE(posts.empty());
}

TEST_F(Encrypt, AttachmentVerify) {
    const Party& bob = Keys::Get()["bob"];
    const std::string data("\x89PNG\0\1", 6);
    const std::string by_bob = SignedBy("bob", data), by_mallory = SignedBy("mallory", data);
    struct Row {
        const char* what;
        std::string expected;
        bool cert_held;
        std::string attachment;
        int result;
        std::string message;
    } rows[] = {
        {"no signer expected", "", true, by_bob + data, 1, ""},
        {"unsigned", "bob-localhost", true, data, 0, "Attachment is not signed by message sender"},
        {"invalid", "bob-localhost", true, by_bob + data + "x", 0, "Attachment is not signed by message sender"},
        {"good", "bob-localhost", true, by_bob + data, 1, ""},
        {"wrong", "bob-localhost", true, by_mallory + data, 0,
         "Attachment is signed using the wrong certificate for the message sender. This attachment may not have "
         "been included by the sender of this message"},
        {"unknown signer", "bob-localhost", false, by_bob + data, 0,
         "Signed with unknown digital signature for bob-localhost"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        encrypt_free_cert_cache();
        RemoveFile(folder + "/bob-localhost.txt");
        if (r.cert_held) {
            ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", bob.cert), 1);
        }
        std::string attachment = r.attachment, why;
        EXPECT_EQ(AttachmentVerify(attachment, r.expected, why), r.result);
        EXPECT_EQ(why, r.message);
        if (!r.expected.empty() && r.attachment != data) {
            EXPECT_EQ(attachment.rfind("-----BEGIN PKCS7-----", 0), std::string::npos);
        }
    }
    // The download window's use: "No" keeps the attachment away, no ask goes on with a notice.
    std::vector<std::string> notices;
    ASSERT_EQ(encrypt_lib_save_certificate("bob-localhost", bob.cert), 1);
    encrypt_free_cert_cache();
    AttachmentVerifyHooks().confirm = [](const std::string&, const std::string&, const std::string&) { return 1; };
    AttachmentVerifyHooks().add_ok_message_wrapped = [&](const std::string& t) { notices.push_back(t); };
    std::string attachment = by_mallory + data;
    EXPECT_EQ(VerifyAndDecryptAttachment(attachment, nullptr, false, "bob-localhost", true), 0);
    attachment = by_mallory + data;
    EXPECT_EQ(VerifyAndDecryptAttachment(attachment, nullptr, false, "bob-localhost", false), 1);
    EXPECT_EQ(attachment, data);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Warning\nAttachment is signed using the wrong certificate", 0), 0u);
}

TEST_F(Encrypt, DownloadsOnePerNameWithCallbacksAndTheQueuedQuestion) {
    const Party& bob = Keys::Get()["bob"];
    static std::vector<std::pair<void*, int>> called;
    called.clear();
    auto cb = [](void* window, int v) { called.push_back({window, v}); };
    int w1 = 0, w2 = 0;
    encrypt_download_cert_with_cb(kBob, false, true, false, {cb, &w1});
    encrypt_download_cert_with_cb(kBob, false, true, false, {cb, &w2});
    encrypt_download_cert_with_cb(kBob, false, true, false, {cb, &w1});
    encrypt_download_cert_cancel_callback(cb, &w2);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], "&cmd=get_certificate&uname=bob%2Dlocalhost");
    // A first certificate: the question is queued, the download waits for it.
    Reply("HTTP/1.0 200 OK\r\n", CertReply(ktest::read_file(bob.cert_file)));
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(encrypt_downloads_in_progress(), 1);
    std::vector<ok_message_type>* queue = &TMain_Menu::ok_messages1();
    if (queue->empty()) queue = &TMain_Menu::ok_messages2();
    ASSERT_EQ(queue->size(), 1u);
    const ok_message_type notice = queue->front();
    queue->clear();
    EXPECT_EQ(notice.caption, "First signed message from bob-localhost");
    EXPECT_NE(notice.text.find("SHA-256 fingerprint:"), std::string::npos);
    EXPECT_EQ(notice.button2_caption, "Yes");
    notice.button2_callback(notice.button2_context);
    EXPECT_EQ(encrypt_cert_compare(encrypt_get_user_cert(kBob), bob.cert), 0);
    EXPECT_EQ(called, (std::vector<std::pair<void*, int>>{{&w1, 0}}));
    EXPECT_EQ(encrypt_downloads_in_progress(), 0);

    // A failed request changes nothing and still ends the download.
    called.clear();
    encrypt_download_cert_with_cb(kCarol, false, true, true, {cb, &w1});
    asked.clear();
    Reply("HTTP/1.0 200 OK\r\n", "result failure\nmessage No such user\n");
    EXPECT_EQ(called.size(), 1u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Failed to download certificate for carol-localhost.\nNo such user");
    EXPECT_EQ(encrypt_get_user_cert(kCarol), nullptr);

    // A certificate that names someone else is refused.
    const user eve = Person("eve", 14);
    encrypt_download_cert(eve, false, true, true);
    asked.clear();
    Reply("HTTP/1.0 200 OK\r\n", CertReply(ktest::read_file(bob.cert_file)));
    EXPECT_EQ(encrypt_get_user_cert(eve), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("Failed to download certificate for eve-localhost.", 0), 0u);
    // Within ten seconds the same user is not asked for again.
    encrypt_download_cert(eve, false, true, true);
    EXPECT_EQ(posts.size(), 3u);
    encrypt_download_cert(eve, true, true, true);
    EXPECT_EQ(posts.size(), 4u);
}

TEST_F(Encrypt, LogoutCancelsDownloadsAndTheirQuestions) {
    static int calls = 0;
    calls = 0;
    auto cb = [](void*, int) { calls++; };
    encrypt_download_cert_with_cb(kBob, false, true, false, {cb, this});
    encrypt_download_cert_with_cb(kCarol, false, true, false, {cb, this});
    Reply("HTTP/1.0 200 OK\r\n", CertReply(ktest::read_file(Keys::Get()["bob"].cert_file)));
    size_t queued = TMain_Menu::ok_messages1().size() + TMain_Menu::ok_messages2().size();
    ASSERT_EQ(queued, 1u);
    ok_message_type notice = !TMain_Menu::ok_messages1().empty() ? TMain_Menu::ok_messages1().front()
                                                                  : TMain_Menu::ok_messages2().front();
    encrypt_cancel_downloads();
    EXPECT_EQ(encrypt_downloads_in_progress(), 0);
    EXPECT_EQ(TMain_Menu::ok_messages1().size() + TMain_Menu::ok_messages2().size(), 0u);
    // The late reply and a late answer find nothing.
    Reply("HTTP/1.0 200 OK\r\n", CertReply(ktest::read_file(Keys::Get()["carol"].cert_file)));
    notice.button2_callback(notice.button2_context);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(encrypt_get_user_cert(kBob), nullptr);
    EXPECT_EQ(encrypt_get_user_cert(kCarol), nullptr);
}

TEST_F(Encrypt, TheHeadersCheckTheSignatureAndFetchAnUnknownSigner) {
    const std::string body = "hello alice";
    message m;
    m.mid = 77;
    m.from = kBob;
    m.body = body;
    m.signature = SignedBy("bob", body);
    MessagesAdd(m);
    auto security = [](const message& shown) {
        for (const TMain_Menu::header_item& h : TMain_Menu::IMHeaderItems(shown, nullptr))
            if (h.text.rfind("Security", 0) == 0) return h.text;
        return std::string();
    };
    // Unknown signer: status 2, and the certificate is asked for.
    EXPECT_EQ(security(m), "Security: 77");
    EXPECT_EQ(TMain_Menu::GetMessageByID(77)->sig_state, 2);
    ASSERT_EQ(posts.size(), 1u);
    answer = 2;  // "Yes" to the first-certificate question
    Reply("HTTP/1.0 200 OK\r\n", CertReply(ktest::read_file(Keys::Get()["bob"].cert_file)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("You have not received a signed message from bob-localhost before.", 0), 0u);
    EXPECT_EQ(security(m), "Security: 77");
    EXPECT_EQ(TMain_Menu::GetMessageByID(77)->sig_state, 4);
    EXPECT_EQ(encrypt_expect_user_sig(kBob), 1);
    MessagesClear();
}

TEST(EncryptDefaults, FirstCertificatesAreAskedAboutByDefault) {
    TPreferences fresh;
    fresh.CreatePreferenceFields();
    EXPECT_EQ(fresh.encrypt_warn_download_certs, 1);
    EXPECT_EQ(fresh.encrypt_warn_user_groups_changing, 1);
}
