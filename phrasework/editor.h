// The editor's rules without widgets: the validity test of a translation,
// the phrase filters, the searches for untranslated and invalid phrases,
// and find and replace over the visible phrases. Texts are bytes; a line
// break is CR LF as the phrase files decode it.
#pragma once

#include "lang_files.h"

#include <string>
#include <vector>

namespace phrasework {

// The first rule a translation breaks: 0 none, 1 the "%" sequences differ,
// 2 every "%" removed, 3 every template variable ("||") removed.
int TranslationFault(const std::string& english, const std::string& translation);
// "WARNING - ", the prefix and the rule's text; empty for rule 0.
std::string TranslationWarning(int rule, const std::string& prefix);

// The five phrase filters of the Show menu.
struct PhraseFilters {
    bool server = true;   // S
    bool client = true;   // C or D
    bool web = true;      // W
    bool help = true;     // H
    bool changes = true;  // N
};
bool PhraseShown(const PHRASE& p, const PhraseFilters& f);
// The language's visible list rebuilt in list order.
void BuildVisible(Lang& lang, const PhraseFilters& f);
// "(Server) " ... "(Windows Client Changes) ", the phrase's tags in that order.
std::string PhraseTags(const PHRASE& p);

// A translation that is exactly its English text (an empty one counts as translated).
bool IsUntranslated(const PHRASE& p);
// The 1-based number of the nearest untranslated phrase before (or after)
// `current`; phrase 1 (or the last one) when there is none.
int UntranslatedFrom(const std::vector<PHRASE*>& visible, int current, bool forward);
// The same for invalid translations; 0 when there is none.
int InvalidFrom(const std::vector<PHRASE*>& visible, int current, bool forward);

struct FindOptions {
    bool match_case = false;
    bool whole_words = false;  // ends at the text's ends or at white space
    bool match_vars = false;   // also search inside "||" template variables
};
// The find text matches the text at pos (case and whole-word rules only).
bool MatchesAt(const std::string& text, size_t pos, const std::string& find, const FindOptions& o);

struct MatchPlace {
    int phrase = 0;  // 1-based number in the visible list; 0 when not found
    size_t pos = 0;  // byte offset in the searched text
    size_t length = 0;
};
// Walks the visible phrases' translations (their English texts with
// `source`) and numbers the matches from 0. The match numbered `wanted`
// goes to `place`. With `replace` (never with `source`) every match in a
// translation is replaced and the search goes on behind the inserted text.
// Returns the number of matches (or replacements).
int FindMatches(const std::vector<PHRASE*>& visible, const std::string& find, const FindOptions& o, bool source,
                int wanted, MatchPlace* place, const std::string* replace);

}  // namespace phrasework
