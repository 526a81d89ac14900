#include "cmd_lib.h"

#include "lang.h"
#include "lib_time.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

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
    void set(const char* prefix, const char* suffix) {
        char name[300];
        nsprintf(name, sizeof name - 1, "%s%s", prefix, suffix);
        tpl_set_raw(name, bf_);
    }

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

void cmd_set_date_options(const char* prefix, int day, int month, int year, int first_year) {
    int last_year = 0;
    lib_get_tomorrow(&last_year, nullptr, nullptr);
    {
        option_list days;
        for (int d = 1; d <= 31; d++) days.add(d, d == day);
        days.set(prefix, "_day_options");
    }
    {
        option_list months;
        for (int m = 1; m <= 12; m++) months.add(m, m == month, lang_month_name(m));
        months.set(prefix, "_mon_options");
    }
    option_list years;
    for (int y = first_year; y <= last_year; y++) years.add(y, y == year);
    years.set(prefix, "_year_options");
}
