/*
 * Rewrites text for the place it is going to: URLs, stored lines, script strings, HTML pages,
 * wrapped messages. The HTML functions load an escape table into the shared state st and let
 * lib_general_replace walk the text, writing through a sink that begins in a fixed buffer and
 * moves to the heap when needed. Wrapping cuts text into lines, lines into words, and joins them
 * again. Results often live in st and last until the next call that uses the same buffer; st has
 * no lock, so calls must not overlap. Smileys must be loaded by lib_smiley_init before they are
 * replaced.
 */
#include "lib_encode.h"

#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "mfile.h"
#include "mime64.h"

#include <cstring>

namespace {

constexpr int SHORT_BF = 5000;
constexpr int MAX_SMILEYS = 100;
// Size of the pointer lists in st; the splitters are given one less as their bound.
constexpr int MAX_LIST = 10000;
constexpr int MAX_WORD = 49999;

// Single-character escape tables.
const char html_from[] = "\"&<>\r\n\\";
// Entry i replaces character i of the string above, so both must keep the same order and length.
// CR becomes nothing and LF a break tag, so a CRLF pair gives one break and not two.
const char* const html_to[] = {"&quot;", "&amp;", "&lt;", "&gt;", "", "<br>", "&#92;"};
const char html_from2[] = "\"&<> \r\n\\";
// Like the first table, with the space added, so runs of blanks keep their width on the page.
const char* const html_to2[] = {"&quot;", "&amp;", "&lt;", "&gt;", "&nbsp;", "", "<br>", "&#92;"};
const char textarea_from[] = "\"&<>";
const char* const textarea_to[] = {"&quot;", "&amp;", "&lt;", "&gt;"};
const char quote_from[] = "\"";
const char* const quote_to[] = {"&quot;"};

// The one working state behind the functions below. Buffers with a length beside them only grow;
// html_bf and smiley_bf each own the last result that was too long for the fixed buffer.
struct encode_state {
    // The table of the HTML function running now.
    const char* replace_from = html_from;
    const char* const* replace_to = html_to;
    // Must equal the length of replace_from; load_table recomputes it at each switch.
    int replace_from_len = 7;

    char* lib_encode_bf = nullptr;
    int lib_encode_bf_len = 0;
    char* html_bf = nullptr;
    char* smiley_bf = nullptr;
    char* len_bf = nullptr;
    int len_bf_len = 0;

    char* smiley_from[MAX_SMILEYS] = {};
    char* smiley_to[MAX_SMILEYS] = {};
    int smiley_from_len = 0;
    int (*wants_smileys)() = nullptr;

    char replace_bf[SHORT_BF] = "";
    char replace2_bf[SHORT_BF] = "";
    // make_c_string starts a character at index 9998 at the latest and writes two bytes at most,
    // so the terminator lands no higher than index 10000.
    char c_string_bf[10002] = "";
    char c_string2_bf[10000] = "";
    char attach_bf[SHORT_BF] = "";
    char type_bf[SHORT_BF] = "";

    // Three separate lists, because lib_split_to_lines3 collects into wrapped while the function
    // it calls is filling the other two.
    char* split_lines[MAX_LIST] = {};
    char* split_words[MAX_LIST] = {};
    char* wrapped[MAX_LIST] = {};
};
encode_state st;

void load_table(const char* from, const char* const* to) {
    st.replace_from = from;
    st.replace_to = to;
    st.replace_from_len = static_cast<int>(strlen(from));
}

// ---- Line escapes ----

char escaped_letter(char c) {
    // Undoes the letter after a backslash. Any letter not listed, the backslash itself included,
    // yields a single backslash, and the caller drops the letter.
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 'c': return ':';
    case 'b': return '|';
    default: return '\\';
    }
}

// ---- Output that starts in a fixed buffer and moves to the heap when it must ----

class sink {
public:
    // cap counts the terminator. start_big skips the fixed buffer from the outset, which is needed
    // when the source text lies in that very buffer.
    sink(char* fixed, int cap, bool start_big) : fixed_(fixed), cap_(cap) {
        if (start_big) big_ = dbuf_new_size(cap);
    }
    // finish clears big_ once it has given the text away, so only a sink that never finished still
    // has its heap buffer to release here.
    ~sink() { dbuf_free(big_); }
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    void add(const char* s, int n) {
        if (n <= 0) return;
        // Strictly less, to keep a byte for the terminator. With a cap of 5000 and 4990 used, 9
        // more bytes fit and 10 force the move to the heap.
        if (!big_ && used_ + n < cap_) {
            memcpy(fixed_ + used_, s, static_cast<size_t>(n));
            used_ += n;
            return;
        }
        if (!big_) {
            // Links can outgrow the estimate; move on to the heap, nothing is lost.
            big_ = dbuf_new_size(2 * (used_ + n) + 1000);
            // What was written so far goes over first, so the order of the output holds. From here
            // on the fixed buffer is no longer touched.
            dbuf_addl(big_, fixed_, used_);
        }
        dbuf_addl(big_, s, n);
    }
    void add(const char* s) { add(s, static_cast<int>(strlen(s))); }
    void addc(char c) { add(&c, 1); }

    // The finished text: the fixed buffer, or a tracked block that replaces *slot.
    const char* finish(char** slot) {
        if (!big_) {
            fixed_[used_] = 0;
            return fixed_;
        }
        // Only the dbuf shell is freed; its character block lives on and now belongs to *slot.
        char* text = big_->data;
        d_free(big_);
        big_ = nullptr;
        // The previous result is released only now, after the source has been read to its end, so
        // a text that is itself the previous long result can be encoded again. A short result
        // leaves *slot as it was.
        if (*slot) d_free(*slot);
        *slot = text;
        return text;
    }

private:
    char* fixed_;
    int cap_;
    int used_ = 0;
    dbuf* big_ = nullptr;
};

bool inside(const char* p, const char* bf, int size) { return p >= bf && p < bf + size; }

bool smileys_wanted(int flag) {
    if (!flag || !ini_true(INI_smileys_enabled)) return false;
    // The user check is optional: with none registered, the setting alone decides.
    return !st.wants_smileys || st.wants_smileys();
}

// Where a link starting with prefix at pos ends, or null.
const char* link_end(const char* pos, const char* prefix) {
    if (!pos || strncmp(pos, prefix, strlen(prefix)) != 0) return nullptr;
    // Quotes and angle brackets end a link because it is copied unescaped into an href in single
    // quotes. The prefix test is case-sensitive.
    return lib_first_pos_in(pos, " \t\r\n;<>\"'");
}

int html_general_replace_factor(bool smileys) {
    // Estimates how many output bytes one input byte may need; 10 already covers the escape
    // tables, whose longest entry has 6 characters. A 2-character smiley with a 40-character
    // replacement raises it to 40 / 2 + 1 = 21, and then only texts under 5000 / 21 = 238 bytes
    // start in the fixed buffer.
    int factor = 10;
    for (int i = 0; i < st.replace_from_len; i++) {
        int f = static_cast<int>(strlen(st.replace_to[i])) + 1;
        if (f > factor) factor = f;
    }
    if (smileys)
        for (int i = 0; i < st.smiley_from_len; i++) {
            int from = static_cast<int>(strlen(st.smiley_from[i]));
            int f = from ? static_cast<int>(strlen(st.smiley_to[i])) / from + 1 : 1;
            if (f > factor) factor = f;
        }
    return factor;
}

char* tracked_copy(const char* s, int n) {
    // The source need not be terminated at n. The caller owns the block and frees it with d_free;
    // null means the allocation failed.
    auto* p = static_cast<char*>(d_malloc_nozero(static_cast<int64_t>(n) + 1));
    if (!p) return nullptr;
    memcpy(p, s, static_cast<size_t>(n));
    p[n] = 0;
    return p;
}

// strchr also finds the terminator, so without the test of c the end of a text would count as a
// member of any set.
bool in_set(char c, const char* set) { return c && set && strchr(set, c); }

} // namespace

// ---- URL, line and script strings ----

int lib_should_ref_encode(int c) {
    // Plain ASCII ranges, independent of the locale; bytes from 0x80 up always need encoding.
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

const char* lib_encode(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    char* bf = get_big_tmp_bf();
    int out = 0;
    // Read as unsigned, because a high byte in a signed char would give a negative index into hex.
    // "a b&" becomes "a+b%26".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; p++) {
        // Tested before each character, which adds three bytes at most, so the terminator lands no
        // higher than index 59997. Longer text is cut, but never inside an escape.
        if (out > 59994) break;
        if (*p == ' ') {
            bf[out++] = '+';
        } else if (!lib_should_ref_encode(*p)) {
            bf[out++] = static_cast<char>(*p);
        } else {
            bf[out++] = '%';
            bf[out++] = hex[*p >> 4];
            bf[out++] = hex[*p & 15];
        }
    }
    bf[out] = 0;
    return bf;
}

const char* lib_string_encode(const char* text) {
    int len = text ? static_cast<int>(strlen(text)) : 0;
    // Room for each character to become a two-character escape, plus 3 bytes to spare.
    int need = 2 * len + 3;
    if (need > st.lib_encode_bf_len) {
        // The old block goes before text is read, so text must not be an earlier result of this
        // function.
        if (st.lib_encode_bf) d_free(st.lib_encode_bf);
        st.lib_encode_bf = static_cast<char*>(d_malloc_nozero(need));
        // Zero after a failed allocation, so the next call tries again and does not trust a size
        // with no block behind it.
        st.lib_encode_bf_len = st.lib_encode_bf ? need : 0;
        if (!st.lib_encode_bf) return "";
    }
    lib_line_encode(text, len, st.lib_encode_bf, st.lib_encode_bf_len);
    return st.lib_encode_bf;
}

char* lib_string_encode2(const char* text, char* bf) {
    // bf has to hold 5000 bytes, the size passed on here.
    lib_line_encode(text, -1, bf, SHORT_BF);
    return bf;
}

char* lib_string_decode(char* text) {
    if (!text) return text;
    // Decoding in place works because an escape of two characters shrinks to one, so out never
    // passes p.
    char* out = text;
    for (char* p = text; *p; p++) {
        if (*p != '\\' || !p[1]) {
            *out++ = *p; // a lone backslash at the end stays
            continue;
        }
        *out++ = escaped_letter(p[1]);
        p++;
    }
    *out = 0;
    return text;
}

char* lib_string_decode_old(char* text) {
    if (text) lib_line_decode(text, static_cast<int>(strlen(text)));
    return text;
}

const char* make_c_string(const char* text) {
    if (!text) return nullptr;
    char* bf = st.c_string_bf;
    int out = 0;
    for (const char* p = text; *p && out <= 9998; p++) {
        char c = *p;
        char esc = 0;
        switch (c) {
        case '\\': esc = '\\'; break;
        case '"': esc = '"'; break;
        case '\'': esc = '\''; break;
        case '\r': esc = 'r'; break;
        case '\n': esc = 'n'; break;
        case '\f': esc = 'f'; break;
        case '\b': esc = 'b'; break;
        case '\t': esc = 't'; break;
        default: break;
        }
        if (esc) {
            bf[out++] = '\\';
            bf[out++] = esc;
        } else {
            bf[out++] = c;
        }
    }
    bf[out] = 0;
    return bf;
}

const char* make_c_string2(const char* text) {
    if (!text) return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    char* bf = st.c_string2_bf;
    const int room = static_cast<int>(sizeof st.c_string2_bf) - 1;
    int out = 0;
    // Unsigned again, so bytes from 0x80 up pass the range test below as large values and index
    // hex correctly.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        char esc[5];
        int n;
        unsigned char c = *p;
        if (c == '\\' || c == '"') {
            esc[0] = '\\';
            esc[1] = static_cast<char>(c);
            n = 2;
        } else if (c == '\n' || c == '\r') {
            esc[0] = '\\';
            esc[1] = c == '\n' ? 'n' : 'r';
            n = 2;
        } else if (c < 0x20 || c > 0x7e || c == '\'' || c == '<' || c == '>') {
            // \xHH: the same string value, and no "</script>" or stray quote reaches the page.
            esc[0] = '\\';
            // '<' is 0x3C and becomes the four characters \x3C.
            esc[1] = 'x';
            esc[2] = hex[c >> 4];
            esc[3] = hex[c & 15];
            n = 4;
        } else {
            esc[0] = static_cast<char>(c);
            n = 1;
        }
        // The whole escape must fit or the text ends here, so a cut never leaves half an escape
        // before the closing quote.
        if (out + n > room) break;
        memcpy(bf + out, esc, static_cast<size_t>(n));
        out += n;
    }
    bf[out] = 0;
    return bf;
}

char* bar_encode(char* text) {
    if (!text) return text;
    // One byte replaces one byte, so the length stays and the text is changed where it lies. The
    // three codes must match those in bar_decode.
    for (char* p = text; *p; p++) {
        if (*p == '|') *p = static_cast<char>(202);
        else if (*p == '\r') *p = static_cast<char>(200);
        else if (*p == '\n') *p = static_cast<char>(201);
    }
    return text;
}

char* bar_decode(char* text) {
    if (!text) return text;
    for (char* p = text; *p; p++) {
        // As a signed char these codes would be negative and never equal 200, 201 or 202.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 202) *p = '|';
        else if (c == 200) *p = '\r';
        else if (c == 201) *p = '\n';
    }
    return text;
}

int encode_base64(const unsigned char* src, char* dst, int len) {
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int out = 0;
    int i = 0;
    // Takes full groups of three bytes, each giving four letters. dst needs 4 * ((len + 2) / 3) +
    // 1 bytes, so 5 input bytes need 9.
    for (; i + 2 < len; i += 3) {
        unsigned v = (unsigned{src[i]} << 16) | (unsigned{src[i + 1]} << 8) | src[i + 2];
        dst[out++] = b64[(v >> 18) & 63];
        dst[out++] = b64[(v >> 12) & 63];
        dst[out++] = b64[(v >> 6) & 63];
        dst[out++] = b64[v & 63];
    }
    // One or two bytes are left over; the missing ones count as zero bits and '=' fills the group.
    // The single byte "a" gives "YQ==".
    if (i < len) {
        unsigned v = unsigned{src[i]} << 16;
        if (i + 1 < len) v |= unsigned{src[i + 1]} << 8;
        dst[out++] = b64[(v >> 18) & 63];
        dst[out++] = b64[(v >> 12) & 63];
        dst[out++] = i + 1 < len ? b64[(v >> 6) & 63] : '=';
        dst[out++] = '=';
    }
    dst[out] = 0;
    return 1;
}

// ---- HTML ----

const char* lib_html_encode(const char* text) {
    // The table lives in shared state, so it has to be loaded just before each replacement; the
    // other HTML functions leave theirs behind.
    load_table(html_from, html_to);
    return lib_general_replace(text, 0, 0);
}

const char* lib_html_replace(const char* text) {
    load_table(html_from, html_to);
    return lib_general_replace(text, 1, 1);
}

const char* lib_html_encode2(const char* text) {
    load_table(html_from2, html_to2);
    return lib_general_replace(text, 0, 0);
}

const char* lib_html_replace2(const char* text) {
    load_table(html_from2, html_to2);
    return lib_general_replace(text, 1, 1);
}

const char* lib_textarea_encode(const char* text) {
    // Line ends and blanks are not in this table, because a text area shows them as they are.
    load_table(textarea_from, textarea_to);
    return lib_general_replace(text, 0, 0);
}

// strcspn stops at the first character the table would change or at the terminator, so a zero
// there means that encoding would alter nothing.
bool lib_textarea_plain(const char* text) { return !text || !text[strcspn(text, textarea_from)]; }

const char* lib_quote_replace(const char* text) {
    load_table(quote_from, quote_to);
    return lib_general_replace(text, 0, 0);
}

const char* lib_general_replace(const char* text, int links, int smileys) {
    if (!text) text = "";
    // Decided once for the whole text, so the size estimate and the loop go by the same answer.
    bool use_smileys = smileys_wanted(smileys);
    int factor = html_general_replace_factor(use_smileys);
    int len = static_cast<int>(strlen(text));
    // Short texts need no allocation; a text that is our own short result
    // cannot be rebuilt in place.
    bool big = len >= SHORT_BF / factor || inside(text, st.replace_bf, SHORT_BF);
    sink out(st.replace_bf, SHORT_BF, big);

    for (const char* p = text; *p;) {
        if (links) {
            const char* end = lib_get_link(p);
            if (end) {
                int n = static_cast<int>(end - p);
                out.add("<a target='notmivra' href='");
                out.add(p, n);
                out.add("'>");
                out.add(p, n);
                out.add("</a>");
                p = end;
                continue;
            }
            end = lib_get_mail_link(p);
            if (end) {
                int n = static_cast<int>(end - p);
                out.add("<a href='");
                out.add(p, n);
                out.add("'>");
                // Skips the 7 characters of "mailto:", so the page shows only the address.
                out.add(p + 7, n - 7);
                out.add("</a>");
                p = end;
                continue;
            }
            end = lib_get_www_link(p);
            if (end) {
                int n = static_cast<int>(end - p);
                // A bare www address needs the scheme added, or the browser would take it for a
                // path on this server.
                out.add("<a target='notmivra' href='http://");
                out.add(p, n);
                out.add("'>");
                out.add(p, n);
                out.add("</a>");
                p = end;
                continue;
            }
        }
        if (use_smileys) {
            bool replaced = false;
            for (int i = 0; i < st.smiley_from_len; i++) {
                size_t n = strlen(st.smiley_from[i]);
                // The first match in list order wins: with ":)" listed ahead of ":))" the longer
                // one is never reached. An empty entry would match without moving p and loop
                // forever, hence the test of n.
                if (n && strncmp(p, st.smiley_from[i], n) == 0) {
                    out.add(st.smiley_to[i]);
                    p += n;
                    replaced = true;
                    break;
                }
            }
            // The replacement goes out as it is, without escaping, since it may hold markup.
            if (replaced) continue;
        }
        // With links or smileys on, any position may begin one, so the text has to go character by
        // character; only plain escaping can copy whole runs.
        if (!links && !use_smileys) {
            // Nothing but the table's characters changes: the run up to the next one at once.
            const size_t run = strcspn(p, st.replace_from);
            if (run) {
                out.add(p, static_cast<int>(run));
                p += run;
                continue;
            }
        }
        // p never stands on the terminator here, so a hit is always a real table character and its
        // offset is the index of the replacement.
        const char* hit = strchr(st.replace_from, *p);
        if (hit) out.add(st.replace_to[hit - st.replace_from]);
        else out.addc(*p);
        p++;
    }
    return out.finish(&st.html_bf);
}

const char* lib_get_link(const char* pos) { return link_end(pos, "http:"); }

const char* lib_get_www_link(const char* pos) { return link_end(pos, "www."); }

const char* lib_get_mail_link(const char* pos) {
    const char* end = link_end(pos, "mailto:");
    if (!end) return nullptr;
    // The search is limited to the link itself, so an '@' further on in the text does not turn a
    // bare "mailto:" into a link.
    const char* at = static_cast<const char*>(memchr(pos, '@', static_cast<size_t>(end - pos)));
    return at ? end : nullptr;
}

const char* lib_script_fix(const char* text) { return lib_textarea_encode(text); }

char* lib_lf_to_br(const char* src, char* dst, int size) {
    if (!dst || size <= 0) return dst;
    int out = 0;
    for (const char* p = src ? src : ""; *p; p++) {
        if (*p == '\r') continue;
        if (*p == '\n') {
            // The tag goes in whole or the output stops, with one byte kept for the terminator.
            // dst must not overlap src, since one LF grows to four bytes.
            if (out + 4 > size - 1) break;
            memcpy(dst + out, "<br>", 4);
            out += 4;
        } else {
            if (out + 1 > size - 1) break;
            dst[out++] = *p;
        }
    }
    dst[out] = 0;
    return dst;
}

// ---- Smileys ----

void lib_smiley_free() {
    for (int i = 0; i < st.smiley_from_len; i++) {
        d_free(st.smiley_from[i]);
        d_free(st.smiley_to[i]);
        st.smiley_from[i] = st.smiley_to[i] = nullptr;
    }
    st.smiley_from_len = 0;
}

void lib_smiley_add(const char* smiley, const char* replacement) {
    // Entries beyond MAX_SMILEYS are dropped silently. The order of adding is the order in which
    // matches are tried.
    if (st.smiley_from_len >= MAX_SMILEYS || !smiley || !smiley[0]) return;
    st.smiley_from[st.smiley_from_len] = d_strdup(smiley);
    st.smiley_to[st.smiley_from_len] = d_strdup(replacement ? replacement : "");
    st.smiley_from_len++;
}

void lib_smiley_init() {
    // Cleared before the file is opened, so a missing file leaves no smileys and not the old set.
    lib_smiley_free();
    char path[SHORT_BF];
    file_root2(path, "smileys.txt");
    MFILE* f = mem_fopen(path, "r");
    if (!f) return;
    char line[SHORT_BF];
    char replacement[SHORT_BF];
    bool in_group = false;
    while (mem_fgets(line, SHORT_BF, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '#') continue;
        // An empty or indented line closes a group. In a group the first line is the replacement
        // and each further line a smiley for it: "X", ":)", ":-)" adds two pairs that both give X.
        // Comment lines do not close the group.
        if (!line[0] || line[0] == ' ' || line[0] == '\t') {
            in_group = false;
            continue;
        }
        if (!in_group) {
            ncpy(replacement, line, SHORT_BF - 1);
            in_group = true;
        } else {
            lib_smiley_add(line, replacement);
        }
    }
    mem_fclose(&f);
}

int lib_smiley_count() { return st.smiley_from_len; }

// An index out of range gives an empty string, so callers need no null check for it.
const char* lib_smiley_from(int i) { return i >= 0 && i < st.smiley_from_len ? st.smiley_from[i] : ""; }

const char* lib_smiley_to(int i) { return i >= 0 && i < st.smiley_from_len ? st.smiley_to[i] : ""; }

const char* lib_smiley_replace(const char* text) {
    // With smileys off the caller gets its own pointer back and not a copy.
    if (!ini_true(INI_smileys_enabled)) return text;
    return lib_general_replace2(&st.smiley_bf, text, st.smiley_from, st.smiley_to, st.smiley_from_len);
}

// A long result is stored in the caller's slot and the block that was there is freed; a short one
// sits in the shared replace2_bf and leaves the slot alone. Replacements are not scanned again,
// and nothing is escaped.
const char* lib_general_replace2(char** slot, const char* text, char** finds, char** replacements, int count) {
    if (!text) text = "";
    int factor = 10;
    for (int i = 0; i < count; i++) {
        int from = static_cast<int>(strlen(finds[i]));
        int f = from ? static_cast<int>(strlen(replacements[i])) / from + 1 : 1;
        if (f > factor) factor = f;
    }
    int len = static_cast<int>(strlen(text));
    bool big = len >= SHORT_BF / factor || inside(text, st.replace2_bf, SHORT_BF);
    sink out(st.replace2_bf, SHORT_BF, big);
    for (const char* p = text; *p;) {
        bool replaced = false;
        for (int i = 0; i < count; i++) {
            size_t n = strlen(finds[i]);
            if (n && strncmp(p, finds[i], n) == 0) {
                out.add(replacements[i]);
                p += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.addc(*p++);
    }
    return out.finish(slot);
}

void lib_set_smiley_user_check(int (*wants_smileys)()) { st.wants_smileys = wants_smileys; }

// ---- Lengths ----

// Text is UTF-8: a cut backs off to the first byte of the character it would split.
static int utf8_cut(const char* s, int len) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back while the first byte
    // left out is one. Three steps suffice, as a character has four bytes at most. For 61 C3 A9
    // cut at 2, A9 moves the cut to 1 and C3 stops it, leaving "a".
    for (int k = 0; k < 3 && len > 0 && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80; k++) len--;
    return len;
}

char* ncpy_wide(char* dst, const char* src, int n) {
    if (!dst) return dst;
    if (!src) src = "";
    if (n < 0) n = 0;
    // Looks at n + 1 bytes at most: a length of n + 1 already tells that the text is too long,
    // however much follows. dst needs n + 1 bytes.
    int len = static_cast<int>(strnlen(src, static_cast<size_t>(n) + 1));
    if (len > n) len = utf8_cut(src, n);
    memcpy(dst, src, static_cast<size_t>(len));
    dst[len] = 0;
    return dst;
}

void create_len_bf(int n) {
    if (n < 0) n = 0;
    // The buffer only grows and is shared by lib_truncate and lib_to_len, so a shortened result
    // from either overwrites the last one.
    if (st.len_bf && st.len_bf_len >= n + 2) return;
    if (st.len_bf) d_free(st.len_bf);
    st.len_bf = static_cast<char*>(d_malloc(static_cast<int64_t>(n) + 2));
    st.len_bf_len = st.len_bf ? n + 2 : 0;
}

const char* lib_truncate(const char* text, int n) {
    if (!text) return "";
    // A text that fits comes back as the same pointer, so the result lives only as long as the
    // caller's text.
    if (static_cast<int>(strlen(text)) <= n) return text;
    create_len_bf(n);
    if (!st.len_bf) return "";
    return ncpy_wide(st.len_bf, text, n);
}

const char* lib_to_len(const char* text, int n) {
    if (!text) return "";
    if (static_cast<int>(strlen(text)) <= n || n <= 3) return text;
    create_len_bf(n);
    if (!st.len_bf) return "";
    // The dots count towards n: with n = 10 a longer ASCII text keeps 7 letters. For n of 3 or
    // less the text is returned uncut.
    ncpy_wide(st.len_bf, text, n - 3);
    // The end is measured again, because the cut may have backed off from a split character. The 4
    // bytes include the terminator.
    memcpy(st.len_bf + strlen(st.len_bf), "...", 4);
    return st.len_bf;
}

void lib_make_length(char* text, int n) {
    if (!text || n <= 2 || static_cast<int>(strlen(text)) <= n) return;
    // Works in place: the text is longer than n, so three dots and the terminator always fit over
    // its old tail.
    const int at = utf8_cut(text, n - 3);
    memcpy(text + at, "...", 4);
}

// ---- Lines ----

int lib_split_to_lines(const char* text, char** lines, int bound, int width) {
    if (!text || bound <= 0) return 0;
    if (width < 1) width = 1;
    // strtok_r writes into what it splits, so it gets a copy. It also swallows runs of line ends,
    // so blank lines vanish from the result.
    char* copy = d_strdup(text);
    if (!copy) return 0;
    int count = 0;
    dbuf* cur = dbuf_new_size(width + 2);
    auto emit = [&](const char* s, int n) {
        if (count < bound) lines[count++] = tracked_copy(s, n);
    };
    char* save = nullptr;
    int nline = 0;
    for (char* line = strtok_r(copy, "\r\n", &save); line && nline < 998 && count < bound;
         line = strtok_r(nullptr, "\r\n", &save), nline++) {
        int len = static_cast<int>(strlen(line));
        // A line that fits keeps its inner blanks; a longer one is rebuilt from its words with
        // single spaces.
        if (len <= width) {
            emit(line, len);
            continue;
        }
        cur->used = 0;
        char* wsave = nullptr;
        int nword = 0;
        for (char* word = strtok_r(line, " \t", &wsave); word && nword < 998 && count < bound;
             word = strtok_r(nullptr, " \t", &wsave), nword++) {
            int wlen = static_cast<int>(strlen(word));
            // A word longer than the width is cut into chunks: with width 5, "abcdefgh" gives
            // "abcde" and "fgh".
            for (int at = 0; at < wlen; at += width) {
                int chunk = wlen - at < width ? wlen - at : width;
                // The 1 is the joining space. With width 10, "hello big" has 9 characters, and
                // "world" would make 15, so the line goes out first.
                if (cur->used && cur->used + 1 + chunk > width) {
                    emit(cur->data, cur->used);
                    cur->used = 0;
                }
                if (cur->used) dbuf_addc(cur, ' ');
                dbuf_addl(cur, word + at, chunk);
            }
        }
        if (cur->used) emit(cur->data, cur->used);
    }
    dbuf_free(cur);
    d_free(copy);
    return count;
}

int lib_word_split(const char* text, const char* seps, char** words, int bound, int longest, int keep) {
    if (!text || bound <= 0) return 0;
    if (longest > MAX_WORD) longest = MAX_WORD;
    if (longest < 1) longest = 1;
    int count = 0;
    const char* start = text;
    for (const char* p = text; *p && count < bound; p++) {
        int cur = static_cast<int>(p - start);
        if (cur > 0) {
            bool sep = in_set(*p, seps);
            bool prev_sep = in_set(p[-1], seps);
            // A piece ends where a word begins after separators, so it keeps its trailing ones; it
            // also ends at longest. Without keep, separators form pieces of their own. "ab  cd"
            // split at blanks gives "ab  " and "cd" with keep, and "ab", "  " and "cd" without.
            // Joined again, the pieces equal the text unless bound was reached.
            bool split = (!sep && prev_sep) || cur >= longest || (!keep && sep && !prev_sep);
            if (split) {
                words[count++] = tracked_copy(start, cur);
                start = p;
            }
        }
    }
    if (*start && count < bound) words[count++] = tracked_copy(start, static_cast<int>(strlen(start)));
    return count;
}

int lib_line_len(const char* line, const char* quotes, int quote_bound) {
    if (!line) return 0;
    int skip = 0;
    while (skip < quote_bound && in_set(line[skip], quotes)) skip++;
    // The quote marks skipped in front and the line end behind do not count: "> > hi" measures 2
    // when '>' and the blank are quote characters.
    int len = static_cast<int>(strlen(line));
    while (len > skip && (line[len - 1] == '\r' || line[len - 1] == '\n')) len--;
    return len - skip;
}

int lib_max_line_len(const char* text) {
    int longest = 0, cur = 0;
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == '\r' || *p == '\n') {
            cur = 0;
            continue;
        }
        if (++cur > longest) longest = cur;
    }
    return longest;
}

int lib_split_to_lines2(const char* text, char** lines, int bound, int width, const char* quotes, int quote_bound,
                        int wide_width) {
    if (!text || bound <= 0) return 0;
    dmsg("sp1.0\n");
    // If no line exceeds wide_width, that becomes the width, and text only slightly too wide is
    // not broken up.
    if (wide_width > 0 && lib_max_line_len(text) <= wide_width) width = wide_width;
    // With keep set, each line carries its own line end, and blank lines stay attached to the line
    // before them.
    int nlines = lib_word_split(text, "\r\n", st.split_lines, MAX_LIST - 1, MAX_WORD, 1);
    dmsg("sp1.1\n");
    int count = 0;
    dbuf* cur = dbuf_new_size(width > 0 ? width + 4 : 100);
    for (int i = 0; i < nlines && count < bound; i++) {
        char* line = st.split_lines[i];
        // The limit has quote_bound added: with 80 and 10, a line of up to 90 characters after its
        // quote marks stays whole.
        if (lib_line_len(line, quotes, quote_bound) <= width + quote_bound) {
            lines[count++] = d_strdup(line);
            continue;
        }
        dmsg("sp1.2\n");
        int nwords = lib_word_split(line, " \t\r\n", st.split_words, MAX_LIST - 1, MAX_WORD, 1);
        cur->used = 0;
        for (int w = 0; w < nwords; w++) {
            int wlen = static_cast<int>(strlen(st.split_words[w]));
            // Words carry their trailing blanks and these count too. The test of used lets a word
            // wider than the width stand on a line of its own instead of sending out an empty one.
            if (cur->used && cur->used + wlen > width && count < bound) {
                // Only a break made here needs a line end; the last piece still has the original
                // one in its last word.
                dbuf_addl(cur, "\r\n", 2);
                lines[count++] = tracked_copy(cur->data, cur->used);
                cur->used = 0;
            }
            dbuf_addl(cur, st.split_words[w], wlen);
        }
        if (cur->used && count < bound) lines[count++] = tracked_copy(cur->data, cur->used);
        // Freed for each line, as the next long line fills the same list again.
        lib_list_free(st.split_words, nwords);
    }
    dbuf_free(cur);
    lib_list_free(st.split_lines, nlines);
    dmsg("sp1.3\n");
    return count;
}

char* lib_split_to_lines3(const char* text, int width, const char* quotes, int quote_bound, int keep_width,
                          const char* prefix) {
    if (!text) text = "";
    if (!prefix) prefix = "";
    // Even unchanged text is returned as a fresh copy, so the caller frees the result in either
    // case.
    if (!prefix[0] && keep_width > 0 && lib_max_line_len(text) <= keep_width) return d_strdup(text);
    // The -1 switches off the widening, since the keep_width test above has already dealt with it.
    int n = lib_split_to_lines2(text, st.wrapped, MAX_LIST - 1, width, quotes, quote_bound, -1);
    int64_t plen = static_cast<int64_t>(strlen(prefix));
    // The spare 5 bytes include the terminator. No separators are counted, because the pieces
    // bring their own line ends.
    int64_t total = 5;
    for (int i = 0; i < n; i++) total += static_cast<int64_t>(strlen(st.wrapped[i])) + plen;
    auto* block = static_cast<char*>(d_malloc(total));
    if (block) {
        char* out = block;
        for (int i = 0; i < n; i++) {
            memcpy(out, prefix, static_cast<size_t>(plen));
            out += plen;
            size_t len = strlen(st.wrapped[i]);
            memcpy(out, st.wrapped[i], len);
            out += len;
        }
        *out = 0;
    }
    // Runs even when the block could not be allocated, so the pieces are not leaked; null is
    // returned then.
    lib_list_free(st.wrapped, n);
    return block;
}

int lib_list_free(char** list, int count) {
    for (int i = 0; i < count; i++) {
        // Entries may be null where a copy failed. Each slot is cleared, so freeing the same list
        // twice does no harm.
        if (list[i]) d_free(list[i]);
        list[i] = nullptr;
    }
    return 1;
}

// Lines are broken at 80, but a message with no line over 90 is left as it is. The quote
// characters are '>', blank and tab, at most 10 of them.
char* lib_wrap_message(const char* text) { return lib_split_to_lines3(text, 80, "> \t", 10, 90, ""); }

char* lib_quote_message(const char* prefix, const char* text) {
    return lib_split_to_lines3(text, 80, "> \t", 10, 90, prefix);
}

int lib_count_lines(const char* text) {
    if (!text) return 0;
    int n = 0;
    const char* last = text;
    for (const char* p = text; *p; p++)
        if (*p == '\n') {
            n++;
            last = p + 1;
        }
    // A last line without its line end still counts: "a\nb" and "a\nb\n" both give 2, empty text
    // 0.
    return *last ? n + 1 : n;
}

// ---- Names and types ----

const char* lib_tidy_attach_name(const char* name) {
    ncpy(st.attach_bf, name ? name : "", 4997);
    // Path separators and the question mark become underscores, so "a/b?.txt" turns into
    // "a_b_.txt".
    for (char* p = st.attach_bf; *p; p++)
        if (*p == '?' || *p == '/' || *p == '\\') *p = '_';
    return st.attach_bf;
}

const char* lib_content_type(const char* name) {
    static const struct {
        const char* ext;
        const char* type;
    } types[] = {
        {"h", "text/plain"},
        {"c", "text/plain"},
        {"log", "text/plain"},
        {"ini", "text/plain"},
        {"conf", "text/plain"},
        {"cpp", "text/plain"},
        {"pas", "text/plain"},
        // Browsers refuse a script or a style sheet of any other type.
        {"js", "text/javascript"},
        {"css", "text/css"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"jpg", "image/JPEG"},
        {"jpeg", "image/JPEG"},
        {"bmp", "image/x-xbitmap"},
        {"gif", "image/GIF"},
        {"exe", "application/octet-stream"},
        {"doc", "application/octet-stream"},
        {"zip", "application/x-zip-compressed"},
        {"xls", "application/octet-stream"},
        {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"txt", "text/plain"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"wav", "audio/x-wav"},
    };
    char low[SHORT_BF];
    ncpy(low, name ? name : "", SHORT_BF - 1);
    strlwr(low);
    dmsg("lib_content_type(%s)\n", low);
    // Only the last extension counts: "x.htm.txt" is text, "photo.jpg.exe" a program.
    const char* base = low;
    // Only the part after the last slash is searched, so the dot in "a.b/c" is not taken for an
    // extension.
    for (const char* p = low; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* type = "application/octet-stream";
    if (const char* dot = strrchr(base, '.')) {
        const char* ext = dot + 1;
        for (const auto& t : types)
            if (ext[0] == t.ext[0] && strcmp(ext, t.ext) == 0) {
                type = t.type;
                break;
            }
    }
    return ncpy(st.type_bf, type, SHORT_BF - 1);
}

void lib_free() {
    // Pointers are nulled and lengths zeroed together, so the functions above allocate afresh if
    // called again. The smiley lists are not touched; lib_smiley_free releases those.
    if (st.lib_encode_bf) d_free(st.lib_encode_bf);
    st.lib_encode_bf = nullptr;
    st.lib_encode_bf_len = 0;
    if (st.html_bf) d_free(st.html_bf);
    st.html_bf = nullptr;
    if (st.smiley_bf) d_free(st.smiley_bf);
    st.smiley_bf = nullptr;
    if (st.len_bf) d_free(st.len_bf);
    st.len_bf = nullptr;
    st.len_bf_len = 0;
    boundary_init();
}
