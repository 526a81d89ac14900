// Stand-ins for client modules that have not landed yet (see standins.h).
#include "core/standins.h"

#include "core/log.h"
#include "core/trace.h"
#include "core/version.h"
#include "platform/folders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace cl {

// ---- Stand-ins until the connection manager lands.

namespace {
bool force_next_connection = false;
}

void ConsForceNextConnection() { force_next_connection = true; }

bool ConsTakeForceFlag() {
    bool f = force_next_connection;
    force_next_connection = false;
    return f;
}

// ---- Stand-ins until the start-up module lands.

std::string ProgramName() { return "Kestrum"; }
std::string GetPath() { return platform::folders().data(); }
std::string PathFile(const std::string& name) { return GetPath() + name; }
std::string FilePath(const std::string& name) { return PathFile(name); }

// The login window does not exist yet: no line lies inside its procedure.
int WndProcTraceEndLine() { return 0; }

std::atomic<pid_t> companion_pid{0};

// No companion program is started yet.
void ExternalProcessFree() {}
// No tray icon is shown yet.
void TrayDone() {}

namespace {

// -log_level and the log-family options set the level by a first letter.
int level_of_letter(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'e': return 1;
    case 'i': return 2;
    case 'd': return 3;
    default: return 0;
    }
}

// The settings file's "log_level" (default 1) runs the other way round.
int level_of_setting(int v) { return v >= 0 && v <= 3 ? 3 - v : 3; }

int int_option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

bool has_option(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

void apply_log_options(int argc, char** argv) {
    struct Family { const char* option; const char* file; char letter; bool flush; };
    static const Family families[] = {
        {"-elog", "elog.txt", 'e', true},   {"-ilog", "ilog.txt", 'i', true},
        {"-ilog2", "ilog.txt", 'i', false}, {"-dlog", "dlog.txt", 'd', true},
        {"-dlog2", "dlog.txt", 'd', false}, {"-dlog3", "dlog.txt", 'd', true},
        {"-dlog4", "dlog.txt", 'd', false},
    };
    std::string path;
    char letter = 0;
    bool flush = true;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "-log") == 0 && i + 1 < argc) {
            path = argv[++i];
        } else if (std::strcmp(a, "-log_level") == 0 && i + 1 < argc) {
            letter = argv[++i][0];
            if (!letter) letter = '0';
        } else if (std::strcmp(a, "-noflush") == 0) {
            flush = false;
        } else {
            for (const auto& f : families)
                if (std::strcmp(a, f.option) == 0) {
                    path = FilePath(f.file);
                    letter = f.letter;
                    flush = flush && f.flush;
                }
        }
    }
    LogSetLevel(level_of_setting(1));
    LogSetFlush(flush);
    if (!path.empty()) {
        LogSetPath(path);
        LogBegin(true);
        LogSetLevel(3);
    }
    if (letter) LogSetLevel(level_of_letter(letter));
}

std::atomic<bool> in_report{false};
std::atomic<std::int64_t> last_report{0};
bool crash_log_rotated = false;

}  // namespace

bool StartUp(int argc, char** argv) {
    fn_trace_init(int_option(argc, argv, "-fsize", 250));
    LogRingInit(int_option(argc, argv, "-tsize", 100));
    sig_init();
    CL_FN("StartUp");
    if (!platform::make_private_folder(GetPath())) {
        std::fprintf(stderr, "%s: cannot make the data folder %s: %s\n", ProgramName().c_str(), GetPath().c_str(),
                     std::strerror(errno));
        return false;
    }
    apply_log_options(argc, argv);
    if (has_option(argc, argv, "-vdebug")) SetVisualDebug(true);
    // The login window's creation starts the watchdog; there is no login window yet.
    lib_crash_on_hang_init();
    LogStep("Started with %d arguments", argc - 1);
    if (has_option(argc, argv, "-crash")) lib_crash();
    if (has_option(argc, argv, "-hang")) lib_hang();
    return true;
}

void ShutDown() {
    CL_FN("ShutDown");
    IsConnectedToInternetFree();
    LogRingFree();
    fn_trace_free();
    LogClose();
    lib_exit_stub();
}

void HandleException(const void*, const std::exception& error, const char* extra, bool end_process) {
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::int64_t last = last_report.load();
    bool busy = in_report.exchange(true);
    bool recent = last && now - last < 10;
    if (!busy && recent) in_report.store(false);
    bool skip = busy || recent;
    if (!skip) {
        fn_trace_enable(false);
        LogRingHold(false);
        if (!crash_log_rotated) {
            crash_log_rotated = true;
            CrashLogRotate();
        }
        CrashLogPrintf("%s", "");
        CrashLogPrintf("Program Error at %s", LogTimeNow());
        CrashLogPrintf("%s %s (%s %s)", ProgramName().c_str(), MivraProgramVersion(), MivraBuildDate().c_str(),
                       MivraBuildTime().c_str());
        CrashLogPrintf("Error: %s", error.what());
        if (extra && extra[0]) CrashLogPrintf("%s", extra);
        CrashLogPrintf("Error at %s", fn_trace_where().c_str());
        CrashLogPrintf("%s", "Function trace follows:");
        fn_trace_dump(CrashLogPrintf);
        CrashLogPrintf("%s", "Log ring follows:");
        LogRingDump(CrashLogPrintf);
        (LogError)("Program Error: %s at %s", error.what(), fn_trace_where().c_str());
        LogRingDump((LogError));
        CrashLogClose();
        last_report.store(now);
    }
    if (end_process) {
        LogClose();
        std::fflush(nullptr);
        std::_Exit(kCrashExitStatus);
    }
    if (!skip) {
        LogRingHold(true);
        fn_trace_enable(true);
        CrashLogDisable();
        in_report.store(false);
    }
    std::fprintf(stderr, "A Program Error has Occurred: %s\n", error.what());
}

// ---- Stand-in until the central controller lands.

void ApplicationIdle() { lib_active_record(); }

// ---- Stand-ins until the main window lands.

mv_localtime_fn mv_localtime = nullptr;
mv_mktime_fn mv_mktime = nullptr;

// ---- Stand-ins until the client languages land, with the translations a
// test sets.

namespace {
std::map<std::string, std::string> test_translations;

// Points into the table, so it holds until the table is set again.
const char* TestTranslation(const char* english) {
    if (!english || test_translations.empty()) return nullptr;
    auto it = test_translations.find(english);
    return it == test_translations.end() ? nullptr : it->second.c_str();
}
}  // namespace

std::string alang_get(const char* english) { return lang_get(english); }
const char* lang_get(const char* english) {
    if (const char* t = TestTranslation(english)) return t;
    return english ? english : "";
}

void SetTestTranslations(const std::map<std::string, std::string>& table) { test_translations = table; }

// ---- Stand-ins for the transport, until the start-up module lands.

bool IsTerminatingNow() { return false; }
int TestActivate2() { return 0; }
bool ConfigDontConnect() { return true; }

// ---- Stand-in until the window helpers land.

void PopupFree() {}

}  // namespace cl
