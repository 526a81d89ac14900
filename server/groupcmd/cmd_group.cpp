/*
 * Answers the group commands' questions of who may enter, read, change or create, and turns group
 * records into page values. The create form flows through cmd_group_form_list into newgroup_save,
 * which checks the news name and the rights before group_add stores anything. A refusal goes to
 * cmd_newgroup_fail, which shows the form again, while a success leaves the number in new_gid for
 * the settings page. The current user is read from cur_hid, cur_uid and cur_inf throughout. Page
 * values have to be set before the template is shown, so the functions that show a page do that as
 * their last step.
 */
#include "cmd_group.h"

#include "cmd_group_list.h"

#include "autosub.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_once.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "friends.h"
#include "group.h"
#include "hosts.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "member.h"
#include "pair.h"
#include "pull.h"
#include "safe.h"
#include "sub.h"
#include "timer.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "uinfo.h"
#include "user_list.h"
#include "user_prefs.h"
#include "user_register.h"
#include "user_restrict.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


// Each encoded name is closed by a colon, the last one included, and the whole list stays on one
// line.
void cmd_hprintf_group_categories() {
    if (!ini_true(INI_show_group_categories)) return;
    hprintf("categories ");
    for (int bit = GF_SPORTS; bit <= GF_SOCIAL; bit++) hprintf("%s:", lib_string_encode(group_category_text(bit)));
    hprintf("\r\n");
}

// The flags from GF_SPORTS to GF_SOCIAL are walked as consecutive numbers, so a category outside
// that range appears neither here nor in the client's line. Numbering starts at 1: GF_SPORTS
// itself fills category1.
void cmd_tpl_set_group_categories() {
    for (int bit = GF_SPORTS; bit <= GF_SOCIAL; bit++)
        tpl_set(stringf("category%d", bit - GF_SPORTS + 1), group_category_text(bit));
}

// A specified sort_by wins even when it reads as 0; the default counts only when the field was not
// specified.
int form_get_sort_by() {
    return form_value_specified("sort_by") ? form_find_int("sort_by") : form_find_int("default_sort_by");
}


// ---- Entry checks ----

int group_check2(int gid, const char* kind, char* msg, int chat) {
    *msg = 0;
    // The checks go from the user's general right to the single group, and the first one that
    // fails supplies the text. The chat argument alone picks which general right is asked; the
    // group's own kind is not looked at, so the caller has to pass the matching value.
    if (chat && !user_can_use_chat_rooms(cur_inf)) {
        ncpy(msg, lang_get("You are not allowed to use chat rooms"), GROUP_TEXT_SIZE - 1);
        return 0;
    }
    if (!chat && !user_can_use_discussions(cur_inf)) {
        ncpy(msg, lang_get("You are not allowed to use discussion groups"), GROUP_TEXT_SIZE - 1);
        return 0;
    }
    const gdat* g = group_getrec_fast(host_id(), gid);
    // A deleted group may still have its record with GF_DELETED set, so a missing record and a
    // flagged one get the same answer. A number that never belonged to a group gets it too.
    if (!g || gdat_flag(g, GF_DELETED)) {
        lang_nsprintf(msg, GROUP_TEXT_SIZE - 1, "That %s has been deleted", kind);
        return 0;
    }
    // Asked before the reading right, so that a banned member is told of the ban and not just that
    // entry is refused.
    if (member_is_banned(gid, cur_hid, cur_uid)) {
        lang_nsprintf(msg, GROUP_TEXT_SIZE - 1, "You've been banned from that %s", kind);
        return 0;
    }
    if (member_can_read(gid, cur_hid, cur_uid)) return 1;
    lang_nsprintf(msg, GROUP_TEXT_SIZE - 1, "You aren't allowed to enter that %s", kind);
    return 0;
}

// Sends the refusal itself, so a caller that gets 0 only has to return; a second answer would
// follow the first.
int group_check(int gid, const char* kind, int chat) {
    char msg[GROUP_TEXT_SIZE];
    if (group_check2(gid, kind, msg, chat)) return 1;
    cmd_ok(0, msg);
    return 0;
}

// With chat 0 the discussion right is asked even if gid happens to be a chat room.
int disc_check(int gid) { return group_check(gid, lang_get("discussion"), 0); }

void member_settings_do(int gid, int all) {
    const struct {
        const char* name;
        int (*right)(int, int, int);
        const char* value;
    } rows[] = {
        {"can_mod", member_can_mod, "true"},
        {"can_moderate", member_can_moderate, "true"},
        {"can_add", member_can_add, "true"},
        {"can_read", member_can_read, "true"},
        {"can_post", member_can_post, "true"},
        {"member_send_im", member_send_im, "checked"},
        {"member_send_email", member_sendmail, "checked"},
    };
    // With all set, the right functions are not called at all. Otherwise a right the user lacks
    // sets nothing, so this loop never clears a value that was set earlier under the same name.
    for (const auto& r : rows)
        if (all || r.right(gid, cur_hid, cur_uid)) tpl_set(r.name, r.value);
}

void member_settings(int gid) { member_settings_do(gid, 0); }

// ---- Naming values ----

void tpl_set_group_name(int hid, int gid) {
    // tpl_set encodes for browsers (and only line-encodes for the client);
    // the values holding links are built here, so their parts are encoded here.
    const bool html = !is_halvex_client;
    std::string just = group_just_title(hid, gid), nntp = group_nntp_name(hid, gid);
    auto enc = [html](const std::string& t) { return html ? std::string(lib_html_encode(t.c_str())) : t; };
    auto set_html = [html](const char* name, const std::string& v) {
        // The text has been through enc already; tpl_set would encode it a second time and the
        // browser would show the entities.
        if (html) tpl_set_raw(name, v.c_str());
        else tpl_set(name, v.c_str());
    };
    tpl_set("group_title", group_title(hid, gid));
    tpl_set("title", group_title(hid, gid));
    tpl_set("group_name", just.c_str());
    tpl_set("group_nntp_name", nntp.c_str());
    set_html("group_nntp_name_and_ref", enc(nntp));
    // The lookup takes a gid without a host, so it can only speak of this server's groups. For a
    // group of another host, group_nntp_name_or_num and forum_ref are not set here.
    if (hid == host_id()) {
        char num[GROUP_TEXT_SIZE];
        // A group without a news name is addressed by its number, so group 12 gets "/forums/12".
        if (!group_nntp_name_or_num(gid, num, sizeof num)) nsprintf(num, sizeof num - 1, "%d", gid);
        tpl_set("group_nntp_name_or_num", num);
        tpl_setf("forum_ref", "/forums/%s", num);
    }
    // Cleared only after group_nntp_name was set above: the switch removes the news name from the
    // combined values, not from that one.
    if (!ini_true(INI_show_nntp_names)) nntp.clear();
    if (nntp.empty()) {
        tpl_set("group_name_and_nntp_name", just.c_str());
        set_html("group_name_and_nntp_name_and_ref", enc(just));
        return;
    }
    // A title "Chess" with the news name "games.chess" gives "Chess (games.chess)".
    const std::string both = just + " (" + nntp + ")";
    tpl_set("group_name_and_nntp_name", both.c_str());
    set_html("group_name_and_nntp_name_and_ref", enc(both));
    const gdat* g = group_getrec_fast(hid, gid);
    const char* link = g ? group_nntp_ref(g) : nullptr;
    // Replaces the plain texts set above by linked ones. Without a record or a link those plain
    // texts stay, so the values are filled in either case.
    if (link && *link) {
        const std::string a = "<a href=\"" + enc(link) + "\">" + enc(nntp) + "</a>";
        set_html("group_name_and_nntp_name_and_ref", enc(just) + " (" + a + ")");
        set_html("group_nntp_name_and_ref", a);
    }
}

// A null record is accepted and sets nothing.
void tpl_set_gdat_name(const gdat* g) {
    if (g) tpl_set_group_name(g->hid, g->gid);
}

char* cmd_group_ref(char* bf, int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    // A group whose record is not found is treated as a discussion, so the link is built in either
    // case.
    const char* word = g && group_ischat(g) ? "chat_list" : "group_items";
    nsprintf(bf, GROUP_TEXT_SIZE - 1, "%s?cmd=%s&gid=%d&hid=%d&tok=%s", hosts_get(hid), word, gid, hid, cur_token);
    return bf;
}

const char* group_last_post(const gdat* g) {
    if (!g || !g->last_post) return lang_get("Unknown");
    // A post time ahead of this server's clock gives a negative age, which is shown as an age of
    // zero.
    int64_t age = time_now() - g->last_post;
    if (age < 0) age = 0;
    return lang_stringf("%s ago", lib_time_approx2(age));
}

const member* cmd_group_administrator(int gid) {
    static member found;
    const member* result = nullptr;
    member m;
    member_start(gid);
    while (member_next(&m)) {
        // The record's own right: the server's administrators are no group's administrator here.
        if (m.deleted || m.banned || !m.can_mod) continue;
        // The copy is static so that the returned pointer outlives this call. The next call that
        // finds an administrator overwrites it, so a caller that needs it longer takes its own
        // copy, as cmd_group_intro_do does.
        found = m;
        result = &found;
        // Leaves by break and not by return, so that member_end still closes the walk opened by
        // member_start.
        break;
    }
    member_end();
    return result;
}

// ---- Feature switches ----

namespace {
// Without a current user record every preference counts as off.
int pref_on(const char* name) { return cur_inf && user_value_true(cur_uid, name); }
} // namespace

// Three things must agree: a current user, the right, and the user's own wish. cur_inf is tested
// first because the right is looked up through it.
int cmd_use_instant_messages() {
    return cur_inf && user_can_use_instant_messages(cur_inf) && pref_on("use_instant_messages");
}

int cmd_use_discussions() { return cur_inf && user_can_use_discussions(cur_inf) && pref_on("use_discussions"); }

int cmd_use_chat_rooms() { return cur_inf && user_can_use_chat_rooms(cur_inf) && pref_on("use_chat_rooms"); }

// User groups hang on instant messages: whoever lacks or has switched off those has no user groups
// either. That first call also makes sure that cur_inf is not null for the right asked after it.
int cmd_use_user_groups() {
    return cmd_use_instant_messages() && user_can_use_user_groups(cur_inf) && pref_on("use_user_groups");
}

// ---- User-group choice list ----

namespace {
// One option of the list when room is left; 1 when written.
int ugroup_option(std::string& out, int id, const char* name, int selected) {
    // The encoded name is written twice, as value and as text, so its length counts double. An
    // unselected option must leave 150 bytes, the selected one only 50, which keeps some room for
    // the selected entry. With 4800 bytes written and a name of 30, need is 4860: an unselected
    // option is refused (5010 is over 5000), a selected one is written (4910).
    const std::string n = lib_html_encode(name);
    const size_t need = 2 * n.size() + out.size();
    if (need + 50 > GROUP_TEXT_SIZE || (!selected && need + 150 > GROUP_TEXT_SIZE)) return 0;
    out += stringf("<option %s value=\"%d (%s)\">%d (%s)</option>", selected ? "selected" : "", id, n.c_str(), id,
                   n.c_str());
    return 1;
}
} // namespace

void cmd_tpl_set_ugroup_options(int uid, int selected) {
    std::string out;
    // The headings contain angle brackets themselves, so they are encoded before they become both
    // value and text of the first option.
    const std::string head = lib_html_encode(selected == -1 ? "<Select A User Group>" : lang_get("<All Users>"));
    out += "<option value=\"" + head + "\">" + head + "</option>";
    int more = 0;
    user_list* list = uid >= 1 ? user_ugroups_read(uid) : ugroup_do_search("", 0, 0, 0, 0, 0, 100, &more);
    int shown = 0;
    // Two walks over the same list put the personal groups first and the others after them, each
    // in the order of the list.
    for (int pass = 0; pass < 2; pass++) {
        for (const user_list* e = list; e; e = e->next) {
            const int personal = ugroup_flag(e->flags, UMEMBER_PERSONAL);
            // The comparison relies on ugroup_flag giving exactly 0 or 1; any other value would
            // match neither pass and drop the group. Groups of other hosts are left out.
            if (personal != (pass == 0) || e->hid != host_id()) continue;
            // The right to see is asked only for a given user's own list, not for the result of
            // the general search.
            if (uid > 0 && !ugroup_flag(e->flags, UMEMBER_CAN_SEE)) continue;
            // Counts as shown only when the option was really written, so a selected group that
            // did not fit here is tried again after the loop.
            if (ugroup_option(out, e->id, e->display ? e->display : "", e->id == selected) && e->id == selected)
                shown = 1;
        }
    }
    user_friends_free(list);
    char name[GROUP_TEXT_SIZE];
    // The selected group may be missing from this user's list, for example when somebody else
    // chose it. It is looked up by number and appended, so that the page still shows the present
    // choice.
    if (!shown && selected > 0 && ugroup_get(selected, name)) ugroup_option(out, selected, name, 1);
    // Set raw because the string holds markup whose names were encoded one by one.
    tpl_set_raw("ugroup_options", out.c_str());
}

// ---- Group creation and settings ----

namespace {
// Number of the group stored last, -1 when there is none yet. A refused save does not touch it, so
// it can still hold an earlier number unless cmd_newgroup_set_gid was called before.
int new_gid = -1;

// Form fields that cmd_tpl_group_reset carries into a form shown again after a refusal, texts and
// tick boxes apart. A new field of the form belongs in one of the two lists, or it is not handled
// there.
constexpr const char* RESET_TEXTS[] = {"gid", "hid", "title", "usenet", "intro", "days"};
constexpr const char* RESET_CHECKS[] = {"isnntp",  "ispull",       "ispullonly", "isprivate",  "isworld",
                                        "isencrypted", "ismoderated", "isadult", "isratings", "defaultpost",
                                        "isautosub", "is_auto_open", "issports", "ismusic",    "iscomputers",
                                        "isscience", "isfilm",       "issocial"};

// A form gid of "0" or text that is no number creates, as an empty one does.
int form_gid_creates() { return form_find_int("gid") <= 0; }


// The news-name checks; null when the form passes them.
const char* news_refusal(const char* usenet) {
    // A plain group has neither a news name nor a news switch and passes at once. Any one of the
    // three switches makes the name compulsory.
    if (!*usenet && !form_def("ispull") && !form_def("isnntp") && !form_def("ispullonly")) return nullptr;
    if (!*usenet) return lang_get("Must specify a news group name");
    if (!user_field_isvalid(usenet, "\\ \"'<>;")) return lang_get("News group/email name is invalid. It must contain no spaces");
    return nullptr;
}

// Further copies of a test save, each under its own title.
void newgroup_test_copies(const pair* list, int times) {
    // The group saved first counts as one of the times, so times 3 makes two copies here, with "
    // 1" and " 2" after the title.
    int made = 0;
    char err[GROUP_TEXT_SIZE];
    for (int i = 1; i < times; i++) {
        // Rebuilt oldest first so that the newest of each name still wins.
        std::vector<const pair*> nodes;
        for (const pair* p = list; p; p = p->next) nodes.push_back(p);
        pair* copy = nullptr;
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pair_add(&copy, (*it)->name, (*it)->value);
        // Added last, so the numbered title wins over the form's own title copied just before.
        pair_add(&copy, "title", stringf("%s %d", form_find("title"), i));
        const int gid = group_add(copy, -1, err);
        pair_free(copy);
        // A copy that could not be stored is only left out of the count; the loop goes on with the
        // next number.
        if (gid >= 0) {
            made++;
            char dir[GROUP_TEXT_SIZE];
            file_items_dir(gid, dir);
            lib_mkdir(stringf("%s/", dir));
        }
        if (i % 100 == 0) imsg("Created %d groups (tried %d of %d)\n", made, i, times - 1);
    }
    imsg("Created %d of %d groups\n", made, times - 1);
}


int newgroup_save(int admin) {
    const char* usenet = form_find("usenet");
    int times = 1;
    // The number of copies is taken from the form only in testing mode and is held between 1 and
    // 100000; otherwise exactly one group is stored.
    if (ini_true(INI_testing)) {
        times = form_find_int("num_times");
        times = times < 1 ? 1 : times > 100000 ? 100000 : times;
    }
    // This function owns the list. Entries added further down override the form's values of the
    // same name, and every branch reaches the pair_free at the end.
    pair* list = cmd_group_form_list();
    int ok = 0;
    const char* refusal = news_refusal(usenet);
    int gid = form_find_int("gid");
    const int creating = form_gid_creates();
    char err[GROUP_TEXT_SIZE] = "";
    // The form's own errors come before the rights. With admin set both right checks are skipped,
    // so the caller must have established that the user is an administrator.
    if (refusal) {
        cmd_newgroup_fail(refusal, admin);
    } else if (!creating && !admin && !member_can_mod(gid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You don't have permission to modify this group");
    } else if (creating && !admin && !user_can_create_groups(cur_inf)) {
        cmd_ok_lang(0, "You aren't allowed to create discussions");
    } else {
        // An empty isworld on top of the list overrides whatever the form sent, so a user without
        // the right cannot obtain a global group by adding the field.
        if (!admin && !user_can_create_global_groups(cur_inf)) pair_add(&list, "isworld", "");
        if (!*form_find("gid")) gid = -1;
        pair_add(&list, "isgroup", "on");
        // Has to be noted before group_add replaces gid by the stored number, since afterwards a
        // new group looks like a changed one.
        const bool made_new = gid < 0;
        gid = group_add(list, gid, err);
        if (gid < 0) {
            cmd_newgroup_fail(err, admin);
        } else if (!gindex_get_by_id(host_id(), gid)) {
            // A change of a group this server does not hold stored nothing.
            cmd_newgroup_fail(lang_get("The group could not be stored"), admin);
        } else {
            // Only a stored group is told as made: a refused form is shown again with its error alone.
            tpl_set("msg", lang_get(made_new ? "Create new group succeeded" : "Modify group succeeded"));
            // The copies are built from the same list and so inherit the isworld override from
            // above.
            if (times > 1) newgroup_test_copies(list, times);
            new_gid = gid;
            group_set_intro(gid, form_find("intro"));
            // Uses the answer taken from the form, because gid is positive by now for a new group
            // as well. Without a user number nobody is entered as creator.
            if (creating && cur_uid > 0) cmd_group_creator(gid);
            // Automatic subscription is changed only by root; for others the two form fields are
            // ignored.
            if (isroot) autosub_set(host_id(), gid, form_def("isautosub"), form_def("is_auto_open"));
            tpl_set_int("gid", gid);
            cmd_form_once_stored();
            ok = 1;
        }
    }
    // Common end of all branches: the list is released and pull_start runs after a refusal too.
    pair_free(list);
    pull_start();
    return ok;
}
} // namespace

pair* cmd_group_form_list() {
    pair* list = nullptr;
    for (int i = 0; i < group_ninfo(); i++) pair_add(&list, group_info(i), form_find(group_info(i)));
    // The user group counts only while its tick box is set; a number left in the field with the
    // box cleared is not added here.
    if (form_def("is_ugroup")) pair_add(&list, "ugroup", form_find("ugroup"));
    if (form_def("usenet")) pair_add(&list, "usenet", form_find("usenet"));
    return list;
}

void cmd_group_creator(int gid) {
    // Without a user record or an address an empty text goes on to member_local, not a null
    // pointer.
    const char* email = cur_inf ? user_get_user_value(cur_inf, "email") : "";
    member_local(gid, cur_hid, cur_uid, cur_display ? cur_display : "", email ? email : "", 0, 0, 0, 0, 1, 1, 1, 0,
                 1);
    sub_local(cur_uid, host_id(), gid, 0, 0, 0, 0, 0);
}

int r_newgroup_do(chan*, int admin) { return newgroup_save(admin); }

void r_newgroup(chan* c) {
    // A failed save has already sent its answer, so nothing more is shown then. The settings page
    // asks for the right to modify again, which a new group's creator has through
    // cmd_group_creator.
    if (r_newgroup_do(c, 0)) cmd_group_mod_num(c, new_gid);
}

void cmd_newgroup_fail(const char* msg, int admin) {
    // The desktop client gets a one-line result; only a browser gets the form back with the error
    // on it.
    if (is_halvex_client) {
        cmd_ok_langf(0, "Group changes failed - %s", msg);
        return;
    }
    tpl_set("error", msg);
    cmd_tpl_group_reset();
    cmd_tpl_set_ugroup_options(cur_uid, 0);
    cmd_show_newgroup(cmd_cur_chan(), admin);
}

void cmd_tpl_group_reset() {
    for (const char* n : RESET_TEXTS) tpl_reset(n);
    for (const char* n : RESET_CHECKS) tpl_check_reset(n);
    // Worked out from the form's gid, so that the page shown again still knows whether it creates
    // or changes a group.
    if (form_gid_creates()) tpl_set("iscreate", "true");
}

int cmd_newgroup_get_gid() { return new_gid; }

void cmd_newgroup_set_gid(int gid) { new_gid = gid; }

// These presets belong to the empty form only. A refused form takes its values from
// cmd_tpl_group_reset, so the user's choices are not replaced by them.
void cmd_newgroup(chan* c, int admin) {
    tpl_set("iscreate", "true");
    tpl_set("defaultpost", "checked");
    tpl_set_int("days", GROUP_MOST_DAYS);
    tpl_set("is_new_group", "true");
    cmd_tpl_set_ugroup_options(cur_uid, 0);
    cmd_show_newgroup(c, admin);
}

void cmd_show_newgroup(chan*, int admin) {
    if (user_can_create_global_groups(cur_inf)) tpl_set("f_create_global_groups", "true");
    // Either source of news, pulling from a host or listening for NNTP, is enough for can_usenet;
    // the other value tells the page which of them is available.
    if (*ini_get(INI_pull_host)) {
        tpl_set("can_pull", "true");
        tpl_set("can_usenet", "true");
    }
    if (ini_true(INI_nntp_listen)) {
        tpl_set("can_nntp_listen", "true");
        tpl_set("can_usenet", "true");
    }
    cmd_tpl_set_group_categories();
    tpl_set("help_location", "discussions.htm");
    if (admin) {
        tpl_set("is_admin_newgroup", "true");
        tpl_show2("config_newgroup.htm");
    } else {
        // Only the users' page gets this mark; newgroup_save reports back with
        // cmd_form_once_stored once a group has been stored.
        cmd_form_once_set();
        tpl_show2("newgroup.htm");
    }
}

void cmd_tpl_set_group(const gdat* g) {
    tpl_set_int("gid", g->gid);
    tpl_set_int("hid", g->hid);
    // Emptied first, so that a group without a user group, or with one that is no longer found,
    // does not keep a value set earlier.
    tpl_set("ugroup", "");
    char name[GROUP_TEXT_SIZE];
    if (g->ugroup > 0 && ugroup_get(g->ugroup, name)) tpl_setf("ugroup", "%d (%s)", g->ugroup, name);
    pair* list = group_tolist(g);
    for (const pair* p = list; p; p = p->next) {
        if (strcmp(p->name, "title") != 0) {
            tpl_set(p->name, p->value);
            continue;
        }
        // A group with a news name holds both in its title, split at the first blank: "games.chess
        // Chess club" gives usenet "games.chess" and title "Chess club". Without a blank the whole
        // text is the title and usenet stays empty.
        if (group_isnntp_name(g)) {
            const char* blank = strchr(p->value, ' ');
            tpl_set("title", blank ? blank + 1 : p->value);
            tpl_set("usenet", blank ? std::string(p->value, static_cast<size_t>(blank - p->value)).c_str() : "");
        } else {
            tpl_set("title", p->value);
        }
    }
    pair_free(list);
    // Runs after the loop above, so a set flag ends up as "checked" whatever the list held under
    // its name.
    for (int i = 0; i < group_ninfo(); i++)
        if (g_info[i].isflag && gdat_flag(g, g_info[i].bit)) tpl_set(g_info[i].name, "checked");
    // The automatic subscription is asked from its own module, as it is not one of the record's
    // flags.
    if (autosub_check(g->hid, g->gid)) tpl_set("isautosub", "checked");
    if (autosub_check_open(g->hid, g->gid)) tpl_set("is_auto_open", "checked");
}

void cmd_group_mod(chan* c) { cmd_group_mod_num(c, form_find_int("gid")); }

void cmd_group_mod_num(chan* c, int gid) {
    if (!member_can_mod(gid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to modify that group");
        return;
    }
    cmd_group_mod_num_do(c, gid, 0);
}

// Asks for no right itself; cmd_group_mod_num does so before calling, and any other caller has to
// do the same.
void cmd_group_mod_num_do(chan* c, int gid, int admin) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g) {
        cmd_ok_lang(0, "Failed to get group details");
        return;
    }
    // Works on a copy, so that the calls below cannot change the record under it.
    gdat copy = *g;
    tpl_set("intro", group_get_intro(gid));
    cmd_tpl_set_group(&copy);
    cmd_tpl_set_ugroup_options(cur_uid, copy.ugroup);
    cmd_show_newgroup(c, admin);
}

void r_delete_group(chan*) {
    const int gid = form_find_int("gid");
    if (!member_can_mod(gid, cur_hid, cur_uid)) {
        cmd_ok_lang(0, "You aren't allowed to delete that group");
        return;
    }
    if (group_delete(host_id(), gid)) cmd_ok_lang(1, "Group deleted");
    else cmd_ok_lang(0, "Group deletion failed");
}

void r_pull_old(chan*) {
    if (!cmd_root_check()) return;
    cmd_ok_lang(0, "Pull Old items not implemented");
}

// Decides in a fixed order: right to modify, existing article, age, acceptance, sender, addressee,
// and last the group's reading right. Moving a step changes who sees a file.
int user_can_read_ifile(int gid, const ifile* f, int hid, int uid) {
    if (!f) return 0;
    if (member_can_mod(gid, hid, uid)) return 1;
    const idx* r = idx_read_item(gid, f->item);
    // A file whose article is gone can be read only by those who may modify the group.
    if (!r) return 0;
    // Comes before the test for the sender, so an article hidden for its age hides its files from
    // their sender as well.
    if (cmd_item_hide_old(gid, r, hid, uid)) return 0;
    // An article still waiting for moderation shows its files only to moderators and its poster.
    if (!item_is_accepted(r))
        return (r->from_hid == hid && r->from_uid == uid) || member_can_moderate(gid, hid, uid) ? 1 : 0;
    if (f->from_hid == hid && f->from_uid == uid) return 1;
    // A file addressed to one user is for that user alone. Sent to 1:7, it is refused to 1:8 even
    // if 1:8 may read the group. Only a file without an addressee falls through to the group's
    // reading right.
    if (f->to_hid && f->to_uid) return f->to_hid == hid && f->to_uid == uid ? 1 : 0;
    return member_can_read(gid, hid, uid);
}

int user_can_read_file(int gid, int fid, int hid, int uid) {
    return user_can_read_ifile(gid, ifile_get(gid, fid), hid, uid);
}

// Unlike reading, this does not look at the article, so sender and addressee can still remove a
// file whose article is gone or hidden.
int user_can_delete_ifile(int gid, const ifile* f, int hid, int uid) {
    if (!f) return 0;
    if (member_can_mod(gid, hid, uid)) return 1;
    if (f->from_hid == hid && f->from_uid == uid) return 1;
    // Both parts of the addressee must be set; otherwise a file sent to nobody would match a user
    // whose numbers are 0.
    return f->to_hid && f->to_uid && f->to_hid == hid && f->to_uid == uid ? 1 : 0;
}

int user_can_delete_file(int gid, int fid, int hid, int uid) {
    return user_can_delete_ifile(gid, ifile_get(gid, fid), hid, uid);
}
