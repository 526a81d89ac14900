// Probe command of the instant-message window's Reminder sheet.
#include "core/lang.h"
#include "core/message_reminders.h"
#include "core/reminders.h"
#include "probe/probe.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

// A unit's name in any letter case, or -1.
int UnitIndex(const std::string& name) {
    for (int i = 0; i < 4; i++)
        if (strcasecmp(name.c_str(), cl::ReminderUnitName(i)) == 0) return i;
    return -1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: reminder now|in N UNIT|at TIME [DAY MONTH YEAR] [repeat N UNIT]"
                 " (UNIT Minutes, Hours, Days or Weeks)\n");
    return 1;
}

// reminder ...: the sheet's values as the send's request arguments, or the
// refusal's text (status 1).
int probe_reminder(int argc, char** argv) {
    cl::reminder_controls c;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    c.day = today.tm_mday;
    c.month = today.tm_mon + 1;
    c.year = std::to_string(today.tm_year + 1900);
    int i = 1;
    if (i >= argc) return Usage();
    std::string choice = argv[i++];
    if (choice == "now") {
        c.choice = cl::reminder_controls::kSendNow;
    } else if (choice == "in" && i + 1 < argc) {
        c.choice = cl::reminder_controls::kSendIn;
        c.remind_in = argv[i++];
        if ((c.remind_in_unit = UnitIndex(argv[i++])) < 0) return Usage();
    } else if (choice == "at" && i < argc) {
        c.choice = cl::reminder_controls::kSendAt;
        c.time = argv[i++];
        if (i + 2 < argc && std::string(argv[i]) != "repeat") {
            c.day = std::atoi(argv[i++]);
            c.month = std::atoi(argv[i++]);
            c.year = argv[i++];
        }
    } else {
        return Usage();
    }
    if (i < argc) {
        if (std::string(argv[i++]) != "repeat" || i + 2 != argc) return Usage();
        c.repeat = true;
        c.repeat_every = argv[i++];
        if ((c.repeat_unit = UnitIndex(argv[i++])) < 0) return Usage();
    }
    cl::reminder_values v;
    if (!cl::ParseReminderValues(c, v, false)) {
        std::printf("%s\n", v.error.c_str());
        return 1;
    }
    std::string args;
    cl::PartList parts;
    cl::AddReminderArgs(args, parts, v);
    std::printf("%s\n", args.c_str());
    return 0;
}

// customdelay TEXT...: each typed delay of the reminder box in minutes, or
// the text the box answers when it cannot be read.
int probe_customdelay(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: customdelay TEXT...\n");
        return 1;
    }
    for (int i = 1; i < argc; i++) {
        const long long minutes = cl::TMain_Menu::CustomReminderMinutes(argv[i]);
        if (minutes < 0)
            std::printf("%s\n", cl::alang_get("Invalid reminder time").c_str());
        else
            std::printf("%lld\n", minutes);
    }
    return 0;
}

}  // namespace

PROBE_COMMAND("customdelay", "customdelay TEXT...", probe_customdelay);
PROBE_COMMAND("reminder", "reminder now|in N UNIT|at TIME [DAY MONTH YEAR] [repeat N UNIT]", probe_reminder);
