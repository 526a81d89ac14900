// The connection manager: construction and settings, host servers, the
// request operations and their texts, the queues and their dispatch, the
// base arguments and the host list.
#include "net/MivraConsManager.h"

#include "core/cons_state.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/sizes.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/version.h"
#include "net/MivraHttp.h"
#include "net/MivraListeningGroup.h"
#include "net/deferred.h"
#include "net/prompts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <openssl/x509.h>
#include <set>

namespace cl {

namespace {
StatusBarPort* the_status_port = nullptr;
MivraConsManager* the_manager = nullptr;
int next_item_id = 1;           // queue item numbers
int next_connection_id = 2005;  // each connection object's first channel number

}  // namespace

int NextConnectionId() {
    int id = next_connection_id;
    next_connection_id += 1000;
    return id;
}

namespace {
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}
}  // namespace

void SetStatusBarPort(StatusBarPort* port) { the_status_port = port; }
StatusBarPort* status_bar_port() { return the_status_port; }
MivraConsManager* cons_manager() { return the_manager; }

// ---- Construction and settings.

MivraConsManager::MivraConsManager(const proxy_settings* proxy_arg, const std::string& address_arg, int port,
                                   const connection_settings& settings_arg) {
    CL_FN("MivraConsManager::MivraConsManager");
    std::string address = address_arg;
    if (address.compare(0, 8, "https://") == 0) {
        ssl = true;
        address.erase(0, 8);
    }
    if (address.compare(0, 7, "http://") == 0) address.erase(0, 7);
    SetSimpleBaseArgs(false);
    ProxyHostsLoad();
    LogInfo("NEW MIVRACONSMANAGER");
    LogInfo(proxy_arg ? "Is Proxy Settings" : "No Proxy Settings");
    log("Constructor");
    LogMemoryNew("MivraConsManager");
    hosts.assign(kMaxHosts, server{});
    main_host.port = port;
    main_host.host = address;
    main_host.hid = -1;
    host_count = 0;
    SetConnection(settings_arg);
    SetProxy(proxy_arg);
    message_timer = net::loop().make_timer([this]() { MessageTimerCall(); });
    LogMemoryNew("message_timer");
    send_queue_timer = net::loop().make_timer([this]() { SendQueueTimerCall(); });
    send_queue_timer->set_interval(1);
    status_timer = net::loop().make_timer([this]() { StatusUpdateTimerCall(); });
    status_timer->set_interval(100);
    status_timer->start();
    ListenInit();
    // The end-to-end runs poll in seconds to outlast the server's expiry soon.
    if (int seconds = E2ESeconds("MIVRA_E2E_CHECK_SECONDS")) check_interval = seconds;
    CallMeIn(CheckListenConnectionsCall, this, check_interval, nullptr);
    the_manager = this;
    SetConsState(&main_host, &force_next_connection);
    SetConsLoggingOutFlag(&logging_out);
    SetSendQueueStep([this]() { SendQueueTimerCall(); });
    SetResetBaseArgsHook([this]() { ResetBaseArgs(); });
    LogDebug("Cons Manager Constructor Complete");
}

MivraConsManager::~MivraConsManager() {
    CL_FN("MivraConsManager::~MivraConsManager");
    ListenFree();
    if (the_manager == this) {
        the_manager = nullptr;
        SetConsState(nullptr, nullptr);
        SetConsLoggingOutFlag(nullptr);
        SetSendQueueStep(nullptr);
        SetResetBaseArgsHook(nullptr);
    }
    send_queue_timer->stop();
    status_timer->stop();
    send_queue_timer.reset();
    status_timer.reset();
    LogMemoryDelete("MivraConsManager");
    message_timer->stop();
    LogMemoryDelete("message_timer");
    delete non_ssl_ping;
    delete non_ssl_proxy_ping;
    non_ssl_ping = non_ssl_proxy_ping = nullptr;
    DeleteHostServers();
    DeleteProxyHosts();
    proxy_hosts.clear();
    while (TLogin::MakeCallSoonCancel(&MivraConsManager::VerifyQuestionCheck, this, 0)) {
    }
    for (VerifyWaiting& w : verify_waiting) X509_free(w.cert);
    verify_waiting.clear();
    TMain_Menu::DropModalMessages(this);
    message_timer.reset();
    proxy.reset();
    for (MivraListeningGroup* g : listening_groups) delete g;
    listening_groups.clear();
    CallMeCancel(GroupSubReload2, this, nullptr);
    CallMeCancel(CheckListenConnectionsCall, this, nullptr);
    log("Destructor");
}

void MivraConsManager::ForceNextConnection() { force_next_connection = true; }

void MivraConsManager::SetCheckInterval(int seconds) {
    seconds = std::clamp(seconds, 10, 3600);
    if (seconds == check_interval) return;
    check_interval = seconds;
    GroupSubReloadSoon();
}

void MivraConsManager::SetTimeOut(int seconds) {
    if (seconds == settings.time_out) return;
    LogError("SetTimeout(%d)", seconds);
    settings.time_out = seconds;
    for (auto& hs : host_servers)
        for (int i = 0; i < hs->con_count; i++)
            if (hs->cons[i].http) hs->cons[i].http->SetTimeOut(seconds * 1000);
    for (int i = 0; i < push_con_count; i++)
        if (push_cons[i]) push_cons[i]->SetTimeOut(seconds * 1000);
}

void MivraConsManager::log(const std::string& text) { LogDebug("CONS MANAGER:%s", text.c_str()); }

void MivraConsManager::SetConnection(const connection_settings& s) {
    settings = s;
    if (!settings.keep_alive) settings.can_listen = settings.stream_requests = false;
    LogDebug("Cons Manager - Set connections to %s", ConnectionString(settings).c_str());
}

void MivraConsManager::SetProxy(const proxy_settings* p) {
    LogDebug("Set Proxy");
    if (!p) {
        LogError("Can't set null proxy");
        proxy = std::make_unique<proxy_settings>();
        return;
    }
    proxy = DupProxySettings(*p);
    LogDebug("Setting Proxy to %s:%d", proxy->host.c_str(), proxy->port);
    DeleteHostServers();
    CreateHostServer(&main_host, true);
    for (int i = 0; i < host_count; i++) CreateHostServer(&hosts[static_cast<size_t>(i)], false);
    LogDebug("Set the proxy to %s", ProxyString(proxy.get()).c_str());
}

// ---- Host servers.

void MivraConsManager::CreateHostServer(server* s, bool is_main_host) {
    host_servers.push_back(CreateHostServer2(s, is_main_host));
}

std::unique_ptr<HostServer> MivraConsManager::CreateHostServer2(server* s, bool is_main_host) {
    LogInfo("CreateHostServer(%d)\n", s->hid);
    auto hs = std::make_unique<HostServer>();
    hs->server_record = s;
    hs->ssl = is_main_host && ssl;
    hs->con_count = is_main_host ? 5 : 4;
    s->label = ProgramName() + " Server (" + s->host + ":" + std::to_string(s->port) + ")";
    hs->use_proxy = UseProxy(s->host.c_str(), proxy.get());
    NonSSLCheck(*hs, s);
    if (hs->use_proxy && settings.try_no_proxy_first) hs->use_proxy = ProxyDecision(*hs, s);
    hs->connected = true;
    std::string host_port = s->host + ":" + std::to_string(s->port);
    std::string open_host;
    int open_port = 0;
    if (hs->use_proxy) {
        LogDebug("Using a proxy on connection to %s", host_port.c_str());
        hs->base_url = "http://" + host_port;
        hs->connect_to = proxy->host + ":" + std::to_string(proxy->port);
        hs->connect_url = "http://" + hs->connect_to;
        hs->server_url = "http://" + host_port;
        open_host = proxy->host;
        open_port = proxy->port;
        if (hs->ssl) hs->base_url.clear();
    } else {
        LogDebug("Not using proxy on connecion to %s", host_port.c_str());
        hs->connect_to = host_port;
        hs->server_url = (hs->ssl ? "https://" : "http://") + hs->connect_to;
        hs->connect_url = hs->server_url;
        open_host = s->host;
        open_port = s->port;
    }
    for (int i = 0; i < hs->con_count; i++) {
        auto* http = new MivraHttp(open_host, open_port, hs->ssl, settings.time_out * 1000, NextConnectionId());
        http->SetRealHostPort(s->host, s->port);
        http->text_callback = {text_callback, this};
        http->update_callback = {update_callback, this};
        http->verify_callback = {verify_callback, this};
        http->message_callback = {instant_message_callback, this};
        http->close_callback = {close_callback, this};
        http->fail_connect_callback = {fail_connect_callback, this};
        http->notify_callback = {notify_callback, this};
        ConItem& c = hs->cons[i];
        c.listen_slot = i == 0;
        c.free = true;
        c.use_proxy = hs->use_proxy;
        c.ssl = hs->ssl;
        c.http = http;
        c.current = QueueItem{};
    }
    hs->never_connected = true;
    return hs;
}

void MivraConsManager::HostDeleteAndReCreate(int index) {
    if (index < 0 || index >= static_cast<int>(host_servers.size())) return;
    auto& old = host_servers[static_cast<size_t>(index)];
    VerifyForgetHost(*old);
    for (int i = 0; i < old->con_count; i++) delete old->cons[i].http;
    bool is_main = old->con_count == 5;
    server* s = old->server_record;
    host_servers[static_cast<size_t>(index)] = CreateHostServer2(s, is_main);
}

void MivraConsManager::DeleteHostServers() {
    for (auto& hs : host_servers) {
        VerifyForgetHost(*hs);
        for (int i = 0; i < hs->con_count; i++) {
            delete hs->cons[i].http;
            hs->cons[i].http = nullptr;
        }
    }
    host_servers.clear();
}

// ---- Requests.

void MivraConsManager::Get(int hid, const std::string& args, StatusBar* bar, RequestCallback callback) {
    GetGeneral(kQueueB, hid, args, bar, callback, {}, {});
}

void MivraConsManager::GetType(int type, int hid, const std::string& args, StatusBar* bar,
                               RequestCallback callback) {
    GetGeneral(type, hid, args, bar, callback, {}, {});
}

void MivraConsManager::GetWithUpdates(int hid, StatusBar* bar, const std::string& args, ProgressCallback progress,
                                      RequestCallback callback) {
    GetGeneral(kQueueB, hid, args, bar, callback, {}, progress);
}

void MivraConsManager::Get2(int hid, const std::string& args, StatusBar* bar, StatusCallback callback) {
    GetGeneral(kQueueB, hid, args, bar, {}, callback, {});
}

namespace {
// No host server for the host id: the callbacks hear of it at once.
void no_host_server(int hid, StatusBar* bar, RequestCallback callback, StatusCallback status_callback) {
    LogError("Can't Find host server for %d", hid);
    std::string text = LangAnsiStringf("Can't Find Server %d", hid);
    if (callback) callback.fn(callback.context, "", text);
    if (status_callback) status_callback.fn(status_callback.context, bar, "", text);
}
}  // namespace

void MivraConsManager::GetGeneral(int type, int hid, const std::string& args, StatusBar* bar,
                                  RequestCallback callback, StatusCallback status_callback,
                                  ProgressCallback progress) {
    int index = FindHostServerIndex(hid);
    if (index < 0) {
        no_host_server(hid, bar, callback, status_callback);
        return;
    }
    if (GetMainHid() != -1 && hid != GetMainHid() && !other_host_used) {
        other_host_used = true;
        ResetBaseArgs();
    }
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    std::string line = "GET " + hs.base_url + settings.program + "?" + BaseArgsFor(hid) + args;
    QueueRequest(index, hid, type, line, "", true, bar, callback, status_callback, progress);
}

void MivraConsManager::GetData(int hid, const std::string& path, StatusBar* bar, RequestCallback callback) {
    GetDataWithUpdate(hid, path, bar, callback, {});
}

void MivraConsManager::GetDataWithUpdate(int hid, const std::string& path, StatusBar* bar,
                                         RequestCallback callback, ProgressCallback progress) {
    int index = FindHostServerIndex(hid);
    if (index < 0) {
        no_host_server(hid, bar, callback, {});
        return;
    }
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    std::string line = "GET " + hs.base_url + path + "?" + BaseArgsFor(hid);
    QueueRequest(index, hid, kQueueC, line, "", true, bar, callback, {}, progress);
}

void MivraConsManager::Post(int hid, const std::string& args, StatusBar* bar, RequestCallback callback) {
    PostType(kQueueB, hid, args, bar, callback, {});
}

void MivraConsManager::PostWithUpdates(int hid, const std::string& args, StatusBar* bar, RequestCallback callback,
                                       ProgressCallback progress) {
    PostType(kQueueB, hid, args, bar, callback, progress);
}

void MivraConsManager::PostType(int type, int hid, const std::string& args, StatusBar* bar,
                                RequestCallback callback, ProgressCallback progress) {
    int index = FindHostServerIndex(hid);
    if (index < 0) {
        no_host_server(hid, bar, callback, {});
        return;
    }
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    QueueRequest(index, hid, type, "POST " + hs.base_url + settings.program, BaseArgsFor(hid) + args, true, bar,
                 callback, {}, progress);
}

void MivraConsManager::PostMime(int hid, const PartList& parts, StatusBar* bar, RequestCallback callback) {
    PostMimeWithUpdates(hid, parts, bar, callback, {});
}

void MivraConsManager::PostMimeWithUpdates(int hid, const PartList& parts, StatusBar* bar,
                                           RequestCallback callback, ProgressCallback progress) {
    int index = FindHostServerIndex(hid);
    if (index < 0) {
        no_host_server(hid, bar, callback, {});
        return;
    }
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    std::string boundary = CreateSeparator(parts);
    std::string delimiter = "--" + boundary;
    std::string head = "POST " + hs.base_url + settings.program +
                       " HTTP/1.0\r\nContent-type: multipart/form-data; boundary=" + boundary;
    std::string body = delimiter;
    for (const std::string& part : BaseMimeArgsFor(hid)) body += "\r\n" + part + delimiter;
    for (const std::string& part : parts) body += "\r\n" + part + delimiter;
    body += "--\r\n";
    QueueRequest(index, hid, kQueueB, head, body, false, bar, callback, {}, progress);
}

void MivraConsManager::QueueRequest(int index, int hid, int type, const std::string& request_line,
                                    const std::string& body, bool full_form, StatusBar* bar, RequestCallback callback,
                                    StatusCallback status_callback, ProgressCallback progress) {
    const HostServer& hs = *host_servers[static_cast<size_t>(index)];
    QueueItem item;
    item.type = type;
    item.status_bar = bar;
    item.request = GetToSend(request_line, body, full_form, hs.use_proxy && !hs.ssl, hid);
    item.connect = GetConnectToSend(hs.use_proxy, hs.ssl, GetHostPort(hid));
    item.callback = callback;
    item.status_callback = status_callback;
    item.update_callback = progress;
    AddToQueue(index, std::move(item));
}

// ---- Request text.

std::string MivraConsManager::GetToSend(const std::string& request_line, const std::string& body, bool full_form,
                                        bool proxy_headers, int hid) const {
    std::string t = request_line + (full_form ? " HTTP/1.0\r\n" : "\r\n");
    if (proxy_headers) {
        t += "Accept: */*\r\nAccept-Language: en-us\r\nAccept-Encoding: gzip\r\n";
        if (hid >= 0) t += "Host: " + GetHostPort(hid) + "\r\n";
        t += "User-Agent: Mozilla/4.0 (compatible; I)\r\n";
        AddProxyHeaders(t);
        if (!body.empty()) t += "Content-length: " + std::to_string(body.size()) + "\r\n";
    } else if (!full_form) {
        t += "Connection: Keep-Alive\r\n";
        if (!body.empty()) t += "Content-length: " + std::to_string(body.size()) + "\r\n";
    } else {
        t += "CL: " + std::to_string(body.size()) + "\r\n";
    }
    return t + "\r\n" + body;
}

std::string MivraConsManager::GetConnectToSend(bool through_proxy, bool use_ssl, const std::string& target) const {
    LogStep("GetConnectToSend(%d,%d)", through_proxy ? 1 : 0, use_ssl ? 1 : 0);
    if (!through_proxy || !use_ssl) return "";
    std::string t = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\nContent-Lenth: 0\r\n";
    AddProxyHeaders(t);
    return t + "\r\n";
}

void MivraConsManager::AddProxyHeaders(std::string& t) const {
    t += "Proxy-Connection: Keep-Alive\r\n";
    if (settings.proxy_authentication && !settings.proxy_credentials.empty())
        t += "Proxy-Authorization: Basic " + settings.proxy_credentials + "\r\n";
    t += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
}

namespace {
std::string masked(size_t n) { return LogMaskedLength(n); }

// Masks the value of every name=value pair of these names in a form text
// (the request line's query or a form body). A message body is no log's
// business either.
const char* const kSecretNames[] = {"pass", "tok", "ctok", "cert", "message"};

// Names a window marked secret at run time (as they go in the form text).
std::set<std::string>& extra_secret_names() {
    static std::set<std::string> names;
    return names;
}

void mask_pairs(std::string& t, size_t from, size_t to) {
    const auto& secret = kSecretNames;
    size_t p = from;
    while (p < to) {
        size_t amp = t.find('&', p);
        if (amp == std::string::npos || amp > to) amp = to;
        size_t eq = t.find('=', p);
        if (eq != std::string::npos && eq < amp) {
            std::string name = t.substr(p, eq - p);
            // The e-mail-check accounts' passwords go numbered: ce_pass_1, ce_pass_2, ...
            if (std::find(std::begin(secret), std::end(secret), name) != std::end(secret) ||
                name.rfind("ce_pass_", 0) == 0 || extra_secret_names().count(name)) {
                std::string m = masked(amp - eq - 1);
                t.replace(eq + 1, amp - eq - 1, m);
                long delta = static_cast<long>(m.size()) - static_cast<long>(amp - eq - 1);
                amp = static_cast<size_t>(static_cast<long>(amp) + delta);
                to = static_cast<size_t>(static_cast<long>(to) + delta);
            }
        }
        p = amp + 1;
    }
}
}  // namespace

void MivraConsManager::AddSecretArgName(const std::string& encoded_name) {
    extra_secret_names().insert(encoded_name);
}

std::string MivraConsManager::LogSafeArgs(const std::string& args) {
    std::string t = args;
    mask_pairs(t, 0, t.size());
    return t;
}

std::string MivraConsManager::LogSafe(const std::string& text) {
    std::string t = text;
    size_t line_end = t.find("\r\n");
    if (line_end == std::string::npos) line_end = t.size();
    size_t q = t.find('?');
    if (q != std::string::npos && q < line_end) {
        size_t sp = t.rfind(' ', line_end);
        mask_pairs(t, q + 1, sp != std::string::npos && sp > q ? sp : line_end);
    }
    const std::string auth = "Proxy-Authorization: Basic ";
    for (size_t a = t.find(auth); a != std::string::npos; a = t.find(auth, a + 1)) {
        size_t v = a + auth.size();
        size_t e = t.find("\r\n", v);
        if (e == std::string::npos) e = t.size();
        t.replace(v, e - v, masked(e - v));
    }
    size_t body = t.find("\r\n\r\n");
    if (body == std::string::npos) return t;
    if (t.find("multipart/form-data") == std::string::npos) {
        mask_pairs(t, body + 4, t.size());
        return t;
    }
    // Multipart: the content of every part of a secret name.
    for (const char* name : kSecretNames) {
        const std::string disposition = std::string("form-data; name=\"") + name + "\"\r\n\r\n";
        for (size_t a = t.find(disposition, body); a != std::string::npos; a = t.find(disposition, a + 1)) {
            size_t v = a + disposition.size();
            size_t e = t.find("\r\n", v);
            if (e == std::string::npos) e = t.size();
            t.replace(v, e - v, masked(e - v));
        }
    }
    return t;
}

// ---- Queue and dispatch.

void MivraConsManager::AddToQueue(int index, QueueItem item) {
    item.id = next_item_id++;
    item.done = false;
    LogInfo("Adding queue item %d", item.id);
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    StatusBar* bar = item.status_bar;
    int type = item.type;
    if (type == kQueueA)
        hs.queue_a.push_back(std::move(item));
    else if (type == kQueueB)
        hs.queue_b.push_back(std::move(item));
    else if (type == kQueueC)
        hs.queue_c.push_back(std::move(item));
    if (bar) {
        if (the_status_port) the_status_port->SetTag(bar, 0);
        StatusText(bar, alang_get("Connecting..."));
    }
    FlushQueueSoon();
}

void MivraConsManager::FlushQueueSoon() {
    LogStep("FlushQueueSoon send_queue_timer=%p", static_cast<void*>(send_queue_timer.get()));
    send_queue_timer->start();
    flush_pending = true;
}

void MivraConsManager::SendQueueTimerCall() { SendQueueCheck(); }

void MivraConsManager::SendQueueCheck() {
    LogInfo("SendQueueCheck()");
    send_queue_timer->stop();
    while (flush_pending) {
        flush_pending = false;
        for (size_t i = 0; i < host_servers.size(); i++) QueueCheck(static_cast<int>(i));
    }
    send_queue_timer->stop();
    force_next_connection = false;
}

namespace {
// The first free slot of first..count-1, a connected one before any other;
// -1 when none. logged: the names of the two choices in the log.
int pick_slot(HostServer& hs, int first, bool logged) {
    for (int i = first; i < hs.con_count; i++)
        if (hs.cons[i].free && hs.cons[i].http->connected) {
            if (logged) LogInfo("Using con %d", i);
            return i;
        }
    for (int i = first; i < hs.con_count; i++)
        if (hs.cons[i].free) {
            if (logged) LogInfo("Using con2 %d", i);
            return i;
        }
    return -1;
}
}  // namespace

void MivraConsManager::QueueCheck(int index) {
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    LogInfo("QueueCheck(%d) %d %d %d", index, static_cast<int>(hs.queue_a.size()), static_cast<int>(hs.queue_b.size()),
            static_cast<int>(hs.queue_c.size()));
    if (!hs.queue_a.empty() && hs.cons[0].free) {
        QueueItem item = std::move(hs.queue_a.front());
        hs.queue_a.erase(hs.queue_a.begin());
        ProcessQueueItem(hs.cons[0], item);
    }
    // Starting a request can end it at once (a failed connect), which frees
    // its slot; the loops go on from the queue's state as it then is.
    for (int slot; !hs.queue_b.empty() && (slot = pick_slot(hs, 1, true)) >= 0;) {
        QueueItem item = std::move(hs.queue_b.front());
        hs.queue_b.erase(hs.queue_b.begin());
        ProcessQueueItem(hs.cons[slot], item);
    }
    for (int slot; !hs.queue_c.empty() && (slot = pick_slot(hs, 2, false)) >= 0;) {
        QueueItem item = std::move(hs.queue_c.front());
        hs.queue_c.erase(hs.queue_c.begin());
        ProcessQueueItem(hs.cons[slot], item);
    }
}

void MivraConsManager::ProcessQueueItem(ConItem& slot, const QueueItem& item) {
    LogInfo("ProcessQueueItem(%d,%d)", slot.http->id, item.id);
    slot.free = false;
    slot.current = item;
    slot.current.done = false;
    StatusText(item.status_bar, alang_get("Connecting..."));
    // The head and the start of the body are enough to follow a request.
    LogDebug("Request [%s]", LogSafe(item.request).substr(0, 2000).c_str());
    MivraHttp* http = slot.http;
    http->ForceNextConnection(force_next_connection);
    if (!item.connect.empty()) http->SendOnConnect(item.connect);
    http->Send(item.request);
}

void MivraConsManager::StatusUpdateTimerCall() {
    for (auto& hs : host_servers)
        for (int i = 0; i < hs->con_count; i++) {
            const ConItem& c = hs->cons[i];
            if (!c.free && !c.current.done && c.current.status_bar) StatusNext(c.current.status_bar);
        }
}

void MivraConsManager::StatusNext(StatusBar* bar) {
    StatusBarPort* port = the_status_port;
    if (!port || !bar || port->Simple(bar) || port->Tag(bar) < 0) return;
    int tag = port->Tag(bar);
    LogDebug("update, tag=%d", tag);
    tag++;
    if (tag % 10 == 0) tag -= 10;
    port->SetTag(bar, tag);
    port->DrawStatusLamp(bar, 1, tag / 10, 6);
}

void MivraConsManager::StatusText(StatusBar* bar, const std::string& text) {
    StatusBarPort* port = the_status_port;
    if (!bar || !port) return;
    if (port->Simple(bar))
        port->SetText(bar, 0, text);
    else if (port->PanelCount(bar) >= 2)
        port->SetText(bar, 1, text);
}

void MivraConsManager::StatusText1(StatusBar* bar, const std::string& text) {
    if (bar && the_status_port) the_status_port->SetText(bar, 0, text);
}

// ---- Base arguments and host list.

void MivraConsManager::ClearBaseArgs() {
    base_args.clear();
    base_mime_args.clear();
}

void MivraConsManager::AddBaseArg(const std::string& name, const std::string& value) {
    std::string pair = Encode(name) + "=" + Encode(value);
    base_args += base_args.empty() ? pair : "&" + pair;
    AddMimeArg(base_mime_args, name, value);
}

void MivraConsManager::SetSimpleBaseArgs(bool short_form) {
    tok.clear();
    ClearBaseArgs();
    if (short_form) {
        AddBaseArg("v1", MivraVersion());
        AddBaseArg("v2", MivraServerVersionRequired());
        AddBaseArg("v3", MivraRemoteServerVersionRequired());
        if (other_host_used) AddBaseArg("halvex_client_version", MivraVersion());
    } else {
        AddBaseArg("halvex_client_version", MivraVersion());
        AddBaseArg("server_version_required", MivraServerVersionRequired());
        AddBaseArg("remote_server_version_required", MivraRemoteServerVersionRequired());
    }
    std::string lang = lang_current();
    if (!lang.empty()) AddBaseArg("lang", lang);
}

void MivraConsManager::SetTokBaseArgs(std::string token) {
    SetSimpleBaseArgs(true);
    AddBaseArg("tok", token);
    tok = token;
}

void MivraConsManager::ResetBaseArgs() {
    if (!tok.empty())
        SetTokBaseArgs(tok);
    else
        SetSimpleBaseArgs(false);
}

namespace {
// The simple base arguments as they stand for the present language: for
// hosts that did not issue the token.
struct SimpleArgs {
    std::string args;
    PartList mime;
};
SimpleArgs simple_args() {
    SimpleArgs s;
    auto add = [&s](const std::string& name, const std::string& value) {
        std::string pair = Encode(name) + "=" + Encode(value);
        s.args += s.args.empty() ? pair : "&" + pair;
        AddMimeArg(s.mime, name, value);
    };
    add("halvex_client_version", MivraVersion());
    add("server_version_required", MivraServerVersionRequired());
    add("remote_server_version_required", MivraRemoteServerVersionRequired());
    std::string lang = lang_current();
    if (!lang.empty()) add("lang", lang);
    return s;
}
}  // namespace

std::string MivraConsManager::BaseArgsFor(int hid) const {
    if (tok.empty() || hid == GetMainHid()) return base_args;
    return simple_args().args;
}

PartList MivraConsManager::BaseMimeArgsFor(int hid) const {
    if (tok.empty() || hid == GetMainHid()) return base_mime_args;
    return simple_args().mime;
}

std::string MivraConsManager::CreateSeparator(const PartList& parts) {
    std::string sep(29, '-');
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    auto add_digits = [&sep]() {
        for (int i = 0; i < 10; i++) sep += static_cast<char>('0' + std::rand() % 10);
    };
    add_digits();
    while (std::any_of(parts.begin(), parts.end(),
                       [&sep](const std::string& p) { return p.find(sep) != std::string::npos; }))
        add_digits();
    return sep;
}

void MivraConsManager::AddHost(int hid, const std::string& host, int port, const std::string& path) {
    LogDebug("AddHost(%d,%s,%d,%s)", hid, host.c_str(), port, path.c_str());
    if (hid == main_host.hid) return;
    for (int i = 0; i < host_count; i++)
        if (hosts[static_cast<size_t>(i)].hid == hid) return;
    if (host_count >= kMaxHosts - 1) {
        LogError("Too many hosts\n");
        return;
    }
    server& s = hosts[static_cast<size_t>(host_count++)];
    s.hid = hid;
    s.port = port;
    s.host = host;
    s.path = path;
    CreateHostServer(&s, false);
}

bool ParseHostString(const std::string& text, server& out) {
    StringArray fields;
    Tokenize(text, ":", fields);
    // A run of ':' is one separator: no field is empty.
    fields.erase(std::remove(fields.begin(), fields.end(), std::string()), fields.end());
    if (fields.size() != 4) return false;
    const std::string& hid = fields[0];
    const std::string& host = fields[1];
    const std::string& port = fields[2];
    const std::string& path = fields[3];
    // Hosts come from the servers' replies and events: only plain values
    // reach the host table and the request texts.
    if (!all_digits(hid) || hid.size() > 9) return false;
    if (!std::all_of(host.begin(), host.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-';
        }))
        return false;
    int port_value = kDefaultHostPort;
    if (all_digits(port)) {
        if (port.size() > 5) return false;
        port_value = std::atoi(port.c_str());
        if (port_value < 1 || port_value > 65535) return false;
    }
    if (path[0] != '/' || path.find("..") != std::string::npos ||
        std::any_of(path.begin(), path.end(), [](unsigned char c) { return std::isspace(c) || c < 32 || c == 127; }))
        return false;
    out.hid = std::atoi(hid.c_str());
    out.host = host;
    out.port = port_value;
    out.path = path;
    return true;
}

void MivraConsManager::AddHostString(const std::string& host_string) {
    LogDebug("Adding Host [%s]", host_string.c_str());
    server s;
    if (!ParseHostString(host_string, s)) {
        LogError("Invalid format for host string [%s]", host_string.c_str());
        return;
    }
    AddHost(s.hid, s.host, s.port, s.path);
}

std::string MivraConsManager::GetBaseUrl(int hid) const {
    int i = FindHostServerIndex(hid);
    return i < 0 ? "" : host_servers[static_cast<size_t>(i)]->base_url;
}

std::string MivraConsManager::GetHostPort(int hid) const {
    int i = FindHostServerIndex(hid);
    if (i < 0) return "";
    const server* s = host_servers[static_cast<size_t>(i)]->server_record;
    return s->host + ":" + std::to_string(s->port);
}

int MivraConsManager::FindHostServerIndex(int hid) const {
    for (size_t i = 0; i < host_servers.size(); i++)
        if (host_servers[i]->server_record->hid == hid) return static_cast<int>(i);
    return -1;
}

void MivraConsManager::FindConItemIndex(const MivraHttp* conn, int& set_index, int& slot_index) const {
    for (size_t i = 0; i < host_servers.size(); i++)
        for (int j = 0; j < host_servers[i]->con_count; j++)
            if (host_servers[i]->cons[j].http == conn) {
                set_index = static_cast<int>(i);
                slot_index = j;
                return;
            }
    set_index = slot_index = -1;
}

std::string MivraConsManager::ProxyServerFor(int hid) const {
    int i = FindHostServerIndex(hid);
    if (i < 0 || !host_servers[static_cast<size_t>(i)]->use_proxy) return "";
    return host_servers[static_cast<size_t>(i)]->connect_to;
}

void MivraConsManager::SetMainHid(int hid) { main_host.hid = hid; }

bool MivraConsManager::CanListen(int hid) const {
    int i = FindHostServerIndex(hid);
    if (i < 0) return false;
    const HostServer& hs = *host_servers[static_cast<size_t>(i)];
    return settings.can_listen && !(hs.use_proxy && !hs.ssl);
}

void MivraConsManager::SetLoginData(const std::string& user, const std::string& password, int state, int reject) {
    login_user = user;
    login_password = password;
    set_state = state;
    reject_if_online = reject;
    login_pending = 1;
}

void MivraConsManager::Test22() {
    LogDebug("x1");
    LogDebug("x2");
}

}  // namespace cl
