// MivraHttp: one HTTP/1.0 connection to a server (or a proxy in front of
// it) over a socket channel. It writes the request its owner hands it, reads
// the reply as header and body (long header names and the compact "CL"/"KA"
// ones), reads replies the server pushes on the same connection, carries SSL
// directly or through a CONNECT tunnel, and stops waiting after a time-out.
// It can also take over a channel a listener accepted and read the request
// that arrives on it. Everything runs on the loop thread.
#pragma once

#include "net/loop.h"

#include <memory>
#include <string>

typedef struct x509_st X509;

namespace cl {

class MivraHttp;

// A callback: a function and its context; set when the function is.
template <typename... Args>
struct HttpCallback {
    void (*fn)(void* context, MivraHttp* conn, Args... args) = nullptr;
    void* context = nullptr;
    explicit operator bool() const { return fn != nullptr; }
    void operator()(MivraHttp* conn, Args... args) const {
        if (fn) fn(context, conn, args...);
    }
};

// Progress kinds of update_callback.
enum HttpUpdate : int { kHttpOpening = 0, kHttpSent = 1, kHttpAllSent = 2, kHttpReceived = 3, kHttpVerify = 5,
                        kHttpHeaderDone = 6 };

constexpr int kHttpMaxReply = 50000000;  // longer replies are refused
constexpr int kHttpMaxHeader = 10000;

class MivraHttp {
public:
    std::string error_text;
    std::unique_ptr<net::LoopTimer> time_out_timer;
    int time_out = 0;
    bool timed_out = false;
    bool first_data_pending = false;
    int outstanding = 0;
    int sent = 0;
    int to_send = 0;
    std::string send_buffer;
    bool has_send_buffer = false;
    bool is_push = false;
    bool compact_header = false;
    bool header_seen = false;
    int from_byte = 0;
    bool not_found = false;
    int full_length = 0;
    int crc = 0;
    bool ssl = false;
    bool keep_alive = false;
    bool data_received = false;
    int id = 0;
    HttpCallback<const std::string&, const std::string&> text_callback;
    HttpCallback<const std::string&, const std::string&> message_callback;
    HttpCallback<const std::string&> close_callback;
    HttpCallback<const std::string&> fail_connect_callback;
    HttpCallback<const std::string&> notify_callback;
    HttpCallback<int, int, int, const char*, int> update_callback;
    HttpCallback<X509*, int> verify_callback;  // the callback owns the certificate reference
    bool force_next_connection = false;
    bool tunnel_open = false;
    std::string connect_buffer;
    int connect_sent = 0;
    int connect_len = 0;
    std::string host;
    std::string real_host;
    bool connected = false;
    int port = 0;
    int channel = -1;
    bool connecting = false;
    int real_port = 0;
    std::string partial_line;
    std::string header;
    std::string body;
    std::string server;
    std::string body_data;
    bool reading_header = true;
    bool first_line = true;
    std::string http_error;
    int content_length = 0;
    int received = 0;
    X509* certificate = nullptr;
    // A length was announced ("Content-Length" or "CL") in this reply.
    bool length_seen = false;
    // An outgoing reply without a length and without keep-alive: its body runs to the close.
    bool body_to_close = false;
    bool outgoing = false;
    bool too_large = false;

    MivraHttp(const std::string& host, int port, bool ssl, int time_out, int id);
    ~MivraHttp();
    MivraHttp(const MivraHttp&) = delete;
    MivraHttp& operator=(const MivraHttp&) = delete;

    void Open();
    void Close();
    void Send(const std::string& request);
    void SendOnConnect(const std::string& connect_text);
    bool ListenAccept(int listen_channel);
    void SetTimeOut(int ms);
    void SetRealHostPort(const std::string& host, int port);
    bool ForceNextConnection(bool flag);
    void VerifyComplete(bool accept);
    void CertFree();
    std::string PercentDone() const;
    void log(const std::string& text);

    // The channel layer's event handler (context = the connection).
    static int tcp_callback(void* context, int event, char* data, int length, int owner_id);
    void OnTimeOut();

private:
    void TcpSend();
    void MoreData(const char* data, int length);
    void HeaderLine(const std::string& line);
    void HtmlDone();
    void ClearValues();
    void FreeBodyData();
    void DoCloseStuff();
    bool StoreBody(const char* data, int n);
};

// Starts (on) or stops the time-out; call_site goes to the debug log only.
void EnableTimeOut(MivraHttp* conn, bool on, int call_site);

}  // namespace cl
