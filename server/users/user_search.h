// User search: finds users by words (parts of their user, display or
// person's names) with filters, scores each match by the share of words it
// holds, caps the matches, sorts them and cuts out one page. A request and its
// page of results travel as one record with a text form, so that a slave can
// hand a search over the whole federation to its master and read the page back.
//
// Text form (lines end with '\n'): the words; "reserved islocal from
// page_size requester_chan is_online_only"; "age_from age_to gender tomany
// ismatchall sort_by"; "gid num_results tot_results isless ismore"; the
// message; then per result "score line" with the public line form of the user.
#pragma once

struct uinfo;

constexpr int USER_SEARCH_TEXT = 5000;
constexpr int USER_SEARCH_MAX_WORDS = 50;
constexpr int USER_SEARCH_MAX_PAGE = 10000; // a page size read from a peer above this is refused

// One request with its results; the command that runs it owns it.
struct user_search {
    char search_for[USER_SEARCH_TEXT]; // the words as typed
    int reserved;                      // always 0, carried in the text form
    int islocal;                       // only this server's users
    int is_online_only;                // only users online or idle
    int from;                          // sorted results skipped before the page
    int page_size;
    int requester_chan;                // connection that asked, for a forwarded search
    int gid;                           // group whose member list the search is for; carried along
    int is_first_search;               // from the simple form; carried along
    int ismatchall;                    // a user must hold every word
    int age_from, age_to;
    int gender;                        // 0 any, else the code that must match
    int sort_by;                       // 0..9, see user_search_compare
    uinfo* results;                    // the page, owned copies linked through next
    int* scores;                       // page_size entries, percent, in page order
    int num_results;                   // results on this page
    int tot_results;                   // matches kept before paging
    int isless, ismore, tomany;
    char message[USER_SEARCH_TEXT];
    int is_admin_only;
    int searcher_hid, searcher_uid; // below 1: nobody in particular
};

// A match while searching: ids and the number of words it holds.
struct search_result {
    int hid, uid, score;
    search_result* next;
};

user_search* user_search_new(); // page size from search_page_size, local, ages 0..999
void user_search_free(user_search* s);
// The text form as a heap text the caller frees (d_free); null for none. With
// ago, last_online travels as seconds since that time.
char* user_search_tobf(const user_search* s, int ago);
// A new request read from the text form, or null (logged) when it is not well
// formed; with ago each result's last_online becomes a time again.
user_search* user_search_parse(const char* text, int ago);
void user_search_show(const user_search* s); // the text form to the info log
// Runs the search over this server's user tables and fills the results; 1, or 0 for none.
int user_search_local(user_search* s);
int user_search_full_text_enabled(); // user_partial_search: look at every user

int user_search_show_user(const user_search* s, const uinfo* u); // 1 when u passes the filters
// Words of the null-terminated list found as case-blind parts of u's names, each once.
int match_count(const uinfo* u, char** words);
int match_count2(const uinfo* u, char** words, const user_search* s); // 0 when u fails the filters

// The match list, kept in falling score order with earlier comers first among equals.
int search_result_add(search_result** list, int hid, int uid, int score); // 0 when already there
int search_result_add_no_order(search_result** list, int hid, int uid);  // at the head, score 0; 1
int search_results_cutoff(search_result** list, int lowest);              // keeps score >= lowest; kept
void search_results_free(search_result* list);
// Sorts by user_search_compare of the held records (missing ones last); the new head.
search_result* user_search_sort(search_result* list);
// Order sort_by of the running search: 0/1 display, 2/3 user, 4/5 person's
// name (case-blind), 6 online first by display then latest online first, 8/9
// host and user id; odd values reverse; others as 0.
int user_search_compare(const uinfo* a, const uinfo* b);
void user_search_set_sort_by(int sort_by);
// The copy of a found user for the results: every field when the viewer may
// see the user's details, else only the names shown, update_num, last_online,
// flags and state; the state is the user's current one.
uinfo* uinfo_search_dup(const uinfo* u, int viewer_hid, int viewer_uid);
