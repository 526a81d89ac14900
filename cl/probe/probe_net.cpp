// Probe commands of the transport: a request over the HTTP connection, a
// bare socket channel, and base64.
#include "core/base64.h"
#include "core/files.h"
#include "net/MivraHttp.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <openssl/x509.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr int kProbeLimitMs = 30000;

std::string read_stdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

QCoreApplication& app() { return cl::probe::probe_app(); }

struct HttpRun {
    bool accept = false;
    bool done = false;
    bool replied = false;
};

void on_text(void* ctx, cl::MivraHttp* conn, const std::string& header, const std::string& body) {
    auto* run = static_cast<HttpRun*>(ctx);
    for (size_t a = 0; a < header.size();) {
        size_t e = header.find("\r\n", a);
        if (e == std::string::npos) e = header.size();
        std::printf("header %s\n", header.substr(a, e - a).c_str());
        a = e + 2;
    }
    std::printf("http_error %s\n", conn->http_error.c_str());
    std::printf("body %zu\n", body.size());
    std::fwrite(body.data(), 1, body.size(), stdout);
    if (!body.empty() && body.back() != '\n') std::printf("\n");
    run->replied = run->done = true;
    if (!conn->keep_alive) conn->Close();
}

void on_close(void* ctx, cl::MivraHttp*, const std::string& text) {
    auto* run = static_cast<HttpRun*>(ctx);
    if (!run->replied) std::printf("close %s\n", text.c_str());
    run->done = true;
}

void on_fail(void* ctx, cl::MivraHttp* conn, const std::string&) {
    std::printf("fail_connect %s\n", conn->error_text.c_str());
    static_cast<HttpRun*>(ctx)->done = true;
}

void on_verify(void* ctx, cl::MivraHttp* conn, X509* cert, int result) {
    auto* run = static_cast<HttpRun*>(ctx);
    std::printf("verify %d\n", result);
    X509_free(cert);
    // Answered after the channel's event, as the certificate question is.
    cl::net::loop().defer([conn, run]() { conn->VerifyComplete(run->accept); });
}

// http [--ssl] [--accept|--refuse] HOST PORT: the request from standard
// input; the reply's header lines, reason, body length and body.
int probe_http(int argc, char** argv) {
    bool ssl = false;
    HttpRun run;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (!std::strcmp(argv[i], "--ssl"))
            ssl = true;
        else if (!std::strcmp(argv[i], "--accept"))
            run.accept = true;
        else if (!std::strcmp(argv[i], "--refuse"))
            run.accept = false;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: http [--ssl] [--accept|--refuse] HOST PORT\n");
        return 1;
    }
    app();
    cl::tcp_init();
    if (ssl) cl::tcp_ssl_init();
    std::string request = read_stdin();
    {
        cl::MivraHttp conn(argv[i], std::atoi(argv[i + 1]), ssl, kProbeLimitMs, 1000);
        conn.ForceNextConnection(true);
        conn.text_callback = {on_text, &run};
        conn.close_callback = {on_close, &run};
        conn.fail_connect_callback = {on_fail, &run};
        conn.verify_callback = {on_verify, &run};
        conn.Send(request);
        cl::net::loop().run_until([&]() { return run.done; }, kProbeLimitMs + 1000);
        cl::net::loop().run_until([]() { return false; }, 0);
    }
    cl::tcp_free_all();
    std::fflush(stdout);
    return run.replied ? 0 : 1;
}
PROBE_COMMAND("http", "http [--ssl] [--accept|--refuse] HOST PORT  (request on standard input)", probe_http);

bool tcp_done = false;

int on_tcp(void*, int event, char* data, int length, int) {
    switch (event) {
    case cl::T_CONNECT: std::printf("T_CONNECT %d\n", length); break;
    case cl::T_READ: std::printf("T_READ %d\n", length); break;
    case cl::T_CLOSE: {
        std::string text = data ? std::string(data, static_cast<size_t>(length)) : "";
        std::printf("T_CLOSE %d%s%s%s", length, text.empty() ? "" : " ", text.c_str(),
                    !text.empty() && text.back() == '\n' ? "" : "\n");
        tcp_done = true;
        break;
    }
    default: break;
    }
    return 1;
}

// tcp HOST PORT: the events of one channel up to its close.
int probe_tcp(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tcp HOST PORT\n");
        return 1;
    }
    app();
    cl::tcp_init();
    int chan = cl::tcp_new(on_tcp, nullptr, 1, 0);
    if (!cl::tcp_open(chan, argv[1], std::atoi(argv[2]))) {
        std::printf("tcp_open failed %s", cl::tcp_error());
        cl::tcp_free(chan);
        return 1;
    }
    bool closed = cl::net::loop().run_until([]() { return tcp_done; }, kProbeLimitMs);
    cl::tcp_free(chan);
    std::fflush(stdout);
    return closed ? 0 : 1;
}
PROBE_COMMAND("tcp", "tcp HOST PORT", probe_tcp);

// base64 [-d]: standard input encoded in one line (or decoded).
int probe_base64(int argc, char** argv) {
    std::string in = read_stdin();
    if (argc > 1 && !std::strcmp(argv[1], "-d")) {
        std::string out;
        int n = cl::base64_decode(in, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return n < 0 ? 1 : 0;
    }
    std::printf("%s\n", cl::Base64Encode(in).c_str());
    return 0;
}
PROBE_COMMAND("base64", "base64 [-d]  (standard input)", probe_base64);

}  // namespace

QCoreApplication& cl::probe::probe_app() {
    static int argc = 1;
    static char name[] = "mivra-probe";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}
