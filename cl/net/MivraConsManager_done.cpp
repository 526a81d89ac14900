// The connection manager's completion side: the connections' callbacks turn
// replies, closes and failed connects into the one result of the request a
// slot was serving, and free or close the slot.
#include "net/MivraConsManager.h"

#include "core/config.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "net/MivraHttp.h"

#include <algorithm>
#include <cctype>
#include <openssl/x509.h>

namespace cl {

namespace {
MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The reply comes from a product server: its Server name begins with the product's.
bool product_server(const std::string& server_name) {
    std::string product = "Kestrum";
    return lower(server_name.substr(0, product.size())) == lower(product);
}
}  // namespace

void MivraConsManager::DoCallbackForce(QueueItem item, const std::string& header, const std::string& body) {
    LogDebug("DoCallbackForce");
    StatusText(item.status_bar, header.empty() ? "*" + body : "");
    if (item.callback) item.callback.fn(item.callback.context, header, body);
    if (item.status_callback) item.status_callback.fn(item.status_callback.context, item.status_bar, header, body);
}

void MivraConsManager::DoCallback(QueueItem item, const std::string& header, const std::string& body) {
    LogDebug("DoCallback");
    if (!item.done) DoCallbackForce(std::move(item), header, body);
}

void MivraConsManager::text_callback(void* p, MivraHttp* conn, const std::string& header, const std::string& body) {
    CL_FN("MivraConsManager::text_callback");
    MivraConsManager* m = self_of(p);
    if (!header.empty()) Config.SetHasEverConnected();
    int set = -1, slot = -1;
    m->FindConItemIndex(conn, set, slot);
    if (set < 0) {
        LogError("Can't find conitem for http id %d", conn->id);
        return;
    }
    m->log("Server =[" + conn->server + "]");
    HostServer& hs = *m->host_servers[static_cast<size_t>(set)];
    ConItem& c = hs.cons[slot];
    std::string h = header, b = body;
    if (!product_server(conn->server)) {
        h.clear();
        b = c.use_proxy ? LangAnsiStringf("Error: Either your proxy server could not connect to %s or it is not a %s Server",
                                          hs.server_url.c_str(), CProgramName())
                        : LangAnsiStringf("Error: %s is not a %s Server", hs.server_url.c_str(), CProgramName());
        if (!conn->http_error.empty()) b += " (" + conn->http_error + ")";
    }
    // A cancelled request's answer while no listening relies on the connection:
    // the server may have tied the connection to what the request did (a
    // login's session, which the next login on it ends by closing it), so no
    // later request goes on it.
    const bool retire = c.current.done && !m->listening;
    if (!c.current.done) {
        c.current.done = true;
        m->DoCallbackForce(c.current, h, b);
    }
    // The callback may have ended the manager's interest in this slot, never the slot itself.
    if (conn->keep_alive && !retire)
        c.free = true;
    else
        conn->Close();
    m->FlushQueueSoon();
}

void MivraConsManager::instant_message_callback(void* p, MivraHttp*, const std::string& header,
                                                const std::string& body) {
    self_of(p)->IncomingMessage(header, body);
}

namespace {
// The end of a request that got no complete reply: the caller hears the
// text, a lost listen connection is reported, the slot is free again.
void end_failed(MivraConsManager* m, int set, int slot, const std::string& text) {
    HostServer& hs = *m->host_servers[static_cast<size_t>(set)];
    ConItem& c = hs.cons[slot];
    if (!c.current.done) {
        c.current.done = true;
        m->DoCallbackForce(c.current, "", text);
    }
    int hid = hs.server_record->hid;
    if (c.listen_slot && m->CanListen(hid))
        m->FailureForListeningOnConnection(hid, LangAnsiStringf("Lost connection to %s", hs.connect_url.c_str()), text);
    c.free = true;
    m->FlushQueueSoon();
}
}  // namespace

void MivraConsManager::close_callback(void* p, MivraHttp* conn, const std::string& error) {
    CL_FN("MivraConsManager::close_callback");
    MivraConsManager* m = self_of(p);
    m->log("Close callback");
    int set = -1, slot = -1;
    m->FindConItemIndex(conn, set, slot);
    if (set < 0) {
        LogError("Can't find conitem for http id %d", conn->id);
        return;
    }
    const HostServer& hs = *m->host_servers[static_cast<size_t>(set)];
    std::string text = error;
    if (text != alang_get("Connection time-out")) {
        if (conn->data_received)
            text = LangAnsiStringf("Connection lost to %s", hs.connect_url.c_str());
        else if (hs.use_proxy)
            text = LangAnsiStringf("Error: Your proxy server could not connect to %s", hs.server_url.c_str());
        else
            text = LangAnsiStringf("Error: Connected to %s but got no reply - probably not a %s Server",
                                   hs.server_url.c_str(), CProgramName());
    }
    end_failed(m, set, slot, text);
}

void MivraConsManager::fail_connect_callback(void* p, MivraHttp* conn, const std::string& error) {
    CL_FN("MivraConsManager::fail_connect_callback");
    MivraConsManager* m = self_of(p);
    LogDebug("Fail connect callback");
    int set = -1, slot = -1;
    m->FindConItemIndex(conn, set, slot);
    if (set < 0) {
        LogError("Can't find conitem for http id %d", conn->id);
        return;
    }
    const HostServer& hs = *m->host_servers[static_cast<size_t>(set)];
    std::string text = LangAnsiStringf("Failed to connect to %s", hs.connect_url.c_str());
    if (!error.empty()) text += " - " + error;
    end_failed(m, set, slot, text);
}

void MivraConsManager::update_callback(void* p, MivraHttp* conn, int kind, int done, int total, const char* data,
                                       int length) {
    MivraConsManager* m = self_of(p);
    double percent = total > 0 ? done * 100.0 / total : 0;
    int set = -1, slot = -1;
    m->FindConItemIndex(conn, set, slot);
    if (set < 0) return;
    const QueueItem& item = m->host_servers[static_cast<size_t>(set)]->cons[slot].current;
    if (item.done) return;
    if (item.update_callback) item.update_callback.fn(item.update_callback.context, kind, done, total, data, length);
    if (!item.status_bar) return;
    std::string text;
    switch (kind) {
    case kHttpSent: text = AnsiStringf("%s(%1.0f%%)", alang_get("Sending Data").c_str(), percent); break;
    case kHttpVerify:
        LogDebug("UpdateVerify");
        text = alang_get("Verifying certificate...");
        break;
    case kHttpAllSent: text = alang_get("Waiting for reply..."); break;
    case kHttpReceived: text = AnsiStringf("%s(%1.0f%%)", alang_get("Receiving Data").c_str(), percent); break;
    default: return;
    }
    StatusText(item.status_bar, text);
}

void MivraConsManager::notify_callback(void*, MivraHttp*, const std::string&) {}

}  // namespace cl
