/*
 * Resolves typed names and changes friends lists. Single entries go through user_friends_set or
 * user_friends_del, while the bulk additions open a friends_edit, change the list in memory and
 * write it once with done. A name on another server takes a round trip: cmd_set_friend_do sends
 * get_uname, cmd_remote_host_get_uname answers such requests, and cmd_set_friend_cb parses the
 * answer and calls cmd_set_friend_do again with remote set.
 */
#include "cmd_friend_edit.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_friends.h"
#include "cmd_user_details.h"
#include "cmd_search_user.h"
#include "cmd_wait.h"
#include "common.h"
#include "decode.h"
#include "dlib.h"
#include "emsg.h"
#include "friends.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "notice.h"
#include "online.h"
#include "recipients.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_login.h"
#include "user_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

// Set while cmd_add_all_friends walks the users, and null again afterwards. It stays null when the
// user has no login, and then no interest is registered.
loggedin* add_all_friends_info = nullptr;

namespace {

// Digits with the usual separators, as people write phone numbers.
int looks_like_phone_number(const char* text) {
    // "+44 20" passes with four digits, "12" has too few, and "555x" fails at the letter.
    int digits = 0;
    for (const char* p = text; *p; p++) {
        if (isdigit(static_cast<unsigned char>(*p))) digits++;
        else if (!strchr("+-() .", *p)) return 0;
    }
    return digits >= 3;
}

// Where a typed name points: host id, user id and the name text kept.
struct target {
    int hid = 0, uid = 0;
    char name[5000] = "";
};

// The target of a name on a friends-page row: known ids, a local user, a
// "hid:uid" pair (name text left empty), else an address.
void row_target(const char* text, target* t) {
    // The order of the tests decides: a local user whose name looks like a pair is found by name
    // before the text is read as "hid:uid".
    ncpy(t->name, text, 4999);
    if (cmd_full_name_to_uid(text, &t->hid, &t->uid)) return;
    if (const uinfo* u = uinfo_find_name(host_id(), text, 0)) {
        t->hid = host_id();
        t->uid = uinfo_uid(u);
        return;
    }
    if (user_friend_parse_id(text, &t->hid, &t->uid)) {
        // The pair itself is no name. Callers fill in the full name from the ids when the user id
        // is positive.
        t->name[0] = 0;
        return;
    }
    t->hid = host_id();
    t->uid = USER_LIST_ADDRESS_ID;
}

// key names the entry to replace. With a null key the new entry is its own key, which is how an
// addition is made.
void set_entry(int uid, const user_list* key, int hid, int id, const char* display, const char* name) {
    user_list entry;
    friend_temp_create2(&entry, hid, id, display, name);
    user_friends_set(uid, key ? key : &entry, &entry);
    user_tell_friends_reload(uid);
}

// The friends list being changed as a whole: the login's own copy, or for
// a user who is not logged in the list of his file.
class friends_edit {
public:
    // With a login, list_ is the login's own list and is merely borrowed; otherwise it is read
    // from the file and belongs to this object. The destructor frees it in the second case only.
    explicit friends_edit(int uid) : uid_(uid), l_(user_login_lists(uid)) {
        list_ = l_ ? l_->friends : user_friends_read(uid);
    }
    ~friends_edit() {
        if (!l_) user_friends_free(list_);
    }
    // A copy would free the same list a second time.
    friends_edit(const friends_edit&) = delete;
    friends_edit& operator=(const friends_edit&) = delete;
    user_list** head() { return &list_; }
    loggedin* login() { return l_ ? const_cast<loggedin*>(l_->rec) : nullptr; }
    // Writes the list and, for a login, rebuilds the sorted copy and tells
    // the gateways, which send contact lists only for logins.
    void done() {
        // Adding an entry may change the head of the list, so the login gets the new head back
        // before its sorted copy is rebuilt. A failed write is logged, and the login keeps the
        // changed list in memory.
        if (l_) l_->friends = list_;
        if (!user_friends_write(uid_, list_)) imsg("Can't write the friends of user %d\n", uid_);
        if (!l_) return;
        user_build_sorted_and_trimmed_friends(l_);
        user_friends_changed(uid_);
    }

private:
    int uid_;
    login_lists* l_;
    user_list* list_;
};

// The walk's callback receives just a user record, so the list reaches it through this variable.
user_list** add_all_list = nullptr; // the list cmd_add_all_friends_do adds to

void friends_data_page() {
    tpl_set_callback(r_friends_cb);
    tpl_show2("friends_data.htm");
}

// The index of every "c_i_<n>" field of the form, in form order.
template <typename F> void for_each_row(F fn) {
    const char *name = nullptr, *value = nullptr;
    // The indexes are gathered before fn runs, so that fn's own form reads do not fall in the
    // middle of the pair walk. "c_i_12" gives 12.
    std::vector<int> rows;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (!strncmp(name, "c_i_", 4)) rows.push_back(atoi(name + 4));
    for (int n : rows) fn(n);
}

} // namespace

// ---- One entry from the desktop client ----

void cmd_set_friend(chan* c) {
    if (!local_check()) return;
    cmd_set_friend_do(c, 0, 0, "");
}

void cmd_set_friend_do(chan* c, int remote, int remote_uid, const char* remote_name) {
    const char* new_email = form_find("new_email");
    const char* new_display = form_find("new_display");
    int hid = form_find_int("hid"), uid = form_find_int("uid");
    char name[5000] = "";
    char parsed[5000];
    int parsed_hid = 0;
    const int parses = parse_full_user_name(new_email, &parsed_hid, parsed);
    const uinfo* local = nullptr;
    if (parses) {
        hid = parsed_hid;
        // The remote test keeps the second pass from asking the other host again.
        if (hid != host_id() && !remote) {
            char form[5100];
            char enc[5000];
            ncpy(enc, ref_encode(parsed), sizeof enc - 1);
            nsprintf(form, sizeof form - 1, "uname_or_uid=%s", enc);
            host_wait_command(c, c->id, hid, "get_uname", form, cmd_set_friend_cb, 0);
            return;
        }
        if (hid == host_id()) local = uinfo_find_name(hid, parsed, 0);
    }
    if (remote) {
        // An answer without a user id names nobody there: the form's id would point the entry elsewhere.
        if (remote_uid == 0 || (remote_uid < 0 && uid < 1)) {
            cmd_ok_langf(0, "Unknown user name (%s)", new_email);
            return;
        }
        if (remote_uid > 0) {
            uid = remote_uid;
            ncpy(name, remote_name ? remote_name : "", 4999);
        }
    } else if (local) {
        hid = host_id();
        uid = uinfo_uid(local);
        uinfo_full_user_name(name, local);
    } else if (int h = 0, u = 0; user_friend_parse_id(new_email, &h, &u)) {
        hid = h;
        uid = u;
        // Full names can be looked up for this host only; a pair on another host is stored with an
        // empty name.
        if (hid == host_id())
            if (const uinfo* r = uinfo_find(hid, uid, 0)) uinfo_full_user_name(name, r);
    } else {
        // Neither a user nor a pair, so the text is kept as an address, provided it has an "@" or
        // looks like a phone number.
        hid = host_id();
        uid = USER_LIST_ADDRESS_ID;
        if (!strchr(new_email, '@') && !looks_like_phone_number(new_email)) {
            cmd_ok_langf(0, "Unknown user name (%s)", new_email);
            return;
        }
        ncpy(name, new_email, 4999);
    }
    // The key reads the ids from the form again, because hid and uid may by now point at the new
    // target. The old ids and display name find the entry to replace.
    user_list key, entry;
    friend_temp_create(&key, form_find_int("hid"), form_find_int("uid"), form_find("display"));
    friend_temp_create2(&entry, hid, uid, new_display, name);
    entry.hot_key = form_find_int("hot_key");
    entry.contacted = static_cast<int>(time_now());
    entry.flags = 0;
    entry.spare = 0;
    if (form_find_int("online_tell")) friend_set_tell_online(&entry);
    if (form_find_int("offline_tell")) friend_set_tell_offline(&entry);
    user_friends_set(cur_uid, &key, &entry);
    cmd_hprint_success();
    char e[5000];
    hprintf("hid %d\r\n", hid);
    hprintf("uid %d\r\n", uid);
    hprintf("display %s\r\n", lib_string_encode2(new_display, e));
    // e is reused here, which is possible because the display line has already been printed.
    lib_string_encode2(name, e);
    hprintf("email %s\r\n", e);
    hprintf("username %s\r\n", e);
    hprintf("state %d\r\n", friend_state_get(cur_uid, hid, uid, name));
}

int cmd_set_friend_cb(int ok, int tag, int, const char*, const char* answer) {
    // tag is the connection's id, not a pointer: the connection may have closed during the wait,
    // and then there is nobody to answer.
    chan* c = chan_find(tag);
    if (!c) return 0;
    if (!ok) {
        cmd_ok(0, answer ? answer : "");
        return 1;
    }
    char line[5000];
    ncpy(line, answer ? answer : "", 4999);
    int uid = -1;
    char name[5000] = "";
    char* p = line;
    // A good answer reads "1 17 name-host": a nonzero number, a space, the user id, then the
    // encoded name. In "1 No such user" the second strtol finds no digits and leaves q at p + 1,
    // so uid stays -1 and the name empty.
    const long first = strtol(p, &p, 10);
    if (first != 0 && *p == ' ') {
        char* q = nullptr;
        const long id = strtol(p + 1, &q, 10);
        if (q != p + 1 && (*q == ' ' || !*q || *q == '\r' || *q == '\n')) {
            uid = static_cast<int>(id);
            if (*q == ' ') q++;
            const size_t n = strcspn(q, "\r\n");
            ncpy(name, q, n < 4999 ? static_cast<int>(n) : 4999);
            lib_line_decode(name, static_cast<int>(strlen(name)));
        }
    }
    cmd_set_friend_do(c, 1, uid, name);
    return 1;
}

void cmd_remote_host_get_uname() {
    const char* text = form_find("uname_or_uid");
    // A result of 0 or more is taken as a user id; other text is looked up as a name.
    const int n = lib_is_num(text);
    const uinfo* u = n >= 0 ? uinfo_find(host_id(), n, 0) : uinfo_find_name(host_id(), text, 0);
    // A user who is not global gets the same answer as one who does not exist.
    if (u && !uinfo_is_global(u)) u = nullptr;
    char reply[5200];
    if (u) {
        char e[5000];
        nsprintf(reply, sizeof reply - 1, "1 %d %s-%s\r\n", uinfo_uid(u), lib_string_encode2(uinfo_gets(u, field_user), e),
                 hosts_getname(host_id()));
    } else {
        // This text has no number after the 1, which is how the asking side recognises a failure.
        ncpy(reply, "1 No such user\r\n", sizeof reply - 1);
    }
    imsg("get_uname(%s): %s", text, reply);
    hprint(reply);
}

// ---- Rows of the friends page ----

void cmd_delete_friends(chan* c, int second_page) {
    if (!local_check()) return;
    for_each_row([](int n) {
        // c_hid, c_uid and c_display identify the entry as it was when the page was shown; the
        // c_change_ fields hold what the user wants now.
        const int hid = atoi(form_findi("c_hid", n)), uid = atoi(form_findi("c_uid", n));
        const char* display = form_findi("c_display", n);
        const char* change_display = form_findi("c_change_display", n);
        const char* change_email = form_findi("c_change_email", n);
        const char* email = form_findi("c_email", n);
        target t;
        row_target(change_email, &t);
        if (uid > 0) cmd_full_username(t.name, t.hid, t.uid);
        if (*form_findi("c_delete", n)) {
            user_friends_del(cur_uid, hid, uid, display);
            user_tell_friends_reload(cur_uid);
            // Leaves this row only; the next row still runs. Deleting wins over edits made in the
            // same row.
            return;
        }
        // Unchanged rows are skipped, which spares a write and a reload message for each.
        if (t.hid == hid && t.uid == uid && !strcmp(display, change_display) && !strcmp(email, change_email)) return;
        user_list key;
        friend_temp_create(&key, hid, uid, display);
        set_entry(cur_uid, &key, t.hid, t.uid, change_display, *change_email ? change_email : t.name);
    });
    const char* add_name = form_find("add_friend_name");
    const char* add_email = form_find("add_friend_email");
    // A name typed alone also serves as the address to resolve.
    if (!*add_email) add_email = add_name;
    if (*add_name && *add_email) {
        target t;
        row_target(add_email, &t);
        if (t.uid > 0) cmd_full_username(t.name, t.hid, t.uid);
        set_entry(cur_uid, nullptr, t.hid, t.uid, add_name, t.name);
    }
    if (is_halvex_client) cmd_ok(1, "OK");
    else if (second_page) cmd_friends2(c);
    else cmd_friends(c);
}

// ---- From a search page, and every local user ----

void r_friends_add(chan* c) {
    if (!local_check()) return;
    friends_edit ed(cur_uid);
    int added = 0;
    for_each_row([&](int n) {
        const int hid = atoi(form_findi("c_hid", n)), uid = atoi(form_findi("c_uid", n));
        const char* display = form_findi("c_display", n);
        const char* name = uid == USER_LIST_ADDRESS_ID ? form_findi("c_email", n) : form_findi("c_uname", n);
        // The browser's result rows carry no user name: the user's own full name serves, as when one is added.
        char full[5000];
        // An address entry has no positive id, so it is never given a full name here.
        if (!*name && uid > 0) name = cmd_full_username(full, hid, uid);
        imsg("add friend ci=%d hid=%d uid=%d display=%s\n", n, hid, uid, display);
        user_list entry;
        friend_temp_create2(&entry, hid, uid, display, name);
        // A result of 1 marks an entry that was new to the list. Only those are counted and
        // watched, so adding someone again does not inflate the number shown.
        if (user_list_set3(ed.head(), &entry, &entry) == 1) {
            user_state_add_interest(hid, uid);
            local_online_add_interest(cur_uid, hid, uid);
            added++;
            user_tell_friends_reload(cur_uid);
        }
    });
    // One write for all rows, after the last of them.
    ed.done();
    tpl_set("friend_message", added == 1 ? lang_get("Added 1 new friend to friends list")
                                         : stringf(lang_getf("Added %d new friends to friends list"), added));
    if (is_halvex_client) friends_data_page();
    else r_search_user(c, 1);
}

int cmd_add_all_friends_do(uinfo* u) {
    // Does nothing outside the walk started by cmd_add_all_friends, when no list is set.
    if (!add_all_list || !u) return 0;
    char name[5000];
    user_list entry;
    friend_temp_create2(&entry, uinfo_hid(u), uinfo_uid(u), uinfo_gets(u, field_display), cmd_full_username2(name, u));
    // A login watches each friend it gains, as its login did for the rest.
    if (user_list_set2(add_all_list, &entry) == 1 && add_all_friends_info)
        friend_interest(cur_uid, entry.hid, entry.id, 1);
    return 1;
}

void cmd_add_all_friends(chan* c) {
    if (!local_check()) return;
    // The limit is tested on the number of local users before the list is opened, so a refusal
    // changes nothing.
    if (user_num_local() >= ini_get_int(INI_user_max_add_all_friends))
        return cmd_ok_lang(0, "Too many existing users");
    friends_edit ed(cur_uid);
    // Both variables point into ed, so they are set just before the walk and cleared before ed
    // goes out of scope; left set, they would dangle.
    add_all_friends_info = ed.login();
    add_all_list = ed.head();
    user_for_each_local(cmd_add_all_friends_do, 0, 1, -1);
    add_all_friends_info = nullptr;
    add_all_list = nullptr;
    ed.done();
    if (is_halvex_client) return friends_data_page();
    user_tell_friends_reload(cur_uid);
    cmd_friends2(c);
}
