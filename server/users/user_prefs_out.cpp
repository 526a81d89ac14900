// Preferences as they leave the server: the desktop client's preference
// lines, page values, help texts and the client build's name list.
#include "user_prefs.h"

#include "check_email.h"
#include "cmd.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mivra.h"
#include "safe.h"
#include "sounds.h"
#include "timer.h"
#include "tpl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool starts_true(const char* v) { return v[0] == '1' || v[0] == 't' || v[0] == 'T'; }

bool is_signature(const char* name) {
    return !strcmp(name, "discussion_signature") || !strcmp(name, "message_signature");
}

// A preference's field of the client's lines.
std::string client_field(int n) {
    if (user_pref_web_only(n)) return "";
    const char* v = user_pref_get_num(n);
    if (user_pref_type(n) == PREF_ONOFF) return !strcmp(v, "true") || v[0] == '1' ? "1" : "0";
    return lib_string_encode(user_pref_shown(n, v));
}

struct help_entry {
    const char* name;
    const char* title;
    const char* text;
    int (*shown)(); // null: always
};

const help_entry help_table[] = {
    {"page_size", "Number of old messages listed on each page",
     "When viewing a list of old instant messages you have received or sent, this many messages will be listed on "
     "each page.",
     nullptr},
    {"sent_attachments", "Record copies of sent attachments",
     "Whenever you send an instant message with a file attached to it, normally a copy of the sent attachment is not "
     "recorded. If this option is checked, then a copy will be stored.",
     nullptr},
    {"reply_below", "Reply to messages below original text",
     "If this option is checked, then whenever you reply to a message, it is quoted and the cursor appears below the "
     "quoted text. If this is not checked, the cursor appears above the quoted text.",
     nullptr},
    {"auto_del_read", "Automatically delete copies of read messages",
     "If this option is checked, then copies of messages you have read but not deleted are automatically deleted "
     "after the given number of days.",
     nullptr},
    {"auto_del_sent", "Automatically delete copies of sent messages",
     "If this option is checked, then copies of messages you have sent but not deleted are automatically deleted "
     "after the given number of days.",
     nullptr},
    {"lost_connections", "Tell me when connection to server is lost",
     "Occasionally, %s may loose your connection to the server if something goes wrong such as your internet "
     "connection going down, or the %s server temporarily stops. If this option is enabled in your preferences, you "
     "will be told when the connection to the server has been lost, and be given the option of trying to reconnect "
     "or not. If this option is not enabled, then if the connection is lost, %s will not tell you (although it will "
     "show up as not connected in the system tray) and will quietly try to reconnect to the server again as soon as "
     "it can.",
     nullptr},
    {"talk_beeps", "Let other users beep me in talk sessions",
     "If this option is enabled, other users can make your computer beep while you are having a <a "
     "href=\"talks.htm\">private conversation</a> with them. This is intended to get your attention again if you "
     "switch to another window",
     nullptr},
    {"popup_windows", "Popup Window or Flashing Icon",
     "%s provides you with the option of how you want to be notified when you receive new messages. By default, when "
     "you receive a new message or talk request, then the %s icon next to the system clock will flash until you click "
     "on it. You can instead make messages pop up instantly in on the screen if you would prefer.",
     nullptr},
    {"delete_after_reply", "Default to deleting original message after replying",
     "Whenever you reply to an instant message sent to you, there is a checkbox available to delete the original "
     "message after you have replied to it. If this preference is on, then that checkbox will be checked by default. "
     "You can have this preference on, and still uncheck individual messages if you would rather keep them.",
     nullptr},
    {"delete_after_forward", "Default to deleting original message after forwarding",
     "This option is the same as the delete after replying option, but instead applies to forwarded messages.",
     nullptr},
    {"friends_window", "Display Friends List in a Separate Window",
     "If this option is checked, then your list of friends will appear in a separate window. You must logout and "
     "login again before any changes to this setting take effect.",
     nullptr},
    {"friends_frame", "Display Friends List in a Separate Frame",
     "If this option is checked, then your list of friends is shown in a frame on the right hand side of the window. "
     "You must logout and login again before any changes to this setting take effect.",
     nullptr},
    {"menu_at_top", "Show menu at top of window",
     "If this option is checked, then the list of standard links is displayed at the top of the window instead of on "
     "the left. You must logout and login again before changes to this setting take effect.",
     nullptr},
    {"idle_on", "Other users see you as idle",
     "If this option in on, then other users will see you as being idle if you have not typed or moved the mouse "
     "recently in any application on your computer.",
     nullptr},
    {"offline_idle_on", "Other users see you as offline",
     "If this option in on, then other users will see you as being offline if you have not typed or moved the mouse "
     "recently in any application on your computer.",
     nullptr},
    {"online_focus", "Focus friends frame/window when friends come online",
     "If this option in on, and you have either the friends frame or window option on, then whenever a friend comes "
     "online the friends frame or window is focussed.",
     nullptr},
    {"forward_to_email", "When offline, forward instant messages to email",
     "If this option is on, any instant messages you receive while you are offline will be forwarded to the "
     "specified email address.",
     mivra_users_can_send_email},
    {"accept_from_email", "Accept email and turn into instant messages for me",
     "If this option is on, anyone can send to your special %s email address, and these messages get converted into "
     "instant messages for you.",
     mivra_accepts_email_instant_messages},
    {"check_email_1", "Notification of new email",
     "This preference section allows you to specify one or more email servers so that you will be automatically "
     "informed when you have new email.",
     nullptr},
    {"check_email_2", "Notification of new email - Message matching rules",
     "You can limit the notices to the mail that matches rules. Each rule has the form (Header Name): (Match Text), "
     "and rules can be combined with and, or and not. For example From: example.com tells you only of mail from "
     "that domain, and X-Priority: 1 and not X-Spam-Flag: YES tells you of high priority mail that is not marked "
     "as spam.",
     nullptr},
};

const help_entry* help_of(const char* name) {
    for (const help_entry& h : help_table)
        if (!strcmp(h.name, name)) return &h;
    return nullptr;
}

// Every %s of a help text is the program name.
std::string with_program_name(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            out += mivra_program_name();
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// Default-preference page groups: 0 web, 1 both, 2 client.
int group_of(int where) {
    if (where == 2 || where == 4) return 0;
    if (where == 0 || where == 5) return 1;
    return 2;
}

} // namespace

void user_hprintf_prefs(int uid, int client_version) {
    user_prefs_get(uid);
    const int count = user_prefs_count();
    if (client_version >= lib_version_to_int("2.0g")) {
        std::string line = "prefs ";
        for (int n = 0; n < count; n++) line += client_field(n) + ":";
        line += "\r\n";
        hprint(line.c_str());
    } else {
        const bool short_names = client_version >= lib_version_to_int("1.6c");
        for (int n = 0; n < count; n++) {
            if (user_pref_web_only(n)) continue;
            const std::string field =
                short_names ? client_field(n) : lib_string_encode(user_pref_shown(n, user_pref_get_num(n)));
            hprintf("%s_%s ", short_names ? "p" : "pref", user_pref_name(n));
            hprint(field.c_str());
            hprint("\r\n");
        }
    }
    check_email_tpl_set(uid, 1);
}

void user_tpl_set_prefs2(int uid) {
    user_prefs_get(uid);
    for (int n = 0; n < user_prefs_count(); n++) {
        const char* name = user_pref_name(n);
        const char* v = user_pref_get_num(n);
        if (user_pref_type(n) == PREF_ONOFF) {
            tpl_set(name, !strcmp(v, "true") || v[0] == '1' ? "checked" : "");
        } else if (!strcmp(name, "play_sound_name")) {
            tpl_set_raw(name, lib_make_options_list2(sounds_options(), v, sounds_default()));
        } else {
            tpl_set(name, user_pref_shown(n, v));
        }
    }
}

void user_default_prefs_cb2(int group) {
    bool first = true;
    for (int n = 0; n < user_prefs_count(); n++) {
        const user_pref_row& r = user_prefs[n];
        if (!r.help[0] || group_of(r.where) != group) continue;
        const bool sig = is_signature(r.name);
        const char* def = user_value_get_default(r.name);
        tpl_set_int("pref_ztype", group == 2 ? 1 : group == 1 ? 2 : 3);
        tpl_set_on("pref_check", r.type == PREF_ONOFF);
        tpl_set_on("pref_text", r.type != PREF_ONOFF && !sig);
        tpl_set_on("pref_textarea", sig);
        tpl_set_on("pref_both", group == 1);
        tpl_set_on("pref_win", group == 2);
        tpl_set_on("pref_web", group == 0);
        tpl_set_int("pref_ptype", sig ? 4 : r.type);
        if (r.type == PREF_ONOFF) tpl_set("pref_value", starts_true(def) ? "checked" : "");
        else tpl_set("pref_value", user_pref_shown(n, def));
        tpl_set("pref_name", r.name);
        tpl_set("pref_help", r.help);
        tpl_set("is_heading", first ? "true" : "");
        first = false;
        tpl_show_cb();
    }
}

void user_default_prefs_cb() {
    for (int group = 0; group < 3; group++) user_default_prefs_cb2(group);
}

void user_prefs_help_tpl_cb(int which) {
    for (int n = 0; n < user_prefs_count(); n++) {
        const int w = user_pref_where(n);
        if (w != which && w != 0) continue;
        const char* name = user_pref_name(n);
        const std::string title = user_pref_help(name, 1);
        if (title.empty()) continue;
        tpl_set("pref_title", title.c_str());
        tpl_set_raw("pref_value", user_pref_help(name, 0)); // the help texts carry their own links
        tpl_set("pref_name", name);
        tpl_show_cb();
    }
}

const char* user_pref_help(const char* name, int title) {
    static std::string out;
    const help_entry* h = name ? help_of(name) : nullptr;
    if (!h || (h->shown && !h->shown())) return "";
    out = with_program_name(lang_get(title ? h->title : h->text));
    return out.c_str();
}

const char* user_get_pref_value(const char* name) {
    tmsg("user_get_pref_value( Uid=%d hid=%d)\n", cur_uid, cur_hid);
    if (cur_hid != host_id() || cur_uid <= 0) return "";
    user_prefs_get(cur_uid);
    const int n = user_pref_name_index(name);
    if (n < 0) return "";
    const char* v = user_pref_get_num(n);
    if (user_pref_type(n) == PREF_ONOFF) return starts_true(v) ? "true" : "";
    return user_pref_shown(n, v);
}

const char* user_get_default_pref_value(const char* name) {
    const int n = user_pref_name_index(name);
    if (n < 0) return "";
    const char* v = user_value_get_default(name);
    if (user_pref_type(n) == PREF_ONOFF) return starts_true(v) ? "checked" : "";
    return user_pref_shown(n, v);
}

int user_get_friend_prefs(int uid, int* online, int* offline) {
    int on = 1, off = 0;
    user_prefs_get(uid);
    auto choice = [](const char* v, int* out) {
        if (v[0]) *out = atoi(v) != 0 || v[0] == 't' || v[0] == 'T' ? 1 : 0;
    };
    choice(user_pref_get("online_focus"), &on);
    choice(user_pref_get("offline_focus"), &off);
    if (online) *online = on;
    if (offline) *offline = off;
    return 1;
}

int user_set_friend_prefs(int uid, int online, int offline) {
    imsg("user_set_friend_prefs(%d,%d,%d)\n", uid, online, offline);
    user_value_set(uid, "online_focus", std::to_string(online).c_str());
    user_value_set(uid, "offline_focus", std::to_string(offline).c_str());
    return 1;
}

int user_message_page_size(int uid) {
    const int n = atoi(user_value_get(uid, "page_size"));
    return n < 2 ? 2 : n > 999 ? 999 : n;
}

int user_prefs_build_client_file() {
    std::string out = "char *pref_names[]={\n";
    const int count = user_prefs_count();
    for (int n = 0; n < count; n++)
        out += std::string(n ? "," : "") + "\"" + user_pref_name(n) + "\" //" + std::to_string(n) + " \n";
    out += "};\nint num_pref_names=" + std::to_string(count) + ";\n";
    if (!lib_file_write("cl/pref_nums.c", out.data(), static_cast<int64_t>(out.size()))) return 0;
    printf("Built client prefs file with %d user preferences\n", count);
    return 1;
}
