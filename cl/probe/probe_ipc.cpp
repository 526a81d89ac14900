// Probe commands of an outside program: records sent to the running
// client's socket, as another program of this user sends them.
#include "core/instance.h"
#include "core/tray_window.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// How long a send waits for its finished notice: the user may take a while
// to press Send in the window.
constexpr int kNoticeWaitMs = 10 * 60 * 1000;

int Usage() {
    std::fprintf(stderr, "usage: ipc send [--now] [--hide] NAME TEXT | ipc checkuser NAME | ipc checkhost URL\n");
    return 1;
}

int NoClient() {
    std::fprintf(stderr, "no running client answered\n");
    return 1;
}

// ipc send: the answer, then the finished notice's name and text on one
// line when one comes.
int Send(int argc, char** argv) {
    cl::send_record r;
    r.show_window = true;
    int i = 2;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        if (std::strcmp(argv[i], "--now") == 0)
            r.send_now = true;
        else if (std::strcmp(argv[i], "--hide") == 0)
            r.show_window = false;
        else
            return Usage();
    }
    if (argc - i != 2) return Usage();
    r.recipient = argv[i];
    r.text = argv[i + 1];
    r.reply_window = 1;  // any non-zero value: this connection hears the outcome
    std::string name, notice;
    // The answer shows at once; the notice may be a long while coming.
    int answer = cl::platform::instance().send_record_notice(cl::kSendMessageRecord, cl::MakeSendRecord(r), name,
                                                             notice, kNoticeWaitMs, [](int a) {
                                                                 std::printf("%d\n", a);
                                                                 std::fflush(stdout);
                                                             });
    if (answer < 0) return NoClient();
    if (!name.empty()) std::printf("%s %s\n", name.c_str(), notice.c_str());
    return 0;
}

int probe_ipc(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string what = argv[1];
    if (what == "send") return Send(argc, argv);
    const char* type = what == "checkuser" ? cl::kCheckUserRecord : what == "checkhost" ? cl::kCheckHostRecord : nullptr;
    if (!type || argc != 3) return Usage();
    std::string data(argv[2]);
    data.push_back('\0');
    int answer = cl::platform::instance().send_record(type, data);
    if (answer < 0) return NoClient();
    std::printf("%d\n", answer);
    return 0;
}

}  // namespace

PROBE_COMMAND("ipc", "ipc send [--now] [--hide] NAME TEXT | ipc checkuser NAME | ipc checkhost URL", probe_ipc);
