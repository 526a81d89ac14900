#include "smtp.h"

#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "ini.h"
#include "lang.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_REMOVE_WORDS = 50;
constexpr size_t MAX_WORD_LEN = 99;

std::vector<std::string> remove_words;
char* smtp_footer_line1 = nullptr;

void remove_words_load() {
    remove_words.clear();
    const std::string text = ini_get(INI_unsubscribe_words);
    std::string word;
    auto keep = [&] {
        if (!word.empty() && static_cast<int>(remove_words.size()) < MAX_REMOVE_WORDS)
            remove_words.push_back(word.substr(0, MAX_WORD_LEN));
        word.clear();
    };
    for (char ch : text) {
        if (strchr(" ,\r\n", ch)) keep();
        else word += ch;
    }
    keep();
}

// A quoted footer line: one '>' and then one blank go.
const char* unquote(const char* line) {
    if (*line == '>') line++;
    if (*line == ' ') line++;
    return line;
}

// The line of the footer after its leading line end and skip lines.
std::string footer_line(int skip) {
    const char* p = smtp_send_footer();
    if (!*p) return "";
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    for (; skip > 0; skip--) {
        p += strcspn(p, "\r\n");
        if (*p == '\r') p++;
        if (*p == '\n') p++;
    }
    return std::string(p, strcspn(p, "\r\n"));
}

const char* line2_wanted = "";

int line2_in_this_language(int) {
    const std::string second = footer_line(1);
    return !second.empty() && second == line2_wanted;
}

} // namespace

void smtp_reload() {
    // Stand-in: the loop guard and auto-responder headers come with the mail routing.
    remove_words_load();
    smtp_footer_lines_init();
}

void smtp_recheck_ini_vals() {}

void smtp_free_all() { smtp_footer_line_free(); }

void smtp_idle() {}

const char* smtp_send_footer() {
    if (!ini_true(INI_member_email_footer) || !ini_true(INI_smtp_listen) || remove_words.empty()) return "";
    return lang_stringf("\n-----------------\nTo unsubscribe from this discussion, reply to this email with the "
                        "subject %s\n",
                        remove_words[0].c_str());
}

void smtp_footer_lines_init() {
    smtp_footer_line_free();
    const std::string first = footer_line(0);
    if (!first.empty()) smtp_footer_line1 = d_strdup(first.c_str());
}

void smtp_footer_line_free() {
    d_free(smtp_footer_line1);
    smtp_footer_line1 = nullptr;
}

int is_smtp_footer_line1(const char* line) {
    if (!smtp_footer_line1 || !line) return 0;
    line = unquote(line);
    return *line && !strcmp(line, smtp_footer_line1);
}

int is_smtp_footer_line2(const char* line) {
    if (!line) return 0;
    line = unquote(line);
    if (!*line) return 0;
    line2_wanted = line;
    const int found = lang_num_languages() > 0 ? lang_for_each2(line2_in_this_language)
                                               : line2_in_this_language(0);
    line2_wanted = "";
    return found;
}

int smtp_is_remove_line(const char* text) {
    if (!text) return 0;
    for (const std::string& w : remove_words)
        if (!stricmp(text, w.c_str())) return 1;
    if (strnicmp2(text, "re:")) return 0;
    text += 3;
    if (*text == ' ') text++;
    for (const std::string& w : remove_words)
        if (!stricmp(text, w.c_str())) return 1;
    return 0;
}
