// Account commands over the account form.
#include "cmd_account.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_admin_users.h"
#include "cmd_client.h"
#include "cmd_group.h"
#include "cmd_invite.h"
#include "cmd_language.h"
#include "cmd_login.h"
#include "cmd_login_page.h"
#include "cmd_main.h"
#include "cmd_once.h"
#include "cmd_user_details.h"
#include "cmd_user_form.h"
#include "common.h"
#include "dir.h"
#include "email.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "notice.h"
#include "popauth.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_create.h"
#include "user_login.h"
#include "user_pass.h"
#include "user_prefs.h"
#include "user_remember.h"
#include "user_rights.h"

#include <cstring>
#include <string>

namespace {

// Text buffers here are 5000 bytes, so a copy stops at 4999 and leaves room for the terminating
// zero.
constexpr int TEXT_MAX = 4999;
constexpr int LOGIN_MAX = 100;

// State that outlives a single call. r_newuser_do sets new_user_uid just before it returns 1, and
// r_newuser reads it straight after; when r_newuser_do returns 0 the field still holds an earlier
// account's id and must not be used.
struct account_state {
    int new_user_uid = 0;  // the account r_newuser_do saved last
    int lookup_ok = 0;     // the outside lookup let the name be created
} A;

int version(const char* word) { return lib_version_to_int(word); }

// Desktop clients up to 0.5e cannot take the account form.
bool client_too_old(const char* english_fmt) {
    // Browsers and clients newer than 0.5e pass; 0.5e itself is refused. On true the refusal has
    // already been sent, so the caller just returns.
    if (!is_halvex_client || halvex_client_version > version("0.5e")) return false;
    cmd_ok_langf(0, english_fmt, mivra_win_program_name());
    return true;
}

// The form's login name: the server's form of the name, at most 100 characters, lower case.
char* login_name(char* bf) {
    // The zero is written at index 100 whatever the length of the name, so bf needs at least 101
    // bytes. Returning bf lets callers use the name inside an expression.
    form_find_login_user(bf);
    bf[LOGIN_MAX] = 0;
    return strlwr(bf);
}

bool logged_in() { return cur_inf && cur_local && cur_uid > 0; }

// A new account with generated passwords gets a link that sets its password once, never the password.
int mail_set_password_link(const uinfo* r) {
    // An empty link means there is nothing to mail, and the result is 0. The account is already
    // saved by then, so the caller logs the failure and carries on.
    char link[5000];
    cmd_set_password_url(link, r->uid);
    return *link && email_passwd(uinfo_email(r), uinfo_user(r), link, 1);
}

// A refusal to a caller who may not change the named account: the form
// would show that account's details, so only the text goes back.
int refused(const char* text) {
    // Returns 0 so that r_newuser_do can pass the result on as its own "not saved".
    cmd_ok(0, text);
    return 0;
}

// Shows the form again with the error text.
int form_error(chan* c, const char* text, int is_new, int clear_pass) {
    // The text must be set first: cmd_reset_and_show_user_vals reads "error" back and sends it
    // alone to a desktop client.
    tpl_set("error", text);
    cmd_reset_and_show_user_vals(c, is_new, clear_pass);
    return 0;
}

} // namespace

// ---- Who may create accounts ----

int cmd_can_create_account(chan* c, char* why) {
    // Cleared first, so that why is a valid string on success too.
    why[0] = 0;
    auto no = [why](const char* text) {
        ncpy(why, text, TEXT_MAX);
        return 0;
    };
    if (auth_is_pop()) return no(lang_get("Can't create account. Just login with your normal email (POP) login"));
    if (auth_using() && !ini_true(INI_external_authent_create_accounts))
        return no(lang_get("Can't create account. Just login with your normal name and password"));
    // With open registration the answer is given here, before the administrator and address tests
    // below, which then do not apply.
    if (ini_true(INI_user_accounts)) return 1;
    // Only administrators create accounts, but the very first one needs none.
    if (!isroot && get_max_host_uid(host_id()) > 0)
        return no(lang_get("You must be an administrator to create accounts"));
    // Without a connection there is no address to compare, so the answer is 0 with why left empty.
    if (!c) return 0;
    if (!lib_ip_from_match(c->socket == CHAN_NO_SOCKET ? -1 : c->socket, ini_get(INI_admin_from)))
        return no(cmd_admin_ip_wrong(c));
    return 1;
}

// Answers for ordinary visitors, so isroot plays no part: with user_accounts off this gives 0 even
// to an administrator for whom cmd_can_create_account may give 1.
int cmd_users_can_create_accounts() {
    if (auth_is_pop()) return 0;
    if (auth_using() && !ini_true(INI_external_authent_create_accounts)) return 0;
    return ini_true(INI_user_accounts);
}

// ---- Showing the form ----

void cmd_newuser(chan* c, int admin) {
    if (client_too_old("Your version of %s is too old to create a new user")) return;
    char why[5000];
    // The reason goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    if (!cmd_can_create_account(c, why)) return cmd_okf(0, "%s", why);
    // A scratch record that just fills the form. It is freed here and never saved; the real one is
    // made by r_newuser_do when the form comes back.
    uinfo* u = uinfo_new();
    uinfo_defaults(u);
    cmd_user_setup(c, u, 1, 1, admin);
    uinfo_free(u);
}

void cmd_newuser_admin(chan* c) {
    if (!cmd_root_check()) return;
    // Must be set before cmd_newuser, because cmd_can_create_account tests isroot when
    // user_accounts is off.
    isroot = 1;
    cmd_newuser(c, 1);
}

void r_newuser_admin(chan* c) {
    if (!cmd_root_check()) return;
    // The creation starts with continuing 0. If it has to wait, the continuations see
    // admin_user_new in the form and raise isroot again themselves.
    isroot = 1;
    r_newuser(c, 0);
}

// u stays the caller's: both callers here pass a copy and free it afterwards.
void cmd_setup_do(chan* c, uinfo* u) {
    if (!u) return cmd_ok_lang(0, "No such user");
    cmd_user_setup(c, u, 0, 1, 0);
}

void cmd_setup(chan* c) {
    // Without a login u stays null, and cmd_setup_do turns that into its error answer.
    uinfo* u = cur_inf ? uinfo_find_dup(cur_hid, cur_uid, 0) : nullptr;
    cmd_setup_do(c, u);
    if (u) uinfo_free(u);
}

void cmd_u_modify(chan* c) {
    if (client_too_old("Your version of %s is too old to view user settings")) return;
    const int hid = form_find_int("hid"), uid = form_find_int("uid");
    tpl_set_int("hid", hid);
    tpl_set_int("uid", uid);
    // A user id means something only together with its host: 5 on host 1 and 5 on host 2 are
    // different accounts, so both numbers must match.
    if (!isroot && (hid != cur_hid || uid != cur_uid))
        return cmd_ok_lang(0, "You are not allowed to modify that user's settings");
    uinfo* u = uinfo_find_dup(hid, uid, 0);
    cmd_setup_do(c, u);
    if (u) uinfo_free(u);
}

void cmd_reset_and_show_user_vals(chan* c, int is_new, int clear_pass) {
    // A desktop client keeps its own window open, so it gets just the text that the caller stored
    // under "error".
    if (is_halvex_client) return cmd_ok(0, tpl_get("error"));
    uinfo* r = nullptr;
    // The base record is either blank with defaults or a copy of the stored account. The form's
    // values are then laid over it, so the user sees what he typed while the stored account stays
    // unchanged.
    if (is_new) {
        r = uinfo_new();
        uinfo_defaults(r);
    } else {
        char name[5000];
        r = uinfo_find_name_dup(host_id(), login_name(name), 0);
        if (!r) return cmd_ok_lang(0, "User no longer exists");
    }
    cmd_user_parse_form_values(r, is_new);
    // The groups are copied by hand because saving treats them separately too, through
    // cmd_user_parse_ugroups_form_values.
    uinfo_sets(r, field_communicate_with, form_find("ugroups"));
    if (clear_pass) uinfo_sets(r, field_pass, "");
    cmd_user_setup(c, r, is_new, 1, 0);
    uinfo_free(r);
}

// ---- Saving the form ----

namespace {

// The new account's password hashed: the creation runs again as it was asked.
int newuser_hashed(int ok, int tag, int, const char*, const char*) {
    // tag is the continuing value given to user_new_hash_later. Passing it on keeps a name already
    // cleared by the outside lookup from being looked up again.
    chan* c = cmd_cur_chan();
    if (!ok) return form_error(c, lang_get("Could not save user info"), 1, 0);
    // The rerun goes through cmd_can_create_account again, so an administrator's standing has to
    // be restored before it.
    if (form_def("admin_user_new")) {
        if (!cmd_root_check()) return 1;
        isroot = 1;
    }
    r_newuser(c, tag);
    return 1;
}

// A changed password hashed: the change runs again as it was asked, through run.
template <void (*run)(chan*)> int change_hashed(int ok, int, int, const char*, const char*) {
    // The command to rerun is a template argument because a wait_result_fn is a plain function
    // pointer and cannot carry it. run repeats the whole command, its permission tests included.
    chan* c = cmd_cur_chan();
    if (!ok) return form_error(c, lang_get("Could not save user info"), 0, 0);
    run(c);
    return 1;
}

} // namespace

// One request may pass through here several times. With outside accounts and a typed password, the
// first pass starts the lookup and returns 0, the second (continuing 1) queues the hashing and
// returns 0, and the third finds the hash and saves. Returning 0 therefore means refused or still
// waiting, and callers must do nothing more in either case.
int r_newuser_do(chan* c, int is_new, int continuing, wait_result_fn again) {
    char name[5000], pass[5000], pass2[5000], err[5000];
    ncpy(err, "No Error", TEXT_MAX);
    login_name(name);
    ncpy(pass, form_find("pass"), TEXT_MAX);
    ncpy(pass2, form_find("pass2"), TEXT_MAX);
    if (client_too_old("Your version of %s is too old to change user settings")) return 0;

    uinfo* r = nullptr;
    char tmp[5000];
    const int exists = user_exists(name, tmp);
    if (exists) {
        if (is_new) return form_error(c, lang_get("Sorry, that username already exists, please choose another one"), 1, 0);
        // target is the stored record and is just read; the edits go into the copy made below, so
        // a form that fails a later check leaves the account as it was.
        const uinfo* target = uinfo_find_name(host_id(), name, 0);
        if (logged_in()) {
            if (cur_uid != uinfo_uid(target) || cur_hid != uinfo_hid(target)) {
                // isroot2 is tested before isroot so that a caller who has the first but not the
                // second is told about his address instead of his rights.
                if (!isroot2) return refused(lang_get("Sorry you cannot modify another users settings, nice try though"));
                if (!isroot) return refused(lang_get("You can't modify another users settings from your ip address"));
            }
        } else if (!isroot && !is_admin_cmd) {
            return refused(lang_get("You must log in before you can modify user details\n"));
        }
        r = uinfo_dup(target);
    } else if (!is_new) {
        // Saving a form never makes an account: only the creation command does, after its checks.
        return form_error(c, lang_get("No such user"), 0, 0);
    }

    const int mail_link = is_new && ini_true(INI_email_password);
    const char* pass_error = nullptr;
    // The first failing test decides the message. With a minimum of 6, "abc" typed twice fails
    // because 3 < 6, while two empty boxes pass when an existing account is changed. The length is
    // cast to a signed type so that it compares properly with the signed setting.
    if (is_new && !mail_link && !*pass) pass_error = lang_get("Enter a password");
    else if (strcmp(pass, pass2)) pass_error = lang_get("Your password confirmation does not match your password");
    else if (*pass && static_cast<int64_t>(strlen(pass)) < ini_get_int(INI_min_password_length))
        pass_error = stringf(lang_getf("Your password must contain at least %d characters"),
                             static_cast<int>(ini_get_int(INI_min_password_length)));
    if (pass_error) {
        // form_error builds its own record for the form, so this copy has to be freed before it.
        if (r) uinfo_free(r);
        return form_error(c, pass_error, is_new, 1);
    }

    wiped_text made;
    // Kept from before the form is parsed into r, to tell after the save which of the two changed.
    char old_email[5000] = "", old_display[5000] = "";
    if (r) {
        ncpy(old_email, uinfo_email(r), TEXT_MAX);
        ncpy(old_display, uinfo_display(r), TEXT_MAX);
        cmd_user_parse_form_values(r, 0);
        // A new password is hashed beside the loop; the change runs again with its hash.
        const char* typed = uinfo_get_num(r, field_pass);
        // Hashing is put off just for a newly typed plain password, and only if the caller gave a
        // continuation. user_new_hash_take must come before user_new_hash_later: on the rerun it
        // finds the finished hash, and without it each rerun would queue the work again. If the
        // work cannot be queued, the code falls through with made empty and the save gets no ready
        // hash.
        if (again && r->pass_changed && *typed && !uinfo_password_is_hash(r) && strcasecmp(typed, UINFO_OUTSIDE_PASS) &&
            !user_new_hash_take(c, typed, &made.text) && user_new_hash_later(c, typed, name, 0, again)) {
            uinfo_free(r);
            return 0;
        }
    } else {
        if (auth_using() && !ini_true(INI_external_authent_create_accounts))
            return form_error(c, lang_get("Can't create new user"), 1, 0);
        // cmd_auth_lookup_cb calls r_newuser with continuing 1, which skips this block on the next
        // pass.
        if (auth_using() && !continuing) {
            // The request finishes in the lookup's continuation, now or when the processes answer.
            ext_auth_lookup(name, c, 1, cmd_auth_lookup_cb, nullptr);
            return 0;
        }
        // The new password is hashed beside the loop; the request runs again with its hash.
        if (!mail_link && *pass && !user_new_hash_take(c, pass, &made.text) &&
            user_new_hash_later(c, pass, name, continuing, newuser_hashed))
            return 0;
        // Made after both possible waits, so a pass that ends in waiting has no new record to
        // free.
        r = uinfo_new_user();
        r->pass_changed = 1;
        gmsg(LOG_USERS, "Creating new user [%d:%s]\n", r->uid, name);
        cmd_user_parse_form_values(r, 1);
    }
    if (mail_link) {
        // Nobody learns this password: the owner sets his own through the mailed link.
        char secret[2 * REMEMBER_TOKEN_BYTES + 1];
        // No random bytes, no account: going on would leave it with a password that was not drawn
        // at random. The buffer holds two characters per token byte and the terminator, so 16
        // bytes would need 33.
        if (!user_random_token(secret, sizeof secret)) {
            uinfo_free(r);
            return form_error(c, lang_get("Could not save user info"), 1, 0);
        }
        // Set after the form is parsed, so it replaces a password typed into the form.
        uinfo_sets(r, field_pass, secret);
        r->pass_changed = 1;
        // A plain memset on a buffer about to go out of scope may be optimised away;
        // explicit_bzero is not.
        explicit_bzero(secret, sizeof secret);
    }

    // Checked once the form values and a generated password are both in the record, so the test
    // sees what would be saved.
    if (!uinfo_check(r, err)) {
        uinfo_free(r);
        return form_error(c, err, is_new, 0);
    }
    if (!uinfo_save_hashed(r, 1, !mail_link && !made.text.empty() ? made.text.c_str() : nullptr)) {
        uinfo_free(r);
        return form_error(c, lang_get("Could not save user info"), is_new, 0);
    }
    // A new display name goes to the subscriptions and to those who list the user as a friend; a
    // new email address alone goes just to the subscriptions.
    if (!is_new) {
        const bool display_changed = strcmp(old_display, uinfo_display(r)) != 0;
        if (display_changed || strcmp(old_email, uinfo_email(r)))
            cmd_update_sub_email(r->uid, uinfo_display(r), uinfo_email(r));
        if (display_changed) loggedin_tellthose_who_have_friend_that_name_changed(r->hid, r->uid, uinfo_display(r));
    }
    // Logged-in copies are brought up to date before cur_inf is reloaded, and both follow the
    // save.
    user_update_loggedin(r);
    cmd_reload_cur_inf();
    if (is_new) {
        if (mail_link && !mail_set_password_link(r)) emsg("The set-password link of user %d was not mailed\n", r->uid);
        user_create_finish(r);
    }
    // Done after the save, so a rejected form changes no groups.
    cmd_user_parse_ugroups_form_values(r);

    uinfo_tpl_set(r, "user_", 1);
    if (is_halvex_client) cmd_tpl_set_user_details2("details", r, halvex_client_version);
    // r is freed below, so the id is kept for r_newuser, which still has to finish the creation.
    A.new_user_uid = r->uid;
    tpl_set_int("new_user_uid", r->uid);
    uinfo_free(r);
    return 1;
}

// Here ok means the name was found outside, which is bad news for a creation. For example ok 0,
// send 1 and "-ERR no user" sets lookup_ok, and the creation goes on; "-ERR Aborted" or a null
// text counts as no answer and is refused.
int cmd_auth_lookup_cb(int ok, int, int send, const char* name, const char* text) {
    // A real "not found" is the process's own -ERR line; a full queue, a
    // refused name or a deadline is no answer at all.
    const bool answered = ok || (send && text && !strncmp(text, "-ERR", 4) && strcmp(text, "-ERR Aborted"));
    A.lookup_ok = answered && !ok;
    std::string message = text ? text : "";
    if (answered && ok) message = lang_get("An account with that name already exists in the external database");
    // As in newuser_hashed, isroot is raised again because r_newuser repeats its permission test.
    if (form_def("admin_user_new")) {
        if (!cmd_root_check()) return 1;
        isroot = 1;
    }
    chan* c = cmd_cur_chan();
    if (A.lookup_ok) {
        r_newuser(c, 1);
        return 1;
    }
    imsg("Account name [%s] refused by the outside lookup\n", name ? name : "");
    if (is_halvex_client) {
        cmd_ok(0, message.c_str());
        return 1;
    }
    tpl_set("error", message.c_str());
    cmd_reset_and_show_user_vals(c, 1, 1);
    return 1;
}

// The continuations enter here as well, so the right to create an account is tested anew on each
// pass.
int r_newuser(chan* c, int continuing) {
    char why[5000];
    if (!cmd_can_create_account(c, why)) {
        cmd_okf(0, "%s", why);
        return 0;
    }
    // Past this line the account is stored. What follows runs once per creation, because passes
    // that wait or fail leave here.
    if (!r_newuser_do(c, 1, continuing)) return 0;
    // Called after the save, so that a form that failed or is still waiting does not count as
    // stored.
    cmd_form_once_stored();
    if (form_def("admin_user_new")) {
        if (!cmd_root_check()) return 0;
        isroot = 1;
        tpl_set("admin_message", lang_get("User account successfully created"));
        tpl_set("did_create", "true");
        // An administrator goes to the editor of the new account and keeps his own login.
        cmd_admin_user_modify_do(c, A.new_user_uid);
        return 1;
    }
    user_set_done_setup(host_id(), A.new_user_uid, 1);
    cmd_reload_cur_inf();
    char name[5000];
    login_name(name);
    // The owner does not know the generated password, so he cannot be logged in now: a browser
    // gets the login page with the name filled in, a client just the message.
    if (ini_true(INI_email_password)) {
        char msg[5000];
        nsprintf(msg, TEXT_MAX, lang_getf("A link to set your password has been emailed to \"%s\""),
                 user_email(host_id(), A.new_user_uid));
        if (!*ini_get(INI_smtp_host)) {
            char first[5000];
            // The longer text includes msg and is written into msg, so the source has to be copied
            // out first.
            ncpy(first, msg, TEXT_MAX);
            nsprintf(msg, TEXT_MAX,
                     lang_getf("%s. WARNING - the server administrator has not yet set a value for the smtp_host "
                               "setting, so outgoing email will not be sent until that setting has a valid value."),
                     first);
        }
        tpl_set("message", msg);
        if (is_halvex_client) {
            cmd_ok(1, msg);
            cmd_maybe_language_data(c);
        } else {
            tpl_set("user", name);
            cmd_login(c);
        }
        return 1;
    }
    // The password was typed in this very form, so a browser goes straight on to the login; a
    // client is told to log in by itself.
    if (!is_halvex_client) return r_login(c, 0, 0);
    cmd_ok_lang(1, "You can login now");
    cmd_maybe_language_data(c);
    return 1;
}

// ---- Changing an account ----

namespace {

// The language values, language data, server data and brand data after a client changed its own account.
void client_own_data(chan* c) {
    // Both callers reload cur_inf first, so the data sent reflects the account as just saved.
    set_language_vars(tpl_set);
    cmd_maybe_language_data(c);
    cmd_server_data(c);
    cmd_brand_data(c);
}

} // namespace

void r_setuser(chan* c) {
    char name[5000];
    login_name(name);
    // Read before the save, to be compared with the language afterwards. A rerun after hashing
    // reads it again, still ahead of the save.
    const int old_lang = user_get_lang_num(name);
    if (!isroot && !user_can_modify_account(cur_inf))
        return cmd_ok_lang(0, "You aren't allowed to modify your account details");
    // Also read before the save, because the setup flag is changed further down.
    const int was_setup = cmd_must_setup(cur_inf);
    if (!r_newuser_do(c, 0, 0, change_hashed<r_setuser>)) return;
    const int own = cur_inf && !strcmp(name, uinfo_user(cur_inf));
    if (!own) {
        // Someone else's account was changed, so a message is left for that user to reload his
        // data.
        if (const uinfo* t = uinfo_find_name(host_id(), name, 0)) user_xmsg_add(t->hid, t->uid, "reload_user_data", "");
    }
    // A browser user finishing a required first setup goes on to the main page and does not see
    // the form again.
    if (own && was_setup && !is_halvex_client) {
        user_set_done_setup(cur_hid, cur_uid, 1);
        cmd_reload_cur_inf();
        cmd_main();
        return;
    }
    user_set_done_setup(cur_hid, cur_uid, 1);
    cmd_reload_cur_inf();
    if (is_halvex_client) {
        cmd_ok_lang(1, "User Details Modified Successfully");
        if (halvex_client_version >= version("1.2b")) {
            // Printed after the success line and just for clients from 1.2b on; the account's
            // details follow from a fresh copy of the saved record.
            hprint("giving_back_user_details true\r\n");
            if (uinfo* t = uinfo_find_name_dup(host_id(), name, 0)) {
                cmd_user_setup(c, t, 0, 1, 0);
                uinfo_free(t);
            }
        }
        if (own) client_own_data(c);
        return;
    }
    if (own && old_lang != user_get_lang_num(name)) {
        user_tell_friends_reload(cur_uid);
        user_tell_qmenu_reload(cur_uid);
    }
    tpl_set("message", lang_get("User Details Modified Successfully"));
    cmd_reset_and_show_user_vals(c, 0, 0);
}

void cmd_check_use_update() {
    // set_im stands for the whole group: without it none of the four preferences is touched. The
    // preferences are loaded before they are set, and saved together at the end.
    if (!form_def("set_im") || cur_uid <= 0) return;
    user_prefs_get(cur_uid);
    user_pref_set("use_instant_messages", form_find("set_im"));
    user_pref_set("use_discussions", form_find("set_di"));
    user_pref_set("use_chat_rooms", form_find("set_ch"));
    user_pref_set("use_user_groups", form_find("set_ug"));
    user_prefs_save(cur_uid);
}

void cmd_update_details(chan* c) {
    if (!isroot && !user_can_modify_account(cur_inf))
        return cmd_ok_lang(0, "You aren't allowed to modify your account details");
    // Runs ahead of the account save, so these preferences are stored even if the form is then
    // refused. A rerun after hashing stores the same values again.
    cmd_check_use_update();
    if (!r_newuser_do(c, 0, 0, change_hashed<cmd_update_details>)) return;
    user_set_done_setup(cur_hid, cur_uid, 1);
    cmd_reload_cur_inf();
    cmd_ok_lang(1, "User Details Modified Successfully");
    cmd_user_setup_data();
    client_own_data(c);
}

int admin_setuser(chan* c) {
    // If hashing is needed the request resumes in cmd_admin_user_modify, not here, and this call
    // returns 0 meanwhile.
    int ok = r_newuser_do(c, 0, 0, change_hashed<cmd_admin_user_modify>);
    if (!ok) return 0;
    char name[5000];
    if (const uinfo* t = uinfo_find_name(host_id(), login_name(name), 0))
        user_xmsg_add(t->hid, t->uid, "reload_user_data", "");
    user_set_done_setup(cur_hid, cur_uid, 1);
    return ok;
}

// ---- Deleting an account ----

void cmd_delete_user(chan* c) {
    (void)c;
    const int hid = form_find_int("hid"), uid = form_find_int("uid");
    // Logged before the tests, so refused attempts leave a trace too.
    gmsg(LOG_USERS, "cmd_delete_user(%d:%d) issued by %d:%d\n", hid, uid, cur_hid, cur_uid);
    if (!cur_local || cur_hid != host_id()) return cmd_ok_lang(0, "You aren't allowed to delete users");
    if (!isroot && !ini_true(INI_users_delete_accounts)) return cmd_ok_lang(0, "You aren't allowed to delete users");
    if (hid != host_id()) return cmd_ok_langf(0, "You aren't allowed to delete non-%s users", mivra_local_name());
    // An administrator may delete any account of this host. Others get this far only if the server
    // lets users delete accounts, and then may delete just their own.
    if (!isroot && (uid != cur_uid || !user_can_modify_account(cur_inf)))
        return cmd_ok_lang(0, "You aren't allowed to delete that user");
    char display[5000];
    // Copied before the deletion, since the answer still names the user when the record is gone.
    ncpy(display, user_display(hid, uid), TEXT_MAX);
    if (user_del(hid, uid)) cmd_ok_langf(1, "User %d:%d:%s deleted", hid, uid, display);
    else cmd_ok_langf(0, "Failed to delete user %d:%d:%s", hid, uid, display);
}
