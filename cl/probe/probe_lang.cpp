// Probe commands of the language table: a language asked of a server (as the
// login window asks when the user picks one), a phrase from the cache, and
// the cached versions a login announces.
#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"
#include "core/version.h"
#include "net/MivraHttp.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLimitMs = 30000;

struct Reply {
    bool done = false;
    std::string header, body;
};

// The reply of one POST to the server's program, through the transport
// (the connection manager has not landed); false without a reply.
bool Post(const std::string& host, int port, const std::string& args, Reply& reply) {
    int qt_argc = 1;
    char name[] = "mivra-probe";
    char* qt_argv[] = {name, nullptr};
    QCoreApplication app(qt_argc, qt_argv);
    cl::tcp_init();
    {
        cl::MivraHttp conn(host, port, false, kLimitMs, 1);
        conn.ForceNextConnection(true);
        conn.text_callback = {[](void* ctx, cl::MivraHttp*, const std::string& header, const std::string& body) {
                                  auto* r = static_cast<Reply*>(ctx);
                                  r->header = header;
                                  r->body = body;
                                  r->done = true;
                              },
                              &reply};
        auto stop = [](void* ctx, cl::MivraHttp* c, const std::string& text) {
            auto* r = static_cast<Reply*>(ctx);
            if (r->body.empty()) r->body = text.empty() ? c->error_text : text;
            r->done = true;
        };
        conn.close_callback = {stop, &reply};
        conn.fail_connect_callback = {stop, &reply};
        conn.Send("POST /kestrum HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                  "\r\nPragma: no-cache\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(args.size()) + "\r\n\r\n" + args);
        cl::net::loop().run_until([&] { return reply.done; }, kLimitMs + 1000);
    }
    cl::tcp_free_all();
    return !reply.header.empty();
}

void PrintPhrases(int argc, char** argv, int first) {
    for (int i = first; i < argc; i++) std::printf("%s\n", cl::lang_get(argv[i]));
}

// getlang HOST PORT NAME PHRASE...: the language asked of the server with the
// cached version; prints the current language and version, then each phrase.
int probe_getlang(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: getlang HOST PORT NAME [PHRASE...]\n");
        return 1;
    }
    const std::string host = argv[1], name = argv[3];
    const int port = std::atoi(argv[2]);
    cl::lang_init();
    cl::lang_set_host(host + "," + argv[2]);
    int version = cl::lang_set_name(name);
    std::string args = std::string("v1=") + cl::MivraVersion() + "&cmd=get_language";
    cl::AddArgs(args, "lang_name", name);
    cl::AddArgs(args, "lang_version", static_cast<long long>(version));
    Reply reply;
    if (!Post(host, port, args, reply)) {
        std::printf("no reply %s\n", reply.body.c_str());
        return 1;
    }
    if (!cl::IsSuccess(reply.body)) {
        std::printf("failed %s\n", cl::FetchMessage(reply.body).c_str());
        return 1;
    }
    cl::lang_parse_body(reply.body);
    std::printf("%s %d\n", cl::lang_current().c_str(), cl::lang_current_version());
    PrintPhrases(argc, argv, 4);
    return 0;
}

// lang HOSTKEY NAME PHRASE...: each phrase through the cached language.
int probe_lang(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lang HOSTKEY NAME [PHRASE...]\n");
        return 1;
    }
    cl::lang_init();
    cl::lang_set_host(argv[1]);
    int version = cl::lang_set_name(argv[2]);
    PrintPhrases(argc, argv, 3);
    return version < 0 ? 1 : 0;
}

// langargs HOSTKEY: the arguments naming the host's cached languages.
int probe_langargs(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: langargs HOSTKEY\n");
        return 1;
    }
    cl::lang_init();
    cl::lang_set_host(argv[1]);
    std::string args;
    cl::lang_add_args(args);
    std::printf("%s\n", args.c_str());
    return 0;
}

}  // namespace

PROBE_COMMAND("getlang", "getlang HOST PORT NAME [PHRASE...]", probe_getlang);
PROBE_COMMAND("lang", "lang HOSTKEY NAME [PHRASE...]", probe_lang);
PROBE_COMMAND("langargs", "langargs HOSTKEY", probe_langargs);
