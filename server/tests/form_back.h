// What a browser sends back from a page's form, for tests that post the
// administrator's pages as they were shown.
#pragma once

#include <cctype>
#include <map>
#include <regex>
#include <string>

#include "common.h"

namespace formback {

inline std::string url_encoded(const std::string& text) {
    std::string out;
    for (unsigned char ch : text)
        out += isalnum(ch) ? std::string(1, static_cast<char>(ch)) : stringf("%%%02X", ch);
    return out;
}

// What a browser sends back from the form with this id: its text, hidden
// and password boxes, selected options and ticked boxes, then the changes.
inline std::string form_back(const std::string& page, const std::string& id,
                             const std::map<std::string, std::string>& changed) {
    const size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const std::string form = page.substr(at, page.find("</form>", at) - at);
    std::map<std::string, std::string> values;
    const std::regex input("<input\\b[^>]*>"), name("\\sname=\"([^\"]*)\""), value("\\svalue=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(form.begin(), form.end(), input); it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        std::smatch n, v;
        if (!std::regex_search(tag, n, name)) continue;
        auto in_tag = [&tag](const char* part) { return tag.find(part) != std::string::npos; };
        if ((in_tag("type=\"checkbox\"") || in_tag("type=\"radio\"")) && !in_tag(" checked")) continue;
        if (in_tag("type=\"submit\"")) continue;
        values[n[1].str()] = std::regex_search(tag, v, value) ? v[1].str() : "";
    }
    const std::regex select("<select name=\"([^\"]*)\"[^>]*>([\\s\\S]*?)</select>"),
        chosen("<option value=\"([^\"]*)\"[^>]*selected");
    for (auto it = std::sregex_iterator(form.begin(), form.end(), select); it != std::sregex_iterator(); ++it) {
        const std::string options = it->str(2);
        std::smatch c;
        if (std::regex_search(options, c, chosen)) values[it->str(1)] = c[1].str();
    }
    for (const auto& [k, v] : changed) values[k] = v;
    std::string body;
    for (const auto& [k, v] : values) body += (body.empty() ? "" : "&") + k + "=" + url_encoded(v);
    return body;
}

} // namespace formback
