// Server certificate prompts: a connection that presents a certificate no
// one trusts waits while the user is asked, one question at a time and one
// per distinct certificate; the answer goes to every connection waiting on
// that certificate. An entry goes with its connection when that is deleted.
// A refused certificate is refused again without a question until the
// person starts a connection themselves.
#include "net/MivraConsManager.h"

#include "core/cons_state.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_pkcs7.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/trace.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net/tcplib.h"

#include <algorithm>
#include <openssl/x509.h>

namespace cl {

namespace {

MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

bool same_cert(X509* a, X509* b) { return a && b && X509_cmp(a, b) == 0; }

// The question's buttons: the manager and the question's own certificate reference.
void accept_button(void* p, void* cert) { MivraConsManager::VerifyAccept(p, static_cast<X509*>(cert)); }
void reject_button(void* p, void* cert) { MivraConsManager::VerifyReject(p, static_cast<X509*>(cert)); }
void release_cert(void* cert) { X509_free(static_cast<X509*>(cert)); }

bool refused_before(X509* cert) {
    const std::vector<std::string>& refused = RefusedCertificates();
    return std::find(refused.begin(), refused.end(), encrypt_lib_fingerprint(cert)) != refused.end();
}

void remove_entry(std::vector<VerifyWaiting>& list, size_t i) {
    X509_free(list[i].cert);
    list[i] = list.back();
    list.pop_back();
}

}  // namespace

void MivraConsManager::verify_callback(void* p, MivraHttp* conn, X509* cert, int result) {
    MivraConsManager* m = self_of(p);
    LogDebug("verify_callback(%p)", static_cast<void*>(conn));
    for (const VerifyWaiting& w : m->verify_waiting)
        if (same_cert(w.cert, cert)) {
            LogDebug("Already waiting on cert %p", static_cast<void*>(w.cert));
            X509_free(cert);
            return;
        }
    VerifyWaiting w;
    w.http = conn;
    w.cert = cert;
    w.result = result;
    m->verify_waiting.push_back(w);
    TLogin::MakeCallSoonDo(&MivraConsManager::VerifyQuestionCheck, m, 0, __FILE__, __LINE__);
}

void MivraConsManager::VerifyQuestionCheck(int) {
    if (verify_waiting.empty() || verify_waiting.front().asked) return;
    VerifyWaiting& w = verify_waiting.front();
    w.asked = true;
    if (refused_before(w.cert)) {
        LogInfo("Certificate refused before: not asked until a connection is started");
        X509* cert = w.cert;
        X509_up_ref(cert);
        VerifyDone(cert, false, false);
        X509_free(cert);
        return;
    }
    verify_callback_do(w.http, w.cert, w.result);
}

void MivraConsManager::verify_callback_do(MivraHttp* conn, X509* cert, int error) {
    CL_FN("MivraConsManager::verify_callback_do");
    LogDebug("verify_callback_do");
    std::string title = alang_get("Accept Certificate?");
    std::string server = "https://" + conn->real_host + ":" + std::to_string(conn->real_port);
    // A host and port already trusted with another certificate is not a first
    // contact: the person is told the certificate changed.
    const bool changed = conn->channel >= 0 && tcp_ssl_host_has_pin(conn->channel);
    std::string reason = error == 10   ? alang_get("The certificate has expired.")
                         : error == 50 ? alang_get("There is no certificate.")
                         : changed
                             ? alang_get("This is a different certificate than the one you chose to trust for this "
                                         "server before.")
                             : alang_get("This is not a certificate of a server you have chosen to trust.");
    std::string text = LangAnsiStringf(
        "There is a problem with the certificate of the server at %s that you are trying to connect to.",
        server.c_str());
    text += " " + reason + " ";
    text += alang_get("It is possible although unlikely that your communication is being intercepted and that this "
                      "is not the server you are trying to connect to.");
    text += "\n\n" + alang_get("Do you want to add the certificate to your trusted locations and continue anyway?");
    text += "\n\n" + alang_get("Error message:") + tcp_verify_error_name(error);
    text += "\n\n" + alang_get("Certificate Data:") + "\n" + encrypt_temp_cert_file(cert) + "\n";
    TMain_Menu::ModalMessage q;
    q.title = title;
    // The fingerprint is what a person compares with the server's own: it is
    // never wrapped at a blank, so its two halves stand on lines of their own.
    const std::string print = encrypt_lib_fingerprint(cert);
    const size_t half = print.size() / 2 + 1;
    q.text = TMain::ConfirmWrapMessage(text) + "\n" + alang_get("SHA-256 fingerprint:") + "\n" +
             (print.size() > half ? print.substr(0, half) + "\n" + print.substr(half) : print) + "\n";
    q.button_text[0] = alang_get("Yes");
    q.button_text[1] = alang_get("No");
    q.button_fn[0] = accept_button;
    q.button_fn[1] = reject_button;
    q.context = this;
    // The question keeps its own reference: the entry may go before the answer.
    X509_up_ref(cert);
    q.value = cert;
    q.release = release_cert;
    TMain_Menu::AddModalMessage(std::move(q));
}

void MivraConsManager::VerifyAccept(void* p, X509* cert) { self_of(p)->VerifyDone(cert, true, true); }

void MivraConsManager::VerifyReject(void* p, X509* cert) { self_of(p)->VerifyDone(cert, false, false); }

void MivraConsManager::VerifyDone(X509* cert, bool accept, bool second) {
    CL_FN("MivraConsManager::VerifyDone");
    LogDebug("VerifyDone(%d,%d)", accept ? 1 : 0, second ? 1 : 0);
    if (!accept && !refused_before(cert)) RefusedCertificates().push_back(encrypt_lib_fingerprint(cert));
    // An answer may close connections and so change the lists: copy first.
    std::vector<MivraHttp*> conns;
    for (const auto& hs : host_servers)
        for (int i = 0; i < hs->con_count; i++) conns.push_back(hs->cons[i].http);
    for (const ProxyHostEntry& e : proxy_hosts) {
        conns.push_back(e.direct_http);
        conns.push_back(e.proxy_http);
    }
    for (MivraHttp* conn : conns) VerifyHttpDone(conn, cert, accept);
    for (size_t i = 0; i < verify_waiting.size(); i++)
        if (same_cert(verify_waiting[i].cert, cert)) {
            remove_entry(verify_waiting, i);
            break;
        }
    // No periodic check runs yet: the next waiting question is asked soon.
    if (!verify_waiting.empty())
        TLogin::MakeCallSoonDo(&MivraConsManager::VerifyQuestionCheck, this, 0, __FILE__, __LINE__);
}

void MivraConsManager::VerifyHttpDone(MivraHttp* conn, X509* cert, bool accept) {
    LogDebug("VerifyHttpDone()");
    if (!conn) return;
    LogDebug("VerifyHttpDone().1");
    if (same_cert(conn->certificate, cert)) conn->VerifyComplete(accept);
}

void MivraConsManager::VerifyForget(const MivraHttp* conn) {
    for (size_t i = 0; i < verify_waiting.size();) {
        if (verify_waiting[i].http != conn) {
            i++;
            continue;
        }
        LogDebug("VerifyForget %d", conn ? conn->id : 0);
        // An asked question stays open until its answer, which reaches no deleted connection.
        if (verify_waiting[i].asked) {
            verify_waiting[i].http = nullptr;
            i++;
            continue;
        }
        remove_entry(verify_waiting, i);
    }
}

void MivraConsManager::VerifyForgetHost(const HostServer& hs) {
    for (int i = 0; i < hs.con_count; i++) VerifyForget(hs.cons[i].http);
}

}  // namespace cl
