// Probe command of the account window's request.
#include "core/log.h"
#include "core/user_fields.h"
#include "probe/probe.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace {

void print_to_stderr(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

// accountargs [--set NAME=VALUE]...: an account reply on standard input
// (its "uf_start", "uf" and "heading" lines); prints the arguments the
// account window sends to create the account, with the rows as built and
// the values set as typed (a check box set to "true" or "checked" is
// ticked, a selection set to an index chooses it). The debug log of the
// run goes to standard error.
int probe_accountargs(int argc, char** argv) {
    std::map<std::string, std::string> set;
    for (int i = 1; i < argc; i++) {
        const char* eq = i + 1 < argc && std::strcmp(argv[i], "--set") == 0 ? std::strchr(argv[i + 1], '=') : nullptr;
        if (!eq) {
            std::fprintf(stderr, "usage: accountargs [--set NAME=VALUE]...\n");
            return 1;
        }
        set[std::string(static_cast<const char*>(argv[i + 1]), eq)] = eq + 1;
        i++;
    }
    cl::LogRingInit(200);
    const std::string reply{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    cl::account_reply r = cl::ParseAccountReply(reply);
    std::vector<cl::field_input> rows;
    // The Details page's rows come first, then the administrator-only ones.
    for (int admin = 0; admin < 2; admin++)
        for (cl::UserField f : r.fields) {
            if (f.admin_only != (admin == 1)) continue;
            auto it = set.find(f.name);
            if (it != set.end()) f.value = it->second;
            rows.push_back(cl::FieldInputOf(f));
        }
    cl::submitted_names names;
    const std::string args = cl::AccountRequestArgs(rows, cl::kNewAccount, names);
    LogDebug("accountargs [%s]", args.c_str());
    std::printf("%s\n", args.c_str());
    cl::LogRingDump(print_to_stderr);
    cl::LogRingFree();
    return 0;
}

}  // namespace

PROBE_COMMAND("accountargs", "accountargs [--set NAME=VALUE]...", probe_accountargs);
