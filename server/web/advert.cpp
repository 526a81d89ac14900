#include "advert.h"
#include "chan.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_session.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

constexpr int MAX_ADS = 1000;
constexpr int LINE = 5000;

struct advert {
    int id;
    char* link;
    char* image;
    char* message;
    int web_bound, client_bound;
    int width, height;
    int clicks, shows;
    int checksum;
    bool client;
};

advert ads[MAX_ADS];
int num_ads = 0;
int total_use = 1, total_use_client = 1;

struct current_ad {
    int id = -1;
    const char* link = "";
    const char* image = "";
    const char* message = "";
    int width = 0, height = 0, checksum = 0;
} cur;

bool is_http(const char* image) { return !strncasecmp(image, "http://", 7); }

// Skips the blanks, tabs and line ends between fields.
const char* skip_blanks(const char* p) {
    while (*p && strchr(" \t\r\n", *p)) p++;
    return p;
}

// The next blank-separated field into bf (at most n characters); null when none.
const char* next_field(const char* p, char* bf, int n) {
    p = skip_blanks(p);
    if (!*p) return nullptr;
    int len = 0;
    while (p[len] && !strchr(" \t\r\n", p[len])) len++;
    ncpy(bf, p, len < n ? len : n);
    return p + len;
}

// One line of ads.txt into the next record; 0 when it has fewer than the seven fields.
int ad_parse(const char* line, advert* a) {
    char id[LINE], image[LINE], width[LINE], height[LINE], weight[LINE], link[LINE];
    const char* p = line;
    char* fields[] = {id, image, width, height, weight, link};
    for (char* f : fields)
        if (!(p = next_field(p, f, LINE - 1))) return 0;
    p = skip_blanks(p);
    if (!*p) return 0;
    char message[LINE];
    ncpy(message, p, LINE - 1);
    message[strcspn(message, "\r\n")] = 0;
    *a = advert{};
    a->id = atoi(id);
    a->image = d_strdup(image);
    a->link = d_strdup(link);
    a->message = d_strdup(message);
    a->width = atoi(width);
    a->height = atoi(height);
    int use = atoi(weight);
    total_use += use;
    a->web_bound = total_use - 1;
    a->checksum = is_http(image) ? -1 : lib_checksum(file_ad(image));
    a->client = !is_http(image) && !strstr(image, ".htm");
    a->client_bound = -1;
    if (a->client) {
        total_use_client += use;
        a->client_bound = total_use_client - 1;
    }
    return 1;
}

void ad_read_list() {
    MFILE* f = mem_fopen(file_ad("ads.txt"), "r");
    if (!f) return;
    char line[LINE];
    while (num_ads < MAX_ADS && mem_fgets(line, LINE, f)) {
        if (line[0] == '#') continue;
        if (ad_parse(line, &ads[num_ads])) num_ads++;
    }
    mem_fclose(&f);
}

// Only lines that begin with an advert id count; the header and the Total line are skipped.
void ad_read_usage() {
    MFILE* f = mem_fopen(file_ad("usage.txt"), "r");
    if (!f) return;
    char line[LINE];
    while (mem_fgets(line, LINE, f)) {
        const char* p = line[0] == '-' ? line + 1 : line;
        if (!isdigit(static_cast<unsigned char>(*p))) continue;
        char name[LINE];
        int id = 0, shows = 0, clicks = 0;
        if (sscanf(line, "%d %4999s %d %d", &id, name, &shows, &clicks) < 4) continue;
        int i = ad_find_id(id);
        if (i < 0) continue;
        ads[i].shows = shows;
        ads[i].clicks = clicks;
    }
    mem_fclose(&f);
}

double ad_percent(int clicks, int shows) { return shows ? clicks * 100.0 / shows : 100.0; }

} // namespace

const char* file_ad(const char* name) {
    static char bf[LINE];
    char rel[LINE];
    nsprintf(rel, LINE - 1, "ads/%s", name);
    return file_root2(bf, rel);
}

void ad_init() {
    num_ads = 0;
    total_use = total_use_client = 0;
    ad_set_ind(-1);
    if (ini_true(INI_show_ads)) {
        ad_read_list();
        ad_read_usage();
        imsg("Read the following ads:\n");
        for (int i = 0; i < num_ads; i++)
            imsg("[%d] [%s] [%s] [%d] [%d]\n", ads[i].id, ads[i].image, ads[i].link, ads[i].shows, ads[i].clicks);
    }
    if (!total_use) total_use = 1;
    if (!total_use_client) total_use_client = 1;
}

void ad_free() {
    ad_set_ind(-1);
    for (int i = 0; i < num_ads; i++) {
        d_free(ads[i].image);
        d_free(ads[i].message);
        d_free(ads[i].link);
    }
    num_ads = 0;
}

void ad_reload() {
    ad_flush();
    ad_free();
    ad_init();
}

int ad_using() { return num_ads > 0; }

int ad_find_id(int id) {
    for (int i = 0; i < num_ads; i++)
        if (ads[i].id == id) return i;
    return -1;
}

void ad_set_ind(int index) {
    cur = current_ad{};
    if (index < 0 || index >= num_ads) return;
    const advert& a = ads[index];
    cur.id = a.id;
    cur.link = a.link;
    cur.image = a.image;
    cur.message = a.message;
    cur.width = a.width;
    cur.height = a.height;
    cur.checksum = a.checksum;
}

int ad_set_id(int id) {
    int i = ad_find_id(id);
    ad_set_ind(i);
    return i;
}

int ad_choose_random(int client) {
    int total = client ? total_use_client : total_use;
    int r = lib_rand() % total;
    dmsg("rand=%d (of %d)\n", r, total);
    int chosen = -1;
    for (int i = 0; i < num_ads && chosen < 0; i++)
        if (client ? ads[i].client && ads[i].client_bound >= r : ads[i].web_bound >= r) chosen = i;
    if (client && chosen < 0 && num_ads && ads[0].client) chosen = 0;
    ad_set_ind(chosen);
    return chosen >= 0;
}

void ad_flush() {
    if (!ad_using()) return;
    dmsg("ad_flush()\n");
    int64_t room = 200 + static_cast<int64_t>(num_ads + 2) * 120;
    char* text = static_cast<char*>(d_malloc(room));
    int64_t at = nsprintf(text, static_cast<int>(room - 1), "%-5s %-25.25s %-10s %-10s %s\n", "#ID", "Advert Name",
                          "ShowCount", "ClickCount", "Percent");
    int64_t shows = 0, clicks = 0;
    for (int i = 0; i < num_ads; i++) {
        const advert& a = ads[i];
        at += nsprintf(text + at, static_cast<int>(room - at - 1), "%-5d %-25.25s %-10d %-10d %1.4f%%\n", a.id, a.image,
                       a.shows, a.clicks, ad_percent(a.clicks, a.shows));
        shows += a.shows;
        clicks += a.clicks;
    }
    at += nsprintf(text + at, static_cast<int>(room - at - 1), "      %-25.25s %-10d %-10d %1.4f%%\n", "Total",
                   static_cast<int>(shows), static_cast<int>(clicks),
                   ad_percent(static_cast<int>(clicks), static_cast<int>(shows)));
    // Replaced whole, so a crash mid-write never leaves half the counts.
    if (!lib_file_write(file_ad("usage.txt"), text, at)) emsg("Could not write the advert counts (%s)\n", file_ad("usage.txt"));
    d_free(text);
}

void ad_do_show(int id) {
    int i = ad_find_id(id);
    if (i < 0) return;
    ads[i].shows++;
    ad_flush();
}

const char* ad_do_click(int id) {
    int i = ad_find_id(id);
    if (i < 0) return nullptr;
    ads[i].clicks++;
    cur.message = ads[i].message;
    ad_flush();
    return ads[i].link;
}

int ad_show_file_name(const char* image) {
    for (int i = 0; i < num_ads; i++)
        if (!strcmp(ads[i].image, image)) {
            ads[i].shows++;
            ad_flush();
            return ads[i].id;
        }
    return -1;
}

int ad_id() { return cur.id; }
const char* ad_url() { return cur.link; }
const char* ad_message() { return cur.message; }
int ad_width() { return cur.width; }
int ad_height() { return cur.height; }
int ad_checksum() { return cur.checksum; }

const char* ad_image() {
    static char bf[LINE];
    if (!strncasecmp(cur.image, "http:", 5)) return cur.image;
    nsprintf(bf, LINE - 1, "/ads/%s", cur.image);
    return bf;
}

const char* ad_url_ref(const char* token) {
    static char bf[LINE];
    nsprintf(bf, LINE - 1, "%s?ad_ref=%d&tok=%s", hosts_get_local(), cur.id, token);
    return bf;
}

void cmd_redirect(chan*, const char* url, const char* message) {
    tpl_set("url", url);
    tpl_set("message", message);
    tpl_show("redirect.htm");
}

void cmd_tpl_set_image() {
    if (!ad_using() || !ad_choose_random(is_halvex_client)) return;
    tpl_set("image_name", ad_image());
    tpl_set("image_ref", ad_url_ref(cur_token));
    tpl_set("image_message", ad_message());
    tpl_set_int("image_checksum", ad_checksum());
    tpl_set("image_url", ad_url());
    tpl_set_int("image_width", ad_width());
    tpl_set_int("image_height", ad_height());
    tpl_set_int("image_refresh", static_cast<int>(ini_get_time(INI_ad_change_time)));
    tpl_set_int("image_id", ad_id());
    int uid = cmd_cur_local_uid();
    if (uid > 0 && ini_get_int(INI_show_ad_details) > 0) uinfo_inc_int_and_save(uid, field_ads_seen);
}

void cmd_show_ad() {
    if (!ini_true(INI_show_ads) || !ad_using()) return;
    cmd_tpl_set_image();
    if (ad_id() < 0) return;
    if (strncmp(cur.image, "http://", 7) && strstr(cur.image, ".htm")) {
        // An advert page lives in the ads folder beside the template folders,
        // which the template look-up does not leave; it is read from there.
        tmsg("showing alternative ad reference(..%s)\n", ad_image());
        ad_do_show(ad_id());
        char* data = nullptr;
        int64_t length = 0;
        if (!lib_file_read(file_ad(cur.image), &data, &length)) return;
        tpl_show_lines(data, 0, 0);
        d_free(data);
        return;
    }
    tpl_show_sub("show_ad.htm");
}

void cmd_new_ad(chan*) {
    if (ini_true(INI_show_ads)) cmd_tpl_set_image();
    tpl_show("new_ad.htm");
}

namespace {

// The clicker's own count, for a local user logged in with this request.
// 0 when the login check has answered the request itself.
int ad_count_user_click(chan* c) {
    if (ini_get_int(INI_show_ad_details) <= 0 || !form_def("tok")) return 1;
    int in = cmd_isloggedin(c);
    if (in == 2) return 0;
    int uid = in == 1 ? cmd_cur_local_uid() : 0;
    if (uid > 0) uinfo_ad_clicked(uid);
    return 1;
}

// A click on advert id: counted, then on to its own link; never to an address
// from the request, so the server is no open redirect.
void ad_click(chan* c, int id) {
    const char* link = ad_do_click(id);
    if (!link) return cmd_okf(0, "%s (%d)\n", lang_get("Invalid advertisement link"), id);
    if (!ad_count_user_click(c)) return;
    if (is_halvex_client) return cmd_ok_lang(1, "OK");
    cmd_redirect(c, link, "");
}

} // namespace

void cmd_ad_ref(chan* c) {
    int id = form_find_int("ad_ref");
    imsg("ad_ref(%d)\n", id);
    ad_click(c, id);
}

void cmd_show_ad_href(chan* c) {
    int id = form_find_int("id");
    imsg("cmd_show_ad_href(%d)\n", id);
    ad_click(c, id);
}

void cmd_ad_show(chan*) {
    int id = form_find_int("ad_show");
    ad_do_show(id);
    imsg("show ad_ref(%d)\n", id);
    cmd_ok_langf(1, "Showed ad %d", id);
}

void cmd_ad_file(chan* c) {
    const char* path = c->head ? c->head->path : "";
    if (path[0] == '/') path++;
    const char* name = path + (strncmp(path, "ads/", 4) ? 0 : 4);
    imsg("cmd_ad_file(%s)\n", name);
    if (ad_show_file_name(name) < 0) {
        hprintf("Invalid advert file (%s)\n", name);
        return hsend(c, "text/plain");
    }
    char file[LINE];
    ncpy(file, file_ad(name), LINE - 1);
    cmd_web_file(c, file, lib_content_type(lib_file_name(file)));
}
