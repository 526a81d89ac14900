#include "msg_attach.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_msg.h"
#include "cmd_group.h"
#include "cmd_post.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expand.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "umsg.h"
#include "user_prefs.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEXT_MAX = 4999;

umsg* shown_draft = nullptr;

char* slot_data(const umessage_parameters* p, int i) { return const_cast<char*>(p->attach_data[i]); }

// The block bound for the user's own store: read, in folder, its new number into *mid.
umessage_parameters own_copy(const umessage_parameters* p, int uid, int folder, int* mid) {
    umessage_parameters q = *p;
    q.tohid = host_id();
    q.touid = uid;
    q.folder_id = folder;
    q.is_read = 1;
    *mid = 0;
    q.out_mid = mid;
    return q;
}

} // namespace

const char* cmd_attach_var(int n) {
    static char bf[100];
    if (n == 0) ncpy(bf, "attach", sizeof bf - 1);
    else nsprintf(bf, sizeof bf - 1, "attach%d", n + 1);
    return bf;
}

int cmd_attach_present(const char* field) {
    const char* path = form_find_attachment(field);
    return path[0] && lib_file_size(path) >= ATTACH_MIN_SIZE;
}

int cmd_forward_asked() {
    if (!cur_local || !form_value_specified("attachf")) return 0;
    return !form_value_specified("attachf_check_must_exist") || form_value_specified("attachf_check");
}

int cmd_free_att_data(umessage_parameters* p) {
    for (int i = 0; i < p->num_attachments; i++) {
        if (p->attach_data[i]) d_free(slot_data(p, i));
        p->attach_data[i] = nullptr;
    }
    return 0;
}

int cmd_free_att_data_full(umessage_parameters* p) {
    for (int i = 0; i < p->num_attachments; i++) {
        if (p->attach_names[i]) d_free(const_cast<char*>(p->attach_names[i]));
        if (p->attach_types[i]) d_free(const_cast<char*>(p->attach_types[i]));
        p->attach_names[i] = p->attach_types[i] = nullptr;
    }
    return cmd_free_att_data(p);
}

// Uploads under other names than the ones read (attach, attach2, ... up to
// the first missing one) are not taken: each is logged, never lost unseen.
void cmd_attach_log_unread(int fields_read) {
    form_for_each_pair([fields_read](const char* name, const char* value) {
        if (!attachment_valid(value)) return;
        for (int n = 0; n < fields_read; n++)
            if (!strcmp(name, cmd_attach_var(n))) return;
        imsg("Attachment field %s not taken: attachments are read from attach, attach2, attach3, ...\n", name);
    });
}

int cmd_parse_incoming_attachments(umessage_parameters* p, char* err) {
    p->num_attachments = 0;
    for (int n = 0;; n++) {
        char field[100];
        ncpy(field, cmd_attach_var(n), sizeof field - 1);
        const char* path = form_find_attachment(field);
        if (!path[0]) {
            cmd_attach_log_unread(n);
            break;
        }
        if (lib_file_size(path) < ATTACH_MIN_SIZE) continue;
        const char* why = "";
        if (!cmd_file_size_ok(path, &why)) {
            ncpy(err, why, TEXT_MAX);
            return cmd_free_att_data(p), 0;
        }
        if (p->num_attachments >= UMSG_MAX_ATT) {
            nsprintf(err, TEXT_MAX, lang_getf("Too many attachments. Maximum allowed is %d"), UMSG_MAX_ATT);
            return cmd_free_att_data(p), 0;
        }
        char* data = nullptr;
        int64_t len = 0;
        if (!lib_file_read(path, &data, &len) || !data) {
            imsg("Attachment upload %s could not be read", field);
            continue;
        }
        int i = p->num_attachments++;
        p->attach_names[i] = lib_file_name(attach_name(field));
        p->attach_types[i] = attach_type(field);
        p->attach_data[i] = data;
        p->attach_sizes[i] = static_cast<int>(len);
    }
    return 1;
}

int cmd_parse_incoming_forwarded_attachments(char* err) {
    if (!cmd_forward_asked()) return 1;
    int field = cmd_attach_present("attach") ? 1 : 0;
    int mid = form_find_int("attachf");
    umsg* m = umsg_read(cur_uid, mid);
    if (!m) {
        ncpy(err, lang_get("Original message attachment has been deleted"), TEXT_MAX);
        return 0;
    }
    int set = 0;
    for (int i = 0; i < m->num_attachments && field < UMSG_MAX_ATT; i++, field++) {
        char name[5000], type[5000], path[5000];
        if (!umsg_get_att(m, i, name, type)) {
            ncpy(err, lang_get("Invalid original message attachment"), TEXT_MAX);
            umsg_free(m);
            return 0;
        }
        if (m->bid > 0) file_user_attachment_name_with_bf(UMSG_BROADCAST_UID, m->bid, i, path);
        else file_user_attachment_name_with_bf(cur_uid, mid, i, path);
        char var[100];
        ncpy(var, cmd_attach_var(field), sizeof var - 1);
        attach_set_fname(var, path);
        attach_set_name(var, name);
        attach_set_type(var, type);
        set++;
    }
    umsg_free(m);
    if (!set) ncpy(err, lang_get("Original message has no attachments"), TEXT_MAX);
    return set > 0;
}

int cmd_save_draft(umessage_parameters* p, char* err) {
    int mid;
    umessage_parameters q = own_copy(p, cur_uid, 3, &mid);
    q.is_marked = 1;
    err[0] = 0;
    char why[5000];
    why[0] = 0;
    int r = umessage_addf5(&q, why);
    if (r == 0 || r == 5) {
        nsprintf(err, TEXT_MAX, lang_getf("Message draft could not be saved - %s"), why);
        return 0;
    }
    if (is_halvex_client) cmd_okf(1, "%d", mid);
    else if (!strcmp(form_find("save_draft"), "attachments")) cmd_show_draft(mid, "");
    else cmd_show_draft(mid, lang_get("Draft message saved"));
    return mid;
}

umsg* cmd_show_draft_msg() { return shown_draft; }

void cmd_show_draft(int mid, const char* text) {
    umsg* m = umsg_read(cur_uid, mid);
    if (!m) return cmd_ok(0, lang_get("That message has been deleted"));
    shown_draft = m;
    int groups[1], hids[1], uids[1];
    char* displays[1] = {nullptr};
    int n = cmd_msg_get_recipients(m, groups, hids, uids, displays, 1);
    bool post = n > 0 && groups[0] < 0;
    tpl_set("tell_msg", text);
    if (post) {
        if (groups[0] < -1) tpl_set_int("item", -groups[0] - 1);
        if (m->subject[0]) tpl_set("h_subject", m->subject);
        tpl_set_group_name(host_id(), uids[0]);
    } else {
        tpl_set("extra_display", m->to_display);
        tpl_set("is_email_user", "true");
    }
    tpl_set_int("draft_mid", m->mid);
    tpl_set("message", m->message);
    if (m->num_attachments > 0) {
        tpl_set_int("attach_id", mid);
        tpl_set("attach", m->att_name[0]);
        tpl_set_cmd_fname("attachment_ref", m->att_name[0], "msg_attachment", "&mid=%d", m->mid);
    }
    cmd_tpl_set_attachments(m, "attachments", "num_attachments");
    cmd_msg_set_special_values(m);
    if (post) {
        tpl_set_int("gid", uids[0]);
        cmd_tpl_show_post(0);
    } else {
        cmd_user_show2();
    }
    cmd_free_msg_recipients(displays, n);
    shown_draft = nullptr;
    umsg_free(m);
}

int cmd_record_sent_message(const umessage_parameters* p, int uid, const char* status, char* link, int report) {
    int mid;
    umessage_parameters q = own_copy(p, uid, 1, &mid);
    q.folder_num = 0;
    q.to_filter = 0;
    q.from_display = status;
    if (!user_value_true(uid, "sent_attachments")) {
        const char* notice = lang_get("Currently, sent attachments are not saved. You can enable saving\nfor future "
                                      "sent attachments from the Preferences Window.\n");
        q.attach_data_is_text = 1;
        for (int i = 0; i < q.num_attachments; i++) {
            q.attach_data[i] = notice;
            q.attach_sizes[i] = static_cast<int>(strlen(notice));
            q.attach_types[i] = "text/html";
        }
    }
    char why[5000];
    why[0] = 0;
    int r = local_send_messagef(&q, why);
    if (r == 0 || r == 5) {
        emsg("Sent copy for user %d could not be stored: %s", uid, why);
        if (report) tpl_setf("message3", "%s:\n%s", lang_get("Sent Message could not be saved"), why);
        return 0;
    }
    if (link)
        nsprintf(link, TEXT_MAX, " - <a href=\"%s?tok=%s&cmd=show_msg&mid=%d\">%s</a>", hosts_get_local(),
                 lib_html_encode(cur_token), mid, lang_get("View Sent Message"));
    return mid;
}

void cmd_tpl_set_attachments(const umsg* m, const char* links_var, const char* count_var) {
    char out[5000];
    out[0] = 0;
    for (int i = 0; i < m->num_attachments; i++) {
        char name[5000], type[5000], href[5000], item[5000];
        if (!umsg_get_att(m, i, name, type)) continue;
        nsprintf(href, TEXT_MAX, "%s/%s?tok=%s&cmd=msg_attachment&mid=%d&aid=%d", hosts_get_local(),
                 lib_tidy_attach_name(name), cur_token, m->mid, i);
        // The name is the sender's text: encoded wherever it lands in the fragment.
        char shown[5000];
        ncpy(shown, lib_html_encode(name), TEXT_MAX);
        nsprintf(item, TEXT_MAX, "<a target=\"%s\" href=\"%s\">%s</a>", cmd_winname(name), lib_html_encode(href),
                 shown);
        nstrcat(out, item, 4998);
        nstrcat(out, stringf(" (%s)  ", lib_bytes_string(umsg_att_size(m, i))), 4998);
    }
    tpl_set_raw(links_var, out);
    tpl_set_int(count_var, m->num_attachments);
}
