// Installation, upgrade hand-over, shortcuts and removal (see install.h).
#include "core/install.h"

#include "core/config.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/saved_users.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/trace.h"
#include "core/trash.h"
#include "core/version.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cl {

namespace {

// Set together by SetInstallProgramForTests. The folder alone decides whether the pair is used, so
// a file given with an empty folder is ignored.
std::string test_program_folder, test_program_file;

// A backslash counts as a separator too, so the path checks built on this also refuse names such
// as "..\x", which Linux would take as one plain name.
bool is_sep(char c) { return c == '/' || c == '\\'; }

// An empty folder stays empty, so joining a name to it gives a relative path and not one at the
// root.
std::string with_sep(std::string folder) {
    if (!folder.empty() && !is_sep(folder.back())) folder += '/';
    return folder;
}

// The components between separators of both kinds.
std::vector<std::string> components(const std::string& path) {
    // Empty parts are kept: "a//b" gives "a", "" and "b", and a trailing separator gives a last
    // empty part.
    std::vector<std::string> out;
    std::string part;
    for (char c : path) {
        if (is_sep(c)) {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

// Whole components are compared, so "a/../b" is caught while "a..b" passes.
bool has_dotdot(const std::string& path) {
    for (const auto& c : components(path))
        if (c == "..") return true;
    return false;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A double-quoted word of the shell: ", $, ` and \ escaped.
std::string sh_quoted(const std::string& text) {
    // The result includes its surrounding quotes: a$b becomes "a\$b", which the shell reads back
    // as a$b instead of expanding a variable.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '$' || c == '`' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A string value of a desktop entry: one line, backslashes escaped.
std::string desktop_string(const std::string& text) {
    // Values stand one to a line in the entry, so a raw line break in a name or description would
    // start a new key.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// A shortcut's name names a file in its folder.
bool link_name_ok(const std::string& name) {
    // The name is joined to a folder, so a separator would put the entry somewhere else, and a NUL
    // would cut the path short in the system calls.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// chmod sets the mode exactly, whatever the umask was when the file was created.
bool set_mode(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode) == 0; }

// A path that does not exist or cannot be resolved gives "", which callers must treat as no match.
std::string realpath_of(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return "";
    return buf;
}

// A process that still runs (a zombie has ended).
bool process_alive(long pid) {
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists
    // but belongs to someone else, so it counts as alive.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    std::string stat;
    if (LoadFile("/proc/" + std::to_string(pid) + "/stat", stat)) {
        // The command name stands in parentheses and may itself hold ")" or spaces, so the last
        // ")" is searched for; the state letter follows one space later. In "7 (a) b) Z 1" that
        // finds Z. If the file cannot be read, the process counts as alive.
        size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return false;
    }
    return true;
}

}  // namespace

// Judges the text alone and does not look at the disk: absolute, no ".." component, no NUL. Links
// are resolved elsewhere, by removable_folder.
bool InstallFolderTextOK(const std::string& folder) {
    return !folder.empty() && folder[0] == '/' && folder.find('\0') == std::string::npos && !has_dotdot(folder);
}

// Manifest names are relative to the installation folder and may include sub-folders. Both reading
// and adding apply this test, so a hand-edited line cannot name a path above the folder through
// "..".
bool ManifestNameOK(const std::string& name) {
    return !name.empty() && !is_sep(name[0]) && name.find('\0') == std::string::npos && !has_dotdot(name);
}

// In the result, copy says whether the file is taken at all and replace whether an existing target
// may be overwritten. These first names are settled before copy_all is looked at, so not even
// copy_all brings them in.
CopyRule InstallCopyRule(const std::string& name, bool keep_icons, bool copy_all) {
    if (name.empty() || name[0] == '.' || name == kInstallManifest) return {false, false};
    CopyRule rule{true, true};
    // The match is anywhere in the name, not just at its end. With keep_icons set, icons are held
    // back even where the target has none.
    if (name.find(".ico") != std::string::npos) rule.copy = !keep_icons;
    else if (name == "config0.ini" || name == "config1.ini" || name == "languages.list") rule.copy = false;
    else if (name == "Kestrum.ini" || name == "Users.dat") rule = {false, false};
    else if (name == "trusted_server_certificates.pem") rule.replace = false;
    // Only copy is raised; replace keeps its value. A name that had {false, false} becomes {true,
    // false}: it fills a gap in the target folder but does not overwrite what is there.
    if (copy_all) rule.copy = true;
    return rule;
}

// Writes a temporary file beside the target and renames it over the target as the last step. A
// reader therefore sees the old file or the complete new one, and a failure before the rename
// leaves the old one in place.
bool do_copy(const std::string& source, const std::string& target) {
    CL_FN_HERE();
    TestingLog("do_copy [%s] [%s]\n", source.c_str(), target.c_str());
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st{};
    // The check is made on the open descriptor, so it describes the very file that is read below.
    // Folders and devices are refused.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    std::string dir = lib_dir(target);
    // The temporary file must share the target's folder because rename does not work across file
    // systems. mkostemp replaces the six X in this string, so temp then holds the real name.
    std::string temp = (dir.empty() ? "" : dir + "/") + ".install-XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The program stays runnable, but never set-user-id or set-group-id.
    bool ok = ::fchmod(out, st.st_mode & 0777) == 0;
    char block[65536];
    while (ok) {
        ssize_t n = ::read(in, block, sizeof block);
        // A read interrupted by a signal is simply repeated. Zero bytes means the end and leaves
        // ok true, while any other error ends the loop with ok false.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = WriteAll(out, std::string(block, static_cast<size_t>(n)));
    }
    // The data is forced to disk before the rename, so that a crash does not leave the target's
    // name on a file whose contents never arrived.
    ok = ok && ::fsync(out) == 0;
    // close stands first in the condition so that it runs even after an earlier failure; its own
    // error also fails the copy.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Returns a reference so that the caller can assign the handler. While it is empty, a file that
// keeps failing aborts the installation without a question.
std::function<CopyErrorAnswer(const std::string& text)>& InstallCopyQuestion() {
    static std::function<CopyErrorAnswer(const std::string&)> question;
    return question;
}

// Assigning through the reference replaces the real sleep between copy attempts.
// DeleteDirectoryWait offers the same for the wait for a process, as a separate setting.
std::function<void(int ms)>& InstallRetryWait() {
    static std::function<void(int)> wait = sleep_ms;
    return wait;
}

std::function<void(int ms)>& DeleteDirectoryWait() {
    static std::function<void(int)> wait = sleep_ms;
    return wait;
}

// Copies the files directly inside from, which must end in a separator because names are appended
// to it as they are. Returns false for an unacceptable folder or an abort; files already copied
// then stay in place and are still listed in the manifest.
bool InstallCopyFiles(const std::string& from, const std::string& folder, bool copy_all, std::string& error,
                      bool with_dialogs) {
    CL_FN_HERE();
    // InstallCopyAndRun cuts the folder at the same length to find the program it starts, so the
    // two limits must stay equal.
    std::string dir = folder.substr(0, 998);
    if (!InstallFolderTextOK(dir)) {
        error = alang_get("Invalid Installation Directory");
        return false;
    }
    dir = with_sep(dir);
    bool keep_icons = lib_exists((dir + "KeepIcons.txt").c_str()) != 0;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(from.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives no fixed order; sorting makes the run repeatable, including which files are in
    // place when it is aborted.
    std::sort(names.begin(), names.end());
    bool result = true;
    int attempt = 1;  // once for the whole run: later files inherit the attempts used
    std::vector<std::string> written;
    for (const auto& name : names) {
        if (!result) break;
        CopyRule rule = InstallCopyRule(name, keep_icons, copy_all);
        if (!rule.copy) continue;
        std::string source = from + name, target = dir + name;
        if (lib_is_dir(source.c_str())) continue;
        // lstat looks at the name itself, so a link pointing nowhere still counts as existing.
        // Where replacing is allowed, the rename in do_copy replaces such a link and does not
        // write through it.
        struct stat st{};
        bool exists = ::lstat(target.c_str(), &st) == 0;
        if (exists && (!rule.replace || lib_is_dir(target.c_str()))) continue;
        for (;;) {
            if (do_copy(source, target)) {
                written.push_back(name);
                break;
            }
            // Waits 500, 1000 and 1500 ms before the three repeats; the failure after that reaches
            // the question. As the counter carries over, a later file may reach it at its first
            // failure.
            if (attempt <= 3) {
                InstallRetryWait()(attempt * 500);
                attempt++;
                continue;
            }
            error = LangAnsiStringf("Could not copy %s to %s", source.c_str(), target.c_str());
            CopyErrorAnswer answer = CopyErrorAnswer::abort;
            if (with_dialogs && InstallCopyQuestion()) {
                std::string text = alang_get("An error has occurred while installing files") + " (" + error + ")";
                answer = InstallCopyQuestion()(text.substr(0, 499));
            }
            if (answer == CopyErrorAnswer::abort) {
                result = false;
                break;
            }
            // Any answer but abort restores the three repeats. Ignore goes on to the next file
            // with this one unwritten, and otherwise the same file is tried again.
            attempt = 1;
            if (answer == CopyErrorAnswer::ignore) break;
        }
    }
    // What was written before an abort is listed too: removal must find it.
    if (!written.empty() && !ManifestAdd(dir, written)) LogError("Could not write the manifest of %s", dir.c_str());
    return result;
}

// Returns only when the copying failed, with error set. Once the files are in place, the process
// either hands over to the installed program or ends itself, so code after a call runs for the
// failure case alone.
bool InstallCopyAndRun(const std::string& folder, bool copy_all, std::string& error, bool with_dialogs, bool stop) {
    CL_FN_HERE();
    if (!InstallCopyFiles(GetExePath(), folder, copy_all, error, with_dialogs)) return false;
    std::string program = with_sep(folder.substr(0, 998)) + GetExe();
    int e = 0;
    SetDoingExec(true);
    if (stop) {
        // A silent installation ends when the installed copy's first run has
        // ended, with its status: whoever ran the set-up finds it complete.
        pid_t pid = platform::process().start({program, "-install", "-stop"}, e);
        int status = 0;
        if (pid > 0) {
            // waitpid is repeated when a signal interrupts it; otherwise status would be read
            // before the child had ended.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            LogClose();
            std::fflush(nullptr);
            // A child ended by a signal has no exit status of its own, so 1 is reported. _Exit
            // skips the usual stdio flushing, which is why the log is closed and the streams are
            // flushed first.
            std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
    } else {
        my_exec(program, {"-install", "-login"});
        // errno is saved at once, because the calls that follow may change it before the message
        // is made.
        e = errno;
    }
    SetDoingExec(false);
    // The copy is in place but nothing runs it: the set-up has failed.
    LogError("Could not start %s: %s", program.c_str(), std::strerror(e));
    std::fprintf(stderr, "%s: the installed copy %s could not be started: %s\n", CProgramName(), program.c_str(),
                 std::strerror(e));
    LogClose();
    std::fflush(nullptr);
    std::_Exit(1);
}

// A missing or unreadable manifest gives an empty list. Lines may end in LF or CR LF, the last one
// needs no line end, and lines that ManifestNameOK refuses, blank ones included, are dropped
// silently.
std::vector<std::string> ManifestRead(const std::string& folder) {
    std::vector<std::string> names;
    std::string text;
    if (!LoadFile(with_sep(folder) + kInstallManifest, text)) return names;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (ManifestNameOK(line)) names.push_back(line);
    }
    return names;
}

// Reads the list, appends the new names and writes the whole file again. Order is kept and a name
// already listed is not added twice: adding b and c to a, b gives a, b, c.
bool ManifestAdd(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> all = ManifestRead(folder);
    for (const auto& n : names)
        if (ManifestNameOK(n) && std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
    std::string text;
    for (const auto& n : all) text += n + "\n";
    std::string path = with_sep(folder) + kInstallManifest;
    return SaveFile(path, text) && set_mode(path, 0644);
}

// Does nothing without an existing manifest. DeleteDirectory accepts only folders that hold one,
// so creating it here would make a folder removable that was never installed into.
void ManifestAddIfInstalled(const std::string& folder, const std::string& name) {
    if (lib_exists((with_sep(folder) + kInstallManifest).c_str())) ManifestAdd(folder, {name});
}

void SetInstallProgramForTests(const std::string& folder, const std::string& file) {
    test_program_folder = folder;
    test_program_file = file;
}
std::string InstallProgramFolder() { return test_program_folder.empty() ? GetExePath() : test_program_folder; }
std::string InstallProgramFile() { return test_program_folder.empty() ? GetExe() : test_program_file; }

// ---- Shortcuts.

int CreateLink(const std::string& target, const std::string& link_path, const std::string& description,
               const std::string& working_folder, const std::string& arguments, const std::string& icon_file) {
    CL_FN_HERE();
    struct stat st{};
    // An existing entry is left untouched and counts as success, so changes made to it by the user
    // survive. It also means that new arguments or a new icon do not reach an entry already there.
    if (::lstat(link_path.c_str(), &st) == 0) return 0;
    std::string name = lib_file_name(link_path.c_str());
    // The shown name is the file name without its extension. The length test leaves a file called
    // just ".desktop" with its name instead of an empty one.
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) name.resize(name.size() - 8);
    // The target is quoted here but the arguments are appended as given, so a caller must pass
    // them already in the form an Exec line needs.
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + desktop_string(name) +
                        "\nComment=" + desktop_string(description) + "\nExec=" + DesktopExecQuoted(target) +
                        (arguments.empty() ? "" : " " + arguments) + "\n";
    if (!working_folder.empty()) entry += "Path=" + desktop_string(working_folder) + "\n";
    if (!icon_file.empty()) entry += "Icon=" + desktop_string(icon_file) + "\n";
    entry += "Terminal=false\n";
    if (!SaveFile(link_path, entry) || !set_mode(link_path, 0644)) {
        LogInfo("Could not write %s\n", link_path.c_str());
        return -1;
    }
    return 0;
}

namespace {
// Null until SetThemeIconWriter is called; AddStartMenuItem then falls back to an icon copy in the
// program folder.
ThemeIconWriter theme_icon_writer = nullptr;
}  // namespace

void SetThemeIconWriter(ThemeIconWriter writer) { theme_icon_writer = writer; }

// ASCII letters are lowered and every run of other characters becomes one hyphen, with none at
// either end: "My App 2!" gives "my-app-2". A name without ASCII letters or digits falls back to a
// fixed one, so the result is never empty.
std::string ThemeIconName() {
    std::string name;
    for (char c : ProgramName()) {
        if (c >= 'A' && c <= 'Z') name += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
        else if (!name.empty() && name.back() != '-') name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "kestrum" : name;
}

std::string UserIconThemeFolder() { return with_sep(AppDataFolder()) + "icons/hicolor/"; }

// Removes the files by rebuilding their paths, for example 48x48/apps/ for size 48. The name must
// be the one they were written under; the folders themselves stay.
void RemoveThemeIcon(const std::string& name) {
    CL_FN_HERE();
    const std::string theme = UserIconThemeFolder();
    for (int size : kThemeIconSizes)
        RemoveFile(theme + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + name + ".png");
    RemoveFile(theme + "scalable/apps/" + name + ".svg");
}

void AddStartMenuItem(const std::string& folder, const std::string& name, const std::string& description,
                      const std::string& program_folder, const std::string& program_file,
                      const std::string& arguments) {
    CL_FN_HERE();
    LogDebug("AddStartMenuItem(%s,%s,%s,%s,%s,%s)", folder.c_str(), name.c_str(), description.c_str(),
             program_folder.c_str(), program_file.c_str(), arguments.c_str());
    if (!link_name_ok(name)) {
        LogError("No shortcut named [%s]", name.c_str());
        return;
    }
    std::string link = with_sep(folder) + name + ".desktop";
    // The two parts are joined without a separator, so program_folder must end in one. The same
    // holds for the icon paths below.
    std::string target = program_folder + program_file;
    // The theme's icon by name; else one icon copy per version; without a
    // shipped icon the entry has none.
    std::string icon;
    const std::string shipped = program_folder + "main.ico";
    // The order of the conditions matters: the writer is called only when the icon file exists and
    // a writer is set. If it reports failure, the next branch still makes a plain copy.
    if (lib_exists(shipped.c_str()) && theme_icon_writer &&
        theme_icon_writer(shipped, UserIconThemeFolder(), ThemeIconName())) {
        icon = ThemeIconName();
    } else if (lib_exists(shipped.c_str())) {
        std::string copy_name = std::string("tmp/mainic_") + MivraVersion();
        lib_mkdir((program_folder + copy_name).c_str());
        if (lib_file_copy(program_folder + "main.ico", program_folder + copy_name)) {
            icon = program_folder + copy_name;
            // The copy is made after installation, so it has to be added to the manifest or
            // DeleteDirectory would leave it and its folder behind.
            ManifestAddIfInstalled(program_folder, copy_name);
        }
    }
    LogInfo("Creating Link(%s,%s,%s,%s\n", target.c_str(), link.c_str(), description.c_str(), program_folder.c_str());
    int r = CreateLink(target, link, description, program_folder, arguments, icon);
    LogInfo("r=%d", r);
}

void AddKestrumStartMenuItem(const std::string& folder, const std::string& name, const std::string& program_folder,
                             const std::string& program_file, const std::string& arguments) {
    AddStartMenuItem(folder, name, alang_get("Instant messages, chat rooms, and discussion groups"), program_folder,
                     program_file, arguments);
}

// Applies the same name test as the adding side, so a name that could not have made an entry
// removes nothing either.
void DelStartMenuItem(const std::string& folder, const std::string& name) {
    CL_FN_HERE();
    if (link_name_ok(name)) RemoveFile(with_sep(folder) + name + ".desktop");
}

bool AddStartup() {
    CL_FN_HERE();
    AddKestrumStartMenuItem(StartMenuStartupDir(), ProgramName(), GetExePath(), GetExe(), "");
    return true;
}

int DelStartup() {
    CL_FN_HERE();
    LogDebug("DelStartup()");
    DelStartMenuItem(StartMenuStartupDir(), ProgramName());
    LogDebug("after DelStartup()");
    return 1;
}

void InstallMenus() {
    CL_FN_HERE();
    AddStartup();
    AddKestrumStartMenuItem(StartMenuProgramsDir(), ProgramName(), GetExePath(), GetExe(), "");
    EnableSendTo(true);
}

// Takes back what InstallMenus set up, and the theme icon as well. Entries are found by the
// current ProgramName(), so one made under another name stays.
void UninstallMenus() {
    CL_FN_HERE();
    LogDebug("UninstallMenus().1");
    DelStartup();
    LogDebug("UninstallMenus().2");
    DelStartMenuItem(StartMenuProgramsDir(), ProgramName());
    EnableSendTo(false);
    RemoveThemeIcon(ThemeIconName());
    LogDebug("UninstallMenus() done");
}

// ---- The first-run steps.

void TConfig::Install() {
    CL_FN_HERE();
    LogInfo("Doing INSTALL");
    DeleteOldInstallationFile();
    EnableSendTo(true);
    // Has to come before the language step below, which builds its key from default_host and
    // default_port.
    CheckDefaultServer();
    const std::string folder = InstallProgramFolder(), file = InstallProgramFile();
    // One quoted command serves both the uninstall registration and the script, so a folder with
    // spaces or a dollar sign works in either.
    const std::string command = sh_quoted(folder + file) + " -uninstall";
    AddUninstallOptions(ProgramName(), command);
    // The script doubles as the mark of an earlier installation. The test for it must therefore
    // stay ahead of the SaveFile that creates it, or the menu entry would never be made.
    const std::string script = folder + "uninstall.sh";
    // Only a first installation: an upgrade never brings back a deleted entry.
    if (!lib_exists(script.c_str())) AddKestrumStartMenuItem(StartMenuProgramsDir(), ProgramName(), folder, file, "");
    if (!SaveFile(script, "#!/bin/sh\ncd /\n" + command + "\n") || !set_mode(script, 0755)) {
        LogError("Could not write %s", script.c_str());
        // Leaves the remaining steps undone too: the icon note, the language data and the removal
        // of the configuration file at the end.
        return;
    }
    ManifestAddIfInstalled(folder, "uninstall.sh");
    // Renaming this note is the switch itself: InstallCopyFiles looks for KeepIcons.txt in the
    // target folder and then leaves the icons alone.
    const std::string icons = folder + "Icons.txt";
    if (SaveFile(icons, "If you change any of the icons in this folder, rename this file\n"
                        "to KeepIcons.txt so that they are not replaced when you upgrade\n") &&
        set_mode(icons, 0644))
        ManifestAddIfInstalled(folder, "Icons.txt");
    const std::string lang = ConfigIniDefaultLang();
    if (!lang.empty()) {
        language = lang;
        // The key has the form host,port, the same that UninstallInit builds to find the language
        // file again.
        const std::string host_key = HttpStrip(default_host) + "," + std::to_string(default_port);
        const std::string source = folder + lang + ".dat";
        // The names come from the package's files: each must stay one file name.
        if (LangNameNamesFile(lang) && host_key.find('/') == std::string::npos && !has_dotdot(host_key) &&
            lang_set_fname(source) >= 0)
            lang_move_data(source, host_key, lang_current());
    }
    LogInfo("Done INSTALL");
    RemoveFile(folder + "config1.ini");
}

void TConfig::DeleteOldInstallationFile() {
    CL_FN_HERE();
    std::string tag;
    // The dots are dropped and an underscore is added: version "1.2.3" gives the tag "123_".
    for (const char* v = MivraVersion(); *v; v++)
        if (*v != '.') tag += *v;
    tag += "_";
    LogError("must find=[%s]", tag.c_str());
    // The downloaded installers are plain files of any name here.
    const std::string wild = PathFile("Upgrade Installation Files/*");
    std::vector<std::string> found;
    long long total = 0;
    int n = ScanFiles(wild, found, 5, total);
    LogError("found= [%s]=%d\n", wild.c_str(), n);
    for (const auto& f : found) {
        struct stat st{};
        // Only names that contain the running version's tag go on to deletion, wherever in the
        // name it stands; installers of other versions stay.
        if (std::string(lib_file_name(f.c_str())).find(tag) == std::string::npos) continue;
        // lstat keeps links and folders out: only a regular file is deleted.
        if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        LogError("deleting [%s]\n", f.c_str());
        RemoveFile(f);
    }
}

// Takes the package's server as the default only if the text holds at least a host and a port.
// Empty text, text starting with a space or a single word leaves both defaults as they were.
void TConfig::CheckDefaultServer() {
    CL_FN_HERE();
    const std::string host_port = ConfigIniDefaultHostPort();
    if (host_port.empty()) return;
    LogError("hname=[%s]\n", host_port.c_str());
    if (host_port[0] == ' ') return;
    StringArray words;
    Tokenize(host_port, " \t\r\n", words);
    if (words.size() < 2) return;
    // The form the settings keep: the scheme in front.
    default_host = AddHttp(words[0], false);
    default_port = std::atoi(words[1].c_str());
    // atoi gives 0 for text that is not a number, so "srv abc" ends up with this fixed port.
    if (default_port == 0) default_port = 8132;
}

// The package's language for the set-up run (declared with the start-up files).
void ConfigIniLangSet() {
    CL_FN_HERE();
    // The name comes from a file and becomes part of a path, so it must pass LangNameNamesFile
    // before it is used.
    const std::string language = ConfigIniDefaultLang();
    if (!language.empty() && LangNameNamesFile(language)) lang_set_fname(AddPath(language + ".dat"));
}

// ---- Removal.

void UninstallInit() {
    CL_FN_HERE();
    const std::string language = ReadIniValue("language");
    if (language.empty() || !LangNameNamesFile(language)) return;
    std::string host = TConfig::HttpStrip(ReadIniValue("host"));
    int port = std::atoi(ReadIniValue("port").c_str());
    int http_match = std::atoi(ReadIniValue("http_port_match").c_str());
    int https_match = std::atoi(ReadIniValue("https_port_match").c_str());
    // Brings a secure port back to its plain partner, so both kinds of connection lead to one key:
    // with 80 and 443 as the pair, port 443 gives "host,80". Without a pair the port stays.
    if (http_match && port == https_match) port = http_match;
    std::string key = host + "," + std::to_string(port);
    // The key becomes part of a file name, so a slash or ".." in the stored host must not turn it
    // into a path elsewhere.
    if (key.find('/') != std::string::npos || has_dotdot(key)) return;
    lang_set_fname(LangCacheFile(key, language));
}

// Removes the settings and menu entries itself, then starts a copy of the program from a temporary
// folder to remove the program's own files. Each return here is false and means that the copy was
// not started; the earlier removals are not undone.
bool Uninstall() {
    CL_FN_HERE();
    DelStartup();
    RemoveFile(RealGetIniName());
    RemoveFile(GetSavedUsersFile());
    RemoveFile(GetProxyHostsName());
    DelStartMenuItem(StartMenuProgramsDir(), ProgramName());
    EnableSendTo(false);
    RemoveUninstallOptions(ProgramName());
    // A folder of our own: a fixed name in a shared folder could be someone else's link.
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path. mkdtemp fills in the six X and creates a
    // new folder open to this user alone.
    std::string temp = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kestrum-uninstall-XXXXXX";
    if (!::mkdtemp(temp.data())) {
        LogError("No temporary folder: %s", std::strerror(errno));
        return false;
    }
    const std::string copy = temp + "/" + GetExe();
    if (!do_copy(GetExePath() + GetExe(), copy)) {
        LogError("Could not copy the program to %s", copy.c_str());
        return false;
    }
    LogError("pid=%d\n", static_cast<int>(::getpid()));
    SetDoingExec(true);
    // Passes this process's id and the program folder, in the form WaitThenDelete takes: a decimal
    // number, and a folder ending in a separator.
    my_exec(copy, {"-deldir", std::to_string(::getpid()), GetExePath()});
    SetDoingExec(false);
    LogError("Could not start %s", copy.c_str());
    return false;
}

namespace {

// The folder DeleteDirectory may empty, resolved; "" when it is refused.
std::string removable_folder(const std::string& folder) {
    // Allows for the 998 characters of an installation folder plus its closing separator. That
    // separator is required, so a path cut in the middle of a name is refused instead of naming
    // another folder.
    std::string dir = folder.substr(0, 999);
    if (dir.empty() || !is_sep(dir.back())) return "";
    dir.pop_back();
    if (!InstallFolderTextOK(dir)) return "";
    // Both sides are resolved before comparing, so a link to the home folder or to the root is
    // recognised as what it points to.
    const std::string real = realpath_of(dir);
    const std::string home = realpath_of(platform::folders().home());
    if (real.empty() || real == "/" || (!home.empty() && real == home)) {
        LogError("Not removing [%s]", dir.c_str());
        return "";
    }
    struct stat st{};
    // The manifest marks a folder as one the installer filled; without it nothing is removed.
    // lstat makes sure it is a regular file in this folder and not a link to one.
    if (::lstat((real + "/" + kInstallManifest).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LogError("Not removing [%s]: it holds no %s", dir.c_str(), kInstallManifest);
        return "";
    }
    return real;
}

}  // namespace

bool WaitThenDelete(const std::string& pid, const std::string& folder) {
    CL_FN_HERE();
    // A folder that would be refused is refused now, not after the wait.
    if (removable_folder(folder).empty()) return false;
    char* end = nullptr;
    long id = std::strtol(pid.c_str(), &end, 10);
    // The whole text must be one positive number: "12x" or "" skips the wait and goes straight to
    // the deletion. A zombie counts as ended, so it does not keep the loop running.
    if (end != pid.c_str() && *end == 0 && id > 0)
        while (process_alive(id)) DeleteDirectoryWait()(1000);
    // The folder is checked again in there, since it may have changed during the wait.
    return DeleteDirectory(folder);
}

// Removes only what the manifest lists, so files the user added stay along with the folders
// holding them. True means each listed file found was moved to the Trash; the folder itself may
// still exist.
bool DeleteDirectory(const std::string& folder) {
    CL_FN_HERE();
    const std::string real = removable_folder(folder);
    if (real.empty()) return false;
    const std::string manifest = real + "/" + kInstallManifest;
    struct stat st{};
    bool ok = true;
    // A parent sorts before its own sub-folders ("a", then "a/b"), so walking the set backwards
    // meets the inner folder first, as rmdir needs empty folders.
    std::set<std::string> subfolders;
    for (const auto& name : ManifestRead(real)) {
        std::string parent = lib_dir(name);
        // A listed sub-folder that leads out of the folder (a link) is not followed.
        std::string parent_path = parent.empty() ? real : real + "/" + parent;
        // real is already resolved, so the two paths are equal only if no link lies on the way to
        // the file.
        if (realpath_of(parent_path) != parent_path) continue;
        std::string path = real + "/" + name;
        // Files already gone are passed over without counting as failures, which lets a repeated
        // removal succeed.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!platform::trash().move_to_trash(path)) {
            LogError("Could not move %s to the Trash", path.c_str());
            ok = false;
        }
        // Adds the whole chain of parents: "a/b/c.txt" puts in "a/b" and then "a".
        for (; !parent.empty(); parent = lib_dir(parent)) subfolders.insert(parent);
    }
    // Kept when a file stayed: a second removal finds the rest.
    if (!ok) return false;
    ::unlink(manifest.c_str());
    // Deepest first; a folder that still holds anything stays.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) ::rmdir((real + "/" + *it).c_str());
    ::rmdir(real.c_str());
    return true;
}

// ---- The install window's values.

long long wild_used(const std::string& wildcard) {
    std::vector<std::string> files;
    long long total = 0;
    ScanFiles(wildcard, files, 999, total);
    return total;
}

std::string InstallAvailableText(const std::string& dest) {
    long long kb = dest.empty() ? -1 : FreeDiskSpaceKBAt(dest);
    if (kb < 0) return alang_get("Unknown");
    // Rounds down, so 2047 KB shows as 1 MB. The cap comes before the cast because a larger number
    // would not fit an int.
    return std::string(lib_comma(static_cast<int>(std::min<long long>(kb / 1024, INT_MAX)))) + " " + alang_get("MB");
}

std::string InstallRequiredText(const std::string& package_wildcard) {
    long long size = wild_used(package_wildcard);
    if (size <= 0) return alang_get("Unknown");
    // Always goes up to the next megabyte: one byte shows as 1 and exactly 1048576 bytes as 2, so
    // the need is not understated next to the rounded-down free space.
    return std::string(lib_comma(static_cast<int>(std::min<long long>(size / 1048576 + 1, INT_MAX)))) + " " +
           alang_get("MB");
}

// Appends to lines but restarts total at zero. total counts the bytes as read, before line ends
// are cut and the program name is replaced, so it can differ from the length of the lines
// returned.
bool LicenseLines(const std::string& path, std::vector<std::string>& lines, long long& total) {
    CL_FN_HERE();
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    total = 0;
    std::vector<char> buf(39999);
    // fgets takes at most 39998 bytes at a time, so a longer line arrives as several entries.
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), f)) {
        std::string line = buf.data();
        total += static_cast<long long>(line.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(TextReplace(line, DefaultProgramName(), ProgramName()));
    }
    std::fclose(f);
    return true;
}

namespace {
// A line that starts a line of its own: indented, or a list item's mark and a space.
bool StartsItsOwnLine(const std::string& line) {
    if (line.empty()) return true;
    if (line[0] == ' ' || line[0] == '\t') return true;
    size_t mark = 0;
    if (line[0] == '-' || line[0] == '*') {
        mark = 1;
    } else if (line.compare(0, 3, "\xE2\x80\xA2") == 0) {
        mark = 3;  // a bullet
    } else {
        // Accepts up to three digits or small letters as the item's label. In parentheses either
        // will do, as in "(a) " or "(12) "; without an opening one it must start with a digit, so
        // "3. " counts and "a. " does not.
        size_t i = line[0] == '(' ? 1 : 0;
        const size_t first = i;
        while (i < line.size() && i - first < 3 &&
               (std::isdigit(static_cast<unsigned char>(line[i])) || std::islower(static_cast<unsigned char>(line[i]))))
            i++;
        const bool digits = i > first && std::isdigit(static_cast<unsigned char>(line[first]));
        if (i > first && i < line.size() &&
            ((first == 1 && line[i] == ')') || (first == 0 && digits && (line[i] == '.' || line[i] == ')'))))
            mark = i + 1;
    }
    // The space after the mark is required: "1.2 Scope" and "-5" are ordinary text that may join
    // the line before.
    return mark > 0 && mark < line.size() && line[mark] == ' ';
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

// Joins wrapped lines so that the window can wrap them to its own width: "- one", "two", "",
// "three" becomes "- one two", "", "three". Each blank line stays as an empty entry and ends the
// paragraph before it.
std::vector<std::string> LicenseParagraphs(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    bool open = false;  // the last entry is a paragraph the next line may join
    for (const std::string& line : lines) {
        if (Blank(line)) {
            out.emplace_back();
            open = false;
            continue;
        }
        if (open && !StartsItsOwnLine(line)) {
            // p refers to the last entry and is changed in place. Its trailing blanks go first, so
            // exactly one space stands at the join.
            std::string& p = out.back();
            while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
            p += ' ';
            p += line;
            continue;
        }
        out.push_back(line);
        // List items and indented lines are left open too, so their unindented continuation lines
        // join them.
        open = true;
    }
    return out;
}

}  // namespace cl
