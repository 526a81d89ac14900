// Probe commands of the link routines and the pictures of downloaded data.
#include "core/links.h"
#include "core/shell_exec.h"
#include "forms/linkopen.h"
#include "forms/modal.h"
#include "forms/picture_cache.h"
#include "net/deferred.h"
#include "net/loop.h"
#include "probe/probe.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// links TEXT: type, link and link with scheme of each link, tab-separated.
int probe_links(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string rest = argv[1], link, after;
    while (cl::SplitAtFirstLink(rest, link, after)) {
        std::printf("%d\t%s\t%s\n", cl::LinkTypeAt(link), link.c_str(), cl::LinkAddScheme(link).c_str());
        rest = after;
    }
    return 0;
}

// datatopictures TYPE: the pictures of the data on standard input.
int probe_datatopictures(int argc, char** argv) {
    if (argc < 2) return 1;
    cl::probe::probe_app();
    std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<std::unique_ptr<cl::DPicture>> pictures;
    std::vector<int> delays;
    int loop = 1;
    bool ok = cl::DataToPictures(data, argv[1], pictures, delays, loop);
    std::printf("frames %zu\n", pictures.size());
    std::printf("delays");
    for (int d : delays) std::printf(" %d", d);
    std::printf("\nloop %d\n", loop);
    for (const auto& p : pictures) std::printf("size %dx%d\n", p->Width(), p->Height());
    return ok ? 0 : 1;
}

}  // namespace

PROBE_COMMAND("links", "links TEXT", probe_links);
PROBE_COMMAND("datatopictures", "datatopictures TYPE <DATA", probe_datatopictures);

namespace {

// The system's shell, noting whether it was asked and what it answered.
class NotingShell : public cl::platform::Shell {
public:
    explicit NotingShell(cl::platform::Shell& system) : system_(system) {}
    bool open(const std::string& address) override {
        asked = true;
        started = system_.open(address);
        return started;
    }
    bool asked = false, started = false;

private:
    cl::platform::Shell& system_;
};

// openlink --yes|--no URL: the link clicked in a text view, the question
// answered as given, then opened by the system's opener: "opened",
// "declined" (the question said no), "refused" (never asked: a link that
// may not open) or "failed" (the opener did not start; exit status 1).
int probe_openlink(int argc, char** argv) {
    if (argc != 3) return 1;
    const std::string choice = argv[1];
    if (choice != "--yes" && choice != "--no") return 1;
    static int qt_argc = 1;
    static char* qt_argv[] = {argv[0], nullptr};
    QCoreApplication app(qt_argc, qt_argv);
    NotingShell shell(cl::platform::shell());
    cl::platform::set_shell(&shell);
    bool questioned = false;
    cl::SetModalHook([&](const cl::ModalQuestion& q) {
        questioned = questioned || q.kind == "openlink";
        return cl::ModalAnswer{choice == "--yes" ? 1 : 0, ""};
    });
    cl::TLogin::PendingCallsInit();
    cl::TLogin::LinkClicked(argv[2]);
    cl::net::loop().run_until([] { return cl::TLogin::PendingCallsCount() == 0; }, 5000);
    cl::TLogin::PendingCallsDestroy();
    cl::SetModalHook(nullptr);
    cl::platform::set_shell(nullptr);
    const char* result = shell.asked ? (shell.started ? "opened" : "failed")
                                     : (questioned ? "declined" : "refused");
    std::printf("%s\n", result);
    return shell.asked && !shell.started ? 1 : 0;
}

}  // namespace

PROBE_COMMAND("openlink", "openlink --yes|--no URL", probe_openlink);
