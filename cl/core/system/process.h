// Starting and stopping other programs: the companion program named in the
// client settings, and the installer or upgrade package the client hands
// over to. Programs get an argument vector, never a shell line.
// The core declares the Process service; the platform layer implements it:
// platform/x11/process_x11.cpp, platform/fake/process_fake.h.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cl::platform {

class Process {
public:
    virtual ~Process() = default;
    // Starts argv[0] (never looked for on PATH) with argv, in a session of
    // its own, with the client's standard descriptors, environment and
    // current folder. The pid, or -1 with error set to the system's code.
    virtual pid_t start(const std::vector<std::string>& argv, int& error) = 0;
    // Ends the process and its group and reaps it; true when it was ended.
    virtual bool stop(pid_t pid) = 0;
    // Whether the child still runs; a child that ended is reaped.
    virtual bool running(pid_t pid) = 0;
};

// The service in use: the system's unless a test set another.
Process& process();
// Puts p in use (the caller keeps it alive); nullptr goes back to the system's.
void set_process(Process* p);
void set_system_process(Process* p);

}  // namespace cl::platform

namespace cl {

// A command line is built in a buffer of this size.
constexpr std::size_t kCommandLineSize = 10000;

// The words of a command line: blanks separate, double quotes group (an
// empty pair is an empty word); no other escapes, no shell.
std::vector<std::string> CommandLineWords(const std::string& command_line);

// Starts the command line's first word with its words as arguments; the
// process id, or -1 (logged) when it could not start.
pid_t lib_start_process(const std::string& command_line);
// Like lib_start_process; error gets the system's code on failure.
pid_t lib_start_process(const std::string& command_line, int& error);
// Stops the process; 1 when it was ended, else 0.
int lib_stop_process(pid_t pid);

// The command line of my_exec: the program and each argument in double
// quotes, separated by blanks. Empty when an entry holds a double quote or
// the line would not fit its buffer.
std::string ExecCommandLine(const std::string& program, const std::vector<std::string>& arguments);
// Starts the program with the arguments (the caller puts the program path
// first among them) and ends the client with exit code 0 through the end
// hook; returns -1 only when the start failed (errno then holds why).
int my_exec(const std::string& program, const std::vector<std::string>& arguments);
// What ends the client once my_exec's program runs: closes the log and
// exits at once. Tests put their own here (an empty hook goes back to it).
using ExecEnd = std::function<void(int exit_code)>;
void SetExecEndHook(ExecEnd hook);

// Pid of the running companion program, 0 when none; read by the
// fatal-signal handler, which stops it.
extern std::atomic<pid_t> companion_pid;
// 1 when the companion runs afterwards, else 0. The same command that still
// runs is not started twice; one that ended is started again. A command
// without '/' or '\' names a file of the program folder.
int ExternalProcessInit(const std::string& command);
// Stops the companion when one runs.
void ExternalProcessFree();
// The command the companion was last started with (tests).
const std::string& CompanionCommand();

// A start-up hook that does nothing.
void SpawnTest();

// True only while the client is starting the program that follows it.
void SetDoingExec(bool on);
bool IsDoingExec();

}  // namespace cl
