// One stanza as the gateway handles it once its stream has admitted it: the
// input is parsed into a node, classified, and handed to the handler of its
// kind (message delivery to alice, registration replies and presence), as
// received on a stream and as the queue's expiry hands it on; the node
// helpers (errors, addresses, copies, masked traces) run on it as well.
//   input: flags (bit 0 could-not-connect, bit 1 a held message), then the XML
//   that follows a stream header
#include "dmalloc.h"
#include "jabber_support.h"

#include <cstring>
#include <string>

namespace {

// A fresh copy for each handler: handlers change what they get.
iks* copy_of(iks* x) { return iks_dup(x); }

void helpers(iks* x) {
    (void)iks_get_error(x);
    (void)iks_get_error_code(x);
    (void)iks_get_first_child_data(x);
    iks* y = copy_of(x);
    if (!y) return;
    iks_swap_from_to(y);
    jabber_iks_drop_empty_resource(y, "to");
    jabber_iks_drop_empty_resource(y, "from");
    jabber_iks_set_attrib(y, "type", "error");
    jabber_iks_remove_attrib(y, "id");
    jabber_iks_remove_child(y, "body");
    char* t = d_strdup(iks_to_text(y));
    jabber_mask_wire(t);
    d_free(t);
    iks_delete(y);
}

// The stanza as a stream's parser hands it on: the first complete element
// after a stream header (the library's tree builder keeps only the last of
// several top-level elements, and the server never uses it).
int keep_first(void* user, int type, iks* node) {
    iks** first = static_cast<iks**>(user);
    if (node && type == IKS_NODE_NORMAL && !*first)
        *first = node;
    else if (node)
        iks_delete(node);
    return IKS_OK;
}

iks* first_stanza(const std::string& xml) {
    iks* first = nullptr;
    iksparser* p = iks_stream_new(const_cast<char*>("jabber:server"), &first, keep_first);
    const std::string head = "<stream:stream xmlns='jabber:server' xmlns:stream='http://etherx.jabber.org/streams'>";
    iks_parse(p, head.data(), head.size(), 0);
    iks_parse(p, xml.data(), xml.size(), 0);
    iks_parser_delete(p);
    return first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzjabber::setup();
    if (size < 1) return 0;
    const int could_not_connect = data[0] & 1, delayed = (data[0] >> 1) & 1;
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (xml.find('\0') != std::string::npos) return 0; // the parser takes text
    iks* x = first_stanza(xml);
    if (!x) return 0;
    helpers(x);
    iks* y = copy_of(x);
    if (y) {
        ikspak* pak = iks_packet(y);
        (void)jabber_presence_pak_to_state(pak);
        const char* name = iks_name(y);
        if (!strcmp(name, "message")) {
            char bf[5000] = "";
            jabber_server_message_do(y, pak, bf, could_not_connect, delayed);
        } else if (!strcmp(name, "presence")) {
            jabber_server_presence_do(nullptr, fuzzjabber::GATEWAY, y, pak, could_not_connect);
        } else if (!strcmp(name, "iq")) {
            jabber_server_iq_do(nullptr, fuzzjabber::GATEWAY, y, pak, could_not_connect);
            iks* z = copy_of(x);
            jabber_lookup_name_result(iks_packet(z), z);
            iks_delete(z);
        }
        iks_delete(y);
    }
    iks_delete(x);
    fuzzjabber::reset();
    return 0;
}
