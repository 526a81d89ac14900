// What the client package builder reads, made of the input: sections split at
// "\n%%\n" become, in order, the copy lists client.add and English.add, the
// configuration additions client.ini and English.ini1, the language's client
// texts, the client archive Kestrum26k.zip, the extractor program
// client_header.dat and Installer.ico (both only when not empty), and lines
// of settings and request values (program_name, install folder, user,
// win_host_port, client_background_image). The site package is built, or
// with a user or folder given one made on request; a package that was
// written must hold its program, then exactly the eight lines of its
// settings block, then the archive of the size that block names.
#include "ini.h"
#include "lang.h"
#include "lib_file.h"
#include "support.h"
#include "winclient.h"
#include "zip_sfx.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> sections(const uint8_t* data, size_t size) {
    std::vector<std::string> out;
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string sep = "\n%%\n";
    size_t at = 0;
    for (;;) {
        size_t next = in.find(sep, at);
        if (next == std::string::npos) {
            out.push_back(in.substr(at));
            break;
        }
        out.push_back(in.substr(at, next - at));
        at = next + sep.size();
    }
    out.resize(9);
    return out;
}

void put(const std::string& path, const std::string& bytes) {
    fuzz::write_bytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The package's settings block after its program_len bytes of program.
void check_package(const std::string& path, size_t program_len) {
    const std::string pkg = fuzz::read_bytes(path);
    if (pkg.size() < program_len || pkg.compare(program_len, 5, "[FE]\n") != 0) abort();
    static const char* const keys[] = {"Name=", "ZipSize=", "Exec=", "DefaultPath=", "AutoExtract=1",
                                       "Delete=1", "NoGUI="};
    size_t at = program_len + 5;
    long long zip_size = -1;
    for (const char* key : keys) {
        size_t end = pkg.find('\n', at);
        if (end == std::string::npos) abort();
        const std::string line = pkg.substr(at, end - at);
        if (line.compare(0, strlen(key), key) != 0 || line.find('\r') != std::string::npos) abort();
        if (!strcmp(key, "ZipSize=")) zip_size = atoll(line.c_str() + strlen(key));
        at = end + 1;
    }
    if (zip_size != static_cast<long long>(pkg.size() - at)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::memory_data_dir();
    const std::string client = dir + "/client/";
    static bool once = false;
    if (!once) {
        once = true;
        lib_file_new::set_sync(false); // the files live for one input: syncing them only slows the run
        mkdir(client.c_str(), 0700);
        mkdir((dir + "/lang").c_str(), 0700);
        put(dir + "/lang/English.txt", "");
        lang_init_do("English");
    }
    fuzz::empty_folder(client);
    const std::vector<std::string> p = sections(data, size);
    put(client + "client.add", p[0]);
    put(client + "English.add", p[1]);
    put(client + "client.ini", p[2]);
    put(client + "English.ini1", p[3]);
    put(dir + "/lang/English.cl", p[4]);
    put(client + "Kestrum26k.zip", p[5]);
    if (!p[6].empty()) put(client + "client_header.dat", p[6]);
    if (!p[7].empty()) put(client + "Installer.ico", p[7]);
    // Files the lists may name.
    put(client + "Kestrum.ini", "[Kestrum]\n");
    put(client + "main.ico", "icon");

    std::istringstream lines(p[8]);
    std::string program_name, folder, user, host_port, background;
    std::getline(lines, program_name);
    std::getline(lines, folder);
    std::getline(lines, user);
    std::getline(lines, host_port);
    std::getline(lines, background);
    ini_reset_defaults();
    ini_set_by_name("path", dir.c_str());
    ini_set_by_name("use_windows_client", "true");
    ini_set_by_name("domain", "chat.example");
    if (!program_name.empty()) ini_set_by_name("program_name", program_name.c_str());
    if (!host_port.empty()) ini_set_by_name("win_host_port", host_port.c_str());
    if (!background.empty()) ini_set_by_name("client_background_image", background.c_str());
    ini_apply();

    const size_t program_len = p[6].empty() ? zip_stub_size() : p[6].size();
    winclient_find_latest_name((dir + "/client").c_str());
    if (user.empty() && folder.empty()) {
        winclient_create();
        const std::string site = client + "Kestrum26k_English.exe";
        if (std::filesystem::exists(site)) check_package(site, program_len);
    } else {
        char base[5000], bf[5000];
        winclient_temp_zip_name(base);
        if (winclient_create_base((client + "Kestrum26k.zip").c_str(), base) &&
            winclient_create_silent_install(bf, user.c_str(), "", folder.c_str(), 1))
            check_package(bf, program_len);
    }
    winclient_free();
    fuzz::empty_folder(client);
    ini_reset_defaults();
    ini_set_by_name("path", dir.c_str());
    ini_apply();
    return 0;
}
