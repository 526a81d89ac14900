// Probe commands of the message record's line forms.
#include "core/message_record.h"
#include "probe/probe.h"

#include <cstdio>
#include <vector>

namespace {

// cacheline RECORD BODY: the cache line of a server-form record whose body
// came apart (as the "data" item follows "message2").
int probe_cacheline(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cacheline RECORD BODY\n");
        return 1;
    }
    cl::message m = cl::ParseMessage2(argv[1]);
    m.body = argv[2];
    std::vector<char> line(100000);
    cl::EncodeMessage(m, line.data(), 99999);
    std::printf("%s\n", line.data());
    return 0;
}
PROBE_COMMAND("cacheline", "cacheline RECORD BODY", probe_cacheline);

}  // namespace
