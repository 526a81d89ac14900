// Every form of the browser's template set posts to the server program and
// names a command the server runs: a form with an empty or wrong action posts
// to the page's own address, whose query then chooses the command.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cmd.h"
#include "testsupport.h"

namespace {

// The template text as the server reads it: comment lines dropped, continued lines joined.
std::string page_text(const std::string& path) {
    std::string out, raw;
    std::istringstream in(ktest::read_file(path));
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw[0] == '#' && (raw.size() < 2 || raw[1] != '#')) continue;
        if (!raw.empty() && raw.back() == '\\') out += raw.substr(0, raw.size() - 1);
        else out += raw + "\n";
    }
    return out;
}

// The texts a value may show: both branches of a conditional around it.
std::vector<std::string> alternatives(const std::string& text) {
    static const std::regex cond(R"(^\|\|ifn?def\|\|[^|]+\|\|(.*)\|\|else\|\|(.*)\|\|endif\|\|$)");
    std::smatch m;
    if (std::regex_match(text, m, cond)) return {m[1].str(), m[2].str()};
    return {text};
}

// Command words a name or value stands for; a page value in it is one of those the server sets.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& a : alternatives(text)) {
        const std::string append = "||admin_cmd_append||";
        const size_t at = a.find(append);
        if (at == std::string::npos) {
            out.push_back(a);
            continue;
        }
        for (const char* v : {"", "_admin"}) out.push_back(a.substr(0, at) + v + a.substr(at + append.size()));
    }
    return out;
}

std::string attr(const std::string& tag, const std::string& name) {
    std::smatch m;
    if (std::regex_search(tag, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return m[1].str();
    return "";
}

struct form_check {
    std::string where;
    std::vector<std::string> faults;
};

// Values of cmd that a command named by another field reads (the groups list's bulk deletion).
const std::vector<std::string> read_by_command = {"delete_groups"};

form_check check_form(const std::string& open_tag, const std::string& body) {
    form_check r;
    const std::string action = attr(open_tag, "action");
    static const std::vector<std::string> programs = {"||program||", "||admin_program||",
                                                      // the user's home server, which may be another
                                                      "||host_ref||"};
    std::vector<std::string> commands, unknown;
    for (const std::string& a : alternatives(action)) {
        // A change link the server builds (a value named ..._ref) is the program with its command.
        if (std::regex_match(a, std::regex(R"(\|\|[a-z_0-9]+_ref\|\|)"))) {
            commands.push_back(a);
            continue;
        }
        const std::string base = a.substr(0, a.find('?'));
        if (std::find(programs.begin(), programs.end(), base) == programs.end())
            r.faults.push_back("action \"" + action + "\" is not the program");
        std::smatch m;
        if (std::regex_search(a, m, std::regex(R"([?&](amp;)?cmd=([a-z_0-9]+))"))) {
            if (cmd_word_known(m[2].str().c_str())) commands.push_back(m[2].str());
            else unknown.push_back(m[2].str());
        }
    }
    // A field named after a command carries it too (a choice list whose name is the command).
    const std::regex control("<(input|button|select)\\b[^>]*>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), control); it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        const std::string type = attr(tag, "type"), name = attr(tag, "name"), value = attr(tag, "value");
        const bool submit = type == "submit" || type == "image" || (it->str(1) == "button" && type != "button");
        if (name == "cmd" && (type == "hidden" || submit)) {
            for (const std::string& w : words(value)) {
                if (std::find(read_by_command.begin(), read_by_command.end(), w) != read_by_command.end()) continue;
                (cmd_word_known(w.c_str()) ? commands : unknown).push_back(w);
            }
        } else if ((submit || it->str(1) == "select" || type == "hidden") && !name.empty()) {
            for (const std::string& w : words(name))
                if (cmd_word_known(w.c_str())) commands.push_back(w);
        }
    }
    for (const std::string& w : unknown) r.faults.push_back("command \"" + w + "\" is unknown");
    if (commands.empty()) r.faults.push_back("names no command the server knows");
    return r;
}

TEST(FormCommands, EveryFormPostsToTheProgramWithAKnownCommand) {
    namespace fs = std::filesystem;
    // The forum list is read without a login, at its own address; the
    // manager command list's buttons carry the words of the command table.
    // The page that asks again sends the fields of the request it stands for.
    const std::vector<std::string> elsewhere = {"list_forums.htm", "manager_commands.htm", "confirm.htm"};
    int forms = 0;
    std::vector<std::string> faults;
    for (const auto& e : fs::directory_iterator(fs::path(ktest::source_dir()) / "tpl")) {
        const std::string file = e.path().filename().string();
        if (e.path().extension() != ".htm" ||
            std::find(elsewhere.begin(), elsewhere.end(), file) != elsewhere.end())
            continue;
        const std::string text = page_text(e.path().string());
        const std::regex form("(<form\\b[^>]*>)([\\s\\S]*?)</form>");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), form); it != std::sregex_iterator(); ++it) {
            // The empty form that buttons inside another form send to their own change links.
            if (attr(it->str(1), "id") == "post_link") {
                const std::regex button("<button\\b[^>]*\\bform=\"post_link\"[^>]*>");
                int buttons = 0;
                for (auto b = std::sregex_iterator(text.begin(), text.end(), button); b != std::sregex_iterator(); ++b) {
                    buttons++;
                    if (!std::regex_match(attr(b->str(), "formaction"), std::regex(R"(\|\|[a-z_0-9]+_ref\|\|)")))
                        faults.push_back(file + ": " + b->str() + ": formaction is not a change link");
                }
                if (!buttons) faults.push_back(file + ": the form post_link is sent by no button");
                continue;
            }
            forms++;
            form_check r = check_form(it->str(1), it->str(2));
            for (const std::string& f : r.faults) faults.push_back(file + ": " + it->str(1) + ": " + f);
        }
    }
    EXPECT_GT(forms, 30);
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The check itself: what it must refuse.
TEST(FormCommands, CheckRefusesEmptyActionsAndUnknownCommands) {
    const struct {
        const char* open;
        const char* body;
        bool ok;
    } cases[] = {
        {"<form method=\"post\" action=\"||program||\">", "<input type=\"hidden\" name=\"cmd\" value=\"cmd_friends\">",
         true},
        {"<form method=\"post\" action=\"\">", "<input type=\"hidden\" name=\"cmd\" value=\"cmd_friends\">", false},
        {"<form method=\"post\">", "<input type=\"submit\" name=\"r_newgroup\" value=\"Save\">", false},
        {"<form method=\"post\" action=\"||program||\">", "<input type=\"hidden\" name=\"cmd\" value=\"no_such_cmd\">",
         false},
        {"<form method=\"post\" action=\"||program||\">", "<input type=\"submit\" name=\"save\" value=\"Save\">", false},
        {"<form method=\"post\" action=\"||ifdef||a||||admin_program||||else||||program||||endif||\">",
         "<button type=\"submit\" name=\"r_newgroup\" value=\"1\">", true},
        {"<form method=\"post\" action=\"||program||\">",
         "<button type=\"submit\" name=\"cmd\" value=\"cmd_delete\">x</button>", true},
        {"<form method=\"post\" action=\"||program||\">",
         "<button type=\"submit\" name=\"cmd_ugroup_save||admin_cmd_append||\" value=\"save\">", true},
    };
    for (const auto& c : cases) {
        form_check r = check_form(c.open, c.body);
        EXPECT_EQ(r.faults.empty(), c.ok) << c.open << c.body << (r.faults.empty() ? "" : r.faults[0]);
    }
}

} // namespace
