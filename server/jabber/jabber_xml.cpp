#include "jabber_xml.h"

#include "dmalloc.h"

#include <cstdlib>
#include <cstring>

namespace {

// The parser ends a tag's attribute table with a null one slot past the
// table when the tag has exactly as many attributes as the table holds (12,
// 24, ...): every block gets that slot more.
void* xml_alloc(size_t n) { return malloc(n + sizeof(char*)); }

iks* first_child_tag(iks* x, const char* name) {
    for (iks* c = x ? iks_child(x) : nullptr; c; c = iks_next(c))
        if (iks_type(c) == IKS_TAG && !strcmp(iks_name(c), name)) return c;
    return nullptr;
}

// Fills with '*' the text after each start tag named tag (up to the next '<').
void mask_after(char* text, const char* tag) {
    const size_t n = strlen(tag);
    for (char* p = strstr(text, tag); p; p = strstr(p + 1, tag)) {
        const char end = p[n];
        if (end != '>' && end != ' ' && end != '/' && end != '\t' && end != '\r' && end != '\n') continue;
        char* q = strchr(p, '>');
        if (!q) return;
        if (q[-1] == '/') continue;
        for (q++; *q && *q != '<'; q++) *q = '*';
        p = q - 1;
    }
}

} // namespace

void jabber_xml_init() {
    // The library frees some blocks with libc's free() whatever hook is set
    // (the attribute table of a tag with more than twelve attributes when it
    // grows) and keeps strdup() copies of its own, so its memory stays libc's:
    // a tracked block, which starts before the pointer handed out, would be
    // freed at the wrong address. Set again each time, in case a hook was.
    iks_set_mem_funcs(xml_alloc, free);
}

const char* iks_to_text(iks* x) {
    if (!x) return "";
    const char* t = iks_string(iks_stack(x), x);
    return t ? t : "";
}

const char* jabber_iks_find_attrib(iks* x, const char* name) {
    const char* v = x ? iks_find_attrib(x, name) : nullptr;
    return v ? v : "";
}

const char* iks_get_first_child_data(iks* x) {
    for (iks* c = x ? iks_child(x) : nullptr; c; c = iks_next(c))
        if (iks_type(c) == IKS_CDATA) return iks_cdata(c) ? iks_cdata(c) : "";
    return "";
}

const char* iks_get_error(iks* x) { return iks_get_first_child_data(first_child_tag(x, "error")); }

int iks_get_error_code(iks* x) {
    iks* e = first_child_tag(x, "error");
    return e ? atoi(jabber_iks_find_attrib(e, "code")) : 0;
}

void jabber_iks_set_attrib(iks* x, const char* name, const char* value) {
    // iksemel replaces an existing attribute's value where it stands.
    iks_insert_attrib(x, name, value);
}

void jabber_iks_remove_attrib(iks* x, const char* name) {
    // Each call removes one; bounded so a library that kept one cannot loop.
    for (int i = 0; i < 1000 && iks_find_attrib(x, name); i++) iks_insert_attrib(x, name, nullptr);
}

void jabber_iks_remove_child(iks* x, const char* name) {
    for (iks* c = first_child_tag(x, name); c; c = first_child_tag(x, name)) iks_hide(c);
}

void iks_swap_from_to(iks* x) {
    char* from = d_strdup(jabber_iks_find_attrib(x, "from"));
    char* to = d_strdup(jabber_iks_find_attrib(x, "to"));
    iks_insert_attrib(x, "from", to);
    iks_insert_attrib(x, "to", from);
    d_free(from);
    d_free(to);
}

iks* iks_dup_do(iks* x, iks* parent, int depth, const char* file, int line) {
    (void)file;
    (void)line;
    if (!x || depth < 1) return nullptr;
    if (iks_type(x) == IKS_CDATA) {
        if (!parent) return nullptr;
        return iks_insert_cdata(parent, iks_cdata(x), iks_cdata_size(x));
    }
    if (iks_type(x) != IKS_TAG) return nullptr;
    iks* y = parent ? iks_insert(parent, iks_name(x)) : iks_new(iks_name(x));
    if (!y) return nullptr;
    for (iks* a = iks_attrib(x); a; a = iks_next(a)) iks_insert_attrib(y, iks_name(a), iks_cdata(a));
    for (iks* c = iks_child(x); c; c = iks_next(c)) {
        if (iks_type(c) == IKS_CDATA)
            iks_insert_cdata(y, iks_cdata(c), iks_cdata_size(c));
        else
            iks_dup_do(c, y, depth - 1, file, line);
    }
    return y;
}

void jabber_mask_wire(char* text) {
    if (!text) return;
    mask_after(text, "<password");
    mask_after(text, "<db:result");
    mask_after(text, "<db:verify");
}

void jabber_iks_drop_empty_resource(iks* x, const char* name) {
    const char* v = x ? iks_find_attrib(x, name) : nullptr;
    const size_t n = v ? strlen(v) : 0;
    if (n < 2 || v[n - 1] != '/') return;
    char* bare = d_strdup(v);
    bare[n - 1] = 0;
    iks_insert_attrib(x, name, bare);
    d_free(bare);
}
