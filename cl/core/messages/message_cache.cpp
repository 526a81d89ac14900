#include "core/message_cache.h"

#include "core/files.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <forward_list>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cl {

namespace {

constexpr const char* kHeader =
    "# Do not modify this file. If you want to view your old\r\n"
    "# instant messages in a nice format, log in to Kestrum,\r\n"
    "# and choose \"Save currently listed messages\" from the\r\n"
    "# \"Message\" menu.\r\n";
constexpr int kRewriteAt = 1000;
constexpr int kBuckets = 1000;
constexpr int kFirstDraftMid = 100000000;
constexpr int kLineBuffer = 100000;  // the encoders write at most 99998 characters into it
// Read limits of one line, its line end excluded: longer lines come in pieces.
constexpr size_t kInfoLine = 98, kChangedLine = 998, kMessageLine = 99998;

struct journal_entry {
    int mid = 0, type = 0, folder = -1;
    bool read = false, trashed = false, marked = false, replied = false;
    long long status_time = 0;
};

struct cache_state {
    bool enabled = true, decrypted = true;
    bool reading = false, index_lookup = false;
    std::string key;
    std::string dat, decrypted_file, info, changed, todo, todo_dat;
    std::FILE* dat_out = nullptr;
    std::FILE* decrypted_out = nullptr;
    std::FILE* changed_out = nullptr;
    int change_count = 0, changed_lines = 0;
    std::array<std::forward_list<journal_entry>, kBuckets> journal;
};

cache_state& C() {
    static cache_state s;
    return s;
}

int Bucket(int mid) { return mid % kBuckets; }

void Close(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

void CloseAppendStreams() {
    Close(C().dat_out);
    Close(C().decrypted_out);
}

// Opens a file for appending, created 0600 (an older file is made 0600 too).
std::FILE* OpenAppend(const std::string& path) {
    if (path.empty()) return nullptr;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    std::FILE* f = fdopen(fd, "ab");
    if (!f) close(fd);
    return f;
}

// Pushes an append stream to the disk: an answer of true means it is stored.
bool Sync(std::FILE* f) { return std::fflush(f) == 0 && fdatasync(fileno(f)) == 0; }

std::FILE* OpenRead(const std::string& path) { return path.empty() ? nullptr : std::fopen(path.c_str(), "rb"); }

// The next piece of at most max characters and a line feed; false at the end.
// The piece is cut at its first carriage return or line feed.
bool ReadLine(std::FILE* f, std::string& line, size_t max) {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
        if (line.size() > max) {  // a full piece: a line feed right behind it still belongs to it
            int next = getc_unlocked(f);
            if (next != '\n' && next != EOF) ungetc(next, f);
            break;
        }
    }
    if (size_t end = line.find_first_of("\r\n"); end != std::string::npos) line.resize(end);
    return any;
}

// Writes one file whole beside the old one and renames it over.
bool WriteWhole(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    return SaveFileNew(path, text);
}

// Deletes a file of decrypted bodies so that they do not stay readable in the
// freed blocks: the content is overwritten with zeros and synced first.
void RemoveOverwritten(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            std::vector<char> zeros(64 * 1024, 0);
            for (off_t done = 0; done < st.st_size;) {
                size_t piece = static_cast<size_t>(std::min<off_t>(st.st_size - done, static_cast<off_t>(zeros.size())));
                ssize_t n = pwrite(fd, zeros.data(), piece, done);
                if (n <= 0) break;
                done += n;
            }
            fsync(fd);
        }
        close(fd);
    }
    int r = unlink(path.c_str());
    LogDebug("remove(%s)=%d", path.c_str(), r);
}

void Remove(const std::string& path) {
    if (path.empty()) return;
    int r = unlink(path.c_str());
    LogDebug("remove(%s)=%d", path.c_str(), r);
}

std::string MessageLine(const message& m) {
    std::vector<char> buffer(kLineBuffer, '\0');
    EncodeMessage(m, buffer.data(), kLineBuffer - 1);
    return std::string(buffer.data()) + "\r\n";
}

bool HasDecryptedCopy(const message& m) { return m.decrypted; }

std::string DecryptedLine(const message& m) {
    std::vector<char> buffer(kLineBuffer, '\0');
    EncodeDecryptedMessage(m, buffer.data(), kLineBuffer - 1);
    return std::string(buffer.data()) + "\r\n";
}

std::string JournalLine(int mid, int type, bool read, bool replied, bool marked, bool trashed, long long time,
                        int folder) {
    char line[200];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %lld %d\r\n", mid, type, read ? 1 : 0, replied ? 1 : 0,
                  marked ? 1 : 0, trashed ? 1 : 0, time, folder);
    return line;
}

// A journal line: at least seven numbers, the eighth (folder) -1 when missing.
bool ParseJournalLine(const std::string& line, journal_entry& e) {
    long long v[8] = {0, 0, 0, 0, 0, 0, 0, -1};
    const char* p = line.c_str();
    int n = 0;
    for (; n < 8; n++) {
        char* end = nullptr;
        errno = 0;
        long long x = std::strtoll(p, &end, 10);
        if (end == p || errno == ERANGE) break;
        v[n] = x;
        p = end;
    }
    if (n < 7) return false;
    e.mid = static_cast<int>(v[0]);
    e.type = static_cast<int>(v[1]);
    e.read = v[2] != 0;
    e.replied = v[3] != 0;
    e.marked = v[4] != 0;
    e.trashed = v[5] != 0;
    e.status_time = v[6];
    e.folder = static_cast<int>(v[7]);
    return true;
}

void ChangedWriteOne(int mid, int type, bool read, bool replied, bool marked, bool trashed, long long time,
                     int folder) {
    cache_state& c = C();
    if (!c.changed_out) c.changed_out = OpenAppend(c.changed);
    if (!c.changed_out) return;
    const std::string line = JournalLine(mid, type, read, replied, marked, trashed, time, folder);
    std::fputs(line.c_str(), c.changed_out);
    std::fflush(c.changed_out);
    c.changed_lines++;
}

void FreeChanged() {
    for (auto& chain : C().journal) chain.clear();
}

void ReadChanged() {
    cache_state& c = C();
    if (!c.enabled) return;
    c.change_count = c.changed_lines = 0;
    FreeChanged();
    std::FILE* f = OpenRead(c.changed);
    if (!f) return;
    LogDebug("MessageCache Reading Changed");
    for (std::string line; ReadLine(f, line, kChangedLine);) {
        if (!line.empty() && line[0] == '#') continue;
        journal_entry e;
        if (!ParseJournalLine(line, e) || e.mid <= 0) continue;
        auto& chain = c.journal[Bucket(e.mid)];
        bool found = false;
        for (journal_entry& old : chain)
            if (old.mid == e.mid) {
                old = e;  // the later line wins
                found = true;
                LogDebug("found already in changed list");
                break;
            }
        if (!found) {
            chain.push_front(e);
            c.change_count++;
        }
        c.changed_lines++;
    }
    LogDebug("MessageCache Done Reading Changed");
    std::fclose(f);
}

const journal_entry* JournalFor(int mid) {
    for (const journal_entry& e : C().journal[Bucket(mid)])
        if (e.mid == mid) return &e;
    return nullptr;
}

// Compacts the journal to one line per message. The new journal is written
// whole and renamed over the old one, so an interruption keeps the old lines.
void ReWriteChanged() {
    cache_state& c = C();
    LogDebug("MessageCacheReWriteChanged(%d,%d)\n", c.change_count, c.changed_lines);
    MessageCacheCloseChangedFile();
    std::string text;
    int lines = 0;
    for (const auto& chain : c.journal)
        for (const journal_entry& e : chain) {
            LogDebug("writing one %d,%d", e.mid, e.type);
            text += JournalLine(e.mid, e.type, e.read, e.replied, e.marked, e.trashed, e.status_time, e.folder);
            lines++;
        }
    if (WriteWhole(c.changed, text)) c.change_count = c.changed_lines = lines;
    LogDebug("MessageCacheReWriteChanged(%d,%d) Done\n", c.change_count, c.changed_lines);
}

int GetMessageIndex(int mid) {
    if (!C().index_lookup || !MessageCacheHooks().get_message_index) return -1;
    return MessageCacheHooks().get_message_index(mid);
}

bool ReadDecrypted() {
    cache_state& c = C();
    std::FILE* f = OpenRead(c.decrypted_file);
    if (!f) return false;
    c.index_lookup = true;
    std::vector<char> buffer;
    for (std::string line; ReadLine(f, line, kMessageLine);) {
        if (!line.empty() && line[0] == '#') continue;
        buffer.assign(line.begin(), line.end());
        buffer.push_back('\0');
        char* cursor = buffer.data();
        int id = 0;
        std::string body;
        ParseDecryptedMessage(&cursor, id, body);
        if (id <= 0) continue;
        int index = GetMessageIndex(id);
        if (index < 0 || index >= messages_len) continue;
        message& m = *messages[index];
        m.decrypted = m.decrypt_tried = true;
        m.decrypted_body = std::move(body);
    }
    std::fclose(f);
    c.index_lookup = false;
    return true;
}

bool IsOff(std::uint8_t yes_no) { return yes_no == 0; }  // 2: not set yet, the default (on)

}  // namespace

message_cache_hooks& MessageCacheHooks() {
    static message_cache_hooks hooks;
    return hooks;
}

std::string MessageCacheFile(const std::string& name) {
    const std::string& key = C().key;
    // The key holds the login name: it must stay one folder name.
    if (key.empty() || key == "." || key == ".." || key.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return "";
    return FileUser("users/" + key + "/" + name);
}

std::string MessageCacheUser() { return C().key; }
std::string MessageCacheToDoFile() { return C().todo; }
std::string MessageCacheToDoDatFile() { return C().todo_dat; }

void MessageCacheSetUser(const std::string& key) {
    CL_FN_HERE();
    LogDebug("MessageCacheSetUser(%s)", key.c_str());
    cache_state& c = C();
    c.enabled = c.decrypted = true;
    MessageCacheClear();
    c.key = key;
    for (char& ch : c.key)
        if (ch == ':') ch = '_';
    c.dat = MessageCacheFile("messages.dat");
    c.decrypted_file = MessageCacheFile("messages.decrypted");
    c.info = MessageCacheFile("messages.info");
    c.changed = MessageCacheFile("messages.changed");
    c.todo = MessageCacheFile("todo.txt");
    c.todo_dat = MessageCacheFile("todo.dat");
    if (!c.info.empty()) chmod(lib_dir(c.info).c_str(), 0700);  // a folder an older run left open
    InfoFileRead();
}

bool InfoFileRead() {
    CL_FN_HERE();
    cache_state& c = C();
    TLogin::Members& login = TLogin::self();
    if (std::FILE* f = OpenRead(c.info)) {
        for (std::string line; ReadLine(f, line, kInfoLine);) {
            size_t blank = line.find(' ');
            if (blank == std::string::npos) continue;
            const std::string name = line.substr(0, blank);
            const long long value = std::strtoll(line.c_str() + blank + 1, nullptr, 10);
            if (name == "last_mid") login.last_mid = static_cast<int>(value);
            else if (name == "last_all_mid") login.last_all_mid = static_cast<int>(value);
            else if (name == "first_mid") login.first_mid = static_cast<int>(value);
            else if (name == "login_id") login.login_id = static_cast<int>(value);
            else if (name == "create_tm") login.create_tm = value;
            else if (name == "valid_at_time") login.valid_at_time = value;
            else if (name == "last_local_draft_mid") login.last_local_draft_mid = static_cast<int>(value);
        }
        std::fclose(f);
        return true;
    }
    login.last_mid = login.last_all_mid = login.first_mid = login.login_id = 0;
    login.create_tm = login.valid_at_time = 0;
    login.last_local_draft_mid = kFirstDraftMid;
    if (!c.dat.empty() && !lib_exists(c.dat.c_str())) {
        // Only into a folder that is there; the info file makes a missing one.
        for (const std::string* path : {&c.dat, &c.decrypted_file}) {
            int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            bool ok = write(fd, kHeader, std::strlen(kHeader)) == static_cast<ssize_t>(std::strlen(kHeader));
            ok = fsync(fd) == 0 && ok;
            close(fd);
            if (!ok) unlink(path->c_str());
        }
    }
    return InfoFileWrite();
}

bool InfoFileWrite() {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled || c.info.empty()) return false;
    const TLogin::Members& login = TLogin::self();
    std::string text = kHeader;
    auto add = [&text](const char* name, long long value) {
        text += name;
        text += ' ';
        text += std::to_string(value);
        text += "\r\n";
    };
    add("last_mid", login.last_mid);
    add("last_all_mid", login.last_all_mid);
    add("first_mid", login.first_mid);
    add("login_id", login.login_id);
    add("create_tm", login.create_tm);
    add("valid_at_time", login.valid_at_time);
    add("last_local_draft_mid", login.last_local_draft_mid);
    if (WriteWhole(c.info, text)) return true;
    lib_mkdir(c.info.c_str());  // makes the folders along the path
    return WriteWhole(c.info, text);
}

bool MessageCacheLoggedIn() {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled) return false;
    if (!Prefs().save_messages_to_disk) {
        c.enabled = false;
        return false;
    }
    if (const local_prefs* block = TMain_Menu::LocalPrefsBlock(); block && IsOff(block->encrypt_save_to_disk)) {
        c.decrypted = false;
        // Bodies the user no longer wants on disk are not read, and go.
        if (lib_exists(c.decrypted_file.c_str())) RemoveOverwritten(c.decrypted_file);
    }
    std::int64_t timer = LibTimerStart();
    ReadChanged();
    LibTimerEnd(timer, "MessageCacheReadChanged");
    CloseAppendStreams();
    LogDebug("file-size=%d", static_cast<int>(lib_file_size(c.dat.c_str())));
    std::FILE* f = OpenRead(c.dat);
    if (!f) {
        FreeChanged();
        return false;
    }
    c.reading = true;
    timer = LibTimerStart();
    int lines = 0, handed = 0;
    std::vector<char> buffer;
    for (std::string line; ReadLine(f, line, kMessageLine);) {
        if (!line.empty() && line[0] == '#') continue;
        buffer.assign(line.begin(), line.end());
        buffer.push_back('\0');
        message m;
        ParseMessage4(m, buffer.data(), true, false);
        m.below_inform_priority = true;
        if (m.mid > 0)
            if (const journal_entry* e = JournalFor(m.mid)) {
                m.is_read = m.is_shown = e->read;
                m.is_replied = e->replied;
                m.is_marked = e->marked;
                m.is_trash = e->trashed;
                m.read_time = e->status_time;
                if (e->type != -2) m.msg_type = e->type;
                if (e->folder != -1) m.folder_id = e->folder;
            }
        lines++;
        // A draft kept here names the counter's last use even when the
        // information file did not get it.
        if (m.mid >= kFirstDraftMid && m.mid > TLogin::self().last_local_draft_mid)
            TLogin::self().last_local_draft_mid = m.mid;
        if (m.msg_type == -1) continue;
        handed++;
        if (MessageCacheHooks().new_message) MessageCacheHooks().new_message(m);
    }
    LibTimerEnd(timer, "MessageCacheLoggedInReading");
    timer = LibTimerStart();
    if (c.decrypted) ReadDecrypted();
    LibTimerEnd(timer, "MessageCacheReadDecrypted");
    LogDebug("MessageCacheLoggedIn Done Reading %d/%d", lines, handed);
    std::fclose(f);
    c.reading = false;
    if (c.changed_lines >= kRewriteAt) ReWriteChanged();
    FreeChanged();
    LogDebug("MessageCacheLoggedIn Done");
    return true;
}

bool MessageCacheAdd(const message& m, bool flush) {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled || c.reading) return false;
    TLogin::Members& login = TLogin::self();
    const bool pending = MessageCacheHooks().old_messages_pending && MessageCacheHooks().old_messages_pending();
    // A local draft's id is no server id: neither mark moves to it.
    if (!pending && login.last_mid == login.last_all_mid && login.last_all_mid < m.mid && m.mid < kFirstDraftMid)
        login.last_all_mid = m.mid;
    if (m.mid > login.last_mid && m.mid < kFirstDraftMid) login.last_mid = m.mid;
    if (login.first_mid == 0 || m.mid < login.first_mid) login.first_mid = m.mid;
    if (!c.dat_out) c.dat_out = OpenAppend(c.dat);
    if (!c.dat_out) return false;
    LogDebug("MessageCacheAdd(%d) length=%d", m.mid, static_cast<int>(m.body.size()));
    const std::string line = MessageLine(m);
    if (std::fputs(line.c_str(), c.dat_out) < 0) return false;
    if (flush) return MessageCacheFlush();
    return true;
}

bool MessageCacheAddDecrypted(const message& m, bool flush) {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled || c.reading || !c.decrypted) return false;
    if (!c.decrypted_out) c.decrypted_out = OpenAppend(c.decrypted_file);
    if (!c.decrypted_out) return false;
    if (HasDecryptedCopy(m) && std::fputs(DecryptedLine(m).c_str(), c.decrypted_out) < 0) return false;
    if (flush) return MessageCacheFlush();
    return true;
}

bool MessageCacheFlush() {
    CL_FN_HERE();
    cache_state& c = C();
    bool ok = true;
    if (c.dat_out) ok = Sync(c.dat_out) && ok;
    if (c.decrypted_out) ok = Sync(c.decrypted_out) && ok;
    return InfoFileWrite() && ok;
}

void MessageCacheSetChanged(int mid, int type, int folder, bool read, bool trashed, bool marked, bool replied,
                            long long status_time, bool check) {
    CL_FN_HERE();
    cache_state& c = C();
    LogDebug("MessageCacheSetChanged(%d,%d)=%d", mid, type, c.enabled ? 1 : 0);
    if (!c.enabled) return;
    c.change_count++;
    ChangedWriteOne(mid, type, read, replied, marked, trashed, status_time, folder);
    if (check) MessageCacheCheckReWrite();
}

void MessageCacheChanged(message m, bool check) {
    MessageCacheSetChanged(m.mid, m.msg_type, m.folder_id, m.is_read, m.is_trash, m.is_marked, m.is_replied,
                           m.read_time, check);
}

void MessageCacheSetDeleted(int mid, bool check) { MessageCacheSetChanged(mid, -1, -1, true, false, false, false, 0, check); }

void MessageCacheCloseChangedFile() { Close(C().changed_out); }

void MessageCacheCheckReWrite() {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled) return;
    LogDebug("MessageCacheCheckReWrite(%d,%d)", c.change_count, c.changed_lines);
    MessageCacheCloseChangedFile();
    if (c.change_count < kRewriteAt) return;
    // The journal goes only once the records it changes are on disk.
    if (!MessageCacheWriteAll()) return;
    c.change_count = c.changed_lines = 0;
    Remove(c.changed);
}

bool MessageCacheWriteAll() {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled) return false;
    LogDebug("MessageCacheWriteAll()");
    CloseAppendStreams();
    TLogin::Members& login = TLogin::self();
    int first = login.first_mid, last = login.last_mid;
    std::string text = kHeader;
    for (int i = 0; i < messages_len; i++) {
        const message& m = *messages[i];
        if (first == 0 || m.mid < first) first = m.mid;
        if (m.mid > last && m.mid < kFirstDraftMid) last = m.mid;
        text += MessageLine(m);
    }
    if (!WriteWhole(c.dat, text)) return false;
    login.first_mid = first;
    login.last_mid = last;
    LogDebug("wrote %d messages", messages_len);
    LogDebug("size now=%d", static_cast<int>(text.size()));
    MessageCacheWriteAllDecrypted();
    return true;
}

bool MessageCacheWriteAllDecrypted() {
    CL_FN_HERE();
    cache_state& c = C();
    if (!c.enabled || !c.decrypted) return false;
    Close(c.decrypted_out);
    std::string text = kHeader;
    for (int i = 0; i < messages_len; i++)
        if (HasDecryptedCopy(*messages[i])) text += DecryptedLine(*messages[i]);
    return WriteWhole(c.decrypted_file, text);
}

void MessageCacheClear() {
    CL_FN_HERE();
    cache_state& c = C();
    CloseAppendStreams();
    MessageCacheCloseChangedFile();
    c.key.clear();
    c.dat.clear();
    c.decrypted_file.clear();
    c.info.clear();
    c.changed.clear();
    c.todo.clear();
    c.todo_dat.clear();
    TLogin::Members& login = TLogin::self();
    login.last_mid = login.last_all_mid = login.first_mid = login.login_id = 0;
    login.create_tm = login.valid_at_time = 0;
    login.last_local_draft_mid = kFirstDraftMid;
    c.change_count = 0;
}

bool MessageCacheClearAndSave() {
    CL_FN_HERE();
    cache_state& c = C();
    MessageCacheCloseChangedFile();
    // The new files replace the old ones by rename; what belonged to the old
    // ones goes only after that.
    if (MessageCacheWriteAll()) {
        c.change_count = c.changed_lines = 0;
        Remove(c.changed);
        Remove(c.todo);
        Remove(c.todo_dat);
        if (!c.decrypted) RemoveOverwritten(c.decrypted_file);
    }
    return InfoFileWrite();
}

void MessageCacheDeleteFiles(bool all, bool decrypted) {
    CL_FN_HERE();
    cache_state& c = C();
    LogDebug("MessageCacheDeleteFiles(%d,%d,%s)", all ? 1 : 0, decrypted ? 1 : 0, c.decrypted_file.c_str());
    CloseAppendStreams();
    if (all || decrypted) {
        if (!c.decrypted_file.empty()) RemoveOverwritten(c.decrypted_file);
        Remove(c.decrypted_file.empty() ? "" : c.decrypted_file + ".new");
    }
    if (!all) return;
    MessageCacheCloseChangedFile();
    for (const std::string* path : {&c.dat, &c.info, &c.changed, &c.todo, &c.todo_dat}) Remove(*path);
}

void MessageCacheSetEnabled(bool enabled, bool decrypted) {
    CL_FN_HERE();
    cache_state& c = C();
    LogDebug("MessageCacheSetEnabled(%d,%d) was (%d,%d)", enabled ? 1 : 0, decrypted ? 1 : 0, c.enabled ? 1 : 0,
             c.decrypted ? 1 : 0);
    if (enabled == c.enabled && decrypted == c.decrypted) return;
    const bool reset = !c.enabled || !enabled;
    const bool drop_decrypted = !(c.enabled && enabled && c.decrypted && decrypted);
    c.enabled = enabled;
    c.decrypted = decrypted;
    MessageCacheDeleteFiles(reset, drop_decrypted);
    if (!enabled) return;
    if (reset) {
        MessageCacheWriteAll();
        InfoFileWrite();
        c.change_count = 0;
    } else if (decrypted) {
        MessageCacheWriteAllDecrypted();
    }
}

bool MessageCacheEnabled() { return C().enabled; }

}  // namespace cl
