/*
 * Loads and saves a language as three files named after it: phrases in .txt, date formats in .dat
 * and the licence in .license. Loading cuts the phrase file into lines, decodes the escapes and
 * appends each pair of English and translation to the Lang, whose list owns the phrases. Saving
 * encodes them again in the style noted from the English text, so reader and writer must agree on
 * flags, escapes and line length. Every save goes through StoreFile, which writes a second file
 * and renames it into place. File names are relative, so the working folder decides which language
 * files are meant.
 */
#include "lang_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

const char* const kHandEditingAddress = "http://localhost:8132/help/contents.htm";

namespace {

constexpr std::size_t kDateLineChars = 9998;
constexpr std::size_t kReadPiece = 100000;

PHRASE* AppendTo(std::list<PHRASE>& store, PHRASE*& first, PHRASE*& last, const PHRASE& phrase) {
    store.push_back(phrase);
    // List nodes keep their addresses as the list grows, which the raw pointers in next, phrases
    // and visible rely on. The copied phrase may carry a next from elsewhere, so it is reset.
    PHRASE* p = &store.back();
    p->next = nullptr;
    if (last) last->next = p;
    else first = p;
    last = p;
    return p;
}

// Texts of phrases with neither S nor C are stored raw, a backslash being an ordinary character.
// WritePhraseFile makes the same choice from the flag letters; if the two differed, texts would
// change on each save and load.
bool EscapesActive(const PHRASE& p) { return p.flag_s || p.flag_c; }

// The lines of a text file: each ends at LF, and the first CR in it cuts off
// the rest, as the server reads them; a longer line is cut at `limit`.
std::vector<std::string> SplitLines(const std::string& data, std::size_t limit) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A last line without LF still counts, and a final LF adds no empty line: "a\r\nb\n" gives "a"
    // and "b".
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(at, end - at);
        std::size_t cr = line.find('\r');
        if (cr != std::string::npos) line.resize(cr);
        if (line.size() > limit) line.resize(limit);
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// Reads a whole file, empty or not; false when it cannot be opened or read.
bool ReadAll(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Collected aside, so that a read error halfway leaves out as it was.
    std::string data;
    char piece[65536];
    for (;;) {
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(piece, static_cast<std::size_t>(n));
    }
    close(fd);
    out = std::move(data);
    return true;
}

bool WriteAllTo(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the bytes, so the loop goes on from what was done.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Syncing the folder makes the rename itself last through a power cut. A failure is ignored,
// because by then the new file is already in place.
void SyncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Stores `text` as `path` through "<path>.new": the file is replaced only once
// the new one is written, synced and closed, so a failure leaves it as it was.
// With `old` not empty, the replaced file stays under that name.
bool StoreFile(const std::string& path, const std::string& text, const std::string& old = "") {
    const std::string tmp = path + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st, made;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && fstat(fd, &made) == 0 && S_ISREG(made.st_mode))
        fchmod(fd, st.st_mode & 07777); // the replacement keeps the file's mode
    bool ok = WriteAllTo(fd, text) && fsync(fd) == 0;
    // close can report a late write error, which must stop the rename.
    if (close(fd) != 0) ok = false;
    bool moved = false; // the current file went to `old` rather than being linked there
    if (ok && !old.empty() && access(path.c_str(), F_OK) == 0) {
        // link fails if its target exists, so the previous backup has to go first.
        unlink(old.c_str());
        // A hard link keeps the current file in place until the rename below.
        if (link(path.c_str(), old.c_str()) != 0) ok = moved = rename(path.c_str(), old.c_str()) == 0;
    }
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (moved) rename(old.c_str(), path.c_str());
        unlink(tmp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

std::string LineBreakEscape(bool cr) { return cr ? "\\r\\n" : "\\n"; }

// The escaped text without its trailing line-break escapes.
std::string EscapeBody(const std::string& text, bool cr, bool quotes, bool active) {
    // Breaks at the end are left out here because BreakEscapes writes them from the phrase's
    // flags; keeping both would double them.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) end--;
    std::string out;
    out.reserve(end + 16);
    for (std::size_t i = 0; i < end; i++) {
        char c = text[i];
        // LF alone produces the break escape and CR is dropped, so CR LF in memory becomes one
        // escape, with or without "\\r" as the English text had it.
        if (c == '\n') out += LineBreakEscape(cr);
        else if (c == '\r') continue;
        else if (active && c == '\t') out += "\\t";
        else if (active && c == '\\') out += "\\\\";
        else if (quotes && c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string BreakEscapes(bool break1, bool break2, bool cr) {
    std::string out;
    if (break1) out += LineBreakEscape(cr);
    if (break2) out += LineBreakEscape(cr);
    return out;
}

// Cuts an escaped text to at most `room` bytes, neither inside an escape nor
// inside a UTF-8 character.
void CutEscaped(std::string& body, std::size_t room) {
    // With room 3, the four bytes a, b, backslash, n are cut to "ab": the escape is one unit of
    // two bytes and would end at 4.
    if (body.size() <= room) return;
    std::size_t keep = 0;
    std::size_t i = 0;
    while (i < body.size()) {
        std::size_t unit = 1;
        if (body[i] == '\\' && i + 1 < body.size()) unit = 2;
        while (i + unit < body.size() && (static_cast<unsigned char>(body[i + unit]) & 0xC0) == 0x80) unit++;
        if (i + unit > room) break;
        i += unit;
        keep = i;
    }
    body.resize(keep);
}

std::string PhraseLine(const std::string& prefix, const std::string& text, const PHRASE& style, bool active) {
    std::string body = EscapeBody(text, style.english_cr, style.english_quotes, active);
    std::string breaks = BreakEscapes(style.english_break1, style.english_break2, style.english_cr);
    // The prefix and the final breaks are set aside first and only the body is cut. The finished
    // line thus keeps its breaks and is not cut by ReadPhraseFile, which uses the same limit.
    std::size_t fixed = prefix.size() + breaks.size();
    CutEscaped(body, fixed < kPhraseLineChars ? kPhraseLineChars - fixed : 0);
    return prefix + body + breaks + "\n";
}

// The date-format file's "time_format" value: a separator alone is a 24-hour
// clock; separator, am and pm between two blanks a 12-hour one.
void TakeTimeFormat(Lang& lang, const std::string& value) {
    // For ": am pm" the blanks are at 1 and 4, giving ":", "am" and "pm".
    std::size_t first = value.find(' ');
    if (first == std::string::npos) {
        lang.time_separator = value;
        lang.clock24 = 1;
        return;
    }
    std::size_t second = value.find(' ', first + 1);
    // With one blank only, the value is neither form and the settings stay as they were.
    if (second == std::string::npos) return;
    lang.time_separator = value.substr(0, first);
    lang.am = value.substr(first + 1, second - first - 1);
    lang.pm = value.substr(second + 1);
    lang.clock24 = 0;
}

// A translated licence as the installation reads it: each line ends in CR LF.
std::string LicenceFileText(const std::string& licence) {
    std::string out;
    std::size_t at = 0;
    while (at < licence.size()) {
        std::size_t end = licence.find('\n', at);
        std::size_t next = end == std::string::npos ? licence.size() : end + 1;
        if (end == std::string::npos) end = licence.size();
        std::size_t stop = end;
        // A CR before the LF is dropped so that it is not doubled. "a\nb" and "a\r\nb" both become
        // "a\r\nb\r\n", the last line gaining its break; an empty licence stays empty.
        if (stop > at && licence[stop - 1] == '\r') stop--;
        out.append(licence, at, stop - at);
        out += "\r\n";
        at = next;
    }
    return out;
}

std::string ReadOrEmpty(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) text.clear();
    return text;
}

} // namespace

Lang::Lang(Lang&& other) noexcept { *this = std::move(other); }

// Every member moves; the source is left an empty language (its list nodes,
// which `phrases` and `visible` point into, now belong to this one).
Lang& Lang::operator=(Lang&& other) noexcept {
    // Without this test a self-move would null the list pointers and clear the phrases.
    if (this == &other) return *this;
    name = std::move(other.name);
    store_ = std::move(other.store_);
    phrases = std::exchange(other.phrases, nullptr);
    last_ = std::exchange(other.last_, nullptr);
    count = std::exchange(other.count, 0);
    changed = std::exchange(other.changed, 0);
    visible = std::move(other.visible);
    // A moved-from container may hold anything valid, so both are emptied explicitly.
    other.visible.clear();
    other.store_.clear();
    date_format = std::move(other.date_format);
    date_format2 = std::move(other.date_format2);
    weekdays = std::move(other.weekdays);
    months = std::move(other.months);
    time_separator = std::move(other.time_separator);
    am = std::move(other.am);
    pm = std::move(other.pm);
    clock24 = other.clock24;
    return *this;
}

std::string FlagLetters(const PHRASE& p) {
    std::string f;
    if (p.flag_s) f += 'S';
    if (p.flag_c) f += 'C';
    if (p.flag_h) f += 'H';
    if (p.flag_w) f += 'W';
    if (p.flag_d) f += 'D';
    if (p.flag_n) f += 'N';
    return f;
}

PHRASE* Lang::Append(const PHRASE& phrase) {
    // The new phrase is not added to visible; BuildVisible has to run before it can be seen there.
    count++;
    return AppendTo(store_, phrases, last_, phrase);
}

void Lang::ClearPhrases() {
    // The pointers in visible would dangle once the store is cleared. The name, date formats and
    // clock settings stay.
    visible.clear();
    store_.clear();
    phrases = last_ = nullptr;
    count = 0;
}

std::string EscapePhrase(const std::string& text, bool break1, bool break2, bool cr, bool quotes, bool active) {
    return EscapeBody(text, cr, quotes, active) + BreakEscapes(break1, break2, cr);
}

std::string UnescapePhrase(const std::string& text, bool active, bool& break1, bool& break2, bool& cr,
                           bool& quotes) {
    break1 = break2 = cr = quotes = false;
    std::string out;
    if (!active) {
        out = text;
    } else {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); i++) {
            char c = text[i];
            // A backslash at the very end has no partner and is kept as text.
            if (c != '\\' || i + 1 == text.size()) {
                out += c;
                continue;
            }
            switch (text[i + 1]) {
            case 'n': out += "\r\n"; break;
            // Only noted, since "\\n" already yields CR LF. With and without "\\r" the text in
            // memory is the same, and cr lets the writer restore the form.
            case 'r': cr = true; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"':
                out += '"';
                quotes = true;
                break;
            default: // not an escape: both characters stay, as the server reads them
                out += c;
                // Skips the i++ below, so the character after the backslash is handled in its own
                // turn.
                continue;
            }
            i++;
        }
    }
    auto take_break = [&out]() {
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
        else if (!out.empty() && out.back() == '\n') out.pop_back();
        else return false;
        return true;
    };
    if (take_break()) {
        // Up to two final breaks move from the text into flags: "Hi\\r\\n\\r\\n" gives "Hi" with
        // break1, break2 and cr set.
        break1 = true;
        break2 = take_break();
    }
    return out;
}

bool ReadPhraseFile(const std::string& path, Lang& out) {
    std::string data;
    if (!ReadAll(path, data)) return false;
    out.ClearPhrases();
    PHRASE pending;
    bool have_english = false;
    for (const std::string& line : SplitLines(data, kPhraseLineChars)) {
        if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '\v' ||
            line[0] == '\f')
            continue;
        bool b1, b2, cr, quotes;
        if (line[0] == ':') {
            // A translation needs an English text before it. pending is kept afterwards, so a
            // second ":" line adds another phrase with the same English.
            if (!have_english || pending.english.empty()) continue;
            PHRASE p = pending;
            // The English line's flags decide how the translation is decoded. The translation's
            // own break and escape styles are dropped, as PhraseLine writes it in the English
            // style.
            p.translation = UnescapePhrase(line.substr(1), EscapesActive(p), b1, b2, cr, quotes);
            out.Append(p);
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue; // neither phrase nor translation
        PHRASE p;
        // In "SC:Hello" the colon is at 2, so S and C are set and the text starts at 3. Unknown
        // letters are ignored.
        for (std::size_t i = 0; i < colon; i++) {
            switch (line[i]) {
            case 'S': p.flag_s = 1; break;
            case 'C': p.flag_c = 1; break;
            case 'H': p.flag_h = 1; break;
            case 'W': p.flag_w = 1; break;
            case 'D': p.flag_d = 1; break;
            case 'N': p.flag_n = 1; break;
            default: break;
            }
        }
        p.english = UnescapePhrase(line.substr(colon + 1), EscapesActive(p), b1, b2, cr, quotes);
        p.english_break1 = b1;
        p.english_break2 = b2;
        p.english_cr = cr;
        p.english_quotes = quotes;
        // Only held until a ":" line follows; an English line without one never enters the list.
        pending = p;
        have_english = true;
    }
    return true;
}

bool WritePhraseFile(const std::string& path, const Lang& lang) {
    std::string text = "# You can either modify this file by hand or use phrasework.exe on a Windows machine\n";
    text += std::string("# For hand editing instructions see ") + kHandEditingAddress + "\n";
    for (const PHRASE* p = lang.phrases; p; p = p->next) {
        // A phrase without flags is written as a server phrase, so it is encoded as one.
        std::string flags = FlagLetters(*p);
        if (flags.empty()) flags.push_back('S');
        bool active = flags.find_first_of("SC") != std::string::npos;
        text += PhraseLine(flags + ":", p->english, *p, active);
        text += PhraseLine(":", p->translation, *p, active);
        text += "\n";
    }
        std::string old = path;
    // "French.txt" is kept as "French.old"; a path with another ending just gets ".old" added.
    if (old.size() > 4 && old.compare(old.size() - 4, 4, ".txt") == 0) old.resize(old.size() - 4);
    return StoreFile(path, text, old + ".old");
}

// Run this before ReadDateFile, which sets only what it finds in the file, so the defaults fill
// every gap.
void SetDateDefaults(Lang& lang) {
    // Built as strings and moved in: g++ 12 warns wrongly (-Wrestrict) on
    // assigning a literal of one character.
    lang.date_format = std::string("w, m d y");
    lang.date_format2 = std::string("m d y");
    lang.weekdays = std::string("Sun Mon Tue Wed Thu Fri Sat");
    lang.months = std::string("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec");
    lang.time_separator = std::string(":");
    lang.am = std::string("am");
    lang.pm = std::string("pm");
    lang.clock24 = 0;
}

bool ReadDateFile(const std::string& path, Lang& lang) {
    std::string data;
    if (!ReadAll(path, data)) return false;
    for (const std::string& line : SplitLines(data, kDateLineChars)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        // Only the first blank separates: "weekdays Sun Mon" has the value "Sun Mon".
        const std::string name = line.substr(0, blank);
        const std::string value = line.substr(blank + 1);
        if (value.empty()) continue; // the server ignores an empty value too
        if (name == "date_format") lang.date_format = value;
        else if (name == "date_format2") lang.date_format2 = value;
        else if (name == "weekdays") lang.weekdays = value;
        else if (name == "months") lang.months = value;
        else if (name == "time_format") TakeTimeFormat(lang, value);
    }
    return true;
}

bool WriteDateFile(const std::string& path, const Lang& lang) {
    std::string text = "# Language date and time formats\n";
    text += "date_format " + lang.date_format + "\n";
    text += "date_format2 " + lang.date_format2 + "\n";
    text += "weekdays " + lang.weekdays + "\n";
    text += "months " + lang.months + "\n";
    text += "time_format " + lang.time_separator;
    // The missing blanks are what tells TakeTimeFormat that the clock is a 24-hour one. The am and
    // pm texts are not stored then, and a later load shows the defaults.
    if (!lang.clock24) text += " " + lang.am + " " + lang.pm;
    text += "\n";
    return StoreFile(path, text);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Unlike ReadAll, an empty file counts as a failure here.
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);
        return false;
    }
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t want = std::min(kReadPiece, data.size() - done);
        ssize_t n = read(fd, &data[done], want);
        if (n < 0 && errno == EINTR) continue;
        // End of file before the measured size means that the file shrank meanwhile; the partial
        // text is not handed out.
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    out = std::move(data);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& text) { return StoreFile(path, text); }

bool CopyWholeFile(const std::string& from, const std::string& to) {
    std::string data;
    return ReadAll(from, data) && StoreFile(to, data);
}

bool CanReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The name becomes the start of a file path, so a slash or ".." could lead out of the working
// folder, and a NUL byte would cut the path short at c_str().
bool IsLanguageName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool LoadLanguageFiles(const std::string& name, Lang& out, std::string& licence, std::string& english_licence,
                       std::string& status) {
    const std::string txt = name + ".txt";
    // Filled aside and moved into out at the end, so a failed load leaves the caller's language
    // and both licence texts untouched. The name is tested before any file is opened.
    Lang lang;
    if (!IsLanguageName(name) || !ReadPhraseFile(txt, lang)) {
        status = "Can't open \"" + txt + "\"";
        return false;
    }
    lang.name = name;
    SetDateDefaults(lang);
    ReadDateFile(name + ".dat", lang); // a missing date file leaves the defaults
    licence = ReadOrEmpty(name + ".license");
    english_licence = ReadOrEmpty("English.license");
    out = std::move(lang);
    status = "Loaded " + name;
    return true;
}

bool SaveLanguageFiles(const Lang& lang, const std::string& licence, std::string& status) {
    const std::string txt = lang.name + ".txt";
    // The files are written one after another and the first failure ends the save, so a failed
    // .dat leaves the new .txt in place. On success status is not touched.
    if (!IsLanguageName(lang.name) || !WritePhraseFile(txt, lang)) {
        status = "Failed to write to " + txt;
        return false;
    }
    const std::string dat = lang.name + ".dat";
    if (!WriteDateFile(dat, lang)) {
        status = "Failed to write to " + dat;
        return false;
    }
    const std::string lic = lang.name + ".license";
    if (!WriteWholeFile(lic, LicenceFileText(licence))) {
        status = "Failed to write to " + lic;
        return false;
    }
    return true;
}
