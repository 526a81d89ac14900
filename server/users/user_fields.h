// User field definitions (user_fields.default, then user_fields.dat): how the
// account forms show every field of the record (label, help, default, usage,
// who may change it, input kind, form group), the option lists select fields
// take their values from, and the author text of discussion posts.
//
// Definitions live in the field tables of uinfo.h; this module owns their
// label, default and help texts, which are never null once a file was read.
#pragma once

struct uinfo;

constexpr int USER_MAX_OPTIONS = 997;      // options of one text field's list
constexpr int USER_MAX_FIELD_ORDERS = 1000; // form groups 0..999

void user_init(); // empties the text fields' option lists and takes the form groups from the tables

// Definition files. A line overrides the tables and earlier files.
int user_fields_read(); // user_fields.default, then user_fields.dat; 1 when user_fields.dat was read
int user_fields_read_file(const char* path); // 1 when the file was opened
int user_fields_save(); // replaces user_fields.dat; 1 when written
// Sets one definition; 1 when a field has that name (case-blind).
int user_field_set(const char* name, int usage, int change, int type, int order, const char* text);
int user_field_set_name(const char* name, const char* label); // 1 when the field exists
int user_field_set_help(const char* name, const char* help);  // 1 when the field exists
void user_fields_check_not_null(); // every label, help and default at least ""
void user_fields_free();           // frees labels, helps, defaults and the text fields' options
// The distinct form groups of the definitions in effect, ascending.
const int* user_field_orders();
int user_num_field_orders();

// Option lists end with an empty entry and then a null one; an entry's
// position is the value the field stores (text fields store the text).
void user_parse_options(int n, const char* text); // text field n: options split at commas, CR and LF
const char* const* user_string_options(int n);    // text field n
const char* const* user_options(int n);           // integer field n, in the current language
const char* user_option(int n, int index);         // "" at or past the empty entry
const char* user_string_option(int n, int index);  // "" at or past the empty entry
int user_string_option_index(int n, const char* text); // first exact match, else 0
// The list for a form: comma-joined for the Windows client, else HTML
// options valued by position; a shared buffer until the next call.
const char* user_general_options_list(const char* const* items, int selected, int winclient);
const char* user_options_list(int n, int selected, int winclient);
const char* user_string_options_list(int n, int selected, int winclient);

// Translated lists of the integer fields, one set per configured language.
void user_create_option_values();   // rebuilds every language's lists
void user_free_option_values();     // frees them all
void user_create_option_values2(int lang); // one language
void user_free_option_values2(int lang);

// Texts of a user: kind 1 display name, 2 login name, 3 full name (else the
// display name), 4 e-mail address; any other kind "".
const char* user_from(const uinfo* u, int kind);
// Author of a post from the kinds of user_posts_from and user_posts_from2;
// the fallback for no user or an empty text. Shared buffer until the next call.
const char* user_posts_from(const uinfo* u, const char* fallback);
