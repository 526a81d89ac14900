/*
 * Keeps a discussion group's articles and the ordered records that refer to them, and fills both
 * from the server's list replies. GetItems or DownloadThread raises a pending flag and sends; one
 * of three static callbacks lowers it and passes the body on to ReadItems, which opens, fills and
 * closes entries line by line. The articles vector owns the articles and records only point at
 * them, so clearing the list keeps the articles. Callbacks carry this object as a bare pointer, so
 * waiting requests must be cancelled before it is destroyed.
 */
#include "core/discussion_items.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

namespace {

// One ':' field of an entry's numbers; empty or not a number gives the default.
int Field(std::string& rest, int fallback) {
    if (rest.empty()) return fallback;
    // Takes the front field off rest, so successive calls walk through the value. A -1 from
    // WholeNumber counts as unreadable unless the text really is -1: with a default of 1, "x"
    // gives 1 and "-1" gives -1.
    const std::string text = NextValueFrom(rest);
    const int v = WholeNumber(text);
    return v == -1 && text != "-1" ? fallback : v;
}

}  // namespace

DiscussionItems::DiscussionItems(const group& g) : hid(g.hid), gid(g.gid), group_record(g) {
    auto* placeholder = new ArticleItem(g);
    articles.push_back(placeholder);
}

DiscussionItems::~DiscussionItems() {
    // Nothing that still waits may come back to this object.
    for (ArticleItem* a : articles) a->CancelGet(&DiscussionItems::DownloadAllCallback, this);
    CancelListRequests();
    DeleteItems();
    for (ArticleItem* a : articles) delete a;
}

void DiscussionItems::CancelListRequests() {
    if (!hooks.cancel) return;
    // These are the callbacks GetItems and DownloadThread hand to hooks.get. Another list callback
    // would have to be named here too, or its reply could reach a destroyed object.
    for (ArticleReplyFn fn : {&GetItemsCallbackM, &GetItemsCallbackF, &GetItemsCallbackT}) hooks.cancel(fn, this);
}

void DiscussionItems::Status(int panel, const std::string& text) {
    if (hooks.status_text) hooks.status_text(panel, text);
}

// Looking up before creating keeps one article per number, so a list read again updates the
// article already held instead of replacing it. A new one takes can_post and the rating display as
// they stand at this moment.
ArticleItem* DiscussionItems::GetArticleItem(int number) {
    for (ArticleItem* a : articles)
        if (a->item_num == number) return a;
    auto* a = new ArticleItem(group_record);
    a->item_num = number;
    a->can_post = can_post;
    a->show_ratings = hooks.show_ratings ? hooks.show_ratings() : show_ratings;
    articles.push_back(a);
    return a;
}

// Ownership passes to the caller, who must delete the article; null means it was not held here.
// Its download callback is cancelled because the article may outlive this object, and the records,
// which stay listed, lose their pointer to it.
ArticleItem* DiscussionItems::ReleaseArticle(ArticleItem* article) {
    const auto at = std::find(articles.begin(), articles.end(), article);
    if (at == articles.end()) return nullptr;
    articles.erase(at);
    article->CancelGet(&DiscussionItems::DownloadAllCallback, this);
    for (item_node* n = item_nodes; n; n = n->next)
        if (n->item == article) n->item = nullptr;
    return article;
}

item_node* DiscussionItems::NewGroupItem() {
    auto* n = new item_node;
    n->item = GetArticleItem(-1);
    return n;
}

bool DiscussionItems::IsBefore(const item_node* a, const item_node* b) { return a->number < b->number; }

// Takes ownership of node: it is linked in, or deleted when its number is already listed, so after
// false the pointer must not be used. Ascending numbers let the walk stop at the first higher one
// and still catch a duplicate. Adding 7 to 5 and 9 stops at 9 with after at 5, and 7 is linked
// between them.
bool DiscussionItems::AddItemToList(item_node* node) {
    if (node->reply == -1 && node->orig >= 0) node->reply = node->orig;
    item_node* after = nullptr;  // the last record that comes before node
    for (item_node* n = item_nodes; n; n = n->next) {
        if (n->number == node->number) {
            delete node;
            return false;
        }
        if (!IsBefore(n, node)) break;
        after = n;
    }
    node->prev = after;
    node->next = after ? after->next : item_nodes;
    if (node->next) node->next->prev = node;
    else last_node = node;
    if (after) after->next = node;
    else item_nodes = node;
    return true;
}

void DiscussionItems::DeleteItems() {
    for (item_node* n = item_nodes; n;) {
        item_node* next = n->next;
        delete n;
        n = next;
    }
    item_nodes = last_node = nullptr;
    // popup_node may point at a record just freed, and first_item must not go on naming the lowest
    // number of a list that is gone.
    popup_node = nullptr;
    first_item = -1;
}

// ---- Requests

std::string DiscussionItems::GetItemsArgs(int page_top, const list_options& o) {
    // Building the arguments also changes state: a changed min_rating is sent once and its mark
    // cleared, and the tab's more flag drops until a reply sets it again. Call this only for a
    // request that is about to be sent.
    std::string args;
    AddArgs(args, "hid", hid);
    AddArgs(args, "gid", gid);
    AddArgs(args, o.unread_only ? "show_read_items_no" : "show_read_items_yes", "true");
    // An older page never filters by unread threads.
    AddArgs(args, o.unread_threads_only && page_top == 0 ? "unread_threads_only_yes" : "unread_threads_only_no",
            "true");
    AddArgs(args, o.watched_only ? "watched_threads_only_yes" : "watched_threads_only_no", "true");
    AddArgs(args, o.show_ignored ? "show_ignored_threads_yes" : "show_ignored_threads_no", "true");
    if (min_rating_changed) AddArgs(args, "set_min_rating", min_rating);
    min_rating_changed = false;
    AddArgs(args, o.unmoderated_only ? "show_only_unmoderated_items_yes" : "show_only_unmoderated_items_no", "true");
    if (messages_tab) {
        AddArgs(args, "cmd", "group_items");
        more_items = false;
    } else {
        AddArgs(args, "r_files_search", "Files");
        more_files = false;
    }
    if (!search_string.empty()) AddArgs(args, "search_string", search_string);
    AddArgs(args, "ismatchall", "ON");
    if (page_top > 0) AddArgs(args, "page_top", page_top);
    return args;
}

void DiscussionItems::GetItems(int page_top) {
    LogDebug("GetItems");
    // Messages and files have separate pending flags, so a request for one tab does not block the
    // other.
    if (messages_tab ? items_pending : files_pending) {
        LogDebug("Should not be able to get message when already doing so");
        return;
    }
    if (hooks.can_search && !hooks.can_search()) return;
    const std::string args = GetItemsArgs(page_top, hooks.options ? hooks.options() : list_options{});
    Status(0, alang_get("Downloading article headers"));
    const bool articles_list = messages_tab;
    // Pending before the send: a request that fails at once clears it again.
    (articles_list ? items_pending : files_pending) = true;
    ArticleReplyFn fn = articles_list ? &GetItemsCallbackM : &GetItemsCallbackF;
    // Without a get hook the callback runs at once with an empty header, which lowers the pending
    // flag and reads nothing.
    if (hooks.get) hooks.get(hid, args, fn, this);
    else fn(this, "", "");
    TabStatusUpdate();
}

// Asks for what lies below the lowest number listed: with first_item at 101 the request carries
// page_top 100.
void DiscussionItems::MoreButtonClick() { GetItems(messages_tab ? first_item - 1 : first_file - 1); }

void DiscussionItems::DownloadThread(int thread_item) {
    LogDebug("Downloading Thread");
    std::string args;
    AddArgs(args, "cmd_thread_items", "cmd_thread_items");
    AddArgs(args, "hid", hid);
    AddArgs(args, "gid", gid);
    AddArgs(args, "thread_item", thread_item);
    Status(0, alang_get("Downloading thread headers"));
    items_pending = true;
    if (hooks.get) hooks.get(hid, args, &GetItemsCallbackT, this);
    else GetItemsCallbackT(this, "", "");
    TabStatusUpdate();
}

void DiscussionItems::GetItemsCallbackM(void* context, const std::string& header, const std::string& body) {
    auto* self = static_cast<DiscussionItems*>(context);
    // Lowered before the reply is read, because the count line refreshed at its end shows this
    // flag, and a hook may already start the next request.
    self->items_pending = false;
    self->GetItemsCallback(header, body, true, false);
}

void DiscussionItems::GetItemsCallbackF(void* context, const std::string& header, const std::string& body) {
    auto* self = static_cast<DiscussionItems*>(context);
    self->files_pending = false;
    self->GetItemsCallback(header, body, false, false);
}

void DiscussionItems::GetItemsCallbackT(void* context, const std::string& header, const std::string& body) {
    auto* self = static_cast<DiscussionItems*>(context);
    self->items_pending = false;
    self->GetItemsCallback(header, body, true, true);
}

void DiscussionItems::GetItemsCallback(const std::string& header, std::string body, bool articles_list,
                                       bool thread) {
    LogDebug("GetItemsCallback");
    if (!header.empty()) {
        if (!Success(body)) {
            Status(1, body);
        } else {
            filling_list = true;
            Status(0, "");
            const bool more = ReadItems(body, articles_list, thread);
            if (articles_list) {
                // A thread reply says nothing about older pages, so more_items keeps its value.
                if (!thread) more_items = more;
                if (hooks.full_add_items) hooks.full_add_items();
            } else {
                more_files = more;
                if (hooks.add_file_items) hooks.add_file_items();
            }
            TabStatusUpdate();
            filling_list = false;
        }
    }
    if (hooks.show_item) hooks.show_item();
}

// ---- The reader

bool DiscussionItems::ReadItems(const std::string& body, bool articles_list, bool thread) {
    // Works as a small state machine over name and value lines: item_data or group_item opens an
    // entry, the group_ lines fill it and group_title closes it. A group_item of 12, a bare
    // group_read and a group_title of Hello list record 12, mark article 12 read and give it that
    // title. Other names set the group's own rights and limits. The result is true only when an
    // ismore line was seen.
    std::string rest = body, name, value;
    bool more = false, rights = false;
    item_node* open = nullptr;  // the entry being read, none between entries
    int attach_target = 0;      // the file number the next group_attach names; 0 none
    // The open entry's article, none for a number below 0 (the place-holder stays untouched).
    auto article = [&]() -> ArticleItem* { return open && open->number >= 0 ? open->item : nullptr; };
    auto open_entry = [&](int number) {
        if (open) {
            LogDebug("Entry %d not closed", open->number);
            delete open;
        }
        open = NewGroupItem();
        open->number = number;
        if (number >= 0) open->item = GetArticleItem(number);
        attach_target = 0;
    };
    while (UtilNextLine(rest, name, value, true)) {
        if (name.empty()) name.swap(value);  // a bare name: its value is empty
        if (name == "can_mod") {
            // Rights go by whether a value is there: any text grants, even "0", an empty value
            // takes the right away, and a right without a line keeps its last state.
            can_mod = !value.empty();
            rights = true;
        } else if (name == "can_moderate") {
            can_moderate = !value.empty();
            rights = true;
        } else if (name == "can_add") {
            can_add = !value.empty();
            rights = true;
        } else if (name == "can_post") {
            can_post = !value.empty();
            rights = true;
        } else if (name == "max_file_size") {
            const int v = WholeNumber(value);
            max_file_size = v == -1 && value != "-1" ? 0 : v;
            group_record.value_c = max_file_size;
        } else if (name == "show_ratings") {
            show_ratings = !value.empty();
        } else if (name == "min_rating") {
            const int v = WholeNumber(value);
            min_rating = v == -1 && value != "-1" ? 0 : v;
        } else if (name == "min_dif_ratings") {
            const int v = WholeNumber(value);
            if (hooks.min_dif_ratings) hooks.min_dif_ratings(v == -1 && value != "-1" ? 3 : v);
        } else if (name == "intro") {
            intro = value;
            rights = true;
        } else if (name == "ismore") {
            more = true;
        } else if (name == "item_data") {
            std::string f = value;
            const int number = Field(f, -1);
            // Declarators are evaluated from left to right and each Field call consumes one field,
            // so this order is the order in the reply and must not be rearranged. A short value
            // leaves the rest at the defaults: "12:10" gives orig 10, reply -1, real 1, read 0 and
            // accepted 1.
            const int orig = Field(f, -1), reply = Field(f, -1), real = Field(f, 1);
            const int read = Field(f, 0), accepted = Field(f, 1), rating = Field(f, -1);
            const int watching = Field(f, 0), thread_id = Field(f, 0), ignoring = Field(f, 0);
            open_entry(number);
            open->orig = orig;
            open->reply = reply;
            open->real = real != 0;
            if (ArticleItem* a = article()) {
                a->is_read = read != 0;
                a->accepted = accepted != 0;
                a->rating = rating;
                a->is_watching = watching != 0;
                a->thread_id = thread_id;
                a->is_ignoring = ignoring != 0;
                a->can_moderate = can_moderate;
            }
        } else if (name == "group_item") {
            open_entry(WholeNumber(value));
        } else if (!open) {
            // An entry line with no open entry: nothing to apply it to.
            if (name.rfind("group_", 0) == 0) LogDebug("Ignoring %s outside an entry", name.c_str());
        } else if (name == "group_orig") {
            open->orig = WholeNumber(value);
        } else if (name == "group_reply") {
            open->reply = WholeNumber(value);
        } else if (name == "group_from") {
            if (ArticleItem* a = article(); a && open->real) a->from = ParseUser(value);
        } else if (name == "group_read") {
            if (ArticleItem* a = article()) a->is_read = true;
        } else if (name == "group_date") {
            if (ArticleItem* a = article()) a->date = value;
        } else if (name == "group_rec_num") {
            attach_target = 0;
            const int fid = WholeNumber(value);
            ArticleItem* a = article();
            // A list read again names the same files, so a known number adds nothing and leaves
            // attach_target at 0, and the group_attach after it is ignored. New ones go in front:
            // files 7 and then 8 end up as 8, 7.
            if (a && fid > 0 &&
                std::none_of(a->attachments.begin(), a->attachments.end(),
                             [fid](const MessageAttachment& m) { return m.value == fid; })) {
                MessageAttachment m;
                m.value = fid;
                a->attachments.insert(a->attachments.begin(), m);
                attach_target = fid;
            }
        } else if (name == "group_real") {
            if (value.empty()) open->real = 0;
        } else if (name == "group_attach") {
            if (ArticleItem* a = article(); a && attach_target > 0)
                for (MessageAttachment& m : a->attachments)
                    if (m.value == attach_target) m.name = value;
            attach_target = 0;
        } else if (name == "group_title") {
            item_node* node = open;
            // The entry counts as closed from here, so the clean-up after the loop cannot delete
            // the node a second time.
            open = nullptr;
            if (ArticleItem* a = node->number >= 0 ? node->item : nullptr)
                a->title = value + (a->accepted ? "" : a->not_accepted_text);
            if (node->real) {
                // Whichever of the two is missing takes the other's number; when both are -1 they
                // stay so.
                if (node->reply == -1) node->reply = node->orig;
                if (node->orig == -1) node->orig = node->reply;
            }
            if (node->number < 0) {
                LogDebug("Ignoring invalid item");
                delete node;
            } else if (articles_list) {
                // first_item follows the lowest real number of the pages only. If a page gave 80
                // to 100 and a thread brought 12, counting the 12 would make the next page start
                // at 11 and skip 13 to 79.
                if (!thread && node->real && (first_item == -1 || first_item > node->number))
                    first_item = node->number;
                AddItemToList(node);
            } else {
                // The record lives only for this call, so the hook must not keep the node; the
                // article stays in articles.
                if (hooks.add_file_item) hooks.add_file_item(node->item, node);
                delete node;
            }
        }
    }
    if (open) {
        LogDebug("Entry %d not closed", open->number);
        delete open;
    }
    // Told once after the whole body, however many rights lines came, so the hook sees them
    // complete.
    if (rights && hooks.rights_changed) hooks.rights_changed();
    return more;
}

// ---- Counts

bool DiscussionItems::MoreEnabled() const {
    // The lowest number has to be above 1, since the next page starts at that number less one.
    return messages_tab ? first_item > 1 && more_items : first_file > 1 && more_files;
}

std::string DiscussionItems::CountText() const {
    return LangAnsiStringf("%d Items (%d unread)", total_count, total_count - read_count);
}

void DiscussionItems::TabStatusUpdate() {
    // Both counts are worked out afresh, which also picks up a tab change. messages_tab is
    // refreshed before the branch because the branch, the pending flag and the More state all
    // depend on it.
    read_count = 0;
    total_count = 0;
    messages_tab = hooks.messages_tab_active ? hooks.messages_tab_active() : true;
    if (messages_tab) {
        total_count = article_count;
        const std::vector<item_node*> nodes = hooks.tree_order ? hooks.tree_order() : std::vector<item_node*>{};
        auto counts = [](const item_node* n) { return n->real && n->item && n->item->is_read; };
        if (hooks.tree_order) {
            read_count = static_cast<int>(std::count_if(nodes.begin(), nodes.end(), counts));
        } else {
            for (const item_node* n = item_nodes; n; n = n->next) read_count += counts(n) ? 1 : 0;
        }
    } else {
        file_count = static_cast<int>(files.size());
        total_count = file_count;
        read_count = static_cast<int>(
            std::count_if(files.begin(), files.end(), [](const ArticleItem* a) { return a && a->is_read; }));
    }
    UpdateCountStatus();
}

void DiscussionItems::UpdateCountStatus() {
    const bool busy = messages_tab ? items_pending : files_pending;
    if (hooks.count_status) hooks.count_status(CountText(), !busy, MoreEnabled());
}

// ---- Articles deleted elsewhere

void DiscussionItems::SetDeletedList(const std::string& list) {
    LogDebug("deleted_list=[%s]", list.c_str());
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t start = list.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) break;
        std::size_t stop = list.find_first_of(" \t\r\n", start);
        if (stop == std::string::npos) stop = list.size();
        const int number = std::max(0, WholeNumber(list.substr(start, stop - start)));
        // Moved on before the test below, or an unusable word would be read for ever. In "12 x 15"
        // the x gives 0 and is skipped, while 12 and 15 are looked up.
        at = stop;
        if (number <= 0) continue;
        LogDebug("deleting article [%d]", number);
        for (ArticleItem* a : articles)
            // One already marked keeps its title as it is.
            if (a->item_num == number && !a->deleted) a->SetDeleted(false);
    }
    if (hooks.redraw_tree) hooks.redraw_tree();
}

// ---- Download All

void DiscussionItems::DownloadAll() {
    if (downloading_all) return;
    LogDebug("Downloading all articles...");
    download_all_total = download_all_done = download_all_failed = 0;
    if (!messages_tab) return;
    std::vector<ArticleItem*> wanted;
    auto want = [&](const item_node* n) {
        if (n->real && n->item && n->item->item_num != -1 && !n->item->Downloaded()) wanted.push_back(n->item);
    };
    if (hooks.tree_order) {
        for (const item_node* n : hooks.tree_order()) want(n);
    } else {
        for (const item_node* n = item_nodes; n; n = n->next) want(n);
    }
    if (wanted.empty()) return;
    // The total is fixed before the first request, because a callback may come at once: with a
    // total counted along the way, the first reply would look like the last.
    download_all_total = static_cast<int>(wanted.size());
    downloading_all = true;
    Status(0, alang_get("Downloading All Articles"));
    Status(1, LangAnsiStringf("Got %d of %d", download_all_done, download_all_total));
    // All at once; the connection manager queues them.
    for (ArticleItem* a : wanted) a->GetArticle(nullptr, &DiscussionItems::DownloadAllCallback, this);
}

void DiscussionItems::DownloadAllCallback(void* context, bool success, int) {
    auto* self = static_cast<DiscussionItems*>(context);
    (success ? self->download_all_done : self->download_all_failed)++;
    self->DownloadAllProgress();
}

void DiscussionItems::DownloadAllProgress() {
    const int done = download_all_done, failed = download_all_failed, total = download_all_total;
    // Failures count towards the end too: of 10 articles, 8 done and 2 failed finish the run, so a
    // failed one cannot keep it open.
    if (done + failed >= total) {
        downloading_all = false;
        Status(0, failed > 0 ? LangAnsiStringf("Downloaded %d Articles (%d failed)", done, failed)
                             : LangAnsiStringf("Downloaded %d Articles", done));
        Status(1, "");
        return;
    }
    Status(0, alang_get("Downloading All Articles"));
    Status(1, failed > 0 ? LangAnsiStringf("Got %d of %d (%d failed)", done, total, failed)
                         : LangAnsiStringf("Got %d of %d", done, total));
}

void DiscussionItems::CancelDownloadAll() {
    if (!downloading_all) return;
    downloading_all = false;
    Status(0, alang_get("Downloading All Articles"));
    Status(1, alang_get("Canceled"));
}

void DiscussionItems::CancelAllGets(ArticleCallback callback, void* context) {
    for (ArticleItem* a : articles) {
        // The caller's callback is optional; this object's own download callback is cancelled
        // either way.
        if (callback) a->CancelGet(callback, context);
        a->CancelGet(&DiscussionItems::DownloadAllCallback, this);
        // A rating answered after the window went reaches nobody.
        if (a->rating_context == context) a->rating_callback = nullptr;
    }
    CancelListRequests();
    // A cancelled request no longer reaches the callback that lowers these, and a flag left up
    // would make GetItems refuse from then on.
    items_pending = files_pending = false;
}

}  // namespace cl
