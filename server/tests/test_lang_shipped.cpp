// The language files shipped in lang/: the languages the default setting
// names are there, each file holds every phrase that the server's code and
// shipped pages look up, and a server started on them with the default
// languages finds everything it looks for.
#include "ini.h"
#include "lang.h"
#include "testsupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_root = ktest::source_dir();

// Lookups whose first literal argument is the English phrase (or format).
const char* const lookup_calls[] = {"lang_get(",  "lang_getf(",   "lang_nsprintf(",
                                    "lang_stringf(", "cmd_ok_lang(", "cmd_ok_langf("};

// Phrases the code looks up through a variable, so no scan finds them:
// size units, the time words the plural helper picks, the texts of failed
// outgoing requests, and the name of the default template set.
const char* const phrases_through_variables[] = {
    "byte", "bytes", "KB", "MB", "second", "minute", "hour", "day", "year",
    "Could not connect to remote server", "No reply received from remote server", "Standard",
};

bool word_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Source text with its comments blanked out; string and character literals stay.
std::string without_comments(const std::string& src) {
    std::string out;
    for (size_t i = 0; i < src.size();) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            size_t end = src.find("*/", i + 2);
            out += ' ';
            if (end == std::string::npos) break;
            i = end + 2;
        } else if (src[i] == '"' || src[i] == '\'') {
            size_t j = i + 1;
            while (j < src.size() && src[j] != src[i]) j += src[j] == '\\' ? 2 : 1;
            out.append(src, i, j + 1 - i);
            i = j + 1;
        } else {
            out += src[i++];
        }
    }
    return out;
}

// The bytes of one C string literal's body (from just after its quote to its end quote).
std::string literal_bytes(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); i++) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        char c = body[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            size_t used = 0;
            out += static_cast<char>(std::stoi(body.substr(i + 1, 2), &used, 16));
            i += used;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int v = 0, n = 0;
                for (; n < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7'; n++, i++) v = v * 8 + body[i] - '0';
                i--;
                out += static_cast<char>(v);
            } else {
                out += c; // \\ \" \' \?
            }
        }
    }
    return out;
}

// The phrase a lookup asks for: the first string literal among its
// arguments, with the literals written right after it joined on; none when
// the call closes first (the phrase comes in a variable).
bool call_phrase(const std::string& src, size_t at, std::string* phrase) {
    int depth = 0;
    for (size_t i = at; i < src.size(); i++) {
        char c = src[i];
        if (c == '(') depth++;
        else if (c == ')' && depth-- == 0) return false;
        else if (c == '\'') i = src.find('\'', i + (src[i + 1] == '\\' ? 3 : 2));
        else if (c == '"' && depth > 0) {
            do i += src[i] == '\\' ? 2 : 1;
            while (i < src.size() && src[i] != '"');
        } else if (c == '"') {
            phrase->clear();
            for (;;) {
                size_t j = i + 1;
                while (j < src.size() && src[j] != '"') j += src[j] == '\\' ? 2 : 1;
                *phrase += literal_bytes(src.substr(i + 1, j - i - 1));
                i = src.find_first_not_of(" \t\r\n", j + 1);
                if (i == std::string::npos || src[i] != '"') return true;
            }
        }
        if (i == std::string::npos) break;
    }
    return false;
}

std::vector<std::string> source_phrases(const std::string& source) {
    std::string src = without_comments(source);
    std::vector<std::string> found;
    for (const char* call : lookup_calls)
        for (size_t at = src.find(call); at != std::string::npos; at = src.find(call, at + 1)) {
            std::string phrase;
            if ((at == 0 || !word_char(src[at - 1])) && call_phrase(src, at + strlen(call), &phrase) && !phrase.empty())
                found.push_back(phrase);
        }
    return found;
}

// Phrases of a page: the text between each pair of "$$" on a line, as the
// template interpreter looks them up; "#" lines are comments.
std::vector<std::string> page_phrases(const std::string& page) {
    std::vector<std::string> found;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) continue;
        for (size_t open = line.find("$$"); open != std::string::npos;) {
            size_t close = line.find("$$", open + 2);
            if (close == std::string::npos) break;
            if (close > open + 2) found.push_back(line.substr(open + 2, close - open - 2));
            open = line.find("$$", close + 2);
        }
    }
    return found;
}

// The English phrases of a phrase file with their escapes decoded, as the loader keys them.
std::set<std::string> file_phrases(const std::string& text) {
    std::set<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("##")) line.erase(0, 1);
        else if (line.starts_with("#")) continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        size_t letters = line.find_first_not_of("SHCWD");
        if (letters == 0 || letters == std::string::npos || line[letters] != ':') continue;
        std::string phrase;
        for (size_t i = letters + 1; i < line.size(); i++) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                char c = line[i + 1];
                const char* decoded = c == '\\' ? "\\" : c == 'r' ? "\r" : c == 'n' ? "\n" : c == 't' ? "\t" : c == '"' ? "\"" : nullptr;
                if (decoded) {
                    phrase += decoded;
                    i++;
                    continue;
                }
            }
            phrase += line[i];
        }
        found.insert(phrase);
    }
    return found;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// Every phrase the server's code and shipped pages ask for, with where it was found.
std::vector<std::pair<std::string, std::string>> asked_phrases() {
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto& e : fs::recursive_directory_iterator(source_root / "server")) {
        const fs::path& p = e.path();
        if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
        if (p.parent_path().filename() == "tests") continue;
        for (const auto& phrase : source_phrases(ktest::read_file(p.string())))
            asked.emplace_back(phrase, p.lexically_relative(source_root).string());
    }
    for (const char* folder : {"tpl", "tplhx", "help", "email"}) {
        if (!fs::is_directory(source_root / folder)) continue;
        const char* ext = std::string(folder) == "email" ? ".txt" : ".htm";
        for (const auto& e : fs::directory_iterator(source_root / folder))
            if (e.path().extension() == ext)
                for (const auto& phrase : page_phrases(ktest::read_file(e.path().string())))
                    asked.emplace_back(phrase, e.path().lexically_relative(source_root).string());
    }
    for (const char* phrase : phrases_through_variables) asked.emplace_back(phrase, "a lookup through a variable");
    asked.emplace_back(ini_get_default(INI_brand_text), "the default of brand_text");
    return asked;
}

TEST(ShippedLanguages, PhraseScanTakesWhatTheLookupsAskFor) {
    const struct {
        const char* source;
        std::vector<std::string> phrases;
    } cases[] = {
        {"x = lang_get(\"Hello\");", {"Hello"}},
        {"lang_nsprintf(bf, 99, \"%s on %s\", a, b);", {"%s on %s"}},
        {"lang_stringf(\"Line one.\\r\\n\"\n    \"Line %s\\n\", x);", {"Line one.\r\nLine %s\n"}},
        {"lang_get(n[0] ? n : \"Kestrum\");", {"Kestrum"}},
        {"lang_get(name); xlang_get(\"no\", 0); my_lang_get(\"no\");", {}},
        {"// lang_get(\"no\")\n/* lang_get(\"no\") */ lang_get(\"yes\")", {"yes"}},
        {"lang_getf(f(\"in)ner\"), \"outer\")", {"outer"}},
        {"cmd_ok_lang(1, \"It\\'s \\\"done\\\" \\x41\");", {"It's \"done\" A"}},
        {"lang_get(english ? english : \"\")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(source_phrases(c.source), c.phrases) << c.source;
    EXPECT_EQ(page_phrases("# $$comment$$\n<b>$$One$$</b> $$Two$$ $$\n$$$$ x"),
              (std::vector<std::string> {"One", "Two"}));
    EXPECT_EQ(file_phrases("# S:comment\n##S:hashed\nSW:One\\nTwo\n:Eins\\nZwei\nS:Back\\\\slash \\q\r\n:x\nX:bad\n:y\n"),
              (std::set<std::string> {"One\nTwo", "Back\\slash \\q"}));
}

// Shipped under the names the setting gives them, which the installer
// copies by: English or a built-in translation's name.
TEST(ShippedLanguages, TheDefaultLanguagesAreShipped) {
    auto names = split(ini_get_default(INI_languages));
    ASSERT_FALSE(names.empty());
    std::set<std::string> installed = {mod_function_fname(0)};
    for (int n = lang_mod_first(); n <= lang_mod_last(); n++) installed.insert(mod_function_fname(n));
    for (const auto& name : names) {
        for (const char* ext : {".txt", ".dat"})
            EXPECT_TRUE(fs::is_regular_file(source_root / "lang" / (name + ext))) << "lang/" << name << ext;
        EXPECT_TRUE(installed.count(name)) << name;
    }
}

TEST(ShippedLanguages, EveryFileHoldsEveryPhraseTheServerAsksFor) {
    auto asked = asked_phrases();
    ASSERT_GT(asked.size(), 50U); // the scan found the lookups
    int files = 0;
    for (const auto& e : fs::directory_iterator(source_root / "lang")) {
        if (e.path().extension() != ".txt") continue;
        files++;
        auto held = file_phrases(ktest::read_file(e.path().string()));
        std::set<std::string> reported;
        for (const auto& [phrase, where] : asked)
            if (!held.count(phrase) && reported.insert(phrase).second)
                ADD_FAILURE() << "lang/" << e.path().filename().string() << " lacks the phrase [" << phrase
                              << "] of " << where;
    }
    EXPECT_GE(files, 3);
}

TEST(ShippedLanguages, AServerOnTheShippedFilesLogsNoLanguageWarning) {
    ktest::ServerRun run;
    fs::copy(source_root / "lang", fs::path(run.dir.path()) / "lang", fs::copy_options::recursive);
    ASSERT_TRUE(run.start()); // languages left at its default
    run.stop();
    for (const char* log : {"log/warning.log", "log/error.log"}) {
        std::istringstream in(ktest::read_file(run.dir.file(log)));
        for (std::string line; std::getline(in, line);)
            EXPECT_EQ(line.find("lang/"), std::string::npos) << log << ": " << line;
    }
    // Each language's phrase file was read: its client phrase file was written.
    for (const auto& name : split(ini_get_default(INI_languages)))
        EXPECT_TRUE(ktest::file_exists(run.dir.file("lang/" + name + ".cl"))) << name;
}

} // namespace
