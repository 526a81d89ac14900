/*
 * Judges translations and searches a language's phrases without touching a widget. BuildVisible
 * picks the phrases that pass the filters, and the searches then walk that list of pointers,
 * counting phrases from 1. Nothing here owns a phrase: the pointers lead into the Lang, so the
 * list must be rebuilt after its phrases are cleared. FindMatches can change translations in place
 * through them.
 */
#include "editor.h"

#include <cctype>

namespace phrasework {

namespace {

// Rule 1: the characters after each "%" agree rank by rank, and both texts
// hold as many sequences.
bool PercentsAgree(const std::string& e, const std::string& t) {
    // A translation without any "%" passes here, so that TranslationFault can report it as rule 2
    // instead of rule 1.
    if (t.find('%') == std::string::npos) return true;
    if (e.find('%') == std::string::npos) return false;
    size_t i = 0, j = 0;
    for (;;) {
        size_t pe = e.find('%', i), pt = t.find('%', j);
        // Equal only if both searches ran out together. "%s of %d" against "%s" agrees on the
        // first sequence, then finds a second one on one side only and fails.
        if (pe == std::string::npos || pt == std::string::npos) return pe == pt;
        bool e_end = pe + 1 == e.size(), t_end = pt + 1 == t.size();
        // A "%" as the last byte has no character after it to compare, so it agrees only with
        // another final "%".
        if (e_end && t_end) return true;
        if (e_end || t_end || e[pe + 1] != t[pt + 1]) return false;
        // The character after "%" belongs to the sequence, so "%%" is one.
        i = pe + 2;
        j = pt + 2;
    }
}

bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Folds single bytes, so in the "C" locale only A to Z change. The cast matters because tolower is
// undefined for negative values other than EOF.
char Fold(char c, bool match_case) {
    return match_case ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

int TranslationFault(const std::string& english, const std::string& translation) {
    if (!PercentsAgree(english, translation)) return 1;
    if (english.find('%') != std::string::npos && translation.find('%') == std::string::npos) return 2;
    if (english.find("||") != std::string::npos && translation.find("||") == std::string::npos) return 3;
    return 0;
}

std::string TranslationWarning(int rule, const std::string& prefix) {
    const char* text = nullptr;
    switch (rule) {
        case 1:
            text = "translation changes the number or characters following % signs - translation will be ignored - "
                   "read introduction for more information";
            break;
        case 2:
            text = "translation removes all % signs - probably invalid translation - read introduction for more "
                   "information";
            break;
        case 3:
            text = "translation removes all template variables (||) - probably invalid translation - read "
                   "introduction for more information";
            break;
        default: return "";
    }
    // No space is added between prefix and text, so a prefix that is not empty has to bring its
    // own.
    return "WARNING - " + prefix + text;
}

bool PhraseShown(const PHRASE& p, const PhraseFilters& f) {
    // C and D phrases share the client filter. A phrase with no flag at all is hidden whatever the
    // filters are.
    return (p.flag_s && f.server) || ((p.flag_c || p.flag_d) && f.client) || (p.flag_h && f.help) ||
           (p.flag_w && f.web) || (p.flag_n && f.changes);
}

void BuildVisible(Lang& lang, const PhraseFilters& f) {
    lang.visible.clear();
    for (PHRASE* p = lang.phrases; p; p = p->next)
        if (PhraseShown(*p, f)) lang.visible.push_back(p);
}

std::string PhraseTags(const PHRASE& p) {
    std::string tags;
    if (p.flag_s) tags += "(Server) ";
    if (p.flag_c || p.flag_d) tags += "(Windows Client) ";
    if (p.flag_w) tags += "(Web Browser) ";
    if (p.flag_h) tags += "(Help) ";
    if (p.flag_n) tags += "(Windows Client Changes) ";
    return tags;
}

bool IsUntranslated(const PHRASE& p) { return !p.translation.empty() && p.translation == p.english; }

int UntranslatedFrom(const std::vector<PHRASE*>& visible, int current, bool forward) {
    const int count = static_cast<int>(visible.size());
    if (forward) {
        for (int n = current + 1; n <= count; n++)
            if (n >= 1 && IsUntranslated(*visible[n - 1])) return n;
        // An empty list gives 0 here but 1 when going backward, so check the list before using the
        // result as an index.
        return count;
    }
    for (int n = current - 1; n >= 1; n--)
        if (n <= count && IsUntranslated(*visible[n - 1])) return n;
    return 1;
}

int InvalidFrom(const std::vector<PHRASE*>& visible, int current, bool forward) {
    const int count = static_cast<int>(visible.size());
    for (int n = forward ? current + 1 : current - 1; n >= 1 && n <= count; n += forward ? 1 : -1)
        if (TranslationFault(visible[n - 1]->english, visible[n - 1]->translation) != 0) return n;
    return 0;
}

bool MatchesAt(const std::string& text, size_t pos, const std::string& find, const FindOptions& o) {
    // The order of the tests matters: sizes are unsigned, and the subtraction would wrap if pos
    // lay behind the end.
    if (find.empty() || pos > text.size() || text.size() - pos < find.size()) return false;
    for (size_t k = 0; k < find.size(); k++)
        if (Fold(text[pos + k], o.match_case) != Fold(find[k], o.match_case)) return false;
    if (o.whole_words) {
        const size_t end = pos + find.size();
        if (pos > 0 && !IsWhite(text[pos - 1])) return false;
        if (end < text.size() && !IsWhite(text[end])) return false;
    }
    return true;
}

int FindMatches(const std::vector<PHRASE*>& visible, const std::string& find, const FindOptions& o, bool source,
                int wanted, MatchPlace* place, const std::string* replace) {
    if (find.empty()) return 0;
    if (source) replace = nullptr;  // the English texts are never changed
    int found = 0;
    for (size_t n = 0; n < visible.size(); n++) {
        std::string& text = source ? visible[n]->english : visible[n]->translation;
        // Reset for each phrase, so an unclosed "||" hides the rest of its own text but not the
        // next phrase.
        bool inside = false;
        size_t i = 0;
        while (i < text.size()) {
            // Tested before the match, so a find text that begins with "||" is found only with
            // match_vars. A match that starts outside a variable may still run into one.
            if (!o.match_vars && text.compare(i, 2, "||") == 0) {
                inside = !inside;
                i += 2;
                continue;
            }
            if (inside && !o.match_vars) {
                i++;
                continue;
            }
            if (!MatchesAt(text, i, find, o)) {
                i++;
                continue;
            }
            // With replace, the offset counts in the text as already changed by earlier
            // replacements in the same phrase.
            if (found == wanted && place) *place = MatchPlace{static_cast<int>(n) + 1, i, find.size()};
            found++;
            if (replace) {
                text.replace(i, find.size(), *replace);
                // Skipping the inserted text lets "a" be replaced by "aa" without matching its own
                // result forever.
                i += replace->size();
            } else {
                // Matches do not overlap: "aa" is found twice in "aaaa", at 0 and 2.
                i += find.size();
            }
        }
    }
    return found;
}

}  // namespace phrasework
