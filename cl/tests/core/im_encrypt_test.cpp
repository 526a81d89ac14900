// The encryption and signing steps of a message send: the fetches before the
// envelope, the answers to each library result, signing over what encryption
// left, attachments, and the steps inside a whole send pass.
#include "core/im_encrypt.h"

#include "core/address.h"
#include "core/args.h"
#include "core/encrypt_keys.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace cl;

namespace {

// The global name differs from the display name, so "bob" is looked up in the store as
// "bob-localhost" and a mix-up of the two names would show.
user person(int uid, const std::string& name) {
    user u = MakeUser(1, uid, name);
    u.global_user_name = name + "-localhost";
    return u;
}

// Leaves global_user_name unset here; the address goes into the display name and the email field.
user address(const std::string& email) {
    user u = MakeUser(1, kEmailUid, email);
    u.email = email;
    return u;
}

// Answers for the library: a store of global names, each with a
// certificate (true) or known to have none (false), and the logged-in user.
struct Library {
    // A name has three states: absent means not fetched yet, false means fetched and known to have
    // no certificate, true means usable. got_user_cert asks about presence, usable_cert about the
    // value.
    std::map<std::string, bool> store;
    bool allow = true, key = true;
    // A forced code is returned before the text or the index is touched, while -1 lets the store
    // decide the result.
    int encrypt_code = -1;  // a forced result when 0 or more
    bool sign_fails = false;
    std::vector<std::string> signed_texts;
    // The callbacks capture this, so the Library has to outlive the returned object. They read the
    // fields at call time, which lets a test change store, key or allow between calls.
    encrypt_calls calls() {
        encrypt_calls c;
        c.allow = [this] { return allow; };
        c.private_key_exists = [this] { return key; };
        // Uid 99 stands for the sender throughout this file. The fake accepts him without a store
        // entry.
        c.is_me = [](const user& u) { return u.uid == 99; };
        c.got_user_cert = [this](const user& u) { return store.count(GetGlobalUserName(u)) > 0; };
        c.usable_cert = [this](const user& u) {
            auto it = store.find(GetGlobalUserName(u));
            return u.uid == 99 || (it != store.end() && it->second);
        };
        // Mimics the library with two walks over the list. A missing certificate anywhere gives 1
        // before a known lack of one gives 2: with the first user stored as false and the second
        // absent, the result is 1 and index 1. The text changes only on result 4.
        c.encrypt = [this](std::string& text, const std::vector<user>& list, int* index) {
            if (encrypt_code >= 0) return encrypt_code;
            for (std::size_t i = 0; i < list.size(); i++)
                if (list[i].uid != 99 && !store.count(GetGlobalUserName(list[i]))) {
                    if (index) *index = static_cast<int>(i);
                    return 1;
                }
            // The first walk has shown that these names are present, so operator[] adds no entry
            // here.
            for (std::size_t i = 0; i < list.size(); i++)
                if (list[i].uid != 99 && !store[GetGlobalUserName(list[i])]) {
                    if (index) *index = static_cast<int>(i);
                    return 2;
                }
            // The envelope keeps the input readable inside it, so tests can search the result for
            // the original text or bytes.
            text = "-----BEGIN PKCS7-----\n" + text + "\n-----END PKCS7-----\n";
            return 4;
        };
        c.sign = [this](const std::string& data) {
            // The text is recorded before the failure is decided, so signed_texts counts attempts,
            // including those that return an empty signature.
            signed_texts.push_back(data);
            return sign_fails ? std::string() : "-----BEGIN PKCS7-----\nsig\n-----END PKCS7-----\n";
        };
        return c;
    }
};

encrypt_choices Encrypting() {
    encrypt_choices c;
    c.encrypt = true;
    c.own_name = "alice";
    return c;
}

// The window's loop over passes: each fetch stores what the server had and
// starts the pass again. Gives the fetched names in order.
std::vector<std::string> SendWithFetches(Library& lib, encrypt_choices& c, const std::vector<user>& to,
                                         std::string& text, send_request& r, secure_outcome& last) {
    std::vector<std::string> fetched;
    // The limit of ten keeps a planner that asks for the same certificate forever from hanging the
    // test; three recipients need four passes.
    for (int pass = 0; pass < 10; pass++) {
        // A fresh request per pass keeps arguments from an abandoned pass out of the one that is
        // finally sent.
        r = send_request{};
        last = PlanEncryption(c, to, text, r, lib.calls());
        if (last.step != SecureStep::kFetchCert) break;
        fetched.push_back(GetGlobalUserName(last.who));
        lib.store[GetGlobalUserName(last.who)] = true;
        // Under key checking a stored certificate does not end the fetching; being on this list
        // does. Without this line the same user would be asked for until the pass limit.
        c.cert_checked_users.push_back(last.who);
    }
    return fetched;
}

// Passes one to three each stop at the first recipient who is absent from the store; the fourth
// finds all three and encrypts once for the whole list.
TEST(MessageEncryption, ThreeMissingCertificatesAreFetchedOneByOneThenOneSendIsEncrypted) {
    Library lib;
    encrypt_choices c = Encrypting();
    const std::vector<user> to = {person(10, "bob"), person(11, "carol"), person(12, "dave")};
    std::string text = "secret text";
    send_request r;
    secure_outcome last;
    EXPECT_EQ(SendWithFetches(lib, c, to, text, r, last),
              (std::vector<std::string>{"bob-localhost", "carol-localhost", "dave-localhost"}));
    EXPECT_EQ(last.step, SecureStep::kGoOn);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(r.args, "&is_encrypted=1");
    EXPECT_EQ(text.rfind("-----BEGIN PKCS7-----", 0), 0u);
    EXPECT_NE(text.find("secret text"), std::string::npos);

    // Key checking fetches every certificate again for the next message (the
    // window empties the list per message), a conversation keeps it.
    c.check_keys = true;
    // The store and the checked list both still hold the three users, so nothing is fetched. Once
    // the list is cleared, the same store leads to three fetches.
    std::string next = "again";
    EXPECT_EQ(SendWithFetches(lib, c, to, next, r, last).size(), 0u) << "checked during this send already";
    c.cert_checked_users.clear();
    next = "again";
    EXPECT_EQ(SendWithFetches(lib, c, to, next, r, last).size(), 3u);
    EXPECT_TRUE(last.done);
}

// Without key checking, presence in the store decides. With it, a stored user is fetched again
// unless he is on the checked list, and the user himself is skipped in either case.
TEST(MessageEncryption, NeedsCertFetch) {
    Library lib;
    lib.store["bob-localhost"] = true;
    encrypt_choices c = Encrypting();
    struct Row {
        const char* what;
        user u;
        bool check_keys;
        bool checked;
        bool fetch;
    } rows[] = {
        {"the user himself", MakeUser(1, 99, "me"), true, false, false},
        {"stored", person(10, "bob"), false, false, false},
        {"not stored", person(11, "carol"), false, false, true},
        {"stored but key checking", person(10, "bob"), true, false, true},
        {"key checking, checked in this send", person(10, "bob"), true, true, false},
        {"an address is never fetched under key checking", address("x@example.com"), true, false, true},
    };
    for (const Row& row : rows) {
        c.check_keys = row.check_keys;
        // The choices are shared by the rows, so the list is emptied to keep one row's checked
        // user from affecting the next.
        c.cert_checked_users.clear();
        if (row.checked) c.cert_checked_users.push_back(row.u);
        EXPECT_EQ(NeedsCertFetch(row.u, c, lib.calls()), row.fetch) << row.what;
    }
}

// Carol is stored as false, so she needs no fetch and is reported as having no certificate. The
// address is absent from the store, which for a person would mean a fetch, yet it leads straight
// to the same report.
TEST(MessageEncryption, ARecipientWithoutCertificate) {
    Library lib;
    lib.store["bob-localhost"] = true;
    lib.store["carol-localhost"] = false;
    struct Row {
        const char* what;
        std::vector<user> to;
        bool visible, warn;
        SecureStep step;
        std::string text;
    } rows[] = {
        {"asked, naming the user", {person(10, "bob"), person(11, "carol")}, true, true, SecureStep::kAskPlain,
         "carol-localhost does not have a certificate so this message can not be encrypted. Do you want to send "
         "it un-encrypted?"},
        {"an address, named", {person(10, "bob"), address("x@example.com")}, true, true, SecureStep::kAskPlain,
         "x@example.com does not have a certificate so this message can not be encrypted. Do you want to send it "
         "un-encrypted?"},
        {"warning off: plain, and told", {address("x@example.com")}, true, false, SecureStep::kGoOn,
         "x@example.com does not have a certificate so this message was sent un-encrypted"},
        {"hidden: fails whatever the warning", {person(11, "carol")}, false, false, SecureStep::kFailHidden,
         "carol-localhost does not have a certificate so this message can not be encrypted"},
        {"hidden with the warning on", {address("x@example.com")}, false, true, SecureStep::kFailHidden,
         "x@example.com does not have a certificate so this message can not be encrypted"},
    };
    // Visibility is decided before the warning setting: a hidden send fails with warn on or off. A
    // visible one asks when warn is set and otherwise goes on unencrypted with a notice.
    for (const Row& row : rows) {
        encrypt_choices c = Encrypting();
        c.visible = row.visible;
        c.warn = row.warn;
        std::string text = "hello";
        send_request r;
        secure_outcome o = PlanEncryption(c, row.to, text, r, lib.calls());
        EXPECT_EQ(o.step, row.step) << row.what;
        EXPECT_EQ(o.text, row.text) << row.what;
        EXPECT_FALSE(o.done) << row.what;
        // went_plain marks the one outcome where the message leaves unencrypted without a
        // question; while the user is still being asked it stays false.
        EXPECT_EQ(o.went_plain, row.step == SecureStep::kGoOn) << row.what;
        EXPECT_EQ(text, "hello") << row.what;
        EXPECT_EQ(r.args, "") << row.what;
    }
}

// Bob is stored as usable, so no fetch gets in the way and the forced code reaches the planner.
// The last three rows force code 3, which would stop the send; going on instead shows that the
// library was not asked to encrypt.
TEST(MessageEncryption, LibraryResultsAndWhenNothingIsDone) {
    struct Row {
        const char* what;
        int code;
        // Chat mode turns a missing certificate into a silent stop that clears the checked list,
        // so the certificates are fetched again. A typing notice stops silently too but leaves the
        // list alone.
        bool chat, typing, allow, key, checked;
        SecureStep step;
        std::string text;
        bool clear_checked;
    } rows[] = {
        {"not possible", 0, false, false, true, true, true, SecureStep::kStop, "Failed to encrypt message", false},
        {"failed", 3, false, false, true, true, true, SecureStep::kStop, "Failed to encrypt message", false},
        {"a certificate still missing", 1, false, false, true, true, true, SecureStep::kStop,
         "Not got all recipient certificates yet", false},
        {"missing in chat mode: all fetched again", 1, true, false, true, true, true, SecureStep::kStop, "", true},
        {"missing for a typing notice", 1, true, true, true, true, true, SecureStep::kStop, "", false},
        {"server does not allow it", 3, false, false, false, true, true, SecureStep::kGoOn, "", false},
        {"no private key", 3, false, false, true, false, true, SecureStep::kGoOn, "", false},
        {"unticked", 3, false, false, true, true, false, SecureStep::kGoOn, "", false},
    };
    for (const Row& row : rows) {
        Library lib;
        lib.store["bob-localhost"] = true;
        lib.encrypt_code = row.code;
        lib.allow = row.allow;
        lib.key = row.key;
        encrypt_choices c = Encrypting();
        c.encrypt = row.checked;
        c.chat_mode = row.chat;
        c.sending_typing = row.typing;
        std::string text = "hello";
        send_request r;
        secure_outcome o = PlanEncryption(c, {person(10, "bob")}, text, r, lib.calls());
        EXPECT_EQ(o.step, row.step) << row.what;
        EXPECT_EQ(o.text, row.text) << row.what;
        // Codes 0 and 3 count as errors only if the send stopped. Code 1 is not an error, and
        // neither are the rows where encryption was skipped.
        EXPECT_EQ(o.error, row.code == 0 || row.code == 3 ? row.step == SecureStep::kStop : false) << row.what;
        EXPECT_EQ(o.clear_checked, row.clear_checked) << row.what;
        EXPECT_EQ(text, "hello") << row.what;
        EXPECT_EQ(r.args, "") << row.what;
    }
}

// The planner stops at the first recipient that needs something. With carol in front her
// certificate is asked for; with the group in front its members are, and who names the entry to
// expand.
TEST(MessageEncryption, AUserGroupIsExpandedBeforeAnyCertificateIsFetched) {
    Library lib;
    user group = MakeUser(1, 7, "Staff");
    group.is_user_group = true;
    std::string text = "hello";
    send_request r;
    secure_outcome o = PlanEncryption(Encrypting(), {person(11, "carol"), group}, text, r, lib.calls());
    EXPECT_EQ(o.step, SecureStep::kFetchCert) << "walked in order";
    o = PlanEncryption(Encrypting(), {group, person(11, "carol")}, text, r, lib.calls());
    EXPECT_EQ(o.step, SecureStep::kFetchMembers);
    EXPECT_TRUE(SameUser(o.who, group));
}

TEST(MessageSigning, SignsWhatEncryptionLeftAndStopsWithoutASignature) {
    Library lib;
    lib.store["bob-localhost"] = true;
    encrypt_choices c = Encrypting();
    c.sign = true;
    std::string text = "hello";
    // One request passes through both steps, so the signature argument is appended after the
    // encryption flag.
    send_request r;
    // Encryption has to run first because it replaces text with the envelope, and the signature
    // must cover what is actually sent.
    ASSERT_TRUE(PlanEncryption(c, {person(10, "bob")}, text, r, lib.calls()).done);
    secure_outcome o = PlanSignature(c, text, r, lib.calls());
    EXPECT_TRUE(o.done);
    ASSERT_EQ(lib.signed_texts.size(), 1u);
    EXPECT_EQ(lib.signed_texts[0], text) << "the envelope is signed";
    // The signature contains line breaks and other characters that would upset an argument list
    // joined by "&", so it is expected in encoded form.
    EXPECT_EQ(r.args, "&is_encrypted=1&signature=" + Encode("-----BEGIN PKCS7-----\nsig\n-----END PKCS7-----\n"));

    // With encryption off the planner reports done as false and leaves the text alone, and signing
    // then covers the plain "hello".
    send_request plain;
    c.encrypt = false;
    std::string hello = "hello";
    EXPECT_FALSE(PlanEncryption(c, {person(10, "bob")}, hello, plain, lib.calls()).done);
    EXPECT_TRUE(PlanSignature(c, hello, plain, lib.calls()).done);
    EXPECT_EQ(lib.signed_texts.back(), "hello");

    // An empty signature stops the send and adds no argument, so a message meant to be signed does
    // not go out unsigned.
    lib.sign_fails = true;
    send_request none;
    o = PlanSignature(c, hello, none, lib.calls());
    EXPECT_EQ(o.step, SecureStep::kStop);
    EXPECT_EQ(o.text, "Failed to sign message. This is probably because your private key is not available.");
    EXPECT_EQ(none.args, "");

    // A missing key is treated differently from a failed signing: the step is passed over and the
    // send goes on.
    lib.key = false;
    lib.signed_texts.clear();
    EXPECT_EQ(PlanSignature(c, hello, none, lib.calls()).step, SecureStep::kGoOn);
    EXPECT_TRUE(lib.signed_texts.empty()) << "no key: nothing signed, nothing added";
}

TEST(MessageAttachments, EncryptedForTheSameRecipientsThenSignedInFront) {
    Library lib;
    lib.store["bob-localhost"] = true;
    const std::vector<user> to = {person(10, "bob")};
    // Collects the status lines of all rows in order, since it is declared outside the loop.
    std::vector<std::string> shown;
    auto status = [&shown](const std::string& t) { shown.push_back(t); };
    struct Row {
        const char* what;
        bool encrypt, sign;
        int code;
        bool sign_fails;
        bool ok;
        std::string stop;
        std::string begins;
    } rows[] = {
        {"both", true, true, -1, false, true, "", "-----BEGIN PKCS7-----\nsig\n-----END PKCS7-----\n-----BEGIN PKCS7-----\n"},
        {"encrypted only", true, false, -1, false, true, "", "-----BEGIN PKCS7-----\nfile"},
        {"signed only", false, true, -1, false, true, "", "-----BEGIN PKCS7-----\nsig\n-----END PKCS7-----\nfile"},
        {"neither", false, false, -1, false, true, "", std::string("file\0data", 9)},
        {"encryption fails", true, true, 3, false, false, "Failed to encrypt attachment", ""},
        {"signing fails", true, true, -1, true, false, "Failed to sign attachment", ""},
    };
    for (const Row& row : rows) {
        // The Library is shared by the rows, so both failure switches are set each time; -1 takes
        // back the code 3 forced by the row before.
        lib.encrypt_code = row.code;
        lib.sign_fails = row.sign_fails;
        // The length is given because the literal holds a zero byte: 4 + 1 + 4 = 9. Built without
        // it, the string would end after "file".
        std::string data("file\0data", 9);
        send_stop stop;
        EXPECT_EQ(SecureAttachment(row.encrypt, row.sign, to, "/tmp/a.bin", data, stop, lib.calls(), status), row.ok)
            << row.what;
        EXPECT_EQ(stop.text, row.stop) << row.what;
        if (row.ok) {
            // Signing puts its block in front of the data, so with both steps the signature comes
            // first and the envelope follows.
            EXPECT_EQ(data.substr(0, row.begins.size()), row.begins) << row.what;
            EXPECT_NE(data.find(std::string("file\0data", 9)), std::string::npos) << "zero bytes kept: " << row.what;
        }
    }
    // The first row does both steps, so the first two status lines are its own and show that
    // encryption runs before signing.
    EXPECT_EQ(shown.front(), "Encrypting attachment (/tmp/a.bin)...");
    EXPECT_EQ(shown[1], "Signing attachment (/tmp/a.bin)...");
}

TEST(MessageEncryption, TheCertificateRequestAndItsReply) {
    // The request carries the global name, not the display name, and its hyphen is encoded as %2D.
    EXPECT_EQ(CertificateRequestArgs(person(10, "bob")), "&cmd=get_certificate&uname=bob%2Dlocalhost");
    // An empty value and a value that does not hold a certificate end the same way, as
    // kNoCertificate.
    EXPECT_EQ(CertificateOfReply("result success\r\ncert \r\n"), kNoCertificate);
    EXPECT_EQ(CertificateOfReply("result success\r\ncert not%20a%20certificate\r\n"), kNoCertificate);
}

}  // namespace
