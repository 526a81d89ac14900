// The language files of the server as the editor reads and writes them: the
// phrase file (<name>.txt), the date-format file (<name>.dat) and the
// translated licence agreement (<name>.license), all in the working folder.
// Texts are bytes (UTF-8 in the shipped files); a line break inside a decoded
// phrase is CR LF.
#pragma once

#include <list>
#include <string>
#include <vector>

// One phrase; the phrases of a language form a singly linked list in file order.
struct PHRASE {
    std::string english;     // as shown to the translator (escapes decoded)
    std::string translation; // as shown and edited
    unsigned char flag_s = 0; // server phrase
    unsigned char flag_c = 0; // Windows client phrase
    unsigned char flag_d = 0; // shown with the client phrases, kept without escapes
    unsigned char flag_h = 0; // help phrase
    unsigned char flag_w = 0; // web interface phrase
    unsigned char flag_n = 0; // client recent-changes phrase
    // The escape style of the English line, used to write both texts back.
    unsigned char english_quotes = 0; // held an escaped double quote
    unsigned char english_break1 = 0; // a trailing line break was removed
    unsigned char english_break2 = 0; // a second one was removed too
    unsigned char english_cr = 0;     // held the escape backslash, r
    PHRASE* next = nullptr;
};

// One loaded language. It owns its phrases; moving it keeps every PHRASE
// (and so `phrases`, `next` and `visible`) where it was, copying is refused.
struct Lang {
    std::string name;           // file name without ".txt"
    PHRASE* phrases = nullptr;  // first phrase of the list
    int count = 0;
    unsigned char changed = 0;  // edits not saved yet
    std::vector<PHRASE*> visible; // the phrases the window's filters show
    std::string date_format;    // date with weekday
    std::string date_format2;   // date without weekday
    std::string weekdays;       // seven names separated by blanks
    std::string months;         // twelve names separated by blanks
    std::string time_separator;
    std::string am;
    std::string pm;
    unsigned char clock24 = 0;

    Lang() = default;
    Lang(const Lang&) = delete;
    Lang& operator=(const Lang&) = delete;
    Lang(Lang&& other) noexcept;
    Lang& operator=(Lang&& other) noexcept;

    // Appends a copy of `phrase` at the end of the list (its `next` is ignored).
    PHRASE* Append(const PHRASE& phrase);
    // Empties the list and `visible`.
    void ClearPhrases();

private:
    std::list<PHRASE> store_; // nodes never move
    PHRASE* last_ = nullptr;
};

// The phrase's flag letters in the order a file gives them (S, C, H, W, D,
// N); empty when it has none.
std::string FlagLetters(const PHRASE& phrase);

// The longest phrase-file line (without its line end) that both the editor and
// the server read whole; a longer English or translation text is cut.
constexpr std::size_t kPhraseLineChars = 4998;

// The address of the hand-editing instructions named in a saved phrase file.
extern const char* const kHandEditingAddress;

// Encoding and decoding of a phrase text. Escapes are active for S and C phrases.
std::string EscapePhrase(const std::string& text, bool break1, bool break2, bool cr, bool quotes, bool active);
std::string UnescapePhrase(const std::string& text, bool active, bool& break1, bool& break2, bool& cr, bool& quotes);

// The phrase file: false when it cannot be opened (read) or stored (write).
// Writing keeps the file it replaces as the old copy, `path` with ".old" in
// place of ".txt"; a failed write leaves `path` as it was.
bool ReadPhraseFile(const std::string& path, Lang& out);
bool WritePhraseFile(const std::string& path, const Lang& lang);

// The date-format file. Reading sets nothing but what the file gives (call
// SetDateDefaults first); false when the file cannot be opened.
void SetDateDefaults(Lang& lang);
bool ReadDateFile(const std::string& path, Lang& lang);
bool WriteDateFile(const std::string& path, const Lang& lang);

// Whole-file helpers. ReadWholeFile fails on an empty file. Writes go through
// a temporary file that replaces the target only once it is stored.
bool ReadWholeFile(const std::string& path, std::string& out);
bool WriteWholeFile(const std::string& path, const std::string& text);
bool CopyWholeFile(const std::string& from, const std::string& to);
bool CanReadFile(const std::string& path);

// True when `name` names files in the working folder (no "/", no "..", not empty).
bool IsLanguageName(const std::string& name);

// Loads <name>.txt, <name>.dat, <name>.license and English.license from the
// working folder into `out` (replacing what it held), `licence` and
// `english_licence`. `status` gets "Loaded <name>" or the can't-open message;
// false when the phrase file cannot be opened.
bool LoadLanguageFiles(const std::string& name, Lang& out, std::string& licence, std::string& english_licence,
                       std::string& status);

// Stores `lang` (phrases and date values) and the translated licence in the
// working folder. On failure `status` gets "Failed to write to <file>" and the
// files not written yet are left as they were; on success it is not touched.
bool SaveLanguageFiles(const Lang& lang, const std::string& licence, std::string& status);
