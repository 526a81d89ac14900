// The NNTP dialogue as a news reader speaks it: commands of every kind
// (groups, listings, navigation, articles, overview and header lines,
// authentication, posting) on a world of two users and one group that holds
// a few articles. The first four bytes choose the sizes of the pieces the
// input arrives in. What is sent back must be whole CR LF lines.
#include "chan.h"
#include "nntp_int.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool open_nntp(chan* c) { return nntp_open(c) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::mail_world();
    const size_t nsteps = size < 4 ? size : 4;
    const std::string out = fuzz::line_dialogue(data + nsteps, size - nsteps, data, nsteps, open_nntp, nntp_read_line);
    for (size_t at = 0; at < out.size(); at++) {
        const bool crlf = out[at] == '\r' && at + 1 < out.size() && out[at + 1] == '\n';
        if ((out[at] == '\r' && !crlf) || (out[at] == '\n' && (at == 0 || out[at - 1] != '\r'))) {
            fprintf(stderr, "finding: a bare CR or LF in what was sent at %zu\n%s\n", at, out.c_str());
            abort();
        }
        if (crlf) at++;
    }
    if (!out.empty() && out.compare(out.size() - 2, 2, "\r\n")) {
        fprintf(stderr, "finding: what was sent ends inside a line\n%s\n", out.c_str());
        abort();
    }
    if (getenv("FUZZ_SHOW")) fprintf(stderr, "%s", out.c_str()); // what a run of one input sent
    fuzz::empty_folder(fuzz::data_dir() + "/work");
    return 0;
}
