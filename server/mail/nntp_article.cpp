// ARTICLE, HEAD and BODY, the news headers an article is completed with,
// and the administrator's header and footer texts.
#include "nntp.h"
#include "nntp_int.h"

#include "chan.h"
#include "cmd_group_list.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "user.h"
#include "user_rights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct add_text {
    std::string data;
    int lines = 0;
    bool loaded = false;
};
add_text add_std, add_anonymous, add_ad_clicked;
int add_mode = 0; // nntp_add_footers as last loaded

int count_lines(const std::string& t) {
    int n = static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    if (!t.empty() && t.back() != '\n') n++;
    return n;
}

void load(add_text* t, const char* name) {
    *t = add_text{};
    const std::string path = file_root(stringf("items/%s", name));
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_exists(path.c_str()) || !lib_file_read(path.c_str(), &data, &len)) return;
    t->data.assign(data, static_cast<size_t>(len));
    d_free(data);
    t->lines = count_lines(t->data);
    t->loaded = true;
    imsg("Using %d lines of text from [%s]\n", t->lines, path.c_str());
}

// The reader's class: 1 standard, 2 anonymous, 3 clicked an advert recently, 4 exempt.
int reader_class(const nntp_client* n) {
    if (!n->u) return 2;
    if (user_is_exempt(n->u)) return 4;
    if (n->uhid == host_id() && user_ad_clicked_recently(n->uid)) return 3;
    return 1;
}

const add_text* text_for(int cls) {
    switch (cls) {
    case 1: return &add_std;
    case 2: return &add_anonymous;
    case 3: return &add_ad_clicked;
    default: return nullptr;
    }
}

bool begins(const std::string& line, const char* prefix) { return !strnicmp2(line.c_str(), prefix); }

// The text with a line end, for the generated article.
std::string ended(const std::string& t) { return t.empty() || t.back() == '\n' ? t : t + "\n"; }

void article2(nntp_client* n, const char* arg, int with_head, int with_body, int code, const char* text) {
    const int cls = reader_class(n);
    const int is_admin = n->u && uinfo_isroot(n->u);
    int hid, gid, num;
    if (!nntp_find_art(n, arg, &hid, &gid, &num)) return;
    const gdat* gp = group_getrec(host_id(), gid);
    if (!gp) {
        e_printf(n->c, "423 %s\r\n", lang_get("can't find group"));
        return;
    }
    const gdat g = *gp;
    const idx* live = idx_read_item(gid, num);
    idx r{};
    if (live) r = *live;
    if (live && cmd_item_hide_old(gid, &r, n->uhid, n->uid)) live = nullptr;
    char* bf = static_cast<char*>(d_malloc(NNTP_TEXT_BF));
    const int len = live ? item_get(gid, num, bf, NNTP_TEXT_BF - 1) : -1;
    if (!live || len < 0) {
        imsg("Message not found %d:%d %s\n", gid, num, item_err());
        e_printf(n->c, "423 %s\r\n", lang_get("No such article. It has probably been deleted or has expired."));
        d_free(bf);
        return;
    }
    const std::string full = nntp_add_headers(bf, host_id(), gid, num, r.orig, r.reply, cls);
    d_free(bf);
    nntp_set_gdat_fake(&g);
    // The status line, the article and its end are queued whole: the reply goes out in one write.
    e_printf(n->c, "%d %d %s %s\r\n", code, nntp_real_to_fake(num), item_get_mid(gid, num), text);
    chan_set_cur_chan(n->c);
    nntp_add_mime_attachment(chan_cur_printf, chan_cur_print, gid, &r, full.c_str(),
                             nntp_include_mime_size(group_isprivate(&g)), 1, with_head, with_body, is_admin, 0);
    e_printf(n->c, ".\r\n");
}

} // namespace

std::string nntp_references(int gid, int root, int parent) {
    std::string refs;
    if (root > 0) refs = item_get_mid(gid, root);
    if (parent > 0 && parent != root) {
        if (!refs.empty()) refs += ' ';
        refs.append(item_get_mid(gid, parent));
    }
    return refs;
}

void nntp_add_free() {
    add_std = add_text{};
    add_anonymous = add_text{};
    add_ad_clicked = add_text{};
}

void nntp_add_init() {
    nntp_add_free();
    add_mode = atoi(ini_get(INI_nntp_add_footers));
    if (!add_mode) return;
    load(&add_anonymous, "nntp_anonymous.add");
    load(&add_ad_clicked, "nntp_ad_clicked.add");
    load(&add_std, "nntp.add");
    if (add_std.loaded) {
        if (!add_anonymous.loaded) add_anonymous = add_std;
        if (!add_ad_clicked.loaded) add_ad_clicked = add_std;
    }
}

int nntp_added_lines(const nntp_client* n) {
    if (!add_mode) return 0;
    const add_text* t = text_for(reader_class(n));
    return t ? t->lines : 0;
}

int64_t nntp_include_mime_size(int is_private) {
    const int64_t limit = ini_get_bytes(INI_nntp_include_attachments);
    if (limit > 9999999 || (!is_private && ini_true(INI_direct_discussion_group_file_access))) return limit;
    return 10000000;
}

std::string nntp_add_headers(const char* text, int hid, int gid, int num, int root, int parent, int reader) {
    const std::string name = group_nntp_name(hid, gid);
    const bool named = !name.empty();
    std::string header_text, footer_text;
    const add_text* t = reader >= 1 && add_mode >= 1 ? text_for(reader) : nullptr;
    if (t && t->loaded) (add_mode == 1 ? footer_text : header_text) = ended(t->data);
    const int add_lines = reader == 4 || !t ? 0 : t->lines;
    dmsg("pre_data=[%s]\n", header_text.c_str());
    dmsg("post_data=[%s]\n", footer_text.c_str());
    bool has_mid = false, has_refs = false, has_lines = false, has_groups = false, has_xref = false;
    const std::string xref_ours = std::string("xref: ") + lib_host_name();
    const char* body = nullptr;
    int body_lines = 0;
    for (const char* p = text; *p;) {
        const char* lf = strchr(p, '\n');
        const char* end = lf ? lf : p + strlen(p);
        std::string line(p, static_cast<size_t>(std::min<ptrdiff_t>(end - p, 4998)));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (body) {
            body_lines++;
        } else if (line.empty()) {
            body = lf ? lf + 1 : end;
        } else {
            has_mid = has_mid || begins(line, "message-id: ");
            has_refs = has_refs || begins(line, "references: ");
            has_lines = has_lines || begins(line, "lines: ");
            has_groups = has_groups || begins(line, "newsgroups: ");
            has_xref = has_xref || begins(line, xref_ours.c_str());
        }
        p = lf ? lf + 1 : end;
    }
    const int lines = body_lines + add_lines;
    std::string gen;
    if (!has_mid) {
        const char* mid = item_get_mid(gid, num);
        dmsg("adding message-id [%s]\n", mid);
        gen += std::string("Message-ID: ") + mid + "\n";
    }
    if (!has_lines && named) gen += stringf("Lines: %d\n", lines);
    if (!has_refs) {
        const std::string refs = nntp_references(gid, root, parent);
        if (!refs.empty()) gen += "References: " + refs + "\n";
    }
    if (!has_groups && named) gen += "Newsgroups: " + name + "\n";
    if (!has_xref && named) {
        nntp_set_group_fake(gid);
        gen += stringf("Xref: %s %s:%d\n", lib_host_name(), name.c_str(), nntp_real_to_fake(num));
    }
    if (gen.size() > 4999) gen.resize(4999);
    std::string out = gen;
    if (!header_text.empty() && body) {
        out.append(text, static_cast<size_t>(body - text));
        out += header_text;
        out += body;
    } else {
        out += text;
    }
    out += footer_text;
    return out;
}

void nntp_article(nntp_client* n, const char* arg) {
    article2(n, arg, 1, 1, 220, lang_get("article retrieved - article follows"));
}

void nntp_head(nntp_client* n, const char* arg) {
    article2(n, arg, 1, 0, 221, lang_get("article retrieved - head follows"));
}

void nntp_body(nntp_client* n, const char* arg) {
    article2(n, arg, 0, 1, 222, lang_get("article retrieved - body follows"));
}
