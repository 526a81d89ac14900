// Templates: the page cache and the standard and help value lists that pages
// are built from. Until the template layer is built there are no templates:
// the cache stays empty and the value lists hold nothing.
#pragma once

void tpl_cache_init(); // empties the page cache
void tpl_cache_clear(); // frees every cached page
void tpl_init(); // builds the standard and help value lists
void tpl_define_reload(); // rebuilds the value lists after a settings load
void tpl_exit(); // frees every value list
