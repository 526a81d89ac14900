// The exception report: an exception that escapes an event handler, the
// message loop or the hang watchdog becomes one report in Crash.log (only the
// first of a run), the debug log and a message box that asks for the file.
// A report that comes while one is in progress, or within 10 seconds after
// the previous box closed, is dropped whole.
//
// The windows put their part in place through ExceptionReportHooks: the box
// (the controller's form), whether the login window and the controller
// exist, the activity flags and the sender's names. Without them the report
// still writes its file and its log lines and shows no box.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace cl {

// The status of a process that a report ends (the hang watchdog, a
// terminate): an error, so whoever waits for the process sees one.
constexpr int kCrashExitStatus = 70;

// sender: the object whose event failed (a QObject*, as void*) or nullptr;
// extra: text for Crash.log after the details; end_process: the report ends
// the process with kCrashExitStatus before any box.
void HandleException(const void* sender, const std::exception& error, const char* extra, bool end_process);

// Named in the next report's box, then forgotten.
void SetCrashReason(const std::string& reason);
// True from the start of a report until its box has closed.
bool IsInExceptionReport();
// True once after the report has allowed its own box (read and cleared).
bool TakeExceptionBoxFlag();

struct ExceptionReportHooks {
    // Shows the box modally: message, title, button caption.
    std::function<void(const std::string&, const std::string&, const std::string&)> show_box;
    std::function<bool()> login_window_exists;
    std::function<bool()> controller_exists;
    // The application is in front; the controller's flag; the login window's test.
    std::function<bool()> application_active;
    std::function<bool()> controller_application_active;
    std::function<bool()> my_application_active;
    // False when the sender is no component; owner empty when the
    // component's owner is not one of the client's forms.
    std::function<bool(const void* sender, std::string& name, std::string& owner)> component;
    // Seconds since 1970 (tests move it).
    std::function<std::int64_t()> now;
};
ExceptionReportHooks& exception_report_hooks();

// The untrapped exception count (reports written in this run).
int UntrappedExceptionCount();
// Ends the process through a report when std::terminate is called (an
// exception that nothing caught, or one out of a noexcept function).
void InstallTerminateReport();

// Back to the state at program start, hooks included (tests).
void ExceptionReportReset();

}  // namespace cl
