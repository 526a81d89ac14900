#include "cmd_lib.h"

#include "lang.h"
#include "lib_time.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"

#include <cstdint>

namespace {

void date_at(int64_t t, int* year, int* month, int* day) {
    const struct tm* tm = lib_localtime(&t);
    if (year) *year = tm->tm_year + 1900;
    if (month) *month = tm->tm_mon + 1;
    if (day) *day = tm->tm_mday;
}

// One selector's options; the list stays within 4999 characters.
class option_list {
public:
    void add(int value, int selected, const char* label) {
        char one[300];
        nsprintf(one, sizeof one - 1, "<option %s value=\"%d\">%s</option>", selected ? "selected" : "", value, label);
        nstrcat(bf_, one, sizeof bf_ - 1);
    }
    void add(int value, int selected) {
        char label[20];
        nsprintf(label, sizeof label - 1, "%d", value);
        add(value, selected, label);
    }
    void set(const char* prefix, const char* suffix) {
        char name[300];
        nsprintf(name, sizeof name - 1, "%s%s", prefix, suffix);
        tpl_set_raw(name, bf_);
    }

private:
    char bf_[5000] = "";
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
