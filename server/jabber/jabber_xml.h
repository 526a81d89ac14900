// The gateway's thin layer over iksemel 1.4: the node helpers under the names
// the gateway uses. Nodes, packets and parsers are iksemel's own types, in
// libc's memory (the library itself frees some of its blocks with free()).
#pragma once

#include <iksemel.h>

// Keeps iksemel's allocations on libc's malloc (with room for the one slot
// the parser writes past an attribute table) and free, the pair the
// library's own frees assume; before the first node or parser (safe to call
// again).
void jabber_xml_init();

// Serialisation of x in x's own memory, valid while x lives; "" for null.
// Attributes in insertion order, values in single quotes.
const char* iks_to_text(iks* x);
// The attribute's value, or "" when absent (x may be null).
const char* jabber_iks_find_attrib(iks* x, const char* name);
// The text of x's first child that is text, or "".
const char* iks_get_first_child_data(iks* x);
// The first text of x's first child element named `error`, or "".
const char* iks_get_error(iks* x);
// The `code` attribute of x's first child element named `error`; 0 when none.
int iks_get_error_code(iks* x);
// Exchanges the values of `from` and `to`; an absent one counts as "" and is
// added at the end.
void iks_swap_from_to(iks* x);
// Sets attribute name to value in place, or appends it when absent.
void jabber_iks_set_attrib(iks* x, const char* name, const char* value);
// Removes every attribute named name.
void jabber_iks_remove_attrib(iks* x, const char* name);
// Removes every child element named name.
void jabber_iks_remove_child(iks* x, const char* name);
// Deep copy of x: depth levels at most (below 1 nothing, null result); at top
// level when parent is null, else appended as parent's last child.
iks* iks_dup_do(iks* x, iks* parent, int depth, const char* file, int line);
#define iks_dup(x) iks_dup_do((x), nullptr, 100, __FILE__, __LINE__)
// An address ending in '/' (an empty resource, which peers refuse as
// malformed) loses the '/'; other values stay.
void jabber_iks_drop_empty_resource(iks* x, const char* name);
// Masks secrets of a wire text for traces in place: the text of `password`
// elements and of dialback elements become '*'.
void jabber_mask_wire(char* text);
