// The help search: the query split into words and phrases and matched over
// the cached help pages outside their tags. The result list names only pages
// that hold a hit, with the count the page search gives, best first; the
// highlighter keeps the page's text.
//   input: the query on the first line, then pages separated by "\n##\n"
#include "support.h"

#include "cmd_admin.h"
#include "cmd_help.h"
#include "dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dmalloc.h"

namespace {

constexpr int MAX_PAGES = 6;

[[noreturn]] void finding(const char* what, const std::string& detail) {
    fprintf(stderr, "finding: %s\n%.400s\n", what, detail.c_str());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    static const std::string folder = [] {
        std::string page = cmd_cached_help("x.htm");
        std::string f = page.substr(0, page.rfind('/'));
        std::filesystem::create_directories(f);
        return f;
    }();
    fuzz::empty_folder(folder);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string query = input.substr(0, nl);
    std::vector<std::string> pages;
    for (size_t at = nl == std::string::npos ? input.size() : nl + 1; at <= input.size() && pages.size() < MAX_PAGES;) {
        size_t end = input.find("\n##\n", at);
        if (end == std::string::npos) end = input.size();
        pages.push_back(input.substr(at, end - at));
        at = end + 4;
    }
    for (size_t i = 0; i < pages.size(); i++) {
        // The last page also stands under a name the search never lists.
        const std::string name = i + 1 == pages.size() && i > 0 ? "search.htm" : "p" + std::to_string(i) + ".htm";
        fuzz::write_bytes(folder + "/" + name, reinterpret_cast<const uint8_t*>(pages[i].data()), pages[i].size());
    }

    cmd_help_search_words(query.c_str(), query.c_str());
    const int found = cmd_help_num_matches();
    std::vector<std::string> listed;
    for (int i = 0; i < found; i++) {
        const std::string ref = cmd_help_match_ref(i);
        const int count = cmd_help_match_count(i);
        if (count <= 0) finding("a page without a hit is listed", ref);
        if (i > 0 && count > cmd_help_match_count(i - 1)) finding("the list is not best first", ref);
        const size_t q = ref.find('?');
        if (q == std::string::npos || ref.compare(0, 1, "p") != 0) finding("a listed link names no page", ref);
        listed.push_back(ref.substr(0, q));
    }
    // The page search with the same words, page by page.
    std::string split = query.substr(0, 4999);
    char* words[10];
    int n = lib_word_split_with_phrases(split.c_str(), words, 10, 0);
    std::vector<std::string> kept(words, words + n);
    int lengths[10];
    for (int i = 0; i < n; i++) {
        words[i] = kept[i].data();
        lengths[i] = static_cast<int>(kept[i].size());
    }
    int pages_hit = 0;
    for (size_t i = 0; i < pages.size(); i++) {
        if (i + 1 == pages.size() && i > 0) break; // the page never listed
        const std::string name = "p" + std::to_string(i) + ".htm";
        const int hits = n ? cmd_html_file_search((folder + "/" + name).c_str(), words, lengths, n) : 0;
        int shown = 0;
        for (int k = 0; k < found; k++)
            if (listed[k] == name) shown = cmd_help_match_count(k) + (shown ? 1000000 : 0);
        if (shown != hits) finding("the list's count differs from the page's hits", name + " query " + query);
        pages_hit += hits > 0;
        // Highlighting adds marks around the hits and loses nothing of the text.
        const std::string text = pages[i].c_str();
        char* lit = cmd_highlight(text.c_str(), words, lengths, n);
        if (strlen(lit) < text.size()) finding("the highlighted page lost text", name);
        d_free(lit);
    }
    if (pages_hit != found) finding("the list holds other pages than those hit", query);
    cmd_help_free();
    return 0;
}
