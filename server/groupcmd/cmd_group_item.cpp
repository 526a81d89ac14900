/*
 * Shows one article with its attachments and carries out the commands around it: moving along its
 * thread, marking it, accepting it and showing the group's introduction. cmd_group_item_num checks
 * the rights, sets the page values and shows the template, which calls cmd_group_item_cb to write
 * the body. The two share group_gid and G, so both must be set before the template runs. The move
 * commands find a neighbour through thread_walk and then go through the same article page, so its
 * checks apply to them as well.
 */
#include "cmd_group_item.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_files.h"
#include "cmd_group_list.h"
#include "cmd_group_rate.h"
#include "cmd_post.h"
#include "cmd_user_ref.h"
#include "common.h"
#include "dir.h"
#include "dlib.h"
#include "emsg.h"
#include "group.h"
#include "ifile.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "member.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstring>
#include <string>

namespace {

constexpr int TEXT_BYTES = ITEM_READ_MAX; // an article's text as read for its page
constexpr int LINE_BYTES = 4999;  // one header or body line

// The article of the page being built (group_gid is its group); the body
// callback reads them.
struct {
    int item = 0;
    char text[TEXT_BYTES];
} G;

// The neighbour of num along the thread's previous (dir -1) or next link
// that the current user may see; with all set, the next linked one.
idx* thread_walk(int gid, int num, int all, int dir) {
    const idx* r = idx_read_item(gid, num);
    // A broken chain that links back could otherwise walk for ever.
    for (int steps = 0; r && steps < 1000000; steps++) {
        // Follows the links until an article may be seen. If 10 links to 11, which is still
        // waiting, and 11 to 12, an ordinary reader gets 12 and a caller with all set gets 11. A
        // link below 1 or to a missing article ends the walk with null.
        const int link = dir < 0 ? r->prev_in_thread : r->next_in_thread;
        if (link < 1) return nullptr;
        idx* n = idx_read_item(gid, link);
        if (!n) return nullptr;
        if (all || cmd_can_see_article(gid, n)) return n;
        r = n;
    }
    return nullptr;
}

int form_gid() { return form_find_int("gid"); }
int form_item() { return form_find_int("item"); }

// The header lines of text up to the first empty one as h_ values.
void set_header_values(const char* text) {
    char line[LINE_BYTES + 1];
    int at = 0;
    while (get_line_lf(text, &at, line, sizeof line) && line[0]) {
        char* colon = strchr(line, ':');
        // A line without a colon, such as a continued header, is passed over and does not end the
        // header part.
        if (!colon) continue;
        *colon = 0;
        const char* value = colon + 1;
        if (*value) value++; // past the blank after the colon
        // Lower case makes the page value's name independent of how the header was written:
        // "Subject: Hi" becomes h_subject with "Hi".
        strlwr(line);
        tpl_set(stringf("h_%s", line), value);
        if (strcmp(line, "date") == 0) tpl_set("h_date2", lang_covert_datetime(value));
    }
}

void set_neighbours(int gid, int item, int mod, int* neighbours) {
    if (const idx* p = prev_article(gid, item, mod)) {
        tpl_set_int("prev_article", p->item);
        tpl_set("is_prev_article", "true");
    }
    if (const idx* n = next_article(gid, item, mod)) {
        tpl_set_int("next_article", n->item);
        tpl_set("is_next_article", "true");
    }
    // True only if the thread has another article that this user may see. The caller uses the
    // result for the thread link and for deleting whole threads.
    const int before = prev_thread(gid, item, mod) != nullptr;
    const int after = next_thread(gid, item, mod) != nullptr;
    tpl_set_on("is_prev_thread", before);
    tpl_set_on("is_next_thread", after);
    *neighbours = before || after;
}

// One attachment of the body: a reply line for clients from 2.4a on, else
// page values, and for browsers an HTML link when the text does not hold it.
void show_attachment(int gid, const idx* r, int count, int fid) {
    const std::string name = ifile_name(gid, fid);
    const int64_t size = ifile_size(gid, fid);
    const std::string size_text = lib_bytes_string(size);
    // Attachment 1 with file number 7 gives "attach1 7:" followed by the encoded name, a colon and
    // the size. Each line starts with its own line break, so the body before it need not end in
    // one.
    if (is_halvex_client && halvex_client_version >= lib_version_to_int("2.4a")) {
        hprintf("\r\nattach%d %d:%s:", count, fid, lib_string_encode(name.c_str()));
        hprint(lib_string_encode(size_text.c_str()));
    } else {
        tpl_set_int("attach_fid", fid);
        tpl_set("attach_name", name.c_str());
        // An unknown or empty size sets no value.
        if (size > 0) tpl_set("attach_size", size_text.c_str());
    }
    tpl_set("attachment_winname", cmd_winname(name.c_str()));
    // An attachment already held in the text gets no second link, and the desktop client gets no
    // HTML.
    if (r->inline_ == 0 && !is_halvex_client) {
        // The link holds & between its parameters and the name can hold anything, so both are
        // encoded before they go into the markup.
        const std::string ref = lib_html_encode(ifile_ref2(gid, fid, cur_token));
        const std::string shown = lib_html_encode(name.c_str());
        hprintf("\r\n<br>\r\n%s: <a target=\"attach\" href=\"%s\">%s</a> (%s)\r\n\r\n", lang_get("Attachment"),
                ref.c_str(), shown.c_str(), size_text.c_str());
    }
}

// A move command: the article page of the neighbour, else the message.
void move(chan* c, idx* (*walk)(int, int, int), const char* none) {
    const int gid = form_gid(), item = form_item();
    const int mod = member_can_moderate(gid, cur_hid, cur_uid);
    // Passing the moderating right as the walk's last argument lets moderators land on waiting
    // articles, while others step over them.
    if (const idx* r = walk(gid, item, mod)) {
        cmd_group_item_num(c, gid, r->item);
        return;
    }
    cmd_okf(0, "%s", lang_get(none));
}

} // namespace

// ---- Article page ----

void cmd_group_item(chan* c) { cmd_group_item_num(c, form_gid(), form_item()); }

void cmd_group_item_num(chan*, int gid, int item) {
    // Stored for cmd_group_item_cb, which gets no numbers of its own and reads them while the
    // template is shown.
    group_gid = gid;
    G.item = item;
    if (!disc_check(gid)) return;
    tpl_set_group_name(host_id(), gid);
    tpl_set_int("gid", gid);
    tpl_set_int("hid", host_id());
    // 0 stands for no article chosen: a browser gets an empty page, the client a failed result.
    if (item == 0) {
        if (is_halvex_client) cmd_ok_lang(0, "No item selected");
        else tpl_show("g_noitem.htm");
        return;
    }
    tpl_set_int("item", item);
    tpl_set_on("can_delete", member_can_del_item(gid, item, cur_hid, cur_uid, 0));
    const int mod = member_can_moderate(gid, cur_hid, cur_uid);
    int neighbours = 0;
    set_neighbours(gid, item, mod, &neighbours);
    if (mod || isroot || user_can_delete_articles(cur_inf)) {
        // Deleting a whole thread is offered only if the thread has more than this article.
        tpl_set_on("can_delete_thread", neighbours);
        tpl_set("can_delete_from_sender", "true");
    }
    // A failed read is not reported here: the record below decides whether the article exists, and
    // the callback reports a text that cannot be read. Only the header values depend on len.
    const int len = item_get(gid, item, G.text, TEXT_BYTES);
    const idx* live = idx_read_item(gid, item);
    if (!live) {
        cmd_ok_langf(0, "Item (%d:%d) no longer exists - it has been deleted", gid, item);
        return;
    }
    // Copied because later calls look up article records again, and the values are needed down to
    // the end of the page.
    const idx r = *live;
    // The age limit is applied before any of the article's values are set, and it is asked for
    // moderators too.
    if (cmd_item_hide_old(gid, &r, cur_hid, cur_uid)) {
        cmd_ok(0, "That article is too old for you to view");
        return;
    }
    // An article waiting for acceptance is shown only to moderators and its
    // poster; to everybody else it is as if it were not there.
    if (!mod && !cmd_can_see_article(gid, &r)) {
        cmd_ok_langf(0, "Item (%d:%d) no longer exists - it has been deleted", gid, item);
        return;
    }
    if (!item_is_accepted(&r)) {
        tpl_set("not_accepted", "true");
        if (mod) tpl_set("can_moderate", "true");
    }
    const int thread = item_thread_id(&r);
    tpl_set_on("is_watching", member_get_watching(gid, cur_hid, cur_uid, thread));
    tpl_set_on("is_ignoring", member_get_ignoring(gid, cur_hid, cur_uid, thread));
    cmd_tpl_set_rating_data(gid, &r);
    tpl_set_on("show_ratings", cmd_group_show_ratings(gid));
    tpl_set_int("article_num", r.item);
    tpl_set_int("article_reply", r.reply);
    tpl_set_int("article_orig", r.orig);
    // A reply names the first article of its thread in orig, while a first article has none and
    // stands for itself: article 15 with orig 10 gives 10, and article 10 without an orig also
    // gives 10.
    const int start = r.orig >= 1 ? r.orig : r.item;
    if (neighbours && cmd_is_web_forum_mode()) tpl_setf("thread_ref", "%s/t%d", cmd_forum_ref(gid), item);
    else if (neighbours)
        tpl_set_cmd("thread_ref", "cmd_thread_items", "&gid=%d&thread_id=%d&thread_item=%d", gid, start, item);
    if (len > 0) set_header_values(G.text);
    tpl_set_callback_msg(cmd_group_item_cb);
    member_settings(gid);
    // Viewing in a browser counts as reading. The desktop client is not marked here; it can send
    // cmd_set_read.
    if (!is_halvex_client) member_set_read(gid, cur_hid, cur_uid, item, 1);
    cmd_tpl_set_same_window();
    tpl_reset("page_top");
    if (form_value_specified("no_next_focus")) tpl_set("no_next_focus", "true");
    tpl_set_on("can_edit", cmd_can_edit_article(gid, item));
    tpl_show("g_item.htm");
}

void cmd_group_item_cb(const char*) {
    const int gid = group_gid, item = G.item;
    // Reads the text afresh into the shared buffer, so the body does not rest on what the page
    // function left there. The error text is encoded for browsers only.
    if (item_get(gid, item, G.text, TEXT_BYTES) < 0) {
        const std::string why = is_halvex_client ? item_err() : lib_html_encode(item_err());
        hprintf("%s %d:%d %s\n", lang_get("Message not found"), gid, item, why.c_str());
        return;
    }
    const idx* live = idx_read_item(gid, item);
    if (!live) {
        hprintf("%s %d:%d\n", lang_get("Message not found"), gid, item);
        return;
    }
    const idx r = *live;
    char line[LINE_BYTES + 2];
    int at = 0;
    bool body = false, first = true;
    // The limit is two bytes below the size of the array, which leaves room for the line break
    // that strcat adds below.
    while (get_line_lf(G.text, &at, line, LINE_BYTES)) {
        if (!body) {
            // Header lines are skipped up to the first empty line. That line is dropped as well,
            // so output starts with the first body line.
            body = !line[0];
            continue;
        }
        if (is_halvex_client) {
            // The desktop client gets the lines joined by the line-break
            // escape: its value is the text itself, without the terminator
            // that every stored line carries.
            if (!first) hprint(lib_string_encode("\n"));
            hprint(lib_string_encode(line));
        } else {
            strcat(line, "\n");
            hprint(lib_html_replace(line));
        }
        first = false;
    }
    int fids[ITEM_MAX_FIDS];
    const int n = item_get_fids(&r, fids);
    // Attachments follow the body and are numbered from 1 in the order of the article's file list.
    for (int i = 0; i < n; i++) show_attachment(gid, &r, i + 1, fids[i]);
    hprint("\r\n");
}

// ---- Neighbours and moves ----

idx* prev_article(int gid, int item, int all) { return thread_walk(gid, item, all, -1); }
idx* next_article(int gid, int item, int all) { return thread_walk(gid, item, all, 1); }
// The thread moves follow the same links as the article moves; only the commands' messages differ.
idx* prev_thread(int gid, int item, int all) { return thread_walk(gid, item, all, -1); }
idx* next_thread(int gid, int item, int all) { return thread_walk(gid, item, all, 1); }

void cmd_prev_article(chan* c) { move(c, prev_article, "No previous Article"); }
void cmd_next_article(chan* c) { move(c, next_article, "No Next Article"); }
void cmd_prev_thread(chan* c) { move(c, prev_thread, "No Previous Thread"); }
void cmd_next_thread(chan* c) { move(c, next_thread, "No Next Thread"); }

// ---- Marks ----

void cmd_set_read(chan* c) {
    const int gid = form_gid();
    if (!disc_check(gid)) return;
    // Any number other than 0 means read; a missing or zero value marks as unread.
    const int value = form_find_int("read") ? 1 : 0;
    if (!form_find_int("all")) {
        member_set_read(gid, cur_hid, cur_uid, form_item(), value);
        cmd_ok_lang(1, "OK");
        return;
    }
    int lo = 0, hi = 0, tot = 0;
    // Marking everything needs the group's highest article number, hi. A group without a range is
    // refused before any mark is changed.
    if (!group_getrange(host_id(), gid, &lo, &hi, &tot)) {
        cmd_ok_langf(0, "Invalid Group (%d)\n", gid);
        return;
    }
    member_set_read_all(gid, cur_hid, cur_uid, hi, value);
    if (is_halvex_client) {
        cmd_ok_lang(1, "OK");
    } else if (form_value_specified("show_items")) {
        // A browser gets back the page it came from: the article list if the form asks for it,
        // else the menu, told by refresh_now to refresh.
        cmd_group_items(c, 1);
    } else {
        tpl_set("refresh_now", "true");
        cmd_group_menu(c);
    }
}

void cmd_set_accepted(chan* c) {
    const int gid = form_gid(), item = form_item();
    if (!disc_check(gid)) return;
    // Entering the group is not enough here; the moderating right is asked on top, before the
    // article is changed.
    if (!member_can_moderate(gid, cur_hid, cur_uid)) {
        cmd_ok(0, lang_get("You do not have permission to moderate this discussion"));
        return;
    }
    char msg[GROUP_TEXT_SIZE];
    const int ok = item_set_accepted(gid, item, 1, msg);
    if (!is_halvex_client) {
        cmd_group_item_num(c, gid, item);
        return;
    }
    if (ok) tpl_set("deleted", "true");
    else tpl_set("error", msg);
    tpl_show("deleted.htm");
}

namespace {
// Watch (which 0) or ignore (1) of the article's thread, for a reader of the group.
void set_thread_mark(chan* c, int on, int which) {
    const int gid = form_gid(), item = form_item();
    char why[GROUP_TEXT_SIZE];
    // Only a reader of the group gets a member record from the switch.
    if (!group_check2(gid, lang_get("discussion"), why, 0)) {
        cmd_ok(0, why);
        return;
    }
    // The mark is stored for the thread's original article, so it does not matter which reply the
    // user had open: set on 15 or on 10, it is the same mark when 10 began the thread.
    member_set_generic(gid, cur_hid, cur_uid, item_original(gid, item), on ? 1 : 0, which);
    if (is_halvex_client) cmd_ok(1, "OK");
    else cmd_group_item_num(c, gid, item);
}
} // namespace

void cmd_set_watch(chan* c, int on) { set_thread_mark(c, on, 0); }
void cmd_set_ignore(chan* c, int on) { set_thread_mark(c, on, 1); }

// ---- Introduction page ----

void cmd_group_intro_do(chan*, int gid) {
    // Taken over as a string of its own, because it is used only after several further calls.
    const std::string intro = group_get_intro(gid);
    const gdat* found = group_getrec(host_id(), gid);
    if (!found) {
        cmd_ok_lang(0, "Could not get group details");
        return;
    }
    const gdat g = *found;
    // The record must be read first: it tells whether the room right or the discussion right has
    // to be asked.
    if (!group_check(gid, "group", group_ischat(&g))) return;
    tpl_set("intro", intro.c_str());
    cmd_tpl_set_group(&g);
    if (const member* admin = cmd_group_administrator(gid)) {
        // Copied from the static member that cmd_group_administrator returns, which its next
        // successful call overwrites.
        const member a = *admin;
        tpl_set_int("admin_hid", a.hid);
        tpl_set_int("admin_uid", a.uid);
        tpl_set("admin_display", a.display);
        // Only an administrator with a user number gets a link, set raw because it is markup;
        // otherwise the name appears as plain text. If no administrator is found, none of these
        // values is set.
        if (a.uid >= 1) tpl_set_raw("admin_ref", cmd_user_html_ref(a.hid, a.uid, a.display));
        else tpl_set("admin_ref", a.display);
    }
    tpl_set_on("is_moderated", gdat_is_moderated(&g));
    tpl_set_on("is_encrypted", gdat_is_encrypted(&g));
    cmd_tpl_set_same_window();
    tpl_set_group_name(host_id(), gid);
    tpl_set("group_email", group_email_address(gid));
    tpl_show("g_intro.htm");
}

void cmd_group_intro(chan* c) { cmd_group_intro_do(c, form_gid()); }

// In forum mode the link is a path below the group's forum address, otherwise a command with the
// gid. The result is 1 in both cases.
int cmd_group_intro_ref(int gid) {
    if (cmd_is_web_forum_mode()) {
        tpl_setf("intro_ref", "%s/intro", cmd_forum_ref(gid));
    } else {
        tpl_set_cmd("intro_ref", "cmd_group_intro", "&gid=%d", gid);
    }
    return 1;
}

void cmd_tpl_set_item_target() {
    // The user's preference decides whether articles open in the window of the list or in one of
    // their own, named "vitem". In the second case the two flags are left alone, not cleared.
    if (cmd_user_item_self()) {
        tpl_set("item_target", "mivra");
        tpl_set("is_self_target", "true");
        tpl_set("is_same_window", "true");
    } else {
        tpl_set("item_target", "vitem");
    }
}
