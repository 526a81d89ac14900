// The command file as the running server takes it: work/kestrum.cmd made of
// the input, read and obeyed, the reply written. Lines that ask the server
// to crash, hang, restart, stop, reload its settings, run its daily work or
// make a new key do exactly that by design and are skipped.
#include "cmd_admin.h"
#include "support.h"
#include "mivra.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    for (const char* word : {"crash", "hang", "restart", "stop", "reload", "daily", "private_key"})
        if (fuzz::holds(data, size, word)) return 0;
    std::string cmd = dir + "/work/kestrum.cmd";
    fuzz::write_bytes(cmd, data, size);
    if (mivra_receive_cmd() != 1) abort();
    if (access(cmd.c_str(), F_OK) == 0) abort(); // the command file is taken once
    unlink((dir + "/work/kestrum.reply").c_str());
    return 0;
}
