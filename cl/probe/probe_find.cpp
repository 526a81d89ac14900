// Probe command of the find dialog's search.
#include "core/find_text.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// find [--from N] [--whole-word] [--case] [--any] TEXT: the first match of
// TEXT in standard input as "POS LENGTH"; --from N is the field's selection
// start (the search then starts one past it), else the dialog was just
// attached and the search starts at 0.
int probe_find(int argc, char** argv) {
    cl::find_request r;
    int selection = -1;
    int i = 1;
    for (; i < argc - 1; i++) {
        if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc - 1)
            selection = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--whole-word") == 0)
            r.whole_word = true;
        else if (std::strcmp(argv[i], "--case") == 0)
            r.match_case = true;
        else if (std::strcmp(argv[i], "--any") == 0)
            r.any_word = true;
        else
            return 1;
    }
    if (i != argc - 1) return 1;
    r.what = argv[i];
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const cl::find_match m = cl::FindInText(text, r, cl::FindStart(selection, selection < 0));
    if (m.found())
        std::printf("%d %d\n", m.pos, m.length);
    else
        std::printf("%s\n", cl::FindNotFoundText(r.what).c_str());
    return 0;
}

}  // namespace

PROBE_COMMAND("find", "find [--from N] [--whole-word] [--case] [--any] TEXT (text on standard input)", probe_find);
