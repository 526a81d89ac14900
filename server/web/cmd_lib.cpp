#include "cmd_lib.h"

#include "lang.h"
#include "lib_time.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

void date_at(int64_t t, int* year, int* month, int* day) {
    const struct tm* tm = lib_localtime(&t);
    if (year) *year = tm->tm_year + 1900;
    if (month) *month = tm->tm_mon + 1;
    if (day) *day = tm->tm_mday;
}

// One selector's options; the list stays within 4999 characters. Put
// together by hand, where it ends: a page holds over a hundred of them.
class option_list {
public:
    void add(int value, int selected, const char* label) {
        char one[300];
        piece p{one, sizeof one - 1};
        p.put("<option ");
        p.put(selected ? "selected" : "");
        p.put(" value=\"");
        p.put(number(value).c_str());
        p.put("\">");
        p.put(label);
        p.put("</option>");
        piece all{bf_, sizeof bf_ - 1, len_};
        all.put(one);
        len_ = all.len;
    }
    void add(int value, int selected) { add(value, selected, number(value).c_str()); }
    const char* text() const { return bf_; }

private:
    // Text appended to a buffer of max characters and its terminator, cut at max.
    struct piece {
        char* bf;
        size_t max;
        size_t len = 0;
        void put(const char* t) {
            const size_t n = std::min(strlen(t), max - len);
            memcpy(bf + len, t, n);
            len += n;
            bf[len] = 0;
        }
    };
    static std::string number(int v) { return std::to_string(v); }
    char bf_[5000] = "";
    size_t len_ = 0;
};

} // namespace

void lib_get_today(int* year, int* month, int* day) { date_at(time_now(), year, month, day); }

void lib_get_tomorrow(int* year, int* month, int* day) { date_at(time_now() + 86400, year, month, day); }

namespace {

// The selectors last made for each prefix: a page shows the same ones again
// and again. The month names are those of the language in use then. The
// request's values point at the texts uncopied.
struct date_options {
    std::string prefix;
    uint64_t month_names = 0; // lang_month_names_stamp of the texts
    int day = 0, month = 0, year = 0, first_year = 0, last_year = 0;
    std::vector<std::string> texts; // days, months, years
    std::string names[3];
    tpl_fixed_name fixed[3] = {{""}, {""}, {""}};
};
std::deque<date_options> made_options; // the fixed names stay where they are

} // namespace

void cmd_set_date_options(const char* prefix, int day, int month, int year, int first_year) {
    int last_year = 0;
    lib_get_tomorrow(&last_year, nullptr, nullptr);
    const uint64_t names = lang_month_names_stamp();
    date_options* made = nullptr;
    for (date_options& o : made_options)
        if (o.prefix == prefix) made = &o;
    if (!made) {
        made = &made_options.emplace_back();
        made->prefix = prefix;
        static const char* const kinds[3] = {"_day_options", "_mon_options", "_year_options"};
        for (int i = 0; i < 3; i++) {
            made->names[i] = made->prefix + kinds[i];
            made->fixed[i].name = made->names[i].c_str();
        }
    }
    if (made->month_names != names || made->day != day || made->month != month || made->year != year ||
        made->first_year != first_year || made->last_year != last_year || made->texts.empty()) {
        option_list days;
        for (int d = 1; d <= 31; d++) days.add(d, d == day);
        option_list months;
        for (int m = 1; m <= 12; m++) months.add(m, m == month, lang_month_name(m));
        option_list years;
        for (int y = first_year; y <= last_year; y++) years.add(y, y == year);
        // This request's values may point at the old ones.
        if (!made->texts.empty()) tpl_keep_until_clear(std::move(made->texts));
        made->texts = {days.text(), months.text(), years.text()};
        made->month_names = names;
        made->day = day, made->month = month, made->year = year;
        made->first_year = first_year, made->last_year = last_year;
    }
    for (int i = 0; i < 3; i++) tpl_set_raw_named_fixed(made->fixed[i], made->texts[i].c_str());
}
