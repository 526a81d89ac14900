// Proxy detection: a host that the proxy settings send through the proxy is
// tried once directly and once through the proxy ("&cmd=ping"); a host
// that works directly is switched to direct connections. Both findings are
// kept in ProxyHosts.dat. Also the plain-HTTP check of a secure server that
// was never reached, so that the login window can offer plain HTTP.
#include "net/MivraConsManager.h"

#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/startconfig.h"
#include "core/config.h"
#include "core/trace.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "net/prompts.h"

#include <cstdlib>

namespace cl {

namespace {

MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

constexpr int kTestTimeOutMs = 5000;

const char* const kProxyHostsComments[] = {
    "# This specifies a list of Kestrum server hosts that have\n",
    "# been found to not need a proxy server (4), or need a\n",
    "# proxy server (3)\n",
};

// The log form of a request: the value of a Basic proxy login left out.
std::string without_proxy_login(const std::string& text) {
    const std::string tag = "Proxy-Authorization: Basic ";
    std::string out = text;
    for (size_t p = out.find(tag); p != std::string::npos; p = out.find(tag, p + tag.size())) {
        size_t end = out.find_first_of("\r\n", p + tag.size());
        if (end == std::string::npos) end = out.size();
        out.erase(p + tag.size(), end - p - tag.size());
    }
    return out;
}

bool ping_success(const std::string& header, const std::string& body) {
    return !header.empty() && GetItem(body, "result") == "success";
}

}  // namespace

// One line of ProxyHosts.dat (its end already cut off): the host and its
// state 3 or 4; false for comments and any other line.
bool ParseProxyHostLine(const std::string& line, std::string& host, int& state) {
    if (line.empty() || line[0] == '#') return false;
    size_t end = line.find_first_of(" \n\t\r");
    host = line.substr(0, end);
    if (host.empty() || end == std::string::npos) return false;
    const char* rest = line.c_str() + end;
    char* stop = nullptr;
    long n = std::strtol(rest, &stop, 10);
    if (stop == rest) return false;
    state = static_cast<int>(n);
    return state == 3 || state == 4;
}

void MivraConsManager::ProxyHostsLoad() {
    CL_FN("MivraConsManager::ProxyHostsLoad");
    proxy_hosts.clear();
    std::string data;
    if (!LoadFile(GetProxyHostsName(), data)) return;
    // Lines end in LF, CR LF or CR CR LF: every CR before the LF is cut.
    for (size_t a = 0; a < data.size();) {
        size_t e = data.find('\n', a);
        if (e == std::string::npos) e = data.size();
        std::string line = data.substr(a, std::min<size_t>(e - a, 999));
        while (!line.empty() && line.back() == '\r') line.pop_back();
        a = e + 1;
        std::string host;
        int state = 0;
        if (line.empty() || line[0] == '#') continue;
        bool taken = ParseProxyHostLine(line, host, state);
        LogDebug("Got {%s}={%d}", host.c_str(), taken ? state : 0);
        if (taken) AddProxyCheckHost(host, state);
    }
}

void MivraConsManager::ProxyHostsSave() {
    CL_FN("MivraConsManager::ProxyHostsSave");
    std::string path = GetProxyHostsName();
    if (proxy_hosts.empty()) {
        RemoveFile(path);
        return;
    }
    std::string text;
    for (const char* c : kProxyHostsComments) text += c;
    int written = 0;
    for (const ProxyHostEntry& e : proxy_hosts) {
        if (e.state != 3 && e.state != 4) continue;
        text += e.host + " " + std::to_string(e.state) + "\r\n";
        written++;
    }
    if (written == 0) {
        RemoveFile(path);
        return;
    }
    if (!SaveFile(path, text)) LogError("ProxyHostsSave: %s not written", path.c_str());
}

void MivraConsManager::AddProxyCheckHost(const std::string& host, int state) {
    ProxyHostEntry e;
    e.host = host;
    e.state = state;
    proxy_hosts.push_back(std::move(e));
}

bool MivraConsManager::ProxyDecision(HostServer& hs, server* s) {
    ProxyHostEntry* found = nullptr;
    for (ProxyHostEntry& e : proxy_hosts)
        if (e.host == s->host) {
            found = &e;
            break;
        }
    if (!found) {
        AddProxyCheckHost(s->host, 1);
        found = &proxy_hosts.back();
    }
    switch (found->state) {
    case 1: DoProxyCheck(hs, s); return true;
    case 4: return false;
    default: return true;
    }
}

void MivraConsManager::DoProxyCheck(HostServer& hs, server* s) {
    LogDebug("do_proxy_check");
    std::string target = s->host + ":" + std::to_string(s->port);
    auto make = [&](const std::string& host, int port) {
        auto* conn = new MivraHttp(host, port, hs.ssl, kTestTimeOutMs, NextConnectionId());
        conn->SetRealHostPort(s->host, s->port);
        conn->verify_callback = {verify_callback, this};
        return conn;
    };
    std::string host = s->host;
    AddProxyCheckHttp(make(s->host, s->port), false, hs.ssl, host, target, "");
    AddProxyCheckHttp(make(proxy->host, proxy->port), true, hs.ssl, host, target,
                      (hs.ssl ? "https://" : "http://") + target);
}

void MivraConsManager::AddProxyCheckHttp(MivraHttp* conn, bool through_proxy, bool use_ssl, const std::string& host,
                                         const std::string& target, const std::string& prefix) {
    conn->text_callback = {proxy_check_text_callback, this};
    conn->close_callback = {proxy_check_close_callback, this};
    conn->fail_connect_callback = {proxy_check_fail_connect_callback, this};
    LogStep("AddProxyCheckHttp(%s)(%s)", host.c_str(), prefix.c_str());
    bool placed = false;
    for (size_t i = 0; i < proxy_hosts.size(); i++) {
        ProxyHostEntry& e = proxy_hosts[i];
        LogDebug("Host %d=[%s]", static_cast<int>(i), e.host.c_str());
        if (e.host != host || placed) continue;
        LogDebug("Host %d", static_cast<int>(i));
        placed = true;
        (through_proxy ? e.proxy_http : e.direct_http) = conn;
        (through_proxy ? e.proxy_reply : e.direct_reply) = 1;
        // The main host's token goes only to it; a test of another host gets the simple form.
        std::string args = BaseArgsFor(host == main_host.host ? GetMainHid() : -2);
        std::string line = "GET " + prefix + settings.program + "?" + args + "&cmd=ping";
        std::string tosend = GetToSend(line, "", true, through_proxy && !use_ssl, -1);
        std::string ctosend = GetConnectToSend(through_proxy, use_ssl, target);
        LogStep("tosend=[%s] ctosend=[%s]", LogSafe(without_proxy_login(tosend)).c_str(),
                LogSafe(without_proxy_login(ctosend)).c_str());
        conn->SendOnConnect(ctosend);
        conn->Send(tosend);
        e.state = 2;
    }
    // No entry took it (cannot happen from DoProxyCheck): it is not leaked.
    if (!placed) ProxyDeleteMethod(conn);
}

void MivraConsManager::proxy_check_text_callback(void* p, MivraHttp* conn, const std::string& header,
                                                 const std::string& body) {
    self_of(p)->ProxyCheckReply(conn, ping_success(header, body) ? 2 : 3);
}

void MivraConsManager::proxy_check_close_callback(void* p, MivraHttp* conn, const std::string&) {
    self_of(p)->ProxyCheckReply(conn, 3);
}

void MivraConsManager::proxy_check_fail_connect_callback(void* p, MivraHttp* conn, const std::string&) {
    self_of(p)->ProxyCheckReply(conn, 3);
}

void MivraConsManager::ProxyCheckReply(MivraHttp* conn, int reply) {
    CL_FN("MivraConsManager::ProxyCheckReply");
    ProxyHostEntry* e = nullptr;
    for (ProxyHostEntry& x : proxy_hosts)
        if (x.proxy_http == conn || x.direct_http == conn) {
            e = &x;
            break;
        }
    if (!e) return;  // a close after the reply, for example
    VerifyForget(conn);
    if (e->proxy_http == conn) {
        LogStep("Set proxy_reply=%d", reply);
        e->proxy_reply = reply;
        e->proxy_http = nullptr;
    } else {
        LogStep("Set direct_reply=%d", reply);
        e->direct_reply = reply;
        e->direct_http = nullptr;
    }
    // Deleted from the pending calls, never inside its own callback.
    proxy_delete_later.push_back(conn);
    if (proxy_delete_later.size() == 1)
        TLogin::MakeCallSoonDo(&MivraConsManager::ProxyDeleteSoon, this, 0, __FILE__, __LINE__);
    LogStep("ProxyCheck State for (%s) = Direct:%d Proxy:%d\n", e->host.c_str(), e->direct_reply, e->proxy_reply);
    if (e->direct_reply <= 1 || e->proxy_reply <= 1) return;
    std::string host = e->host;
    if (e->direct_reply == 2) {
        LogStep("We don't have to use proxy for (%s)\n", host.c_str());
        e->state = 4;
        ProxyHostsSave();
        HostSwitchToNoProxy(host);
    } else if (e->proxy_reply == 2) {
        LogStep("We must use proxy for (%s)\n", host.c_str());
        e->state = 3;
        ProxyHostsSave();
    } else {
        LogStep("Not sure whether need to use proxy on (%s)\n", host.c_str());
    }
}

void MivraConsManager::ProxyDeleteMethod(MivraHttp* conn) {
    LogDebug("ProxyDeleteMethod");
    VerifyForget(conn);
    delete conn;
}

void MivraConsManager::ProxyDeleteSoon(int) {
    std::vector<MivraHttp*> batch;
    batch.swap(proxy_delete_later);
    for (MivraHttp* conn : batch) ProxyDeleteMethod(conn);
}

void MivraConsManager::HostSwitchToNoProxy(const std::string& host) {
    for (size_t i = 0; i < host_servers.size(); i++) {
        HostServer& hs = *host_servers[i];
        if (!hs.server_record || hs.server_record->host != host) continue;
        int index = static_cast<int>(i);
        int hid = hs.server_record->hid;
        if (HostInUse(index)) {
            hs.switch_to_direct = true;
            LogDebug("Can't switch to non-proxy for server %d (%d) - still in use\n", index, hid);
        } else {
            LogDebug("Switching to non-proxy for server %d (%d)\n", index, hid);
            HostDeleteAndReCreate(index);
        }
    }
}

bool MivraConsManager::HostInUse(int index) {
    const HostServer& hs = *host_servers[static_cast<size_t>(index)];
    if (!hs.never_connected) {
        LogDebug("Can't switch");
        return true;
    }
    if (!hs.queue_a.empty() || !hs.queue_b.empty() || !hs.queue_c.empty()) return true;
    for (int i = 0; i < hs.con_count; i++)
        if (!hs.cons[i].free) return true;
    return false;
}

void MivraConsManager::HostsCheckProxySwitch() {
    for (size_t i = 0; i < host_servers.size(); i++) {
        HostServer& hs = *host_servers[i];
        int index = static_cast<int>(i);
        if (!hs.switch_to_direct || HostInUse(index)) continue;
        LogDebug("Server %d (%d) free. Switching to non-proxy", index, hs.server_record ? hs.server_record->hid : -1);
        HostDeleteAndReCreate(index);
        host_servers[i]->switch_to_direct = false;
        LogDebug("Finished switching");
    }
}

void MivraConsManager::DeleteProxyHosts() {
    while (TLogin::MakeCallSoonCancel(&MivraConsManager::ProxyDeleteSoon, this, 0)) {
    }
    for (ProxyHostEntry& e : proxy_hosts) {
        if (e.proxy_http) ProxyDeleteMethod(e.proxy_http);
        if (e.direct_http) ProxyDeleteMethod(e.direct_http);
        e.proxy_http = e.direct_http = nullptr;
    }
    for (MivraHttp* conn : proxy_delete_later) ProxyDeleteMethod(conn);
    proxy_delete_later.clear();
}

// ---- The plain-HTTP check of a secure server never reached.

void MivraConsManager::NonSSLCheck(HostServer& hs, server* s) {
    if (!hs.ssl || Config.has_ever_connected || non_ssl_ping || non_ssl_proxy_ping) return;
    int port = Config.http_port_match;
    LogDebug("Doing a non-ssl ping to [%s]:%d", s->host.c_str(), port);
    non_ssl_ping = new MivraHttp(s->host, port, false, kTestTimeOutMs, NextConnectionId());
    AddNonSSLCheckHttp(non_ssl_ping, false, s->host, "");
    if (!hs.use_proxy) return;
    LogDebug("Doing a non-ssl proxy ping to [%s]:%d", s->host.c_str(), port);
    non_ssl_proxy_ping = new MivraHttp(proxy->host, proxy->port, false, kTestTimeOutMs, NextConnectionId());
    AddNonSSLCheckHttp(non_ssl_proxy_ping, true, s->host, "http://" + s->host + ":" + std::to_string(port));
}

void MivraConsManager::AddNonSSLCheckHttp(MivraHttp* conn, bool through_proxy, const std::string& host,
                                          const std::string& prefix) {
    conn->text_callback = {non_ssl_check_text_callback, this};
    conn->close_callback = {non_ssl_check_close_callback, this};
    conn->fail_connect_callback = {non_ssl_check_fail_connect_callback, this};
    LogDebug("AddNonSSLCheckHttp(%s)\n", host.c_str());
    // The session token is not sent over plain HTTP.
    std::string line = "GET " + prefix + settings.program + "?" + BaseArgsFor(-2) + "&cmd=ping";
    conn->Send(GetToSend(line, "", true, through_proxy, -1));
}

void MivraConsManager::non_ssl_check_text_callback(void*, MivraHttp*, const std::string& header,
                                                   const std::string& body) {
    LogDebug("non_ssl_check_text_callback()");
    if (header.empty() || !IsSuccess(body)) return;
    LogDebug("non_ssl connect OK");
    CallMeIn(TLogin::NonSSLConnectionOK2, nullptr, 8, nullptr);
}

void MivraConsManager::non_ssl_check_close_callback(void*, MivraHttp*, const std::string&) {
    LogDebug("non_ssl_check_close_callback()");
}

void MivraConsManager::non_ssl_check_fail_connect_callback(void*, MivraHttp*, const std::string&) {
    LogDebug("non_ssl_check_fail_connect_callback()");
}

}  // namespace cl
