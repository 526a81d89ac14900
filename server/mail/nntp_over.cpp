// XOVER and XHDR: the overview of a range of the selected group.
#include "nntp_int.h"

#include "cmd_group_list.h"
#include "common.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "lib_time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A header value as an overview or XHDR line carries it: as HEAD sends the
// header (text out of ASCII as RFC 2047 words), on one line without tabs.
std::string field_as_sent(const char* header, const char* value) {
    // The encoder gets name and value as one line, and the name with its ": " is cut off
    // afterwards; for "Subject" that is 7 + 2 = 9 characters.
    std::string out = email_header_line_encode(std::string(header) + ": " + value);
    out.erase(0, std::min(out.size(), strlen(header) + 2));
    // A tab left here would start a new overview column and a line break would end the record
    // early, so each becomes a blank.
    for (char& ch : out)
        if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
    return out;
}

} // namespace

// Turns "200-250", "200-" or "200" into real item numbers. The result is 1 in either case, so
// callers test *gid: with no group selected it is 0 and first 1, last 0 describe an empty range.
int nntp_find_range(nntp_client* n, const char* range, int* hid, int* gid, int* first, int* last) {
    *hid = n->g.hid;
    *gid = n->g.gid;
    *first = 1;
    *last = 0;
    if (!n->g.gid) return 1;
    nntp_set_gdat_fake(&n->g);
    const int high = nntp_max(&n->g);
    if (const char* dash = strchr(range, '-')) {
        *first = nntp_fake_to_real(atoi(range));
        *last = dash[1] ? nntp_fake_to_real(atoi(dash + 1)) : high;
        // A start above the group's highest number is left as it is: first then exceeds last and
        // the callers' loops run zero times.
        if (*first < n->g.min) *first = n->g.min;
        if (*last > high) *last = high;
    } else {
        // A single number is not clamped; callers skip it when no item can be read under it.
        dmsg("Should deal with MID option here too\n");
        *first = *last = nntp_fake_to_real(atoi(range));
    }
    dmsg("Range is %d-%d\n", *first, *last);
    return 1;
}

// Sends the status line, then one tab-separated line per visible article, then the closing ".".
// The shared number offsets must be set for this group first, as nntp_real_to_fake takes no group.
void nntp_xover(nntp_client* n, const char* range) {
    const int added = nntp_added_lines(n);
    dmsg("doing xover (%s)\n", range);
    int hid, gid, first, last;
    nntp_find_range(n, range, &hid, &gid, &first, &last);
    dmsg("doing xover now (%s)\n", range);
    e_printf(n->c, "224 header (%s) information follows\r\n", range);
    nntp_flush(n);
    int tried = 0, found = 0;
    if (gid) {
        const std::string name = nntp_title(&n->g);
        const gdat* local = group_getrec(host_id(), gid);
        const int64_t limit = nntp_include_mime_size(local ? group_isprivate(local) : 0);
        nntp_set_gdat_fake(&n->g);
        const double min_rating = group_show_ratings(gid) ? atof(ini_get(INI_nntp_min_rating)) : 0.0;
        const char* domain = lib_host_name();
        char from[ITEM_FROMSUBJ + 1], subject[ITEM_FROMSUBJ + 1], mid[ITEM_FROMSUBJ + 1];
        for (int i = first; i <= last; i++) {
            tried++;
            const idx* live = idx_read_item(gid, i);
            if (!live) continue;
            // A copy of the record, so the calls below do not depend on the pointer idx_read_item
            // gave.
            const idx r = *live;
            if (cmd_item_hide_old(gid, &r, n->uhid, n->uid)) continue;
            found++;
            // Unrated articles (0) pass. With a minimum of 2.5, an article rated 1.8 is left out
            // and one rated 3.0 is listed. A group that shows no ratings has minimum 0.0, which
            // turns the filter off.
            if (min_rating >= 0.2) {
                const double rating = item_get_rating(&r);
                if (rating > 0.0 && rating < min_rating) continue;
            }
            const std::string refs = nntp_references(gid, r.orig, r.reply);
            int lines = (r.lines > 0 ? r.lines : 1) + added;
            int64_t bytes = r.size > 0 ? r.size : 1;
            int fids[ITEM_MAX_FIDS];
            // Attachments count when they go out with the article and stay below the limit: size
            // 2000 with 50000 attached and a limit of 100000 gives 52000, but with 100000 attached
            // it stays 2000.
            if (item_get_fids(&r, fids) > 0 && !r.inline_ && r.attach_bytes < limit) bytes += r.attach_bytes;
            item_split_fromsubmid(r.fromsubj, from, subject, mid);
            const std::string m = mid[0] ? mid : item_make_mid(host_id(), gid, i);
            const std::string date = lib_nntp_time(r.date);
            const int shown = nntp_real_to_fake(i);
            // The reader's number stands in the first column and again in Xref, so both must come
            // from the same conversion. A failed send ends the loop.
            if (!e_printf(n->c, "%d\t%s\t%s\t%s\t%s\t%s\t%lld\t%d\tXref: %s %s:%d\r\n", shown,
                          field_as_sent("Subject", subject).c_str(), field_as_sent("From", from).c_str(),
                          date.c_str(), m.c_str(), refs.c_str(), static_cast<long long>(bytes), lines, domain,
                          name.c_str(), shown))
                break;
        }
    }
    dmsg("after xover\n");
    dmsg("cc=%d,%d\n", tried, found);
    idx_log();
    e_printf(n->c, ".\r\n");
    nntp_flush(n);
}

// Reads the text of each article in the range and takes the one header from it; an article without
// that header answers "(none)", while one that cannot be read gets no line.
void nntp_xhdr(nntp_client* n, const char* header, const char* range) {
    int hid, gid, first, last;
    nntp_find_range(n, range, &hid, &gid, &first, &last);
    e_printf(n->c, "221 header (%s) information follows\r\n", header);
    nntp_flush(n);
    dmsg("xhdr Range %d->%d\n", first, last);
    nntp_set_gdat_fake(&n->g);
    if (gid) {
        // One buffer serves the whole range. It is freed behind the loop, which a failed send also
        // reaches, as that leaves by break.
        char* bf = static_cast<char*>(d_malloc(NNTP_TEXT_BF));
        char value[5000];
        for (int i = first; i <= last; i++) {
            dmsg("item_get %d %d\n", gid, i);
            if (item_get(gid, i, bf, NNTP_TEXT_BF - 1) < 0) {
                dmsg("Failed to fetch %d:%d\n", gid, i);
                continue;
            }
            const std::string shown = get_ahead(bf, header, value, 4999) ? field_as_sent(header, value) : "(none)";
            if (!e_printf(n->c, "%d %s\r\n", nntp_real_to_fake(i), shown.c_str())) break;
        }
        d_free(bf);
    }
    nntp_flush(n);
    e_printf(n->c, ".\r\n");
}
