/*
 * Turns the administration replies into plain structures and edited rows back into request
 * arguments. Both parsers work the same way: lines fill a pending record, and one closing line
 * stores it and starts a fresh one, so a record's other lines must come before its closing line.
 * The rest are small text helpers and the search stepping, whose only state is the struct the
 * caller passes in.
 */
#include "core/admin_config.h"

#include "core/args.h"
#include "core/log.h"
#include "core/reply.h"

#include <cctype>

namespace cl {

namespace {
// The next item; a line of a bare word is that item with an empty value.
bool NextItem(std::string& text, std::string& name, std::string& value) {
    if (!NextLine(text, name, value)) return false;
    if (name.empty()) {
        name.swap(value);
        value.clear();
    }
    return true;
}
}  // namespace

int IniTypeCode(const std::string& word) {
    if (word == "ini_text") return ini_text;
    if (word == "ini_pass") return ini_password;
    if (word == "ini_flag") return ini_flag;
    if (word == "ini_sep") return ini_separator;
    return ini_restart;
}

// A group still open at the end of the text is neither stored nor counted as skipped.
settings_listing ParseSettings(const std::string& body) {
    settings_listing out;
    std::string text = body, name, value;
    ini_group pending;
    while (NextItem(text, name, value)) {
        if (name == "message2" || name == "message3") {
            out.help = value;
            out.help_set = true;
        } else if (name == "name") {
            pending.name = value;
        } else if (name == "value") {
            pending.value = value;
        } else if (name == "type") {
            pending.type = IniTypeCode(value);
        } else if (name == "description") {
            pending.description = value;
            if (pending.name.empty()) {
                ++out.skipped;
                LogInfo("A setting without a name was left out");
            } else {
                out.groups.push_back(pending);
            }
            pending = ini_group{};
        }
    }
    return out;
}

std::string SettingsSaveArgs(const std::vector<ini_value>& rows) {
    std::string args;
    AddArgs(args, "cmd_config_save");
    for (const ini_value& r : rows) {
        if (r.type == ini_separator) continue;
        // An unticked flag is still sent, with an empty value, while a separator row sends
        // nothing.
        AddArgs(args, r.name, r.type == ini_flag ? std::string(r.checked ? "on" : "") : r.text);
    }
    return args;
}

command_listing ParseCommands(const std::string& body) {
    command_listing out;
    std::string text = body, name, value;
    admin_command pending;
    std::string type_word;
    while (NextItem(text, name, value)) {
        if (name == "name") {
            pending.name = value;
        } else if (name == "cmd") {
            pending.cmd = value;
        } else if (name == "type") {
            type_word = value;
        } else if (name == "help") {
            pending.help = value;
            // The kind is settled only here, so a "type" line has to precede "help"; a missing or
            // unknown word gives 2.
            pending.type = type_word == "cmd" ? 1 : 2;
            if (pending.name.empty()) {
                ++out.skipped;
                LogInfo("A manager command without a name was left out");
            } else {
                out.commands.push_back(pending);
            }
            pending = admin_command{};
            type_word.clear();
        }
    }
    return out;
}

// Takes leading digits and blanks, then looks at the next character for the unit. " 5 m" gives
// 5120, "12 34" stops at the inner blank and gives 12, and text without a leading number gives 0.
int LogSizeKilobytes(const std::string& text) {
    std::string t = text.substr(0, 99);
    size_t i = 0;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == ' ')) ++i;
    bool mega = i < t.size() && (t[i] == 'm' || t[i] == 'M');
    t.resize(i);
    size_t s = t.find_first_not_of(' ');
    long long n = 0;
    for (size_t k = s == std::string::npos ? t.size() : s; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]));
         ++k) {
        n = n * 10 + (t[k] - '0');
        // n is at most 20000009 here, so the product with 1024 still fits a long long. The final
        // cap makes "3000M" 2000000.
        if (n > 2000000) break;  // far past any log; keeps the product in range
    }
    if (mega) n *= 1024;
    return n > 2000000 ? 2000000 : static_cast<int>(n);
}

std::string LogBodyShown(const std::string& body) {
    static const std::string head = "result success\r\n";
    return body.compare(0, head.size(), head) == 0 ? body.substr(head.size()) : body;
}

std::string CommandReportTitle(const std::string& header, const std::string& name) {
    std::string file = GetHeaderItem(header, "xfilename");
    return file.empty() ? "Results of Command [" + name + "]" : file;
}

// With three hits, repeated calls for one text return 0, 1, 2, 0. The index is stored one past the
// hit shown and wrapped at the next call, because the number of hits may have changed by then. The
// test for no hits must come before the modulo, which cannot take zero.
int SearchStep(search_state& s, const std::string& text, int hits) {
    if (text != s.last_search) s.match_index = 0;
    if (hits <= 0) return -1;
    s.match_index %= hits;
    int shown = s.match_index;
    s.last_search = text;
    s.match_index = shown + 1;
    return shown;
}

}  // namespace cl
