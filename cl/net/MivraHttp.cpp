// The HTTP connection (see MivraHttp.h).
#include "net/MivraHttp.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/version.h"
#include "net/tcplib.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <openssl/x509.h>

namespace cl {

namespace {

constexpr int kWritePiece = 8192;

bool is_trim(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_trim(s[a])) a++;
    while (b > a && is_trim(s[b - 1])) b--;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A decimal value: 0 when the text is not one number; values beyond int
// count as the largest, so that a huge length is refused as too large.
int decimal(const std::string& s) {
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) return 0;
    long long v = 0;
    for (size_t k = i; k < s.size(); k++) {
        if (s[k] < '0' || s[k] > '9') return 0;
        if (v <= INT_MAX) v = v * 10 + (s[k] - '0');
    }
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(s[0] == '-' ? -v : v);
}

}  // namespace

void EnableTimeOut(MivraHttp* conn, bool on, int call_site) {
    LogDebug("HTTP:EnableTimeOut(%d,%d)", on ? 1 : 0, call_site);
    if (!conn->time_out_timer) return;
    if (on)
        conn->time_out_timer->start();
    else
        conn->time_out_timer->stop();
}

MivraHttp::MivraHttp(const std::string& host_, int port_, bool ssl_, int time_out_, int id_)
    : time_out(time_out_), ssl(ssl_), id(id_), host(host_), real_host(host_), port(port_), real_port(port_) {
    CL_FN("MivraHttp::MivraHttp");
    time_out_timer = net::loop().make_timer([this]() { OnTimeOut(); });
    time_out_timer->set_interval(time_out);
    LogMemoryNew("MivraHttp");
}

MivraHttp::~MivraHttp() {
    CL_FN("MivraHttp::~MivraHttp");
    ClearValues();
    CertFree();
    if (channel >= 0) tcp_free(channel);
    channel = -1;
    if (time_out_timer) time_out_timer->stop();
    time_out_timer.reset();
    LogMemoryDelete("MivraHttp");
}

void MivraHttp::log(const std::string& text) { LogDebug("HTTP:%s", text.c_str()); }

void MivraHttp::SetTimeOut(int ms) {
    time_out = ms;
    time_out_timer->set_interval(ms);
}

void MivraHttp::SetRealHostPort(const std::string& h, int p) {
    real_host = h;
    real_port = p;
}

bool MivraHttp::ForceNextConnection(bool flag) { return force_next_connection = flag; }

void MivraHttp::VerifyComplete(bool accept) {
    CL_FN("MivraHttp::VerifyComplete");
    tcp_ssl_verify_complete(channel, accept ? 1 : 0);
}

void MivraHttp::CertFree() {
    if (certificate) X509_free(certificate);
    certificate = nullptr;
}

std::string MivraHttp::PercentDone() const {
    if (content_length <= 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "(%lld%%)", static_cast<long long>(received) * 100 / content_length);
    return text;
}

void MivraHttp::ClearValues() {
    reading_header = true;
    first_line = true;
    content_length = from_byte = full_length = crc = 0;
    not_found = false;
    http_error.clear();
    header.clear();
    server.clear();
    compact_header = header_seen = keep_alive = false;
    length_seen = false;
}

void MivraHttp::FreeBodyData() {
    body_data.clear();
    body_data.shrink_to_fit();
}

void MivraHttp::Open() {
    CL_FN("MivraHttp::Open");
    if (connected || connecting) return;
    if (!force_next_connection && ConfigDontConnect() && !IsConnectedToInternet()) {
        error_text = alang_get("Internet connection not available");
        fail_connect_callback(this, error_text);
        return;
    }
    tunnel_open = false;
    connect_sent = 0;
    connect_len = 0;
    if (!connect_buffer.empty())
        connect_len = static_cast<int>(connect_buffer.size());
    else
        tunnel_open = true;
    timed_out = false;
    connected = false;
    connecting = true;
    partial_line.clear();
    FreeBodyData();
    ClearValues();
    data_received = false;
    body_to_close = too_large = false;
    outgoing = true;
    if (channel >= 0) tcp_free(channel);
    channel = -1;
    id++;
    // Through a tunnel SSL starts once the proxy has accepted it.
    channel = tcp_new(tcp_callback, this, id, ssl && tunnel_open ? 1 : 0);
    if (channel < 0)
        LogError("Could not create new tcp socket");
    else
        tcp_set_ssl_host(channel, real_host.c_str(), real_port);
    update_callback(this, kHttpOpening, 0, 0, nullptr, 0);
    EnableTimeOut(this, false, 1);
    EnableTimeOut(this, true, 2);
    if (!tcp_open(channel, host.c_str(), port)) DoCloseStuff();
}

void MivraHttp::Close() {
    CL_FN("MivraHttp::Close");
    if (connected || connecting) tcp_doclose(channel);
}

void MivraHttp::Send(const std::string& request) {
    CL_FN("MivraHttp::Send");
    send_buffer = request;
    has_send_buffer = true;
    first_data_pending = true;
    sent = 0;
    to_send = static_cast<int>(request.size());
    outstanding++;
    if (connected)
        TcpSend();
    else
        Open();
}

void MivraHttp::SendOnConnect(const std::string& connect_text) {
    CL_FN("MivraHttp::SendOnConnect");
    if (tunnel_open) return;
    connect_sent = 0;
    connect_len = static_cast<int>(connect_text.size());
    connect_buffer = connect_text;
}

bool MivraHttp::ListenAccept(int listen_channel) {
    CL_FN("MivraHttp::ListenAccept");
    int n = tcp_accept(listen_channel, tcp_callback, this, id, ssl ? 1 : 0);
    if (n < 0) return false;
    channel = n;
    timed_out = false;
    connecting = false;
    partial_line.clear();
    FreeBodyData();
    ClearValues();
    data_received = false;
    body_to_close = too_large = false;
    outgoing = false;
    tunnel_open = true;  // no proxy stands in front of an accepted connection
    EnableTimeOut(this, true, 3);
    connected = true;
    return true;
}

void MivraHttp::TcpSend() {
    CL_FN("MivraHttp::TcpSend");
    const int my_id = id;
    // Each write may close the channel (and so clear the buffers).
    auto alive = [&]() { return id == my_id && (connected || connecting); };
    if (!tunnel_open && !connect_buffer.empty()) {
        while (connect_len != 0 && connect_sent < connect_len && alive()) {
            int piece = std::min(kWritePiece, connect_len - connect_sent);
            int r = tcp_write(channel, connect_buffer.data() + connect_sent, piece);
            if (r <= 0) break;
            connect_sent += r;
        }
        EnableTimeOut(this, true, 4);
        return;
    }
    if (to_send == 0 || sent == to_send || !has_send_buffer) return;
    while (sent < to_send && has_send_buffer && alive()) {
        int piece = std::min(kWritePiece, to_send - sent);
        int r = tcp_write(channel, send_buffer.data() + sent, piece);
        if (r <= 0) break;
        sent += r;
    }
    if (!alive()) return;
    update_callback(this, kHttpSent, sent, to_send, nullptr, 0);
    if (sent == to_send) update_callback(this, kHttpAllSent, 0, 0, nullptr, 0);
    EnableTimeOut(this, true, 5);
}

int MivraHttp::tcp_callback(void* context, int event, char* data, int length, int owner_id) {
    CL_FN("MivraHttp::tcp_callback");
    auto* self = static_cast<MivraHttp*>(context);
    X509* cert = event == T_VERIFY ? reinterpret_cast<X509*>(data) : nullptr;
    if (event != T_VERIFY && data) data[length] = 0;
    if (owner_id != self->id) {
        LogError("invalid tcp_callback channel id(%d,%s,%d,%d)", event, event != T_VERIFY && data ? data : "",
                 length, owner_id);
        if (cert) X509_free(cert);
        return 1;
    }
    if (!self->connected && !self->connecting) {
        LogError("Received a callback when not open and not connecting - ignoring");
        if (cert) X509_free(cert);
        return 1;
    }
    // Every event of the channel begins the countdown anew while a reply is awaited.
    EnableTimeOut(self, false, 6);
    if (self->outstanding > 0) EnableTimeOut(self, true, 7);
    switch (event) {
    case T_CONNECT:
        self->connected = true;
        self->connecting = false;
        self->TcpSend();
        self->timed_out = false;
        break;
    case T_READ:
        self->MoreData(data, length);
        break;
    case T_WRITE:
        self->TcpSend();
        break;
    case T_CLOSE: {
        self->error_text = data ? std::string(data, static_cast<size_t>(length)) : std::string();
        const int my_id = self->id;
        if (self->body_to_close && !self->too_large) {
            // The body of a reply without a length ends with the connection.
            self->body_to_close = false;
            self->reading_header = true;
            self->body = self->body_data.substr(0, static_cast<size_t>(self->received));
            self->HtmlDone();
            self->ClearValues();
        }
        if (self->id == my_id) self->DoCloseStuff();
        break;
    }
    case T_VERIFY:
        self->CertFree();
        self->certificate = cert;
        if (self->verify_callback) {
            X509_up_ref(cert);
            self->verify_callback(self, cert, length);
        }
        self->update_callback(self, kHttpVerify, 0, 0, nullptr, 0);
        break;
    default:
        break;
    }
    return 1;
}

bool MivraHttp::StoreBody(const char* data, int n) {
    if (body_to_close && static_cast<long long>(received) + n > kHttpMaxReply) {
        too_large = true;
        Close();
        return false;
    }
    body_data.append(data, static_cast<size_t>(n));
    received += n;
    return true;
}

void MivraHttp::MoreData(const char* data, int length) {
    CL_FN("MivraHttp::MoreData");
    if (length > 0) data_received = true;
    if (first_data_pending) {
        first_data_pending = false;
        notify_callback(this, alang_get("Receiving Data...") + PercentDone());
        if (content_length > 0) update_callback(this, kHttpReceived, received, content_length, nullptr, 0);
    }
    const int my_id = id;
    // A callback may close or reopen the connection: the rest of this read is then dropped.
    auto alive = [&]() { return id == my_id && (connected || connecting); };
    int pos = 0;
    while (pos < length && alive()) {
        if (reading_header) {
            const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', static_cast<size_t>(length - pos)));
            int end = lf ? static_cast<int>(lf - data) : length;
            // A line beyond the longest kept one is dropped anyway: keep only enough to know.
            size_t room = partial_line.size() < kHttpMaxHeader + 1 ? kHttpMaxHeader + 1 - partial_line.size() : 0;
            partial_line.append(data + pos, std::min(room, static_cast<size_t>(end - pos)));
            if (!lf) return;
            pos = end + 1;
            std::string line;
            line.swap(partial_line);
            while (!line.empty() && line.back() == '\r') line.pop_back();
            HeaderLine(line);
            continue;
        }
        int n = body_to_close ? length - pos : std::min(length - pos, content_length - received);
        const char* stored = data + pos;
        if (!StoreBody(stored, n)) return;
        pos += n;
        notify_callback(this, alang_get("Receiving Data...") + PercentDone());
        if (content_length > 0) {
            if (full_length > 0)
                update_callback(this, kHttpReceived, received + from_byte, full_length, stored, n);
            else
                update_callback(this, kHttpReceived, received, content_length, stored, n);
        }
        if (!body_to_close && received >= content_length) {
            reading_header = true;
            body = body_data.substr(0, static_cast<size_t>(received));
            HtmlDone();
            if (!alive()) return;
            ClearValues();
            data_received = false;
        }
    }
}

void MivraHttp::HeaderLine(const std::string& line) {
    CL_FN("MivraHttp::HeaderLine");
    if (!reading_header) {
        log("header line while reading the body");
        return;
    }
    if (first_line) {
        size_t blank = line.find(' ');
        if (line.rfind("HTTP", 0) == 0 && blank != std::string::npos) {
            std::string rest = line.substr(blank + 1);
            size_t second = rest.find(' ');
            if (second != std::string::npos) http_error = rest.substr(second + 1);
        }
        first_line = false;
    }
    if (line.empty()) {
        update_callback(this, kHttpHeaderDone, crc, from_byte, nullptr, not_found ? 1 : 0);
        if (content_length > kHttpMaxReply) {
            too_large = true;
            Close();
            return;
        }
        if (outgoing && tunnel_open && !header.empty() && !length_seen && !keep_alive) {
            reading_header = false;
            body_to_close = true;
            received = 0;
            FreeBodyData();
            body.clear();
            return;
        }
        if (content_length < 1) {
            FreeBodyData();
            body.clear();
            HtmlDone();
            ClearValues();
            data_received = false;
            return;
        }
        reading_header = false;
        received = 0;
        FreeBodyData();
        body_data.reserve(static_cast<size_t>(content_length) + 5);
        body.clear();
        return;
    }
    if (header.size() > kHttpMaxHeader || line.size() > kHttpMaxHeader) return;
    header += line;
    header += "\r\n";
    size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    // The compact names count only in a header that begins with them.
    if (!header_seen || compact_header) {
        if (name == "CL") {
            compact_header = true;
            content_length = decimal(value);
            length_seen = true;
            server = "kestrum";
        } else if (name == "KA") {
            compact_header = true;
            if (value == "1") keep_alive = true;
        }
    }
    std::string lname = lower(name);
    if (lname == "content-length") {
        content_length = decimal(value);
        length_seen = true;
    } else if (lname == "x-from-byte") {
        from_byte = decimal(value);
    } else if (lname == "x-original-content-length") {
        full_length = decimal(value);
    } else if (lname == "x-crc") {
        crc = decimal(value);
    } else if (lname == "x-not-found") {
        not_found = true;
    } else if (lname == "server") {
        server = value;
    } else if (lname == "mivramessage") {
        is_push = true;
    } else if (lname == "connection" && lower(value) == "keep-alive") {
        keep_alive = true;
    }
    header_seen = true;
}

void MivraHttp::HtmlDone() {
    CL_FN("MivraHttp::HtmlDone");
    if (header.empty() && body.empty()) return;
    if (!tunnel_open) {
        // The proxy's answer to CONNECT: a 2xx opens the tunnel, anything else is the reply.
        tunnel_open = true;
        size_t blank = header.find(' ');
        if (blank != std::string::npos && blank + 1 < header.size() && header[blank + 1] == '2') {
            if (channel >= 0) tcp_set_ssl(channel, 1);
            TcpSend();
            return;
        }
    }
    EnableTimeOut(this, false, 8);
    if (!is_push) outstanding--;
    std::string h = header, b = body;
    if (is_push) {
        is_push = false;
        message_callback(this, h, b);
    } else {
        text_callback(this, h, b);
    }
    FreeBodyData();
    if (outstanding > 0) EnableTimeOut(this, true, 9);
}

void MivraHttp::DoCloseStuff() {
    CL_FN("MivraHttp::DoCloseStuff");
    ClearValues();
    connecting = false;
    bool was_connected = connected;
    connected = false;
    send_buffer.clear();
    has_send_buffer = false;
    EnableTimeOut(this, false, 10);
    outstanding = 0;
    body_to_close = false;
    if (timed_out) error_text = alang_get("Connection time-out");
    if (too_large) error_text = alang_get("Reply too large");
    too_large = false;
    if (was_connected)
        close_callback(this, error_text);
    else
        fail_connect_callback(this, std::string());
    data_received = false;
}

void MivraHttp::OnTimeOut() {
    CL_FN("MivraHttp::OnTimeOut");
    log("Connection timed out");
    timed_out = true;
    EnableTimeOut(this, false, 11);
    Close();
}

}  // namespace cl
