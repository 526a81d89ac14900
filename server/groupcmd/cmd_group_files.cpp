/*
 * Builds the paged list of a group's files and deletes single ones. r_files_up and r_files_down
 * only set a direction flag and hand over to r_files_search, which works out the top file number
 * and shows the template. The template then calls r_files_cb, which filters the files and fills
 * one row at a time. Both share group_gid and page_top, so these must be set before the page is
 * shown.
 */
#include "cmd_group_files.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_item.h"
#include "cmd_group_list.h"
#include "cmd_user_ref.h"
#include "common.h"
#include "emsg.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "safe.h"
#include "tpl.h"

#include <string>

namespace {

int page_size() {
    // A missing or senseless setting of 0 or less falls back to 50, so paging always moves.
    const int n = static_cast<int>(ini_get_int(INI_group_page_size));
    return n > 0 ? n : 50;
}

// One row of the list from a copy of the file's record.
void show_row(int gid, const ifile& f) {
    char date[GROUP_TEXT_SIZE];
    // The date comes from the article's header, as the row has none of its own; "unknown" stands
    // in when the header is missing or empty.
    if (!item_get_header(gid, f.item, "date", date, sizeof date) || !*date)
        ncpy(date, lang_get("unknown"), sizeof date - 1);
    tpl_set("date", date);
    tpl_set_int("item_num", f.item);
    tpl_set_int("rec_num", f.fid);
    tpl_set("fname", f.fname);
    tpl_set("subject", *f.subject ? f.subject : lang_get("(No Subject)"));
    tpl_set("from", f.from);
    tpl_setf("from_full", "%d:%d:%s", f.from_hid, f.from_uid, f.from);
    tpl_set("from_ref", cmd_user_ref(f.from_hid, f.from_uid, f.from));
    // The else branch empties the value, because otherwise a row without the right would keep the
    // delete link of the row before.
    if (isroot || user_can_delete_ifile(gid, &f, cur_hid, cur_uid))
        tpl_setf("delete_ref", "%s?tok=%s&cmd=cmd_delete_file&gid=%d&fid=%d", mivra_iprogram(), cur_token, gid, f.fid);
    else
        tpl_set("delete_ref", "");
    tpl_show_cb();
}

} // namespace

void r_files_search(chan*) {
    group_gid = form_find_int("gid");
    if (!disc_check(group_gid)) return;
    int fmin = 0, fmax = 0;
    if (!group_getfrange(host_id(), group_gid, &fmin, &fmax)) return;
    const int size = page_size();
    page_top = form_find_int("page_top");
    // 0 means that no page was chosen yet, and the list starts at the newest file. With fmax 120
    // and 50 rows the top is 120, one page down 70, and up again 120.
    if (page_top == 0) page_top = fmax;
    if (isup) page_top += size;
    if (isdown) page_top -= size;
    // Cleared at once, so that a later search does not move by a page again.
    isup = isdown = 0;
    if (page_top > fmax) page_top = fmax;
    dmsg("and now page_top is %d of %d\n", page_top, fmax);
    tpl_set_on("isless", page_top < fmax);
    tpl_set_on("ismore", page_top - size > fmin);
    // A first estimate from the numbers alone: top 120 with 50 rows gives 71. The callback
    // replaces it by the last file really shown, which lies lower when files were skipped.
    if (page_top - size > 0) tpl_set_int("page_end", page_top - size + 1);
    else tpl_set("page_end", "1");
    tpl_set_int("page_top", page_top);
    tpl_reset("ismatchall");
    tpl_reset("search_string"); // kept for the paging links
    tpl_set_callback(r_files_cb);
    const gdat* g = group_getrec_fast(host_id(), group_gid);
    tpl_set_on("ischat", g && group_ischat(g));
    tpl_show("files.htm");
}

void r_files_up(chan* c) {
    isup = 1;
    r_files_search(c);
}

void r_files_down(chan* c) {
    isdown = 1;
    r_files_search(c);
}

void r_files_cb(const char*) {
    const int gid = group_gid;
    char words[GROUP_TEXT_SIZE];
    ncpy(words, form_find("search_string"), sizeof words - 1);
    cmd_search_start(words, form_def("ismatchall"));
    int fmin = 0, fmax = 0;
    if (!group_getfrange(host_id(), gid, &fmin, &fmax)) return;
    const int size = page_size();
    int shown = 0, last = 0;
    // Counts down file numbers, not rows: missing, unmatched and unreadable files take no place on
    // the page, so the walk may go far below page_top minus the page size.
    for (int n = page_top; n >= 1; n--) {
        const ifile* found = ifile_get(gid, n);
        if (!found) continue;
        const ifile f = *found;
        dmsg("===REad record n=%d\n", n);
        tpl_set("file_ref", ifile_ref2(gid, n, cur_token));
        tpl_setf("item_ref", "%s?cmd=group_item&gid=%d&hid=%d&item=%d&tok=%s", mivra_iprogram(), gid, host_id(),
                 f.item, cur_token);
        if (!cmd_search_match(stringf("%s %s %s", f.subject, f.from, f.fname))) continue;
        if (!isroot && !user_can_read_ifile(gid, &f, cur_hid, cur_uid)) continue;
        if (!idx_read_item(gid, f.item)) continue;
        // Tested only after a further file passed every filter, so ismore is set here only when
        // another row really exists.
        if (shown >= size) {
            tpl_set("ismore", "true");
            break;
        }
        show_row(gid, f);
        shown++;
        last = n;
    }
    tpl_set_int("page_end", last);
    if (!shown) tpl_set("no_items", "true");
}

void r_files_menu(chan*) {
    const int gid = form_find_int("gid");
    if (!disc_check(gid)) return;
    cmd_tpl_reset();
    tpl_reset("search_string");
    tpl_reset("hid");
    tpl_set("isfiles", "true");
    tpl_set_group_name(host_id(), gid);
    member_settings(gid);
    cmd_group_intro_ref(gid);
    cmd_g_menu(gid);
}

void cmd_g_menu(int gid) {
    tpl_set_cmd("all_read_ref", "cmd_set_read", "&gid=%d&read=1&all=1", gid);
    tpl_set_cmd("all_unread_ref", "cmd_set_read", "&gid=%d&read=0&all=1", gid);
    tpl_show("g_menu.htm");
}

void cmd_delete_file(chan*) {
    const int fid = form_find_int("fid"), gid = form_find_int("gid");
    // The right is tested before anything is removed; root passes without the file being looked
    // up.
    if (!isroot && !user_can_delete_file(gid, fid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to delete that file");
        return;
    }
    if (ifile_delete(gid, fid)) cmd_ok_lang(1, "File successfully deleted");
    else cmd_ok_lang(0, "Could not delete file");
}
