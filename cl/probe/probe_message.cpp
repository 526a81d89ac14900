// Probe commands of the message record's line forms.
#include "core/message_record.h"
#include "core/reply.h"
#include "probe/probe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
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

// records: a message-list reply on standard input; one line of status
// fields per "message2" record.
int probe_records(int, char**) {
    std::string rest((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>()), name, value;
    while (cl::UtilNextLine(rest, name, value, false)) {
        if (name != "message2") continue;
        const cl::message m = cl::ParseMessage2(value.c_str());
        std::printf("mid=%d type=%d read=%d trash=%d marked=%d replied=%d\n", m.mid, m.msg_type, m.is_read ? 1 : 0,
                    m.is_trash ? 1 : 0, m.is_marked ? 1 : 0, m.is_replied ? 1 : 0);
    }
    return 0;
}
PROBE_COMMAND("records", "records < REPLY", probe_records);

}  // namespace
