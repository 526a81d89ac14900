/*
 * Keeps each user's certificate and signature expectation in files, with a memory cache in front,
 * and decides whether a new certificate may replace what is held. Lookups go through the cache,
 * which reads the files on the first request for a name. A download creates a record known by its
 * id; the reply is parsed, checked against the user's name and the validity period, and passed to
 * the trust decision, which stores it, drops it or asks. In the queued form the record stays alive
 * until the answer arrives. The folder must be set before the first lookup, because an entry
 * loaded without it is cached as empty.
 */
#include "core/encrypt_certs.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/encrypt_keys.h"
#include "core/encrypt_lib.h"
#include "core/encrypt_pkcs7.h"
#include "core/files.h"
#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/openssl_log.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/times.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {

// Held without a trailing slash. While it is empty FolderFile returns "", so nothing is read from
// or written to certificate files.
std::string certificate_dir;
// Each entry owns its certificate. Adding an entry can move the others, so a CertCache pointer
// must not be kept across a lookup that may add one.
std::vector<CertCache> cert_cache;

// One download from request to final answer. Replies and button callbacks carry the id and not a
// pointer, so one that arrives after the record was dropped simply finds nothing.
struct DownloadingCert {
    std::uintptr_t id = 0;  // the request's and the queued question's context
    user who;
    std::string name;
    std::string reply_header, reply_body;
    bool show_result = false, modal = false, signature_context = false;
    std::vector<cert_download_callback> callbacks;
    X509* certificate = nullptr;  // owned while a queued question waits
};
// Records are held by pointer so that their addresses stay the same while others are added or
// removed.
std::vector<std::unique_ptr<DownloadingCert>> downloading_certs;
// Starts at 1, so the context made from an id is not null.
std::uintptr_t next_download_id = 1;
// The last user asked for and the time of that request; encrypt_download_cert uses the pair to
// hold back quick repeats.
user last_download_user;
std::int64_t last_download_time = 0;
std::string last_temp_cert_file;

// The tag that marks this module's queued questions in the notice queues.
int trust_question_tag;
// The queued question's option box: copied into the preference on the answer.
bool queued_trust_check = false;

// '%' is left out on purpose, so that it is escaped itself and the decoding stays unambiguous. '/'
// is not in the set either, so a name cannot reach into another folder.
bool SafeNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '@' || c == '-';
}

// Turns a user name into a file name that encrypt_lib_decode_name can reverse: "a b/c" becomes
// "a%20b%2Fc". The loop variable is unsigned because c >> 4 serves as an index, which a negative
// char would take out of range.
std::string EncodeName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (SafeNameByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An empty result means that there is no file for this name, and the callers must test for it.
// ".." is refused here because dots pass the encoding unchanged.
std::string FolderFile(const std::string& name, const char* extension) {
    if (certificate_dir.empty() || name.empty() || name.find("..") != std::string::npos) return "";
    std::string base = EncodeName(name) + extension;
    // A longer name would be cut and could then meet another user's file.
    if (base.size() > 255) return "";
    return certificate_dir + "/" + base;
}

const encrypt_cert_hooks& H() { return EncryptCertHooks(); }

DownloadingCert* FindDownload(std::uintptr_t id) {
    for (auto& d : downloading_certs)
        if (d->id == id) return d.get();
    return nullptr;
}

DownloadingCert* FindDownloadByName(const std::string& name) {
    for (auto& d : downloading_certs)
        if (d->name == name) return d.get();
    return nullptr;
}

void* IdContext(std::uintptr_t id) { return reinterpret_cast<void*>(id); }
std::uintptr_t ContextId(void* context) { return reinterpret_cast<std::uintptr_t>(context); }

// Returns the number of the button chosen. Without a hook it is 1, the first button, which the
// trust question treats as a refusal.
int Confirm(const std::string& text, const std::string& first, const std::string& second,
            const std::string& check_text = "", bool* check = nullptr, bool invert = false) {
    if (!H().confirm) return 1;
    return H().confirm(text, first, second, check_text, check, invert);
}

void ShowResultBox(const std::string& text) { Confirm(text, alang_get("OK"), ""); }

// The marker says that a user is known to have no certificate; a null pointer says that nothing is
// known yet. The two must be kept apart, in memory and on disk.
bool Marker(X509* c) { return c == kNoCertificate; }

}  // namespace

encrypt_cert_hooks& EncryptCertHooks() {
    static encrypt_cert_hooks hooks;
    return hooks;
}

// ---- Files.

void encrypt_lib_set_certificate_dir(const std::string& dir) {
    // Trailing slashes are dropped because FolderFile adds its own; a lone "/" is kept.
    certificate_dir = dir;
    while (certificate_dir.size() > 1 && certificate_dir.back() == '/') certificate_dir.pop_back();
    if (certificate_dir.empty()) return;
    lib_mkdir((certificate_dir + "/").c_str());
    // Setting the mode separately also narrows a folder that was already there to its owner.
    chmod(certificate_dir.c_str(), 0700);
}

std::string encrypt_lib_file_name(const std::string& name) { return FolderFile(name, ".txt"); }

std::string encrypt_lib_expect_file_name(const std::string& name) { return FolderFile(name, ".expect_cert"); }

std::string encrypt_lib_decode_name(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); i++) {
        int hi = -1, lo = -1;
        // A '%' counts as an escape only with two hex digits behind it; otherwise it is copied as
        // it stands. In "a%20b" the digits 2 and 0 give 2 * 16 + 0 = 32, a blank, and i skips both
        // digits. "a%2" comes back unchanged.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            hi = HexValue(encoded[i + 1]);
            lo = HexValue(encoded[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// The value 2, not yet known, is expressed by having no file at all, so setting it removes the
// file. For the others only the first character matters when reading: '1' means expected, anything
// else not expected.
int encrypt_lib_set_expect_sig(const std::string& name, int value) {
    const std::string path = encrypt_lib_expect_file_name(name);
    if (path.empty()) return 0;
    if (value == 2) {
        RemoveFile(path);
        return 1;
    }
    return SaveFile(path, value == 1 ? "11" : "0", true) ? 1 : 0;
}

// A missing, unreadable or empty file and a name without a file name all give 2, the same as a
// user never decided on.
int encrypt_lib_expect_sig(const std::string& name) {
    const std::string path = encrypt_lib_expect_file_name(name);
    std::string text;
    if (path.empty() || !LoadFile(path, text) || text.empty()) return 2;
    return text[0] == '1' ? 1 : 0;
}

X509* encrypt_lib_get_certificate(const std::string& name) {
    const std::string path = encrypt_lib_file_name(name);
    if (path.empty()) return nullptr;
    return encrypt_lib_read_certificate2(path, 1);
}

int encrypt_lib_save_certificate(const std::string& name, X509* cert) {
    const std::string path = encrypt_lib_file_name(name);
    if (path.empty() || !cert) return 0;
    // The marker is no real certificate object and cannot be written as one; an empty file stands
    // for it.
    if (Marker(cert)) return SaveFile(path, "", true) ? 1 : 0;
    return encrypt_lib_write_certificate(path, cert);
}

void encrypt_create_empty_file(const std::string& path) {
    if (path.empty()) return;
    if (!SaveFile(path, "", true)) LogError("encrypt_create_empty_file: %s not written", path.c_str());
}

// ---- The cache.

std::string encrypt_user_to_text(user u) {
    // The name across hosts wins. Next comes the address or display name of an e-mail user, and
    // last the pair of numbers, such as "12-3" for uid 12 and hid 3. The record is taken by value
    // because UserFixIfEmail works on it.
    if (!u.global_user_name.empty()) return u.global_user_name;
    if (u.uid == kEmailUid) {
        UserFixIfEmail(u);
        if (!u.email.empty()) return u.email;
        if (!u.display.empty()) return u.display;
    }
    return std::to_string(u.uid) + "-" + std::to_string(u.hid);
}

namespace {
// The error_code form makes a failed look-up count as "not there" without throwing.
bool FileThere(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Earlier the sender of a message and the own user, whose records lacked
// the name across hosts, were kept under "uid-hid". Such files are taken
// over by the user's name when it has none of its own yet.
void TakeOverOldFiles(const user& u, const std::string& name) {
    if (u.uid <= 0 || u.global_user_name.empty()) return;
    const std::string old = std::to_string(u.uid) + "-" + std::to_string(u.hid);
    // One file under the new name is enough to stop the takeover of both, so that a newer decision
    // is not mixed with an older one.
    if (old == name || FileThere(FolderFile(name, ".txt")) || FileThere(FolderFile(name, ".expect_cert"))) return;
    for (const char* extension : {".txt", ".expect_cert"}) {
        const std::string from = FolderFile(old, extension), to = FolderFile(name, extension);
        if (!FileThere(from) || to.empty()) continue;
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec) LogError("certificate file %s not renamed: %s", from.c_str(), ec.message().c_str());
        else LogDebug("certificate file of %s now under %s", old.c_str(), name.c_str());
    }
}

// The cache entry of a user, under the user's name.
CertCache* UserCache(const user& u) {
    const std::string name = encrypt_user_to_text(u);
    bool cached = false;
    for (const CertCache& c : cert_cache) cached = cached || c.name == name;
    // The renaming has to come before the first load, because the load caches a missing file as
    // "nothing known" and would not look again. For a cached name the file checks are skipped.
    if (!cached) TakeOverOldFiles(u, name);
    return encrypt_get_user_cert_cache(name);
}
}  // namespace

// Returns the entry for a name, loading it on first use. Misses are cached too, with a null
// certificate and an expectation of 2, and stay until a setter changes them or the cache is
// emptied. The pointer holds only until the next entry is added.
CertCache* encrypt_get_user_cert_cache(const std::string& name) {
    if (name.empty()) return nullptr;
    for (CertCache& c : cert_cache)
        if (c.name == name) return &c;
    CertCache entry;
    entry.name = name;
    entry.certificate = encrypt_lib_get_certificate(name);
    openssl_log_errors2(__FILE__, __LINE__);
    LogDebug("cert for %s=%p", name.c_str(), static_cast<void*>(entry.certificate));
    entry.expect_sig = encrypt_lib_expect_sig(name);
    cert_cache.push_back(std::move(entry));
    return &cert_cache.back();
}

X509* encrypt_get_user_cert_by_name(const std::string& name) {
    CertCache* c = encrypt_get_user_cert_cache(name);
    return c ? c->certificate : nullptr;
}

// The result is borrowed and must not be freed by the caller. It can be null, the marker or a real
// certificate, so a test against null alone does not show that it can be used.
X509* encrypt_get_user_cert(const user& u) {
    if (TMain::IsMe(u)) return my_cert;
    CertCache* c = UserCache(u);
    return c ? c->certificate : nullptr;
}

// This is also true for the marker: it answers whether the user's state is known, not whether
// there is a certificate to encrypt with.
bool encrypt_got_user_cert(const user& u) { return encrypt_get_user_cert(u) != nullptr; }

int encrypt_expect_user_sig(const user& u) {
    CertCache* c = UserCache(u);
    return c ? c->expect_sig : 2;
}

bool encrypt_set_expect_sig(const user& u, int value) {
    CertCache* c = UserCache(u);
    if (!c) return false;
    // The file is written only on a real change, so repeated calls with the same value cost no
    // disk access.
    if (c->expect_sig != value) {
        c->expect_sig = value;
        encrypt_lib_set_expect_sig(c->name, value);
    }
    return true;
}

// After this, each certificate pointer borrowed from a cache entry is dangling; the next lookup
// reads the files again.
void encrypt_free_cert_cache() {
    LogDebug("encrypt_free_Cert_cache()");
    for (size_t i = 0; i < cert_cache.size(); i++) {
        LogDebug("freeing cert cache entry %d - %p", static_cast<int>(i), static_cast<void*>(cert_cache[i].certificate));
        encrypt_cert_free(cert_cache[i].certificate);
    }
    cert_cache.clear();
}

// Lists the users from the folder itself and neither reads nor fills the cache. A user is found by
// the ".txt" file, so one with only an ".expect_cert" file does not appear, while the empty file
// of the marker does count.
void encrypt_cert_cache_read_all(std::vector<UserCertCacheCopyEntry>& list) {
    list.clear();
    if (certificate_dir.empty()) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(certificate_dir, ec), end;
    // The limit of 9999 counts matching certificate files, not directory entries. An error while
    // stepping ends the loop with what was found so far.
    for (int count = 0; !ec && it != end && count < 9999; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() < 5 || file.compare(file.size() - 4, 4, ".txt") != 0 || !it->is_regular_file(ec)) continue;
        count++;
        const size_t dot = file.rfind('.');
        if (dot == 0) continue;
        UserCertCacheCopyEntry e;
        e.name = encrypt_lib_decode_name(file.substr(0, dot));
        LogDebug("found=[%s]", e.name.c_str());
        e.expect_sig = encrypt_lib_expect_sig(e.name);
        list.push_back(e);
    }
}

// ---- Checks of a received certificate.

namespace {
// Who a certificate must name: the login name when the record holds one of
// its own (a message's sender holds only "user-host" there), else the name
// before the host: the own server's host name when it ends so, else the
// part after the last "-".
std::string CertUserPart(const user& u) {
    if (!u.user_name.empty() && u.user_name != u.global_user_name) return u.user_name;
    std::string wanted = encrypt_user_to_text(u);
    const user& own = OwnUser();
    const std::string own_prefix = own.user_name + "-";
    // The own server's host is cut as a whole because it may contain a "-". With the own name "me"
    // and "me-my-srv" across hosts, host is "-my-srv" and "a-my-srv" gives "a"; cutting at the
    // last "-" would give "a-my".
    if (!own.user_name.empty() && own.global_user_name.size() > own_prefix.size() &&
        own.global_user_name.compare(0, own_prefix.size(), own_prefix) == 0) {
        const std::string host = own.global_user_name.substr(own.user_name.size());  // "-host"
        if (wanted.size() > host.size() && wanted.compare(wanted.size() - host.size(), host.size(), host) == 0)
            return wanted.substr(0, wanted.size() - host.size());
    }
    const size_t dash = wanted.rfind('-');
    // For another host only the last part goes: "a-b-srv2" gives "a-b". A "-" in first place is
    // not cut at, since nothing would be left.
    if (dash != std::string::npos && dash > 0) wanted.resize(dash);
    return wanted;
}
}  // namespace

// Returns the reason for refusing a certificate, or "" when there is none. The marker and null
// pass, because they name nobody and have no dates to check.
std::string encrypt_cert_refusal(const user& u, X509* cert) {
    if (!encrypt_is_cert(cert)) return "";
    const std::string wanted = CertUserPart(u);
    char cn[256] = "";
    X509_NAME* subject = X509_get_subject_name(cert);
    int got = subject ? X509_NAME_get_text_by_NID(subject, NID_commonName, cn, sizeof cn) : -1;
    openssl_log_errors2(__FILE__, __LINE__);
    // The call returns -1 when the subject has no common name; the text is then empty instead of
    // being built from a negative length.
    const std::string common(cn, got > 0 ? static_cast<size_t>(got) : 0);
    // The "-" is part of the prefix test, so that for "ab" both "ab" and "ab-srv1" match but "abc"
    // does not.
    const bool names_user = common == wanted || common.rfind(wanted + "-", 0) == 0;
    if (!names_user)
        return LangAnsiStringf("The certificate is for %s, not for %s.", common.c_str(), wanted.c_str());
    // X509_cmp_current_time gives a negative value for a time in the past, a positive one for the
    // future and 0 on an error. Including 0 in both tests refuses a certificate whose dates cannot
    // be read.
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0 || X509_cmp_current_time(X509_get0_notAfter(cert)) <= 0) {
        openssl_log_errors2(__FILE__, __LINE__);
        return alang_get("The certificate is not valid at this time.");
    }
    return "";
}

// ---- The trust decision.

bool encrypt_set_cert(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context) {
    return encrypt_set_cert_do(u, cert, warn_on_change, trust_new, signature_context, true, nullptr, nullptr);
}

bool encrypt_set_cert_do(const user& u, X509* cert, bool warn_on_change, bool trust_new, bool signature_context,
                         bool modal, std::function<void()> yes, std::function<void()> no) {
    // Decides about a certificate in three steps: refuse it, find out what changes, then store or
    // ask. With modal set, the result is true when the certificate is in place and false when it
    // was refused or declined. Otherwise true means that a question is queued and yes or no will
    // follow, and false that all is settled and no callback will come.
    const std::string name = encrypt_user_to_text(u);
    LogDebug("encrypt_set_cert(%d,%s)=%p", u.uid, name.c_str(), static_cast<void*>(cert));
    CertCache* entry = UserCache(u);
    if (!entry) return false;
    // "No certificate" is remembered as the marker, so that the user counts as known from now on.
    if (!cert) cert = kNoCertificate;
    if (!TMain::IsMe(u)) {
        const std::string refused = encrypt_cert_refusal(u, cert);
        if (!refused.empty()) {
            LogError("certificate for %s refused: %s", name.c_str(), refused.c_str());
            return false;
        }
    }
    X509* stored = entry->certificate;
    bool changed = false, first = false, ask = false;
    // A changed certificate asks only with warn_on_change, even when trust_new is set; trust_new
    // covers just the first certificate of a user. encrypt_set_cert_yes passes false and true,
    // which rules out both questions and stores at once.
    if (encrypt_is_cert(stored)) {
        changed = encrypt_cert_compare(stored, cert) != 0;
        ask = changed && warn_on_change;
    } else if (encrypt_is_cert(cert)) {
        changed = first = true;
        ask = !trust_new;
    } else {
        changed = !Marker(stored);  // none -> marker; marker -> marker is no change
    }
    LogDebug("has_changed=%d", changed ? 1 : 0);
    // The entry is looked up again by name because the cache may have changed while the question
    // was open. The cache takes a copy, so cert stays with the caller, who has to free it.
    auto store = [&name, cert] {
        CertCache* e = encrypt_get_user_cert_cache(name);
        if (!e) return;
        encrypt_cert_free(e->certificate);
        e->certificate = encrypt_cert_dup(cert);
        if (!encrypt_lib_save_certificate(name, cert)) LogError("certificate of %s not saved", name.c_str());
        openssl_log_errors2(__FILE__, __LINE__);
    };
    // An unchanged certificate is a success for a modal caller, but for the queued form it must be
    // false, since no question is waiting.
    if (!changed) return modal;
    if (!ask) {
        store();
        return modal;
    }
    const char* n = name.c_str();
    std::string text, first_button = alang_get("Cancel"), check_text;
    if (!first) {
        text = signature_context
                   ? LangAnsiStringf("The certificate registered on the server for %s is not what it used to be. "
                                     "Either they have lost and recreated their certificate, or someone else is "
                                     "pretending to be them. Do you want save this certificate as their expected "
                                     "certificate?",
                                     n)
                   : LangAnsiStringf("The certificate registered on the server for %s is not what it used to be. "
                                     "Either they have lost and recreated their certificate, or someone else is "
                                     "pretending to be them. Do you want to encrypt this message for the new "
                                     "certificate? If you want to send the message using their original "
                                     "certificate, choose cancel and turn off the 'Check if recipients "
                                     "certificates are up to date before sending' menu option.",
                                     n);
    } else if (signature_context) {
        const std::string help = H().help_ref ? H().help_ref("encryption.htm") : std::string("encryption.htm");
        text = LangAnsiStringf("You have not received a signed message from %s before.", n) + "\n \n" +
               LangAnsiStringf("When a message is signed it means that you can be sure that all messages in future "
                               "from this person really do come from this person and not just someone pretending "
                               "to be them. For more information, see %s",
                               help.c_str()) +
               "\n \n" +
               LangAnsiStringf("Since this is the first time you have received a signed message from %s, you may "
                               "want to confirm that this signature was generated using the correct certificate "
                               "for %s.",
                               n, n) +
               "\n \n" +
               LangAnsiStringf("The server says the following certificate is the correct certificate for %s. Do "
                               "you want to accept and save this as being correct?",
                               n);
        first_button = alang_get("No");
        check_text = alang_get(
            "Automatically trust the server to give the correct certificate the first time each user contacts you "
            "in future");
    } else {
        text = LangAnsiStringf("You have not sent an encrypted message to %s before. In order to send an encrypted "
                               "message, you must have a copy of each recipient's certificate. The server says "
                               "following certificate is the correct certificate for this user. Do you want to "
                               "accept and save this as being correct?",
                               n);
        check_text = alang_get(
            "Automatically trust the server to give the correct certificate the first time you contact each user "
            "in future");
    }
    // Only the explanation is wrapped. The file path and the fingerprint are added afterwards, so
    // they stay in one piece.
    text = (H().wrap ? H().wrap(text) : text) + "\n \n";
    if (Marker(cert)) {
        text += alang_get("New certificate is empty");
    } else {
        text += alang_get("New certificate is:") + "\n\n" + encrypt_temp_cert_file(cert);
        text += "\n\n" + alang_get("SHA-256 fingerprint:") + "\n" + encrypt_lib_fingerprint(cert);
    }
    const std::string second = alang_get("Yes");
    if (modal) {
        // The option box is the preference inverted: ticked, no more first questions.
        bool warn = Prefs().encrypt_warn_download_certs != 0;
        int answer = Confirm(text, first_button, second, check_text, check_text.empty() ? nullptr : &warn, true);
        // The option is taken over whichever button was pressed, so a declined certificate can
        // still switch off later first questions.
        if (!check_text.empty()) Prefs().encrypt_warn_download_certs = warn ? 1 : 0;
        if (answer == 2) {
            store();
            return true;
        }
        // Declining a signer's certificate sets the expectation to 0. MessageVerify downloads only
        // at 2, so the user is not asked again for each message. Declining before sending an
        // encrypted message leaves the expectation as it was.
        if (signature_context) encrypt_set_expect_sig(u, 0);
        return false;
    }
    ModalMessageParameters p;
    p.caption = LangAnsiStringf("First signed message from %s", n);
    p.text = text;
    p.button1_caption = first_button;
    p.button2_caption = second;
    // The address of the tag, not its value, identifies these questions when
    // encrypt_cancel_downloads clears the queues.
    p.button1_context = p.button2_context = &trust_question_tag;
    p.ask_user = true;
    if (!check_text.empty()) {
        // The option box is used after this function has returned, so its value lives in a
        // file-level variable and not on the stack as in the modal case.
        queued_trust_check = Prefs().encrypt_warn_download_certs != 0;
        p.check_caption = check_text;
        p.check_value = &queued_trust_check;
        p.check_inverted = true;
        p.option_check = 8;
    }
    const bool has_check = !check_text.empty();
    auto take_check = [has_check] {
        if (has_check) Prefs().encrypt_warn_download_certs = queued_trust_check ? 1 : 0;
    };
    // yes, no and take_check are captured by value, because the buttons are pressed long after the
    // parameters are gone. The option is saved first, so that the callbacks already see the new
    // preference.
    p.button1_callback = [no, take_check](void*) {
        take_check();
        if (no) no();
    };
    p.button2_callback = [yes, take_check](void*) {
        take_check();
        if (yes) yes();
    };
    TMain_Menu::AddModalMessageDo(std::move(p));
    return true;
}

// ---- The display file.

std::string encrypt_temp_cert_file(X509* cert) {
    // Just one display file is kept. Making a new one deletes the one before, so a path returned
    // earlier is no longer valid.
    if (!last_temp_cert_file.empty()) RemoveFile(last_temp_cert_file);
    last_temp_cert_file.clear();
    std::string templ = PathFile("certificate-XXXXXX.txt");
    lib_mkdir(templ.c_str());
    // The 4 is the length of ".txt", which stays behind the six replaced characters. mkstemps
    // writes the chosen name into templ, which is therefore the real path from here on.
    int fd = mkstemps(templ.data(), 4);  // 0600
    if (fd < 0) {
        LogError("encrypt_temp_cert_file: no file in %s", templ.c_str());
        return "";
    }
    std::string text = alang_get("New Certificate") + "\n\n";
    if (encrypt_is_cert(cert)) {
        BIO* bio = BIO_new(BIO_s_mem());
        // The readable form comes first and the PEM block after it, both collected in memory. The
        // data pointer belongs to the BIO, so the text has to be copied before BIO_free.
        if (bio && X509_print(bio, cert) == 1 && PEM_write_bio_X509(bio, cert) == 1) {
            char* data = nullptr;
            long n = BIO_get_mem_data(bio, &data);
            if (n > 0) text.append(data, static_cast<size_t>(n));
        }
        BIO_free(bio);
        openssl_log_errors2(__FILE__, __LINE__);
    }
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed even when writing
    // failed.
    if (close(fd) != 0 || !written) LogError("encrypt_temp_cert_file: %s not written", templ.c_str());
    // The path is remembered after a failed write as well, so that the incomplete file is removed
    // next time.
    last_temp_cert_file = templ;
    return templ;
}

// ---- Downloads.

namespace {

// Ends a download: the record leaves the list before the callbacks run, so one of them can start a
// new download for the same user without being attached to the finished one. refresh asks for the
// message headers to be drawn again.
void downloading_cert_finished(std::uintptr_t id, bool refresh) {
    DownloadingCert* d = FindDownload(id);
    if (!d) {
        LogError("encrypt_download_cert_done() failed to find index");
        return;
    }
    size_t index = 0;
    while (downloading_certs[index].get() != d) index++;
    LogDebug("removing from index %d", static_cast<int>(index));
    // A callback may start or cancel downloads: take the list first.
    const std::vector<cert_download_callback> callbacks = d->callbacks;
    std::unique_ptr<DownloadingCert> owned = std::move(downloading_certs[index]);
    // The last record fills the gap, so the order of the list is not kept. If the record is itself
    // the last, its pointer is already empty and pop_back just drops it.
    downloading_certs[index] = std::move(downloading_certs.back());
    downloading_certs.pop_back();
    for (const cert_download_callback& cb : callbacks)
        if (cb.method) cb.method(cb.window, 0);
    if (refresh && H().redo_headers) H().redo_headers();
    if (H().prefs_cert_check) H().prefs_cert_check();
    // owned keeps the record alive through the callbacks. The certificate is set here only if a
    // queued question was waiting for it.
    encrypt_cert_free(owned->certificate);
}

void encrypt_set_cert_yes(std::uintptr_t id) {
    DownloadingCert* d = FindDownload(id);
    LogDebug("encrypt_set_cert_yes(%p)", static_cast<void*>(d));
    if (!d) return;  // dropped at logout
    // The user has agreed, so the certificate goes in without a further question; name and dates
    // are checked once more, as time may have passed since the question was queued.
    encrypt_set_cert(d->who, d->certificate, false, true, d->signature_context);
    downloading_cert_finished(id, true);
}

void encrypt_set_cert_no(std::uintptr_t id) {
    DownloadingCert* d = FindDownload(id);
    LogDebug("encrypt_set_cert_no(%p)", static_cast<void*>(d));
    if (!d) return;
    downloading_cert_finished(id, false);
}

// Evaluates a reply and either finishes the record or leaves it waiting for a queued question. An
// empty header means that the request itself failed and the body holds the error text; otherwise
// the message is taken out of the server's reply.
void encrypt_download_cert_done(std::uintptr_t id) {
    DownloadingCert* d = FindDownload(id);
    if (!d) return;  // dropped at logout
    LogDebug("downloading_cert_done(%s,%s,%s)", d->name.c_str(), d->reply_header.c_str(), d->reply_body.c_str());
    const char* n = d->name.c_str();
    bool success = false;
    std::string reply = d->reply_body;
    if (!d->reply_header.empty() && IsSuccess(reply)) {
        const std::string text = GetItem(reply, "cert");
        X509* received = text.empty() ? nullptr : encrypt_lib_bf_to_cert(text);
        openssl_log_errors2(__FILE__, __LINE__);
        // A successful reply that yields no certificate becomes the marker, so that the user is
        // stored as having none.
        if (!received) received = kNoCertificate;
        const std::string refused = encrypt_cert_refusal(d->who, received);
        if (!refused.empty()) {
            LogError("downloaded certificate for %s refused: %s", n, refused.c_str());
            if (d->modal)
                ShowResultBox(LangAnsiStringf("Failed to download certificate for %s.", n) + "\n" + refused);
            encrypt_cert_free(received);
        } else {
            // This means that the server's answer was usable, not that the certificate was
            // accepted. The headers are therefore refreshed even after a modal question was
            // declined.
            success = true;
            if (d->show_result)
                ShowResultBox(encrypt_is_cert(received)
                                  ? LangAnsiStringf("Successfully downloaded certificate for %s", n)
                                  : LangAnsiStringf("%s does not have a registered certificate on the server", n));
            const bool trust_new = Prefs().encrypt_warn_download_certs == 0;
            if (d->modal) {
                encrypt_set_cert(d->who, received, true, trust_new, true);
            } else {
                // The certificate moves into the record before the call, because a queued answer
                // finds it there by id. If no question was queued, it is taken back out below and
                // freed once.
                d->certificate = received;
                received = nullptr;
                if (encrypt_set_cert_do(d->who, d->certificate, true, trust_new, true, false,
                                        [id] { encrypt_set_cert_yes(id); }, [id] { encrypt_set_cert_no(id); }))
                    return;  // the record waits for the answer
                received = d->certificate;
                d->certificate = nullptr;
            }
            encrypt_cert_free(received);
        }
    } else {
        std::string text = LangAnsiStringf("Failed to download certificate for %s.", n) + "\n" +
                           (d->reply_header.empty() ? d->reply_body : FetchMessage(d->reply_body));
        LogError("%s", text.c_str());
        if (d->modal) ShowResultBox(text);
    }
    downloading_cert_finished(id, success);
}

// Stores the reply and lets call_soon run the evaluation, so that questions do not open inside the
// network callback. Only the id is captured, as the record may be dropped in between.
void download_reply(void* context, const std::string& header, const std::string& body) {
    const std::uintptr_t id = ContextId(context);
    DownloadingCert* d = FindDownload(id);
    if (!d) return;  // dropped at logout
    d->reply_header = header;
    d->reply_body = body;
    if (H().call_soon) H().call_soon([id] { encrypt_download_cert_done(id); });
    else encrypt_download_cert_done(id);
}

}  // namespace

void encrypt_download_cert(const user& u, bool show_result, bool signature_context, bool modal) {
    const std::int64_t now = ClientNow();
    // Automatic requests for the same user are held back for ten seconds: after one at 100, a call
    // at 110 is skipped and one at 111 goes out. A request with show_result passes, since someone
    // waits for its outcome. A skipped call does not extend the time.
    if (!show_result && last_download_time > 0 && SameUser(u, last_download_user) && now - last_download_time <= 10)
        return;
    last_download_user = u;
    last_download_time = now;
    encrypt_download_cert_with_cb(u, show_result, signature_context, modal, {});
}

void encrypt_download_cert_with_cb(const user& u, bool show_result, bool signature_context, bool modal,
                                   cert_download_callback cb) {
    const std::string name = encrypt_user_to_text(u);
    LogDebug("encrypt_download_cert(%s)", name.c_str());
    // A second request for the same name joins the running one, whose flags stay as first given.
    // Its callback is added unless the same method and window are already listed.
    if (DownloadingCert* d = FindDownloadByName(name)) {
        LogDebug("already downloading cert for %s", name.c_str());
        if (!cb.method) return;
        for (const cert_download_callback& c : d->callbacks)
            if (c.method == cb.method && c.window == cb.window) return;
        d->callbacks.push_back(cb);
        return;
    }
    auto d = std::make_unique<DownloadingCert>();
    d->id = next_download_id++;
    d->who = u;
    d->name = name;
    d->show_result = show_result;
    d->signature_context = signature_context;
    d->modal = modal;
    if (cb.method) d->callbacks.push_back(cb);
    // The id is copied first because d is empty once it has been moved into the list. The record
    // must be in the list before posting, since without a post hook the reply is handled at once.
    const std::uintptr_t id = d->id;
    downloading_certs.push_back(std::move(d));
    std::string args;
    AddArgs(args, "cmd", "get_certificate");
    AddArgs(args, "uname", name);
    if (H().post) H().post(args, &download_reply, IdContext(id));
    else download_reply(IdContext(id), "", "no connection");
}

// Only the callback is withdrawn and the download itself goes on. A window has to call this before
// it goes away, or the callback would be given a dead pointer; method and window must both match.
void encrypt_download_cert_cancel_callback(void (*method)(void* window, int), void* window) {
    for (auto& d : downloading_certs)
        std::erase_if(d->callbacks,
                      [&](const cert_download_callback& c) { return c.method == method && c.window == window; });
}

// Drops each download at logout. Requests already sent are not stopped; their replies and any
// pending answers look up an id that is gone and do nothing.
void encrypt_cancel_downloads() {
    LogDebug("encrypt_cancel_downloads(%d)", static_cast<int>(downloading_certs.size()));
    for (auto& d : downloading_certs) encrypt_cert_free(d->certificate);
    downloading_certs.clear();
    // The queued questions go too; one on screen now answers into nothing.
    for (auto* queue : {&TMain_Menu::ok_messages1(), &TMain_Menu::ok_messages2()}) {
        // The question on screen is the first in its queue and must not be erased under the window
        // showing it, so the search starts behind it.
        const bool shown = queue == &TMain_Menu::ok_messages1() ? TMain_Menu::showing_ok_message1
                                                                 : TMain_Menu::showing_ok_message2;
        for (size_t i = shown ? 1 : 0; i < queue->size();)
            if ((*queue)[i].button1_context == &trust_question_tag) queue->erase(queue->begin() + static_cast<long>(i));
            else i++;
    }
    // Without this reset, a new login within ten seconds could find its first request held back.
    last_download_time = 0;
}

// Records that only wait for the user's answer are counted too.
int encrypt_downloads_in_progress() { return static_cast<int>(downloading_certs.size()); }

}  // namespace cl
