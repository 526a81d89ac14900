// Growable byte buffer and the client message id sent as client_mid.
#pragma once

#include <string>

namespace cl {

// Appendable buffer; d always holds size + 1 bytes so the terminator fits.
struct DBuf {
    char* d;
    int size; // bytes for data, terminator not counted
    int len;  // bytes in use
    int inc;  // grow step: the size the buffer was made with
};

DBuf* dbuf_new_size(int n);                       // size and grow step n, empty
void dbuf_free(DBuf* b);                          // frees the block and the record
void dbuf_addl(DBuf* b, const void* bytes, int n); // appends n bytes, zeros too
void dbuf_add(DBuf* b, const char* text);          // appends a terminated text
char* dbuf_bf(DBuf* b);                            // the terminated data, still owned by b

// "time-thread-random-counter"; the counter makes every id of a run differ.
std::string CreateClientSideMessageID();

} // namespace cl
