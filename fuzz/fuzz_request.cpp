// The request entry after the reader: a head and body cut out of the input
// as the network layer does, handed to the dispatcher's decoding step
// (query, form, administration check, page override, language).
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "support.h"
#include "web.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    static chan c;
    std::string in(reinterpret_cast<const char*>(data), size);
    web_head_state st{};
    int end = web_head_read(chan_head_space(&c), &st, in.data(), static_cast<int>(in.size()), 0);
    if (!end) {
        chan_head_release(&c);
        return 0;
    }
    c.head = c.head_space;
    std::string body = in.substr(static_cast<size_t>(end));
    if (c.head->content_length > static_cast<int>(body.size())) c.head->content_length = static_cast<int>(body.size());
    body.resize(static_cast<size_t>(c.head->content_length));
    c.body = c.head->content_length > 0 ? body.data() : nullptr;
    cmd_clear_and_decode(&c);
    form_and_query_clear();
    chan_head_release(&c);
    c.body = nullptr;
    cmd_free();
    return 0;
}
