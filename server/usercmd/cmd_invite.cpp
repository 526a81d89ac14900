// Invitations by mail and forgotten passwords.
#include "cmd_invite.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_create.h"
#include "user_pass.h"
#include "user_remember.h"
#include "user_rights.h"
#include "winclient.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct invite_code {
    int code;
    int inviter;      // only the user who prepared the invitation may send it
    char* user_name;  // the account made for the invitee, or the name given without one
    int uid;          // that account's id, 0 when none was made
    char* name;       // the invitee's name and address: the mail goes there only
    char* email;
    int attach_client;
    int set_user;
    int set_pass;
    int64_t created;
    invite_code* next;
};

namespace {

constexpr int TEXT_MAX = 4999;
constexpr int64_t INVITE_LIFETIME = 3600;
constexpr int64_t PASSWORD_MAIL_GAP = 86400;
constexpr int PASSWORD_MAIL_SLOTS = 1000;
constexpr const char* PASSWORD_PLACEHOLDER = "**PASSWORD**";
constexpr const char* DOWNLOAD_PLACEHOLDER = "**DOWNLOAD_URL**";

struct password_mail {
    int uid;
    int64_t at;
};

struct {
    invite_code* codes = nullptr; // newest first
    std::vector<password_mail> mails;
    int next_slot = 0;
} S;

// The choices of the invitation form that a redo puts back.
const char* const invite_choices[] = {"invite_create_account", "invite_my_friends", "invite_tell_online",
                                      "invite_their_friends",  "invite_attach_client", "invite_set_user",
                                      "invite_set_pass"};

void r_invite_redo2(const char* error, int keep_user_name) {
    tpl_reset("invite_name");
    tpl_reset("invite_email");
    if (keep_user_name) tpl_reset("invite_user_name");
    for (const char* n : invite_choices) tpl_set_checked(n, form_value_specified(n));
    tpl_set("invite_error", error);
    if (is_halvex_client) cmd_ok(0, error);
    else cmd_show_invite();
}

void r_invite_redo(const char* error) { r_invite_redo2(error, 1); }

int draw_code() {
    for (int tries = 0; tries < 100; tries++) {
        uint32_t v = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) return 0;
        const int code = static_cast<int>(v & 0x7fffffff);
        bool used = !code;
        for (const invite_code* r = S.codes; r && !used; r = r->next) used = r->code == code;
        if (!used) return code;
    }
    return 0;
}

// The sender of mail on a user's behalf: the user's own address, else the server's.
bool sender_of(const uinfo* u, char* from) {
    const char* own = u ? uinfo_email(u) : "";
    if (own && *own && email_address_ok(own)) {
        lib_format_email(from, uinfo_display(u), own);
        return email_address_ok(from);
    }
    ncpy(from, ini_get(INI_email_from), TEXT_MAX);
    return email_address_ok(from);
}

void r_invite_user_new();

// The password an invitation made before its hash was made, for its run again; wiped when taken.
std::string invite_password;

int invite_hashed(int ok, int, int, const char*, const char* typed) {
    if (!ok) {
        r_invite_redo(lang_get("Could not save user info"));
        return 1;
    }
    invite_password = typed ? typed : "";
    r_invite_user_new();
    explicit_bzero(invite_password.data(), invite_password.size());
    invite_password.clear();
    return 1;
}

void r_invite_user_new() {
    const char* invite_name = form_find("invite_name");
    const char* invite_email = form_find("invite_email");
    if (!*invite_name) return r_invite_redo(lang_get("Must specify a name"));
    if (!*invite_email) return r_invite_redo(lang_get("Must specify an email address"));
    // The address is checked before an account is made for it.
    if (!email_address_ok(invite_email) || !email_header_value_ok(invite_name))
        return r_invite_redo(lang_get("That email address is not valid"));
    const char* program = mivra_program_name();
    const char* me = uinfo_display(cur_inf);
    const char* my_user = uinfo_user(cur_inf);
    static char greeting[5000], account[5000], friends[5000], warning[5000], download[5000], attached[5000],
        closing[5000];
    greeting[0] = account[0] = friends[0] = warning[0] = download[0] = attached[0] = closing[0] = 0;
    lang_nsprintf(greeting, TEXT_MAX, "Hi %s,\n\nYou have been invited to join %s by %s.\n\n", invite_name, program,
                  me);
    const bool create = form_value_specified("invite_create_account");
    char user_name[5000] = "";
    int new_uid = 0;
    if (create) {
        ncpy(user_name, form_find("invite_user_name"), TEXT_MAX);
        if (!*user_name) username_create(user_name, invite_name, invite_email);
        char reason[5000] = "";
        if (!username_valid(user_name, reason)) {
            tpl_set("invite_user_name", user_name);
            return r_invite_redo2(reason, 0);
        }
        if (uinfo_find_name(host_id(), user_name, 1))
            return r_invite_redo(lang_get("That user name already exists - try choosing a different name"));
        // Nobody learns this password: the invitee chooses his own through the mailed link.
        char password[64];
        if (!invite_password.empty()) ncpy(password, invite_password.c_str(), sizeof password - 1);
        else lib_pass_new2(password, 24);
        // Hashed beside the loop; the invitation runs again with the hash.
        wiped_text hash;
        chan* c = cmd_cur_chan();
        const int later = !user_new_hash_take(c, password, &hash.text) &&
                          user_new_hash_later(c, password, user_name, 0, invite_hashed, 1);
        char msg[5000] = "";
        const int added = !later && user_add_one_do(user_name, password, invite_name, invite_email, 1, msg,
                                                    hash.text.empty() ? nullptr : hash.text.c_str());
        explicit_bzero(password, sizeof password);
        if (later) return;
        if (!added) return r_invite_redo(msg);
        gmsg(LOG_ACTIONS * 100 + LOG_USERS, "Invitation account [%s] made by %s\n", user_name, my_user);
        const uinfo* made = uinfo_find_name(host_id(), user_name, 0);
        if (!made) return r_invite_redo(lang_get("Failed to find user after creating"));
        new_uid = uinfo_uid(made);
        if (form_value_specified("invite_my_friends")) user_add_friends_do(cur_uid, user_name, 0);
        if (form_value_specified("invite_their_friends")) user_add_friends_do(new_uid, my_user, 0);
        lang_nsprintf(account, TEXT_MAX,
                      "An account has been created for you. Your user name is \"%s\". Choose your password at %s",
                      user_name, lang_get(PASSWORD_PLACEHOLDER));
        if (form_value_specified("invite_their_friends"))
            lang_nsprintf(friends, TEXT_MAX,
                          "%s has been automatically added to your friends list so that you can quickly find them "
                          "once you have logged on.",
                          me);
        if (ini_get_time(INI_delete_accounts_never_used) > 0)
            lang_nsprintf(warning, TEXT_MAX,
                          "If you do not use your account within the next %s then your account will be automatically "
                          "deleted.",
                          lib_time_approx3(ini_get_time(INI_delete_accounts_never_used)));
    } else {
        ncpy(user_name, form_find("invite_user_name"), TEXT_MAX);
        lang_nsprintf(account, TEXT_MAX,
                      "Once you have joined %s you will be able to find %s by searching for the user name \"%s\".\n\n",
                      program, me, my_user);
    }
    const bool attach = form_value_specified("invite_attach_client");
    const bool set_user = form_value_specified("invite_set_user");
    const bool set_pass = form_value_specified("invite_set_pass");
    if (attach) {
        lang_nsprintf(attached, TEXT_MAX,
                      "%s can be accessed using either the web browser interface at %s or the copy of the Windows "
                      "client that has been attached to this email.\n\n",
                      program, mivra_ref());
    } else {
        char url[5000];
        cmd_invite_download_url(url, set_user ? user_name : "");
        if (set_pass) ncpy(url, lang_get(DOWNLOAD_PLACEHOLDER), TEXT_MAX);
        if (set_user)
            lang_nsprintf(download, TEXT_MAX,
                          "%s can be accessed using either the web browser interface at %s or downloading a version "
                          "of the Windows client that has been customized for you at %s\n\n",
                          program, mivra_ref(), url);
        else
            lang_nsprintf(download, TEXT_MAX,
                          "%s can be accessed using either the web browser interface at %s or downloading the Windows "
                          "client available at %s\n\n",
                          program, mivra_ref(), url);
    }
    // Sentences run on within the paragraph; the translations hold no trailing blank.
    if (*account && create) nstrcat(account, " ", TEXT_MAX);
    if (*friends) nstrcat(friends, " ", TEXT_MAX);
    lang_nsprintf(closing, TEXT_MAX, "Regards,\n%s", me);
    static char message[5000];
    nsprintf(message, TEXT_MAX, "%s%s%s%s%s%s\n\n%s\n", greeting, download, attached, account, friends, warning,
             closing);
    const int code = invite_code_add(cur_uid, user_name, new_uid, invite_name, invite_email, attach, set_user,
                                     set_pass);
    if (!code) return r_invite_redo(lang_get("Invitation failed - no code could be made"));
    dmsg("invite_code=%d\n", code);
    tpl_set("second_page", "true");
    tpl_set_checked("invite_create_account", create);
    tpl_set("password_phrase", lang_get(PASSWORD_PLACEHOLDER));
    char bf[5000];
    nsprintf(bf, TEXT_MAX, lang_getf("Invitation to join %s"), program);
    tpl_set("invite_email_subject", bf);
    char from[5000] = "";
    sender_of(cur_inf, from);
    tpl_set("invite_email_from", from);
    tpl_set("invite_email_to", lib_format_email(bf, invite_name, invite_email));
    tpl_set("invite_email_message", message);
    tpl_set("invite_code", std::to_string(code).c_str());
    char second[5000] = "";
    if (new_uid)
        nsprintf(second, TEXT_MAX,
                 lang_getf("If you do, make sure you leave %s within the message as it will be replaced by a link "
                           "where they choose their password when the email is sent."),
                 lang_get(PASSWORD_PLACEHOLDER));
    nsprintf(bf, TEXT_MAX, "%s %s", lang_get("You can customize the following message if you want to."), second);
    tpl_set("invite_label", bf);
    tpl_show("invite.htm");
}

// 1 when the user was mailed less than a day ago; else the time is noted now.
bool password_mailed_recently(int uid) {
    const int64_t now = time_now();
    for (password_mail& m : S.mails) {
        if (m.uid != uid) continue;
        if (m.at + PASSWORD_MAIL_GAP > now) return true;
        m.at = now;
        return false;
    }
    if (S.mails.size() < static_cast<size_t>(PASSWORD_MAIL_SLOTS)) {
        S.mails.push_back({uid, now});
        return false;
    }
    S.mails[static_cast<size_t>(S.next_slot)] = {uid, now};
    S.next_slot = (S.next_slot + 1) % PASSWORD_MAIL_SLOTS;
    return false;
}

} // namespace

int cmd_user_can_invite() {
    if (!ini_true(INI_invite_users)) {
        cmd_ok(0, "Emailing invitations is disabled on this server");
        return 0;
    }
    if (!cur_inf || !user_can_invite_users(cur_inf)) {
        cmd_ok(0, lang_get("You are not allowed to invite users"));
        return 0;
    }
    return 1;
}

int user_invite_create_users() { return 1; }

void cmd_show_invite() {
    if (user_invite_create_users()) tpl_set("can_create_invite_account", "true");
    tpl_show("invite.htm");
}

void cmd_invite_user(chan*) {
    for (const char* n : {"invite_my_friends", "invite_tell_online", "invite_their_friends", "invite_set_user",
                          "invite_create_account"})
        tpl_set_checked(n, 1);
    cmd_show_invite();
}

void r_invite_user(chan*) {
    if (!local_check() || !cmd_user_can_invite()) return;
    if (form_value_specified("email") || form_value_specified("name")) {
        cmd_ok(0, lang_get("Old style invitations no longer supported - upgrade your client"));
        return;
    }
    r_invite_user_new();
}

void r_invite_user_send_email() {
    if (!local_check()) return;
    char message[5000];
    ncpy(message, form_find("invite_email_message"), TEXT_MAX);
    if (!cmd_user_can_invite()) return;
    invite_code* r = invite_code_find(atoi(form_find("invite_code")), cur_uid);
    if (!r) {
        cmd_ok(0, lang_get("Invitation failed - you took too long or have already sent it"));
        return;
    }
    char link[5000] = "";
    if (r->uid) cmd_set_password_url(link, r->uid);
    ncpy(message, tpl_do_replace(message, lang_get(PASSWORD_PLACEHOLDER), link), TEXT_MAX);
    char url[5000];
    cmd_invite_download_url(url, r->set_user ? r->user_name : "");
    dmsg("download_url=[%s]\n", url);
    ncpy(message, tpl_do_replace(message, lang_get(DOWNLOAD_PLACEHOLDER), url), TEXT_MAX);
    const char* attachment = nullptr;
    const char* made_for_user = nullptr;
    if (r->attach_client && ini_true(INI_use_windows_client)) {
        imsg("Invitation attaching the client (set_user %d, set_pass %d, user %s)\n", r->set_user, r->set_pass,
             r->user_name);
        if (*r->user_name && cmd_page_src().winclient_create_for_user)
            attachment = made_for_user = cmd_page_src().winclient_create_for_user(r->user_name, nullptr);
        else if (*winclient_latest_name())
            attachment = winclient_latest_name();
    }
    // The mail goes from the inviter to the address the invitation was made for, whatever the form says.
    char from[5000], to[5000];
    const bool have_sender = sender_of(cur_inf, from);
    lib_format_email(to, r->name, r->email);
    const char* subject = form_find("invite_email_subject");
    int ok = have_sender && email_message_with_file(from, to, subject, message, attachment);
    if (made_for_user) mem_remove(made_for_user);
    invite_code_free(r);
    if (!ok) {
        cmd_ok(0, lang_get(have_sender ? "Invitation failed - the email could not be queued"
                                       : "Invitation failed - set your email address first"));
        return;
    }
    char bf[5000];
    nsprintf(bf, TEXT_MAX, lang_getf("Sent email invitation to %s"), to);
    cmd_ok(1, bf);
}

char* username_create(char* bf, const char* name, const char* email) {
    (void)email;
    char base[101];
    int n = 0;
    for (const char* p = name ? name : ""; *p && n < 100; p++)
        if (*p != ' ') base[n++] = *p;
    base[n] = 0;
    ncpy(bf, base, TEXT_MAX);
    for (int i = 1; uinfo_find_name(host_id(), bf, 1); i++) nsprintf(bf, TEXT_MAX, "%s%d", base, i);
    return bf;
}

int invite_code_add(int inviter, const char* user_name, int uid, const char* name, const char* email,
                    int attach_client, int set_user, int set_pass) {
    const int code = draw_code();
    if (!code) {
        emsg("No random bytes for an invitation code\n");
        return 0;
    }
    auto* r = static_cast<invite_code*>(d_malloc(sizeof(invite_code)));
    *r = invite_code{};
    r->code = code;
    r->inviter = inviter;
    r->user_name = d_strdup(user_name ? user_name : "");
    r->uid = uid;
    r->name = d_strdup(name ? name : "");
    r->email = d_strdup(email ? email : "");
    r->attach_client = attach_client;
    r->set_user = set_user;
    r->set_pass = set_pass;
    r->created = time_now();
    r->next = S.codes;
    S.codes = r;
    return code;
}

invite_code* invite_code_find(int code, int inviter) {
    for (invite_code** p = &S.codes; *p; p = &(*p)->next) {
        if ((*p)->code != code || (*p)->inviter != inviter) continue;
        invite_code* r = *p;
        *p = r->next;
        r->next = nullptr;
        return r;
    }
    dmsg("invite code %d not found\n", code);
    return nullptr;
}

void invite_code_free(invite_code* r) {
    if (!r) return;
    d_free(r->user_name);
    d_free(r->name);
    d_free(r->email);
    d_free(r);
}

void invite_code_free_old(int all) {
    const int64_t now = time_now();
    for (invite_code** p = &S.codes; *p;) {
        invite_code* r = *p;
        if (!all && r->created + INVITE_LIFETIME >= now) {
            p = &r->next;
            continue;
        }
        if (!all) pmsg("expiring invite code %d (%s)\n", r->code, r->user_name);
        *p = r->next;
        invite_code_free(r);
    }
}

char* cmd_invite_download_url(char* bf, const char* user_name) {
    // A password never goes into a link: a random one-time token stands for it.
    char token[2 * REMEMBER_TOKEN_BYTES + 1];
    if (user_name && *user_name && winclient_link_token_make(user_name, token, sizeof token))
        nsprintf(bf, TEXT_MAX, "%s/files/u_%s/%s/%s", mivra_ref(), lib_encode(user_name), token,
                 winclient_latest_short_name2());
    else if (user_name && *user_name)
        nsprintf(bf, TEXT_MAX, "%s/files/u_%s/%s", mivra_ref(), lib_encode(user_name),
                 winclient_latest_short_name2());
    else
        nsprintf(bf, TEXT_MAX, "%s/files/%s", mivra_ref(), winclient_latest_short_name2());
    return bf;
}

char* cmd_set_password_url(char* bf, int uid) {
    bf[0] = 0;
    char token[2 * REMEMBER_TOKEN_BYTES + 1];
    if (!user_setpass_make(uid, token, sizeof token)) return bf;
    nsprintf(bf, TEXT_MAX, "%s%s?cmd=cmd_set_password&uid=%d&pass_token=%s", mivra_ref(), mivra_iprogram(), uid,
             token);
    return bf;
}

void cmd_fetch_password_free() {
    std::vector<password_mail>().swap(S.mails);
    S.next_slot = 0;
}

void cmd_fetch_password(chan* c) {
    if (!c || c->socket == CHAN_NO_SOCKET) return;
    const char* ranges = ini_get(INI_local_users_from);
    if (*ranges && !lib_ip_from_match(c->socket, ranges)) {
        tpl_set("ip_from", chan_remote_ip(c));
        tpl_show("badip.htm");
        return;
    }
    if (auth_is_pop()) return cmd_ok(0, lang_get("Can't fetch password when using pop authentication"));
    if (auth_is_external()) return cmd_ok(0, lang_get("Can't fetch password when using external authentication"));
    if (!ini_true(INI_email_forgotten_password)) return cmd_ok(0, "Emailing forgotten passwords is disabled");
    const char* name = form_find("username");
    const uinfo* u = uinfo_find_name(host_id(), name, 0);
    char bf[5000];
    if (!u) {
        nsprintf(bf, TEXT_MAX, lang_getf("Invalid user name (%s)"), name);
        return cmd_ok(0, bf);
    }
    const int uid = uinfo_uid(u);
    char address[5000];
    ncpy(address, uinfo_gets(u, field_email), TEXT_MAX);
    if (!*address)
        return cmd_ok(0, "Sorry - you have not set up your email address - you can not recover your password");
    if (password_mailed_recently(uid))
        return cmd_ok(0, lang_get("Sorry - we just emailed your password recently - you will have to wait a day "
                                  "before trying again"));
    char link[5000];
    cmd_set_password_url(link, uid);
    if (!*link || !email_passwd(address, uinfo_user(u), link, 0))
        return cmd_ok(0, lang_get("Sorry - the email could not be sent"));
    nsprintf(bf, TEXT_MAX, lang_getf("A link to set a new password has been emailed to \"%s\""), address);
    if (!*ini_get(INI_smtp_host)) {
        char warned[5000];
        nsprintf(warned, TEXT_MAX,
                 lang_getf("%s. WARNING - the server administrator has not yet set a value for the smtp_host "
                           "setting, so outgoing email will not be sent until that setting has a valid value."),
                 bf);
        return cmd_ok(1, warned);
    }
    cmd_ok(1, bf);
}

namespace {

// The new password hashed: the request runs again as it was asked.
int set_password_hashed(int, int, int, const char*, const char*) {
    cmd_set_password(cmd_cur_chan());
    return 1;
}

} // namespace

void cmd_set_password(chan* c) {
    const int uid = atoi(form_find("uid"));
    const char* token = form_find("pass_token");
    if (uid <= 0 || !uinfo_find(host_id(), uid, 0) || !user_setpass_check(uid, token, 0))
        return cmd_ok(0, lang_get("This link has expired or has already been used"));
    tpl_set("uid", std::to_string(uid).c_str());
    tpl_set("pass_token", token);
    if (!form_value_specified("pass")) return tpl_show("set_password.htm");
    const char* pass = form_find("pass");
    const char* error = nullptr;
    if (!*pass) error = "Must specify a password";
    else if (strcmp(pass, form_find("pass2"))) error = "The two passwords are not the same";
    if (error) {
        tpl_set("set_password_error", lang_get(error));
        return tpl_show("set_password.htm");
    }
    // Hashed beside the loop; the link is used up only once the hash is there.
    wiped_text made;
    if (!user_new_hash_take(c, pass, &made.text) && user_new_hash_later(c, pass, "", 0, set_password_hashed)) return;
    uinfo* copy = uinfo_find_dup(host_id(), uid, 0);
    const int hashed = copy && (made.text.empty() ? uinfo_set_password(copy, pass)
                                                  : uinfo_set_password_hash(copy, made.text.c_str()));
    int ok = copy && user_setpass_check(uid, token, 1) && hashed && uinfo_save(copy, 1);
    if (copy) uinfo_free(copy);
    if (!ok) return cmd_ok(0, lang_get("Your password could not be set"));
    gmsg(LOG_ACTIONS * 100 + LOG_USERS, "Password of user %d set through a mailed link\n", uid);
    cmd_ok(1, lang_get("Your new password has been set"));
}
