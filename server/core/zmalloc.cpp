#include "zmalloc.h"

#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"

#include <cstring>

namespace {
constexpr int ZONE_CHUNK = 100000;
const char q_empty[1] = {0};
qmalloc_pool* zmalloc_list = nullptr;

qchunk* new_chunk(int size) {
    auto* c = static_cast<qchunk*>(d_malloc(sizeof(qchunk)));
    if (!c) return nullptr;
    c->data = static_cast<char*>(d_malloc(size));
    if (!c->data) {
        d_free(c);
        return nullptr;
    }
    c->size = size;
    return c;
}

// Padding may take the offset past the chunk's end.
void note_dirty(qchunk* c, int used) {
    if (used > c->size) used = c->size;
    if (c->dirty < used) c->dirty = used;
}

// Frees a chain of chunks; the bytes they held.
int free_chunks(qchunk* c) {
    int bytes = 0;
    while (c) {
        qchunk* next = c->next;
        bytes += c->size;
        d_free(c->data);
        d_free(c);
        c = next;
    }
    return bytes;
}
} // namespace

const char* qmalloc_empty_str() { return q_empty; }

qmalloc_pool* qmalloc_new(int chunk_size) {
    auto* q = static_cast<qmalloc_pool*>(d_malloc(sizeof(qmalloc_pool)));
    if (!q) return nullptr;
    q->chunk_size = chunk_size > 0 ? chunk_size : 1;
    return q;
}

void* qmalloc2(qmalloc_pool* q, int n, int align) {
    if (!q || n < 0) return nullptr;
    if (align > 1 && q->used % align) {
        int pad = align - q->used % align;
        q->used += pad;
        q->left -= pad;
    }
    if (n >= q->left) {
        qchunk* c = q->current_chunk;
        if (c) note_dirty(c, q->used);
        c = c ? c->next : nullptr;
        if (c && n < c->size) {
            // A chunk kept by a rewind: zero again what it handed out before.
            if (!q->reuse_as_left) {
                memset(c->data, 0, static_cast<size_t>(c->dirty));
                c->dirty = 0;
            }
        } else {
            if (n > q->chunk_size) q->chunk_size = n;
            c = new_chunk(q->chunk_size);
            if (!c) return nullptr;
            // Kept chunks too small for this request go.
            if (q->current_chunk) q->total_size -= free_chunks(q->current_chunk->next);
            q->total_size += q->chunk_size;
            if (q->current_chunk)
                q->current_chunk->next = c;
            else
                q->first_chunk = c;
        }
        q->left = c->size;
        q->used = 0;
        q->current_chunk = c;
    }
    char* p = q->current_chunk->data + q->used;
    q->used += n;
    q->left -= n;
    return p;
}

void* qmalloc(qmalloc_pool* q, int n) { return qmalloc2(q, n, 1); }
void* qmalloc_aligned(qmalloc_pool* q, int n) { return qmalloc2(q, n, 4); }
void* qmalloc_aligned2(qmalloc_pool* q, int n) { return qmalloc2(q, n, 8); }

char* qstrdup(qmalloc_pool* q, const char* text) {
    if (!text) return nullptr;
    if (!text[0]) return const_cast<char*>(q_empty);
    int n = static_cast<int>(strlen(text));
    char* p = static_cast<char*>(qmalloc(q, n + 1));
    if (p) memcpy(p, text, static_cast<size_t>(n) + 1);
    return p;
}

char* qnstrdup(qmalloc_pool* q, const char* text, int max) {
    if (!text) return nullptr;
    if (!text[0]) return const_cast<char*>(q_empty);
    int n = static_cast<int>(strnlen(text, max > 0 ? static_cast<size_t>(max) : 0));
    char* p = static_cast<char*>(qmalloc(q, n + 1));
    if (!p) return nullptr;
    memcpy(p, text, static_cast<size_t>(n));
    p[n] = 0;
    return p;
}

void qfree(qmalloc_pool* q, int n) {
    if (q) q->released += n;
}

void qfreestr(qmalloc_pool* q, const char* text) {
    if (q && text) q->released += static_cast<int>(strlen(text)) + 1;
}

int qtotal_leeked(qmalloc_pool* q) { return q ? q->released : 0; }

void qfree_old_data(qmalloc_pool* q) {
    if (!q || !q->first_chunk) return;
    qchunk* c = q->first_chunk;
    while (c != q->current_chunk) {
        qchunk* next = c->next;
        d_free(c->data);
        d_free(c);
        c = next;
    }
    q->first_chunk = q->current_chunk;
    free_chunks(q->current_chunk->next); // kept by a rewind
    q->current_chunk->next = nullptr;
    q->total_size = q->chunk_size;
}

void qmalloc_rewind(qmalloc_pool* q, int keep, bool zero) {
    if (!q || !q->first_chunk) return;
    q->reuse_as_left = zero ? 0 : 1;
    note_dirty(q->current_chunk, q->used);
    int total = q->first_chunk->size;
    qchunk* last = q->first_chunk;
    while (last->next && total + last->next->size <= keep) {
        last = last->next;
        total += last->size;
    }
    free_chunks(last->next);
    last->next = nullptr;
    qchunk* first = q->first_chunk;
    if (zero) {
        memset(first->data, 0, static_cast<size_t>(first->dirty));
        first->dirty = 0;
    }
    q->current_chunk = first;
    q->used = 0;
    q->left = first->size;
    q->total_size = total;
}

void qfreedata(qmalloc_pool* q) {
    if (!q) return;
    free_chunks(q->first_chunk);
    q->first_chunk = q->current_chunk = nullptr;
    q->left = q->used = q->total_size = q->released = 0;
}

void qfreeall(qmalloc_pool* q) {
    if (!q) return;
    qfreedata(q);
    d_free(q);
}

void zmalloc_init() {
    if (!zmalloc_list) zmalloc_list = qmalloc_new(ZONE_CHUNK);
}

void* zmalloc2(int n, int align) {
    zmalloc_init();
    return qmalloc2(zmalloc_list, n, align);
}

void* zmalloc(int n) { return zmalloc2(n, 1); }
void* zmalloc_aligned(int n) { return zmalloc2(n, 4); }
void* zmalloc_aligned2(int n) { return zmalloc2(n, 8); }

char* zstrdup(const char* text) {
    if (!text) return nullptr;
    if (!text[0]) return const_cast<char*>(q_empty);
    zmalloc_init();
    return qstrdup(zmalloc_list, text);
}

void zfree(int n) { qfree(zmalloc_list, n); }
void zfreestr(const char* text) { qfreestr(zmalloc_list, text); }
int ztotal_leeked() { return qtotal_leeked(zmalloc_list); }

void zfreeall() {
    qfreeall(zmalloc_list);
    zmalloc_list = nullptr;
}

qmalloc_pool* zmalloc_zone() { return zmalloc_list; }

void zmalloc_test() {
    int loud = ini_test_value() > 1;
    if (loud) {
        pmsg("Alignment1=%d\n", 4);
        pmsg("Alignment2=%d\n", 8);
    } else {
        dmsg("Alignment1=%d\n", 4);
        dmsg("Alignment2=%d\n", 8);
    }
    // test_value 20 takes the blocks unaligned: a fault test of misaligned stores.
    int misalign = ini_test_value() == 20;
    char* c1 = static_cast<char*>(zmalloc(1));
    // The 4-byte block takes a 32-bit word (an address's low half: a full
    // address needs 8 here); the 8-byte block a double.
    auto* ipp = static_cast<uint32_t*>(misalign ? zmalloc(sizeof(uint32_t))
                                                : zmalloc_aligned(sizeof(uint32_t)));
    char* c2 = static_cast<char*>(zmalloc(1));
    double* dp =
        static_cast<double*>(misalign ? zmalloc(sizeof(double)) : zmalloc_aligned2(sizeof(double)));
    if (ipp) *ipp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c1));
    if (dp) *dp = 1.5;
    dmsg("c1=%p ipp=%p c2=%p dp=%p\n", static_cast<void*>(c1), static_cast<void*>(ipp),
         static_cast<void*>(c2), static_cast<void*>(dp));
    zfreeall();
}
