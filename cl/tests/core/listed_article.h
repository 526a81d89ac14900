// A listed article as the list reader hands it over, for the tree's and
// the commands' tests.
#pragma once

#include "core/discussion_items.h"

namespace cltest {

// The record of article number (thread start orig, answering reply; real 0
// a placeholder) with its article object; put into the list, the record
// as it is there (a number already listed is not put in twice).
inline cl::item_node* ListArticle(cl::DiscussionItems& items, int number, int orig, int reply, int real) {
    cl::item_node* n = items.NewGroupItem();
    n->item = items.GetArticleItem(number);
    n->number = number;
    n->orig = orig;
    n->reply = reply;
    n->real = real;
    items.AddItemToList(n);
    for (cl::item_node* at = items.item_nodes; at; at = at->next)
        if (at->number == number) return at;
    return nullptr;
}

}  // namespace cltest
