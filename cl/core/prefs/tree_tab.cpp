#include "core/tree_tab.h"

#include "core/log.h"
#include "core/text.h"

#include <cctype>
#include <cstdio>

namespace cl {

std::vector<tree_tab_node> TreeTabNodes(const std::vector<std::string>& captions, const std::vector<bool>& visible) {
    std::vector<tree_tab_node> nodes;
    std::string group;     // the running group name
    bool has_group = false; // whether a root node stands for it
    for (std::size_t i = 0; i < captions.size(); i++) {
        if (i < visible.size() && !visible[i]) continue;
        const std::string& cap = captions[i];
        const int data = static_cast<int>(i);
        LogDebug("adding page %d %s\n", data, cap.c_str());
        std::size_t dash = cap.find('-');
        if (dash == std::string::npos) {
            nodes.push_back({0, cap, data});
            group = !cap.empty() && cap.back() == ' ' ? cap : cap + " ";
            has_group = true;
            continue;
        }
        std::string prefix = cap.substr(0, dash), rest = cap.substr(dash + 1);
        // Without a root node yet there is nothing to join, even when the
        // prefix equals the empty starting name.
        if (!has_group || prefix != group) {
            nodes.push_back({0, prefix, data});
            group = prefix;
            has_group = true;
        }
        nodes.push_back({1, rest, data});
    }
    return nodes;
}

std::size_t my_strstri(const std::string& text, const std::string& pattern) {
    for (std::size_t at = 0; at < text.size(); at++) {
        std::size_t k = 0;
        while (k < pattern.size() && at + k < text.size() &&
               std::tolower(static_cast<unsigned char>(text[at + k])) ==
                   std::tolower(static_cast<unsigned char>(pattern[k])))
            k++;
        if (k == pattern.size()) return at;
    }
    return std::string::npos;
}

bool IsMatchText(const std::string& text, const std::string& pattern) {
    return my_strstri(text, pattern) != std::string::npos;
}

bool TreeTabCountMatch(int& counter) {
    if (counter == 0) return true;
    counter--;
    return false;
}

std::string TreeTabResultText(const std::string& format, int number, int total) {
    const char* f = TrustedFormat("Result %d of %d", format.c_str());
    char out[1000];
    std::snprintf(out, sizeof out, f, number, total);
    return out;
}

}  // namespace cl
