// The exception report (see exception_report.h).
#include "core/exception_report.h"

#include "core/command_line.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/encrypt_keys.h"
#include "core/help.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/version.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace cl {

namespace {

// The watchdog's thread may report while the GUI thread is stuck: the flags
// are atomics so that the two never race on them.
struct ReportState {
    std::atomic<bool> in_report{false};
    std::atomic<bool> box_allowed{false};
    std::atomic<std::int64_t> last_end{0};
    std::atomic<int> count{0};
    std::string reason;
};

ReportState R;

std::int64_t now_seconds() {
    auto& h = exception_report_hooks();
    return h.now ? h.now() : static_cast<std::int64_t>(std::time(nullptr));
}

bool ask(const std::function<bool()>& hook) { return hook && hook(); }

// Crash.log takes one line of at most 999 characters a call: a longer text
// goes a line at a time, with the same bytes in the file.
void crash_text(const std::string& text) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        CrashLogPrintf("%s", text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void error_text(const std::string& text) { LogErrorText(text); }

std::string box_heading() {
    return ProgramName() + " " + MivraProgramVersion() + " (" + MivraBuildDate() + " " + MivraBuildTime() + ")\n";
}

std::string times_text() {
    std::string t = std::string("Error occured at ") + LogTimeNow();
    t += std::string("\nProgram started at ") + LogTimeString(static_cast<std::int64_t>(start_time()), 0);
    const TLogin::Members& login = TLogin::self();
    if (ask(exception_report_hooks().login_window_exists) && login.LoggedIn)
        t += std::string("\nLogin at ") + LogTimeString(login.LoginTime, 0);
    return t;
}

std::string box_text(const std::exception& error, const std::string& heading) {
    std::string box = alang_get("A Program Error has Occurred") + "\n\n";
    if (!R.reason.empty()) {
        box += R.reason + "\n\n";
        R.reason.clear();
    }
    if (std::strstr(error.what(), "A Win32 API function failed"))
        box += alang_get("This is probably due to Windows running low on system resources.") + "\n\n";
    box += alang_get("You should probably restart this program.") + "\n\n";
    // Translated as one sentence, the address inside it.
    const std::string request =
        std::string("Please send the file %s to ") + TMain::BugReportAddress() +
        " so that we can fix this problem. If you have time, please include a description of what you were trying "
        "to do, or clicked on to cause this error, and whether or not this problem occurs every time you try and do "
        "the same thing. If you don't have time, then please just send us the log file.";
    box += LangAnsiStringf(request.c_str(), CrashLogPath().c_str()) + "\n";
    box += '\n';
    box += alang_get("If the log file contains sufficient information for us to track down the cause, we will fix the "
                     "problem, and  provide a fixed version to your server administrator (probably within a few days) "
                     "to make available to you.") +
           "\n";
    box += "\n" + heading + "\n";
    return box;
}

// The raise address, the run time's error address and the throw's file and
// line are not known here: 0, 0, an empty name and line 0 stand for them.
std::string detail_text(const void* sender) {
    std::string d = "An Untrapped Exception (" + std::to_string(R.count.load()) + ") occurred at address 0x";
    d += "0 0 in  line 0:\n" + fn_trace_where() + "\n";
    CrashLogFlush();
    std::string name, owner;
    auto& h = exception_report_hooks();
    if (sender && h.component && h.component(sender, name, owner)) {
        d += owner.empty() ? "From component name [" + name + "]\n"
                           : "From component name [" + name + "] in [" + owner + "]\n";
        CrashLogFlush();
    }
    d += '\n';
    d += GetSystemVersion() + "\n\n";
    return d;
}

void state_lines() {
    auto& h = exception_report_hooks();
    if (Config.created && ask(h.controller_exists)) {
        const user& me = OwnUser();
        CrashLogPrintf("Server='%s' user='%s' uid='%d' hid='%d'", Config.GetHost().c_str(), me.user_name.c_str(),
                       me.uid, me.hid);
        CrashLogPrintf("Server: %s", TLogin::self().ServerInfo.c_str());
        CrashLogPrintf("logged_in=%d Application->Active %d Main->IsApplicationActive %d my_active %d modal=%d",
                       TLogin::self().LoggedIn ? 1 : 0, ask(h.application_active) ? 1 : 0,
                       ask(h.controller_application_active) ? 1 : 0, ask(h.my_application_active) ? 1 : 0,
                       showing_modal ? 1 : 0);
        CrashLogPrintf("private_key_exists=%d", encrypt_private_key_exists() ? 1 : 0);
    }
    CrashLogFlush();
    CrashLogPrintf("Admin email: %s", Controller().admin_email.c_str());
    CrashLogPrintf("Support email: %s", Controller().support_email.c_str());
    CrashLogFlush();
    if (ask(h.login_window_exists)) {
        const auto& m = TLogin::self().LastAppMessage;
        CrashLogPrintf("Last App Message=(%d,%d,%d)", m.message, m.wparam, m.lparam);
    } else {
        CrashLogPrintf("%s", "");
    }
    CrashLogFlush();
}

void dumps() {
    fn_trace_dump(CrashLogPrintf);
    CrashLogFlush();
    CrashLogPrintf("%s", "\nTrace log follows:\n");
    LogRingDump(CrashLogPrintf);
    CrashLogPrintf("%s", "\n\n\n");
    LogRingDump((LogError));
    CrashLogFlush();
    CrashLogPrintf("%s", "\nPreference values:\n");
    DumpPreferenceValues(CrashLogPrintf);
    DumpPreferenceValues((LogError));
    CrashLogPrintf("%s", "\n\n\n");
    CrashLogFlush();
}

}  // namespace

ExceptionReportHooks& exception_report_hooks() {
    static ExceptionReportHooks hooks;
    return hooks;
}

void HandleException(const void* sender, const std::exception& error, const char* extra, bool end_process) {
    TestingLog("HandleException(%d)", end_process ? 1 : 0);
    if (R.in_report.load()) return;
    TestingLog("%s", "HandleException.2()");
    std::int64_t last = R.last_end.load();
    if (last > 0 && now_seconds() - 10 < last) return;
    if (R.in_report.exchange(true)) return;
    fn_trace_enable(false);
    LogRingHold(false);
    if (R.count.load() == 0) CrashLogRotate();

    const std::string heading = box_heading();
    const std::string times = times_text();
    CrashLogPrintf("%s", "*******************************");
    CrashLogPrintf("%s", "**** APPLICATION EXCEPTION ****");
    CrashLogPrintf("%s", "*******************************\n");
    crash_text(times);
    LogError("%s", "**** APPLICATION EXCEPTION ****");
    error_text(times);

    std::string box = box_text(error, heading);
    R.count++;
    const std::string detail = detail_text(sender);
    crash_text(detail);
    crash_text(extra ? extra : "");
    error_text(detail);
    CrashLogFlush();

    box += std::string(error.what()) + "\n" + fn_trace_where() + "\n";
    crash_text(box);
    error_text(box);
    CrashLogFlush();

    state_lines();
    dumps();
    CrashLogPrintf("Finished at %s\n", fn_trace_where().c_str());
    CrashLogClose();

    if (end_process) {
        LogClose();
        std::fflush(nullptr);
        std::_Exit(kCrashExitStatus);
    }
    LogRingHold(true);
    fn_trace_enable(true);
    LogDebug("after exception()");
    const std::string title = LangAnsiStringf("%s Program Error", CProgramName());
    const std::string button = alang_get("OK");
    CrashLogDisable();
    TestingLog("%s", "HandleException.4()");
    R.box_allowed.store(true);
    auto& h = exception_report_hooks();
    try {
        if (h.show_box) h.show_box(box, title, button);
        else std::fprintf(stderr, "%s\n%s", title.c_str(), box.c_str());
    } catch (...) {
        // The box failed: the report still ends, or no report would ever come again.
    }
    R.box_allowed.store(false);
    R.last_end.store(now_seconds());
    R.in_report.store(false);
}

void SetCrashReason(const std::string& reason) { R.reason = reason; }

bool IsInExceptionReport() { return R.in_report.load(); }

bool TakeExceptionBoxFlag() { return R.box_allowed.exchange(false); }

int UntrappedExceptionCount() { return R.count.load(); }

namespace {
[[noreturn]] void terminate_report() {
    std::exception_ptr current = std::current_exception();
    try {
        if (current) std::rethrow_exception(current);
        throw std::runtime_error("terminate called without an exception");
    } catch (const std::exception& e) {
        HandleException(nullptr, e, e.what(), true);
    } catch (...) {
        HandleException(nullptr, std::runtime_error("unknown exception"), "", true);
    }
    // A report already in progress ends nothing itself.
    std::_Exit(kCrashExitStatus);
}
}  // namespace

void InstallTerminateReport() { std::set_terminate(terminate_report); }

void ExceptionReportReset() {
    R.in_report.store(false);
    R.box_allowed.store(false);
    R.last_end.store(0);
    R.count.store(0);
    R.reason.clear();
    exception_report_hooks() = ExceptionReportHooks{};
}

}  // namespace cl
