// Probe command of the download cache: logs in, downloads one request's body
// through the user's real cache (as the progress window does) and writes it
// to a file; --stop-at N ends the run after N bytes of the file are held,
// as a cut connection would.
#include "core/download_cache.h"
#include "core/files.h"
#include "core/message_cache.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTimeOutSeconds = 20;

struct DownloadRun {
    cl::MivraConsManager* cons = nullptr;
    cl::DownloadCacheHeader key;
    int login = 0;  // 1 success, -1 failure
    long long stop_at = -1;
    bool stopped = false, done = false, ok = false, again = false;
    std::string out;
};

void on_success(void* ctx, const std::string&, const std::string& body) {
    auto* run = static_cast<DownloadRun*>(ctx);
    cl::TLogin::LoginSuccessTakeUser(*run->cons, cl::TLogin::ReadLoginUserData(body));
    run->login = 1;
}

void on_failure(void* ctx, const std::string& text) {
    static_cast<DownloadRun*>(ctx)->login = -1;
    std::printf("login failure %s\n", text.c_str());
}

void on_update(void* ctx, int kind, int a, int b, const char* data, int length) {
    auto* run = static_cast<DownloadRun*>(ctx);
    if (run->stopped) return;
    if (kind == cl::kHttpHeaderDone) {
        std::printf("X-From-Byte %d\n", b);
        cl::DownloadCacheBodyBegin(run->key, a, b, length != 0);
        return;
    }
    if (kind != cl::kHttpReceived || !data || length <= 0) return;
    // a counts the file's bytes up to the end of this block.
    if (run->stop_at >= 0 && a >= run->stop_at) {
        const long long keep = length - (a - run->stop_at);
        if (keep > 0) cl::DownloadCachePartial(run->key, data, static_cast<int>(keep));
        run->stopped = true;
        std::printf("stopped %lld\n", run->stop_at);
        return;
    }
    cl::DownloadCachePartial(run->key, data, length);
}

void on_result(void* ctx, const std::string& header, const std::string& body) {
    auto* run = static_cast<DownloadRun*>(ctx);
    if (run->stopped) return;
    std::string h = header, b = body;
    std::printf("body %zu\n", body.size());
    if (!cl::DownloadCacheEnd(run->key, h, b)) {
        std::printf("again\n");
        run->again = true;
        return;
    }
    run->done = true;
    if (h.empty()) {
        std::printf("failed %s\n", b.c_str());
        return;
    }
    run->ok = cl::SaveFile(run->out, b);
    std::printf("done %zu\n", b.size());
}

bool wait(const std::function<bool()>& done) {
    return cl::net::loop().run_until(done, (kTimeOutSeconds + 5) * 1000);
}

void start(DownloadRun& run) {
    std::string args = run.key.args;
    cl::DownloadCacheBegin(run.key, args);
    const std::size_t at = args.find("&from_byte=");
    std::printf("from_byte %d\n", at == std::string::npos ? 0 : std::atoi(args.c_str() + at + 11));
    run.cons->GetWithUpdates(run.cons->GetMainHid(), nullptr, args, {on_update, &run}, {on_result, &run});
}

// download HOST PORT USER PASSWORD ARGS --out FILE [--stop-at N]
int probe_download(int argc, char** argv) {
    DownloadRun run;
    int i = 6;
    for (; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--out")) run.out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--stop-at")) run.stop_at = std::atoll(argv[i + 1]);
        else break;
    }
    if (argc < 6 || i != argc || run.out.empty()) {
        std::fprintf(stderr, "usage: download HOST PORT USER PASSWORD ARGS --out FILE [--stop-at N]\n");
        return 1;
    }
    cl::probe::probe_app();
    cl::tcp_init();
    cl::TLogin::PendingCallsInit();
    cl::connection_settings settings;
    settings.program = "/kestrum";
    settings.keep_alive = true;
    settings.update_time = 600;
    settings.time_out = kTimeOutSeconds;
    cl::proxy_settings proxy;
    // The user's folder as a login names it.
    cl::MessageCacheSetUser(std::string(argv[1]) + ":" + argv[2] + "-" + argv[3]);
    cl::lib_mkdir(cl::MessageCacheFile("cache/").c_str());
    {
        cl::MivraConsManager cons(&proxy, argv[1], std::atoi(argv[2]), settings);
        run.cons = &cons;
        cons.login_success_callback = {on_success, &run};
        cons.login_failure_callback = {on_failure, &run};
        cons.SetLoginData(argv[3], argv[4], 0, 0);
        cons.ForceNextConnection();
        cons.MessageListen(nullptr, {}, {}, {}, {});
        wait([&]() { return run.login != 0 && !cons.listen_out && !cons.login_completing; });
        if (run.login == 1) {
            const std::string name = run.out.substr(run.out.find_last_of('/') + 1);
            // The request's arguments follow the session's: each begins with "&".
            std::string args = argv[5];
            if (args.empty() || args[0] != '&') args.insert(args.begin(), '&');
            run.key = cl::DownloadCacheHeader{name, cons.GetMainHid(), args, 0};
            start(run);
            wait([&]() { return run.done || run.stopped || run.again; });
            if (run.again) {
                run.again = false;
                start(run);
                wait([&]() { return run.done || run.again; });
            }
            if (!run.done && !run.stopped) std::printf("failed no result\n");
        }
        // A stopped run leaves the cache as a cut connection does: no end.
        cl::DownloadCacheFree();
    }
    cl::MessageCacheClear();
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    std::fflush(stdout);
    return run.ok || run.stopped ? 0 : 1;
}
PROBE_COMMAND("download", "download HOST PORT USER PASSWORD ARGS --out FILE [--stop-at N]", probe_download);

}  // namespace
