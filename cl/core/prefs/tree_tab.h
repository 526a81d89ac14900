// The options tree's logic without widgets: the nodes a page control's
// captions make, the case-insensitive caption search and the match counter
// of the depth-first walk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cl {

// One node in building order: level 0 a root node, 1 a child of the last
// root node; data is the index of its page among all pages.
struct tree_tab_node {
    int level = 0;
    std::string text;
    int data = -1;
};

// The nodes for the pages (captions in page order; a page whose tab is not
// visible is left out). A caption without "-" is a root node, and a later
// "X - Y" joins it as " Y" (the root's name is "X" plus a blank); any other
// prefix before the first "-" makes a root node of its own, carrying the
// first page of its group.
std::vector<tree_tab_node> TreeTabNodes(const std::vector<std::string>& captions, const std::vector<bool>& visible);

// Position of pattern in text, case ignored; npos when absent. An empty
// pattern matches at 0 of a non-empty text; an empty text matches nothing.
std::size_t my_strstri(const std::string& text, const std::string& pattern);
bool IsMatchText(const std::string& text, const std::string& pattern);

// One match met by the walk: with counter below 0 the walk counts (counter
// goes down by one); with counter at 0 this match is the one wanted (true);
// above 0 an earlier match passes (counter goes down by one).
bool TreeTabCountMatch(int& counter);

// The result caption: format with two %d filled with number and total, at
// most 999 characters; a format that does not take two integers serves the
// default "Result %d of %d".
std::string TreeTabResultText(const std::string& format, int number, int total);

}  // namespace cl
