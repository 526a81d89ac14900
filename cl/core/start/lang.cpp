#include "core/lang.h"

#include "core/args.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace cl {

namespace {

constexpr int kBuckets = 100;
constexpr int kMaxLanguages = 100;
constexpr int kMaxScan = 99;
constexpr int kLineBuffer = 9999;
constexpr size_t kMaxNameBytes = 99;

struct LangHashEntry {
    const char* english;
    const char* translation;
    LangHashEntry* next;
};

// The pool: entries and texts live until the table is cleared, never freed
// singly; a deque keeps every element where it was put.
struct Pool {
    std::deque<LangHashEntry> entries;
    std::deque<std::string> texts;
    const char* dup(const char* text) {
        if (!*text) return "";  // the empty texts share one constant
        return texts.emplace_back(text).c_str();
    }
};

struct LangState {
    LangHashEntry* buckets[kBuckets] = {};
    Pool pool;
    bool has_entries = false;
    bool has_name = false;
    std::string cur_lang_name;
    int cur_lang_version = -1;
    bool has_host = false;
    std::string cur_host;
    std::vector<std::string> lang_names;
    std::vector<int> lang_versions;
    bool translate = true;
    bool initialised = false;
    int created = 0;
};
LangState S;

struct LangWindow {
    LangWindowKind kind;
    std::function<void()> do_lang;
};
std::map<int, LangWindow> lang_windows;
int next_lang_window = 1;
std::function<void()> reset_base_args;
std::vector<LangListEntry> lang_list;

bool starts_with(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// Reads the file's lines (each cut at its first CR or LF) into lang_data_line
// until done() says so; the rest of a line longer than the buffer is no
// language line and is skipped.
template <typename Done>
void read_lines(std::FILE* f, bool take_phrases, Done done) {
    char line[kLineBuffer];
    bool continuation = false;
    while (!done() && std::fgets(line, sizeof line, f)) {
        bool whole = std::strchr(line, '\n') != nullptr || std::feof(f);
        bool skip = continuation;
        continuation = !whole;
        if (skip) continue;
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0]) lang_data_line(line, take_phrases);
    }
}

}  // namespace

// ---- The phrase table.

int lang_init() {
    CL_FN_HERE();
    if (S.initialised) return 0;
    S = LangState{};
    S.initialised = true;
    return 1;
}

int lang_hash(const char* text) {
    int h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int c = (*p >= 'A' && *p <= 'Z') ? *p + ('a' - 'A') : *p;
        h = (h * c * 12437 + c + 255313) % kBuckets;
    }
    return std::abs(h) % kBuckets;
}

const char* xlang_get(const char* english) {
    if (!english) return "";
    if (!S.has_entries || !S.translate) return english;
    for (const LangHashEntry* e = S.buckets[lang_hash(english)]; e; e = e->next)
        if (std::strcmp(e->english, english) == 0) return e->translation;
    return english;
}

const char* lang_get(const char* english) { return xlang_get(english); }

const char* lang_getf(const char* english) { return TrustedFormat(english, xlang_get(english)); }

std::string alang_get(const char* english) { return xlang_get(english); }
std::string alang_get(const std::string& english) { return xlang_get(english.c_str()); }

int lang_htable_add(const char* english, const char* translation) {
    LangHashEntry& e = S.pool.entries.emplace_back();
    e.english = S.pool.dup(english);
    e.translation = S.pool.dup(translation);
    LangHashEntry*& head = S.buckets[lang_hash(english)];
    e.next = head;
    head = &e;
    S.has_entries = true;
    return 1;
}

void lang_free_current() {
    CL_FN_HERE();
    for (auto& b : S.buckets) b = nullptr;
    S.pool = Pool{};
    S.has_name = false;
    S.cur_lang_name.clear();
    S.cur_lang_version = -1;
    S.has_entries = false;
}

void lang_free() {
    CL_FN_HERE();
    LogDebug("lang_free()");
    lang_free_current();
    S.has_host = false;
    S.cur_host.clear();
    S.lang_names.clear();
    S.lang_versions.clear();
}

// ---- Language lines and files.

int lang_data_line(char* line, bool take_phrases) {
    if (take_phrases && starts_with(line, "xlt ")) {
        // The first raw colon parts the halves; each is unescaped after the cut.
        char* english = line + 4;
        char* colon = std::strchr(english, ':');
        if (!colon) return 1;
        *colon = '\0';
        char* translation = colon + 1;
        tpl_unencode(english);
        tpl_unencode(translation);
        lang_htable_add(english, translation);
        return 1;
    }
    if (starts_with(line, "xlt_name ")) {
        S.cur_lang_name = line + 9;
        S.has_name = true;
        return 1;
    }
    if (starts_with(line, "xlt_version ")) {
        S.cur_lang_version = std::atoi(line + 12);
        // A name that names no file is never cached, so never announced.
        if (S.has_name && LangNameNamesFile(S.cur_lang_name) &&
            static_cast<int>(S.lang_names.size()) < kMaxLanguages) {
            bool found = false;
            for (size_t i = 0; i < S.lang_names.size(); i++)
                if (S.lang_names[i] == S.cur_lang_name) {
                    S.lang_versions[i] = S.cur_lang_version;
                    found = true;
                }
            if (!found) {
                S.lang_names.push_back(S.cur_lang_name);
                S.lang_versions.push_back(S.cur_lang_version);
            }
            LogDebug("found(%s,%d)=%d", S.cur_lang_name.c_str(), S.cur_lang_version, found ? 1 : 0);
        }
        return 1;
    }
    return 0;
}

int lang_set_data(const std::string& text) {
    CL_FN_HERE();
    std::string copy = text;
    lang_free_current();
    char* p = copy.data();
    while (*p) {
        char* end = p + std::strcspn(p, "\r\n");
        bool last = !*end;
        *end = '\0';
        if (*p) lang_data_line(p, true);
        if (last) break;
        p = end + 1;
    }
    lang_changed();
    return 1;
}

bool LangNameNamesFile(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string LangCacheFile(const std::string& host, const std::string& name) {
    return PathFile("lang/" + host + "/" + name + ".dat");
}

int lang_save_data(const std::string& name, const std::string& text) {
    CL_FN_HERE();
    if (!S.has_host || !LangNameNamesFile(name)) {
        LogDebug("lang_save_data: no cache file for [%s]", name.c_str());
        return 0;
    }
    std::string path = LangCacheFile(S.cur_host, name).substr(0, kLineBuffer);
    lib_mkdir(path.c_str());
    // Written whole through a temporary file: a cut write never leaves half a language.
    bool ok = SaveFile(path, text);
    LogDebug("lang_save_data(%s,%s,%d)", path.c_str(), text.c_str(), ok ? 1 : 0);
    return ok ? 1 : 0;
}

int lang_add_data(const std::string& text) {
    CL_FN_HERE();
    lang_set_data(text);
    // Lines without a name load their phrases but name no file to keep them in.
    if (!S.has_name) return 0;
    return lang_save_data(S.cur_lang_name, text);
}

int lang_move_data(const std::string& source, const std::string& host, const std::string& name) {
    CL_FN_HERE();
    if (!LangNameNamesFile(name)) return 1;
    std::string path = LangCacheFile(host, name);
    lib_mkdir(path.c_str());
    std::remove(path.c_str());
    std::rename(source.c_str(), path.c_str());
    return 1;
}

void lang_parse_body(const std::string& body) {
    CL_FN_HERE();
    std::string copy = body;
    std::string collected;
    char* cursor = copy.data();
    std::string name, value;
    while (cursor && UtilNextLine2(&cursor, name, value)) {
        if (!name.empty() && !TMain_Menu::TplDecodeException(name)) TplUnencode2(value);
        if (name == "xlt" || name == "xlt_name" || name == "xlt_version")
            collected += name + " " + value + "\r\n";
        else if (name == "brand_text")
            TMain::BrandText() = value;
        // The other lines go to the main window's login items once it lands.
    }
    if (!collected.empty()) lang_add_data(collected);
}

int lang_set_fname(const std::string& path) {
    CL_FN_HERE();
    if (!S.translate) return -1;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    lang_free_current();
    read_lines(f, true, [] { return false; });
    std::fclose(f);
    lang_changed();
    return S.cur_lang_version;
}

int lang_set_name(const std::string& name) {
    CL_FN_HERE();
    if (!S.translate) return -1;
    if (!S.has_host || !LangNameNamesFile(name)) return -1;
    return lang_set_fname(LangCacheFile(S.cur_host, name));
}

int lang_set_name_if_changed(const std::string& name) {
    CL_FN_HERE();
    LogError("set name=[%s] was=[%s]", name.c_str(), S.cur_lang_name.c_str());
    if (S.has_name && name == S.cur_lang_name) return 0;
    return lang_set_name(name) >= 0 ? 1 : 0;
}

int lang_set_host(const std::string& key) {
    CL_FN_HERE();
    LogInfo("lang_set_host(%s)", key.c_str());
    if (S.has_host && S.cur_host == key) return 0;
    lang_free();
    S.cur_host = key;
    S.has_host = true;
    std::vector<std::string> paths;
    long long total = 0;
    std::string wild = LangCacheFile(key, "*");
    int found = ScanFiles(wild, paths, kMaxScan, total);
    LogDebug("Searched [%s] and found %d matches", wild.c_str(), found);
    S.lang_names.clear();
    S.lang_versions.clear();
    for (const std::string& path : paths) {
        if (!path.empty() && path.back() == '.') continue;
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        lang_free_current();
        read_lines(f, false, [] { return S.has_name && S.cur_lang_version >= 1; });
        std::fclose(f);
    }
    // The scan's last file is not loaded: no current language until one is.
    lang_free_current();
    LogDebug("num_langauges=%d", static_cast<int>(S.lang_names.size()));
    return 1;
}

void lang_add_args(std::string& args) {
    for (size_t i = 0; i < S.lang_names.size(); i++)
        AddArgs(args, "lang_" + S.lang_names[i], static_cast<long long>(S.lang_versions[i]));
}

std::string lang_current() { return S.has_name ? S.cur_lang_name : ""; }

int lang_current_version() { return S.cur_lang_version; }

// ---- Backslash escapes.

char* slash_decode(char* text) {
    char* d = text;
    for (const char* s = text; *s; s++) {
        if (*s == '\\' && s[1]) {
            char c = s[1];
            char out = c == '\\' ? '\\' : c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c == '"' ? '"' : 0;
            if (out) {
                *d++ = out;
                s++;
                continue;
            }
        }
        *d++ = *s;
    }
    *d = '\0';
    return text;
}

const char* slash_encode(const char* text) {
    static char out[10000];
    constexpr size_t kMax = sizeof out - 1;
    size_t n = 0;
    for (const char* s = text ? text : ""; *s; s++) {
        char c = *s;
        char esc = c == '\\' ? '\\' : c == '\r' ? 'r' : c == '\n' ? 'n' : c == '\t' ? 't' : c == '"' ? '"' : 0;
        if (esc) {
            if (n + 2 > kMax) break;  // an escape pair is not split
            out[n++] = '\\';
            out[n++] = esc;
        } else {
            if (n + 1 > kMax) break;
            out[n++] = c;
        }
    }
    out[n] = '\0';
    return out;
}

// ---- Applying texts to the windows.

bool lang_do_change() { return S.translate; }

void lang_set_created(int state) {
    CL_FN_HERE();
    S.created = state;
    lang_changed();
}

int lang_created() { return S.created; }

void lang_changed() {
    CL_FN_HERE();
    LogInfo("lang_changed");
    auto run = [](LangWindowKind first, LangWindowKind last) {
        // A DoLang may add or remove windows: walk a copy, skip the removed.
        auto windows = lang_windows;
        for (int k = static_cast<int>(first); k <= static_cast<int>(last); k++)
            for (auto& [id, w] : windows)
                if (static_cast<int>(w.kind) == k && lang_windows.count(id)) w.do_lang();
    };
    switch (S.created) {
    case 1:
        run(LangWindowKind::kConfirm, LangWindowKind::kOther);
        if (reset_base_args) reset_base_args();
        break;
    case 2: run(LangWindowKind::kInstall, LangWindowKind::kLicense); break;
    case 3: run(LangWindowKind::kConfirm, LangWindowKind::kConfirm); break;
    default: break;
    }
}

int LangWindowAdd(LangWindowKind kind, std::function<void()> do_lang) {
    int id = next_lang_window++;
    lang_windows[id] = LangWindow{kind, std::move(do_lang)};
    return id;
}

void LangWindowRemove(int id) { lang_windows.erase(id); }

void SetResetBaseArgsHook(std::function<void()> hook) { reset_base_args = std::move(hook); }

// ---- The development mode.

void lang_set_adding() {
    CL_FN_HERE();
    S.translate = false;
    lang_list.clear();
}

std::vector<LangListEntry>& LangList() { return lang_list; }

void LangAdd2(const std::string& target, const std::string& property, const std::string& text) {
    if (text.empty() || text == "-") return;
    lang_list.push_back(LangListEntry{target, property, text});
}

void LangAdd3(const std::string& line) { lang_list.push_back(LangListEntry{line, "", ""}); }

namespace {
// A text inside a generated format: escaped, each '%' doubled so that it
// stays a literal percent sign.
std::string format_part(const std::string& text) {
    std::string escaped = slash_encode(text.c_str()), out;
    for (char c : escaped) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}
}  // namespace

std::string LangSourceText() {
    static const std::string product = "Kestrum";
    std::string out = "lang_fix_font(this);\n";
    for (const LangListEntry& e : lang_list) {
        if (e.property.empty() && e.text.empty()) {
            out += e.target + ";\n";
            continue;
        }
        size_t at = e.text.find(product);
        if (at == std::string::npos) {
            out += e.target + "->" + e.property + "=alang_get(\"" + slash_encode(e.text.c_str()) + "\");\n";
        } else {
            out += e.target + "->" + e.property + "=alang_getf(\"" + format_part(e.text.substr(0, at)) + "%s" +
                   format_part(e.text.substr(at + product.size())) + "\",PROGRAM_NAME_CSTR);\n";
        }
    }
    return out;
}

int lang_done_adding(const std::string& path) {
    CL_FN_HERE();
    return SaveFile(path, LangSourceText()) ? 1 : 0;
}

void LangReset() {
    S = LangState{};
    lang_windows.clear();
    reset_base_args = nullptr;
    lang_list.clear();
}

}  // namespace cl
