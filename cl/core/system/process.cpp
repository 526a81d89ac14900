#include "core/process.h"

#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "core/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cl::platform {

namespace {
Process* current_process = nullptr;
Process* system_process = nullptr;
}  // namespace

Process& process() {
    if (current_process) return *current_process;
    if (system_process) return *system_process;
    std::fprintf(stderr, "cl::platform: no process service in use (platform::use_system() was not called)\n");
    std::abort();
}
void set_process(Process* p) { current_process = p; }
void set_system_process(Process* p) { system_process = p; }

}  // namespace cl::platform

namespace cl {

namespace {

constexpr int kMaxWords = 500;

std::string companion_command;
std::atomic<bool> doing_exec{false};

void exec_end_default(int exit_code) {
    LogClose();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

ExecEnd& exec_end() {
    static ExecEnd hook = exec_end_default;
    return hook;
}

const char* ErrorName(int error) {
    switch (error) {
    case ENOTDIR: return "Path Not Found";
    case ENOENT: return "File Not Found";
    case EACCES: return "Access Denied";
    default: return nullptr;
    }
}

}  // namespace

std::atomic<pid_t> companion_pid{0};

std::vector<std::string> CommandLineWords(const std::string& command_line) {
    CL_FN_HERE();
    std::vector<std::string> out;
    if (command_line.size() >= kCommandLineSize - 1) return out;
    std::vector<char> bf(kCommandLineSize);
    char* words[kMaxWords];
    int n = lib_word_split_with_phrases(bf.data(), static_cast<int>(bf.size()), command_line.c_str(), words,
                                        kMaxWords, true);
    for (int i = 0; i < n; i++) out.emplace_back(words[i]);
    return out;
}

pid_t lib_start_process(const std::string& command_line, int& error) {
    CL_FN_HERE();
    error = 0;
    std::vector<std::string> argv = CommandLineWords(command_line);
    pid_t pid = -1;
    if (argv.empty() || argv[0].empty())
        error = ENOENT;
    else
        pid = platform::process().start(argv, error);
    if (pid > 0) return pid;
    LogError("CreateProcess Failed err %d\n", error);
    if (const char* name = ErrorName(error)) LogError("%s", name);
    return -1;
}

pid_t lib_start_process(const std::string& command_line) {
    int error = 0;
    return lib_start_process(command_line, error);
}

int lib_stop_process(pid_t pid) {
    CL_FN_HERE();
    LogInfo("lib_stop_process(pid=%d) killing process\n", static_cast<int>(pid));
    if (pid > 0 && platform::process().stop(pid)) return 1;
    LogDebug("TerminateProcess()\n");
    return 0;
}

std::string ExecCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    CL_FN_HERE();
    std::string line = "\"" + program + "\"";
    if (program.find('"') != std::string::npos) return "";
    for (const std::string& a : arguments) {
        if (a.find('"') != std::string::npos) return "";
        line += " \"" + a + "\"";
    }
    if (line.size() >= kCommandLineSize - 1) return "";
    return line;
}

int my_exec(const std::string& program, const std::vector<std::string>& arguments) {
    CL_FN_HERE();
    std::string line = ExecCommandLine(program, arguments);
    if (line.empty()) {
        LogError("Could not build the command line of %s", program.c_str());
        errno = E2BIG;
        return -1;
    }
    int error = 0;
    if (lib_start_process(line, error) <= 0) {
        errno = error;
        return -1;
    }
    exec_end()(0);
    return 0;
}

void SetExecEndHook(ExecEnd hook) { exec_end() = hook ? std::move(hook) : ExecEnd(exec_end_default); }

int ExternalProcessInit(const std::string& command) {
    CL_FN_HERE();
    pid_t running = companion_pid.load();
    // An ended companion is reaped here (and forgotten, its pid may be reused),
    // so the same command starts it again.
    if (running > 0 && !platform::process().running(running)) companion_pid.store(running = 0);
    if (command == companion_command && running > 0) return 1;
    ExternalProcessFree();
    companion_command = command;
    if (command.empty()) return 0;
    std::vector<std::string> words = CommandLineWords(command);
    if (words.empty()) return 0;
    // A bare name is a file of the program folder, never one found on PATH.
    if (command.find_first_of("/\\") == std::string::npos) words[0] = GetExePath() + words[0];
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "\"" : " \"") + w + "\"";
    int error = 0;
    pid_t pid = lib_start_process(line, error);
    if (pid <= 0) {
        LogError("Failed to start process [%s] (%s)\n", line.c_str(), ErrorMessage(error).c_str());
        return 0;
    }
    companion_pid.store(pid);
    return 1;
}

void ExternalProcessFree() {
    CL_FN_HERE();
    pid_t pid = companion_pid.load();
    if (pid > 0) lib_stop_process(pid);
    companion_pid.store(0);
}

const std::string& CompanionCommand() { return companion_command; }

void SpawnTest() {}

void SetDoingExec(bool on) { doing_exec.store(on); }
bool IsDoingExec() { return doing_exec.load(); }

}  // namespace cl
