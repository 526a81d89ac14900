// The SMTP dialogue as a relay speaks it, each complete message handed to
// the mail routing: recipient addresses of every form (users, user_N, group
// numbers and news names, user groups), the loop guard and auto-responder
// headers, unsubscribe words and moderation lines, on a world of two users
// and one group. The first four bytes choose the sizes of the pieces the
// input arrives in. Every reply must be whole lines of a code and text.
#include "chan.h"
#include "smtp_int.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool open_smtp(chan* c) { return smtp_open(c) != nullptr; }

bool well_formed(const std::string& out) {
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find("\r\n", at);
        if (end == std::string::npos) return false;
        const std::string l = out.substr(at, end - at);
        if (l.size() < 4 || l.find_first_not_of("0123456789") != 3 || (l[3] != ' ' && l[3] != '-')) return false;
        if (l.find_first_of("\r\n") != std::string::npos) return false;
        at = end + 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::mail_world();
    const size_t nsteps = size < 4 ? size : 4;
    const std::string out = fuzz::line_dialogue(data + nsteps, size - nsteps, data, nsteps, open_smtp, smtp_read_line);
    if (!well_formed(out)) {
        fprintf(stderr, "finding: a reply that is no whole SMTP reply line\n%s\n", out.c_str());
        abort();
    }
    if (getenv("FUZZ_SHOW")) fprintf(stderr, "%s", out.c_str()); // what a run of one input sent
    fuzz::empty_folder(fuzz::data_dir() + "/work");
    return 0;
}
