#include "core/edit_menu.h"

#include "core/lang.h"
#include "core/text.h"

namespace cl::TMain {

std::vector<edit_entry> EditMenuEntries(const edit_menu_facts& f) {
    std::vector<edit_entry> out = {
        {alang_get("&Undo"), "Ctrl+Z", edit_action::undo},
        {"-", "", edit_action::separator},
        {alang_get("Cu&t"), "Ctrl+X", edit_action::cut},
        {alang_get("&Copy"), "Ctrl+C", edit_action::copy},
        {alang_get("&Paste"), "Ctrl+V", edit_action::paste},
        {alang_get("&Delete"), "", edit_action::del},
        {"-", "", edit_action::separator},
        {alang_get("&Select All"), "Ctrl+A", edit_action::select_all},
        {alang_get("&Quote Selected Text"), "Ctrl+Shift+Q", edit_action::quote},
        {alang_get("U&n-Quote Selected Text"), "Ctrl+Shift+W", edit_action::unquote},
    };
    if (!f.logged_in) return out;
    out.push_back({"-", "", edit_action::separator});
    out.push_back({LangAnsiStringf("%s Preferences...", f.program_name.c_str()), "Ctrl+Shift+P",
                   edit_action::preferences});
    if (f.is_admin) out.push_back({"-", "", edit_action::separator});
    if (f.is_admin || f.is_admin2)
        out.push_back({LangAnsiStringf("%s Server Configuration...", f.program_name.c_str()), "Ctrl+Shift+V",
                       edit_action::server_config});
    if (f.create_users) out.push_back({alang_get("&Create New User..."), "", edit_action::create_user});
    return out;
}

edit_states EditMenuStates(const edit_focus& c) {
    bool read_only = false, not_password = true, has_selection = true, memo = false;
    if (c.text_field) {
        memo = c.memo_or_rich;
        read_only = c.read_only;
        not_password = !c.password;
        has_selection = c.selection_length != 0;
    }
    if (c.list_box) has_selection = not_password = read_only = true;
    if (c.combo) {
        if (!c.combo_has_edit) read_only = true;
        else has_selection = has_selection && c.combo_selection_length != 0;
        not_password = true;
    }
    edit_states s;
    s.undo = c.text_field && c.can_undo;
    s.cut = c.text_field && !read_only && not_password && has_selection;
    s.copy = (c.text_field || c.chat_list || c.talk_list || c.list_box || c.combo) && not_password && has_selection;
    s.paste = (c.text_field || c.combo) && !read_only;
    s.del = s.cut;
    s.select_all = (c.text_field && not_password) || c.list_box;
    s.quote_enabled = has_selection;
    s.quote_visible = memo && !read_only;
    return s;
}

namespace {

std::vector<std::string> QuoteLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

}  // namespace

std::string QuoteText(const std::string& text, const std::string& prefix) {
    std::string out;
    for (const std::string& line : QuoteLines(text)) out += prefix + line + "\r\n";
    return out;
}

std::string UnQuoteText(const std::string& text, const std::string& prefix) {
    std::string out;
    for (const std::string& line : QuoteLines(text)) {
        const bool quoted = !prefix.empty() && line.compare(0, prefix.size(), prefix) == 0;
        out += (quoted ? line.substr(prefix.size()) : line) + "\r\n";
    }
    return out;
}

}  // namespace cl::TMain
