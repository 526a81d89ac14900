/*
 * Gives the fuzz targets a data folder, quick file helpers, a small mail and news world, and a
 * driver that feeds a channel its input in pieces. The folder and the world are each built on
 * first use and kept for the life of the process, so later inputs share them and a target clears
 * what an input left behind. mail_world starts from data_dir, because the users, group and
 * articles it saves need the configured path. Setup steps that fail call abort(), so a broken
 * environment shows up as a crash instead of a quiet run that tests nothing.
 */
#include "support.h"

#include "chan.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "mfile.h"
#include "smtp.h"
#include "ugroup.h"
#include "uinfo.h"
#include "user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz {

namespace {

std::string make_data_dir(const char* base) {
    std::string pattern = std::string(base) + "/kestrum-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on pattern is the name of the real folder.
    if (!mkdtemp(pattern.data())) abort();
    std::filesystem::create_directory(pattern + "/work");
    if (!ini_set_by_name("path", pattern.c_str())) abort();
    ini_apply();
    imsg_set_enabled(0);
    return pattern;
}

// The folder goes with the process, also when libFuzzer ends it by exit().
struct Cleanup {
    std::string path;
    ~Cleanup() {
        if (!path.empty()) {
            std::error_code ec;
            // The error_code overload does not throw on a failed removal; an exception leaving a
            // destructor would terminate the process.
            std::filesystem::remove_all(path, ec);
        }
    }
};
// Holds its own copy of the folder name, since the function-local string in data_dir is made later
// and therefore destroyed earlier.
Cleanup cleanup;

} // namespace

const std::string& data_dir() {
    static const std::string dir = [] {
        const char* tmp = getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset.
        std::string d = make_data_dir(tmp && *tmp ? tmp : "/tmp");
        cleanup.path = d;
        return d;
    }();
    return dir;
}

const std::string& memory_data_dir() {
    static const std::string dir = [] {
        if (access("/dev/shm", W_OK) != 0) return data_dir();
        std::string d = make_data_dir("/dev/shm");
        cleanup.path = d;
        return d;
    }();
    return dir;
}

// Replaces the whole file; data may be null when size is 0, as the loop then never runs.
void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string read_bytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) abort();
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    for (;;) {
        // This also runs for a file of unchanged size: a read of zero bytes would look like the
        // end, so room is needed to see the real one. A 10-byte file is read, the buffer grows to
        // 4106, the next read returns 0, and the final resize cuts it back to 10.
        if (done == bytes.size()) bytes.resize(done + 4096); // grown since: read on to its end
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) abort();
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    return bytes;
}

void hold_bytes(const std::string& path, const uint8_t* data, size_t size) {
    MFILE* h = mem_fopen(path.c_str(), "wbm");
    // A handle backed by a real file is refused, as the bytes are meant to stay in memory.
    if (!h || mem_file_is_real(h)) abort();
    if (size && mem_fwrite(data, 1, size, h) != size) abort();
    mem_fclose(&h);
}

void empty_folder(const std::string& folder) {
    // Targets empty their folder twice an input: a file goes by one unlink,
    // without the status calls of a tree removal; only folders take that way.
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> folders;
    while (const dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        // Some file systems report no entry type, so DT_UNKNOWN is treated like a folder;
        // remove_all deletes plain files too, and also gets a second try at whatever unlinkat
        // refused.
        if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN || unlinkat(dirfd(d), e->d_name, 0) != 0)
            folders.push_back(folder + "/" + e->d_name);
    }
    closedir(d);
    std::error_code ec;
    for (const std::string& f : folders) std::filesystem::remove_all(f, ec);
}

bool holds(const uint8_t* data, size_t size, const char* text) { return count(data, size, text) > 0; }

// Counts matches that do not overlap: "aa" in "aaaa" gives 2, at offsets 0 and 2. An empty text
// gives 0; without the test of n the position would never advance.
size_t count(const uint8_t* data, size_t size, const char* text) {
    size_t n = strlen(text), found = 0;
    for (size_t at = 0; n && at + n <= size;) {
        const void* p = memmem(data + at, size - at, text, n);
        if (!p) break;
        found++;
        at = static_cast<size_t>(static_cast<const uint8_t*>(p) - data) + n;
    }
    return found;
}

void mail_world() {
    static const bool made = [] {
        data_dir();
        for (const char* set : {"domain example.org", "smtp_listen true", "user_group_incoming_email true"}) {
            const std::string line = set;
            const size_t blank = line.find(' ');
            // Splits at the first blank: for "domain example.org" blank is 6, so the value starts
            // at index 7.
            if (!ini_set_by_name(line.substr(0, blank).c_str(), line.c_str() + blank + 1)) abort();
        }
        ini_apply();
        const struct {
            int uid;
            const char *name, *email;
        } users[] = {{2, "alice", "alice@example.org"}, {3, "ann@home", "ann@example.org"}};
        for (const auto& r : users) {
            uinfo* u = uinfo_new();
            u->hid = 1;
            u->uid = r.uid;
            uinfo_sets(u, field_user, r.name);
            uinfo_sets(u, field_email, r.email);
            if (r.uid == 2 && uinfo_set_password(u, "pw") != 1) abort();
            if (uinfo_save(u, 1) != 1) abort();
            uinfo_free(u);
        }
        uinfo_hash_free();
        if (uinfo_hash_load() != 1) abort();
        group_init();
        gdat g{};
        g.hid = 1;
        g.gid = 1;
        gdat_set_flag(&g, GF_GROUP, 1);
        gdat_set_flag(&g, GF_NNTPNAME, 1);
        gdat_set_flag(&g, GF_NNTP, 1);
        snprintf(g.title, sizeof g.title, "garden.club Garden Club");
        if (group_addrec(&g) != 1) abort();
        ugroup_init();
        item_ini_loaded();
        smtp_reload();
        // A few articles to read, one a reply with a file.
        const std::string work = data_dir() + "/work/seed.tmp";
        // The second article refers to the Message-ID of the first, so the order matters. The line
        // ".dot" begins with a dot, which NNTP has to double when sending.
        const char* const articles[] = {
            "From: Carol <carol@example.net>\nSubject: First\nMessage-ID: <a1@example.net>\n\nHello.\n.dot\n",
            "From: Dan <dan@example.net>\nSubject: Re: First\nReferences: <a1@example.net>\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n\nSee it.\n--b\n"
            "Content-Type: text/plain; name=\"x.txt\"\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n--b--\n",
            "From: Eve <eve@example.net>\nSubject: Third\n\nBye.\n"};
        for (const char* a : articles) {
            write_bytes(work, reinterpret_cast<const uint8_t*>(a), strlen(a));
            char err[5000] = "";
            int temp = 0;
            if (!smtp_post_file(nullptr, work.c_str(), 1, &temp, err)) abort();
        }
        return true;
    }();
    (void)made;
}

namespace {
// chan_lines is given a plain function with no context argument, so the current dialogue's line
// function and stop flag live here; only one dialogue can run at a time.
int (*dialogue_line)(chan* c, char* text) = nullptr;
bool dialogue_stopped = false;

// A line function that asks to stop the reading ends the dialogue there, as
// the connection then closes or waits for something the input cannot give.
int one_line(chan* c, char* text) {
    if (dialogue_stopped) return 0;
    if (!dialogue_line(c, text)) dialogue_stopped = true;
    return dialogue_stopped ? 0 : 1;
}
} // namespace

std::string line_dialogue(const uint8_t* data, size_t size, const uint8_t* steps, size_t nsteps,
                          bool (*open)(chan* c), int (*line)(chan* c, char* text)) {
    chan* c = chan_new(0);
    if (!c) abort();
    c->incoming = 1;
    snprintf(c->remote_ip, sizeof c->remote_ip, "192.0.2.7");
    if (!open(c)) abort();
    // The channel's small input block or a larger tracked one, as chan_readin leaves them.
    if (size < CHAN_CIN_SMALL) {
        chan_cin_make(c);
    } else {
        c->cinsize = static_cast<int>(size);
        // Room for the whole input and a closing NUL, so the pieces fit even if no line is ever
        // taken out.
        c->cin = static_cast<char*>(d_malloc(c->cinsize + 1));
    }
    c->cinlen = 0;
    c->cin[0] = 0;
    dialogue_line = line;
    dialogue_stopped = false;
    for (size_t at = 0, k = 0; at < size && !dialogue_stopped;) {
        // Each piece is 1 to 64 bytes and the steps repeat in a cycle: a step byte of 200 gives 1
        // + 200 % 64 = 9. Without steps the input arrives at once.
        size_t n = nsteps ? 1 + steps[k++ % nsteps] % 64 : size - at;
        if (n > size - at) n = size - at;
        memcpy(c->cin + c->cinlen, data + at, n);
        c->cinlen += static_cast<int>(n);
        c->cin[c->cinlen] = 0;
        at += n;
        chan_lines(c, one_line);
    }
    // Copied before the close callback and chan_free, so the result outlives the channel and holds
    // nothing the callback may add.
    std::string out = c->out ? std::string(c->out + c->outat, static_cast<size_t>(c->outlen - c->outat)) : "";
    if (c->close_cb) c->close_cb(c);
    chan_free(c);
    return out;
}

} // namespace fuzz
