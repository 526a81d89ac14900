// A discussion window's article road without widgets: the list requests
// (a page, a thread, a page of files), the reader that turns their reply
// lines into item_node records and ArticleItem objects, the group's rights
// and settings that ride on every list reply, paging backwards, the count
// line and the request buttons, articles deleted elsewhere, and Download
// All. The window owns one DiscussionItems and sets its view hooks.
#pragma once

#include "core/article_item.h"
#include "core/records.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cl {

// One listed article (or, on the Files tab, one attached file while it is read).
struct item_node {
    ArticleItem* item = nullptr;  // owned by the window's articles, never by the node
    int orig = -1;                // first article of the thread, as received; -1 not given
    int reply = -1;               // the article this one answers, as received; -1 none
    int number = -1;
    int unread_replies = 0;
    int root = -1;
    int parent = -1;
    int key = -1;
    int real = 1;  // 0: a placeholder entry, not counted, not fetched
    int added = 0;
    int expanded = 0;
    int first_add = 1;
    item_node* next = nullptr;
    item_node* parent_node = nullptr;
    item_node* root_node = nullptr;
    item_node* prev = nullptr;
    void* tree_node = nullptr;  // the view's node that shows this record
};

// The menu checks a list request carries (the Options menu).
struct list_options {
    bool unread_only = false;          // "Show Unread Articles Only"
    bool unread_threads_only = false;  // "Show Threads With Unread Articles Only"
    bool watched_only = false;         // "Show Watched Threads Only"
    bool show_ignored = false;         // "Show Ignored Threads"
    bool unmoderated_only = false;     // "Show Un-Moderated Articles Only"
};

// What the reader and the counters ask of the window; unset ones do nothing.
struct discussion_hooks {
    // A GET to host hid with the window's status bar; the reply goes to fn(context, ...).
    std::function<void(int hid, const std::string& args, ArticleReplyFn fn, void* context)> get;
    std::function<void(ArticleReplyFn fn, void* context)> cancel;  // withdraws such a request
    std::function<void(int panel, const std::string& text)> status_text;  // the window's status bar
    std::function<list_options()> options;
    // False refuses a page request (a request for the active list is outstanding, or searching).
    std::function<bool()> can_search;
    // The group's rights as a reply sets them (menu items enabled or shown).
    std::function<void()> rights_changed;
    std::function<void(int min_dif_ratings)> min_dif_ratings;  // the average-rating hint
    // The tree rebuilt from item_nodes (filters, links, nodes); sets article_count.
    std::function<void()> full_add_items;
    std::function<void()> redraw_tree;
    std::function<void()> show_item;  // the viewer pane refreshed
    // A file entry of the Files tab (the entry's article) and the end of a file page.
    std::function<void(ArticleItem* article, item_node* node)> add_file_item;
    std::function<void()> add_file_items;
    // The nodes of the tree in tree order; unset: item_nodes in list order.
    std::function<std::vector<item_node*>()> tree_order;
    // The active page is the Messages tab (true unset).
    std::function<bool()> messages_tab_active;
    // The count line and the buttons: (count text, request buttons enabled, More enabled).
    std::function<void(const std::string& count, bool enabled, bool more)> count_status;
    // Whether ratings are shown for new articles (group setting and preference); unset: show_ratings.
    std::function<bool()> show_ratings;
};

class DiscussionItems {
public:
    explicit DiscussionItems(const group& g);
    // Frees the records and every article still held.
    ~DiscussionItems();
    DiscussionItems(const DiscussionItems&) = delete;
    DiscussionItems& operator=(const DiscussionItems&) = delete;

    discussion_hooks hooks;

    int hid = 0;
    int gid = 0;
    group group_record;
    bool messages_tab = true;
    bool items_pending = false;
    bool files_pending = false;
    bool filling_list = false;
    bool more_items = false;
    bool more_files = false;
    int first_item = -1;
    int first_file = -1;
    int min_rating = 0;
    bool min_rating_changed = false;
    std::string search_string;
    bool show_ratings = false;
    std::string intro;
    int max_file_size = 0;
    bool can_mod = false;
    bool can_moderate = false;
    bool can_add = false;
    bool can_post = false;
    item_node* item_nodes = nullptr;
    item_node* last_node = nullptr;
    // Every article of the window, owned here; the place-holder (-1) first.
    std::vector<ArticleItem*> articles;
    std::vector<ArticleItem*> files;  // one per line of the file list
    int article_count = 0;
    int file_count = 0;
    int total_count = 0;
    int read_count = 0;
    bool downloading_all = false;
    int download_all_total = 0;
    int download_all_done = 0;
    int download_all_failed = 0;
    item_node* popup_node = nullptr;

    // The article object for the number: found in articles, else made from
    // group_record (can_post, show_ratings) and appended.
    ArticleItem* GetArticleItem(int number);
    // Hands an article over (a viewer keeps it): it leaves articles, the caller frees it.
    ArticleItem* ReleaseArticle(ArticleItem* article);
    item_node* NewGroupItem();
    static bool IsBefore(const item_node* a, const item_node* b);
    // Into item_nodes in ascending number; a number already listed frees the record (false).
    bool AddItemToList(item_node* node);
    // Frees every record (articles stay); first_item -1.
    void DeleteItems();

    // The list request's arguments, in their order.
    std::string GetItemsArgs(int page_top, const list_options& o);
    void GetItems(int page_top);
    void CheckForNewItems() { GetItems(0); }
    void MoreButtonClick();
    void DownloadThread(int thread_item);
    static void GetItemsCallbackM(void* context, const std::string& header, const std::string& body);
    static void GetItemsCallbackF(void* context, const std::string& header, const std::string& body);
    static void GetItemsCallbackT(void* context, const std::string& header, const std::string& body);
    void GetItemsCallback(const std::string& header, std::string body, bool articles, bool thread);
    // Reads a success reply's lines (the body after "result success"); returns ismore.
    bool ReadItems(const std::string& body, bool articles, bool thread);

    // The count line "%d Items (%d unread)" and the request buttons.
    void TabStatusUpdate();
    void UpdateCountStatus();
    std::string CountText() const;
    bool MoreEnabled() const;

    void SetDeletedList(const std::string& list);

    void DownloadAll();
    static void DownloadAllCallback(void* context, bool success, int item_num);
    void CancelDownloadAll();
    // Closing: CancelGet of (callback, context) and of Download All's wait on
    // every article held, and a rating reply for that context reaches
    // nobody; the list requests are withdrawn too.
    void CancelAllGets(ArticleCallback callback, void* context);

private:
    void Status(int panel, const std::string& text);
    void CancelListRequests();
    void DownloadAllProgress();
};

}  // namespace cl
