// Probe commands of the attachment names and the open check.
#include "core/attachments.h"
#include "probe/probe.h"

#include <cstdio>

namespace {

// safename NAME: the name an attachment is saved under.
int probe_safename(int argc, char** argv) {
    if (argc != 2) return 1;
    std::printf("%s\n", cl::SafeAttachmentName(argv[1]).c_str());
    return 0;
}

// opencheck NAME: "open" when the desktop may open it at once, "ask" when
// the program-file warning comes first.
int probe_opencheck(int argc, char** argv) {
    if (argc != 2) return 1;
    std::printf("%s\n", cl::TMain::IsExecutable(argv[1]) ? "ask" : "open");
    return 0;
}

}  // namespace

PROBE_COMMAND("safename", "safename NAME", probe_safename);
PROBE_COMMAND("opencheck", "opencheck NAME", probe_opencheck);
