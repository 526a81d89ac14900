// Probe command of the discussion window's thread tree: a list reply on
// standard input, read as an article page, then the tree's rows (one blank
// of indent for each level, the article number and its title) and the count
// line.
#include "core/prefs.h"
#include "core/thread_tree.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// threads [--recent-first] < reply lines
int probe_threads(int argc, char** argv) {
    int recent_first = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--recent-first") == 0)
            recent_first = 1;
        else
            return 2;
    }
    const std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    cl::DiscussionItems items{cl::group{}};
    cl::ThreadTree tree{items};
    tree.recent_first = recent_first;
    items.hooks.full_add_items = [&] { tree.FullAddItems(items.show_ratings && cl::Prefs().show_ratings, 0); };
    items.hooks.tree_order = [&] { return tree.TreeOrderNodes(); };
    items.GetItemsCallback("HTTP/1.1 200 OK", body, true, false);
    for (cl::thread_row* r : tree.TreeOrder()) {
        int level = 0;
        for (cl::thread_row* p = r->parent; p; p = p->parent) level++;
        const std::string title = r->data->item ? r->data->item->title : "";
        std::printf("%*s%d %s\n", level, "", r->data->number, title.c_str());
    }
    std::printf("%s\n", items.CountText().c_str());
    return 0;
}
PROBE_COMMAND("threads", "threads [--recent-first] < list reply lines", probe_threads);

}  // namespace
