// Article ratings: the names and numbers that show an average, the rating
// panel of the article page, taking a user's rating (which replaces his
// earlier one), the table of ratings given since the daily run, and the
// minimum-rating filter of article lists.
#pragma once

struct idx;
struct tpl_fixed_name;

constexpr int RATE_TEXT_SIZE = 5000; // reason and data buffers

const char* cmd_rating_name(double r);  // "rating_none", "rating1" .. "rating5" (b: half steps)
int cmd_rating_to_int(double r);        // twice the average, 0 for none: 2..10 half stars
// flag_name "true" when r is 0.2 or more (else ""), name_name the rating name.
void cmd_tpl_set_rating(const char* flag_name, const char* name_name, double r);
void cmd_tpl_set_rating(tpl_fixed_name& flag, tpl_fixed_name& name, double r); // the same, names kept
double cmd_item_from_rating_name(const idx* r); // the poster's average as a writer, 0.0 when unknown here
void cmd_tpl_set_times(const char* name, int count); // "0 times", "1 time", "%d times"

// Ratings given since the last daily run: a hash table of chained entries.
struct daily_rate_entry {
    int gid, hid, uid, item, rating;
    daily_rate_entry* next;
};
void cmd_daily_rate_rec_init(int slots); // makes the empty table (start-up)
void cmd_daily_rate_rec_clear();         // frees every entry, keeps the buckets (daily)
void cmd_daily_rate_rec_free();          // frees the table (shutdown)
int cmd_daily_rate_rec_hash(int gid, int hid, int uid, int item);
daily_rate_entry* cmd_daily_rate_rec_find_rec(int gid, int hid, int uid, int item);
int cmd_daily_rate_rec_find(int gid, int hid, int uid, int item); // its rating, 0 when absent
void cmd_daily_rate_rec_add(int gid, int hid, int uid, int item, int rating); // adds or replaces

// The current user and one article.
int cmd_cur_user_can_rate_article(int gid, int item, char* reason); // 1, or 0 with reason (RATE_TEXT_SIZE)
void cmd_cur_user_set_rated_article(int gid, int item, int rating);
int cmd_cur_user_get_rated_article(int gid, int item); // earlier rating, 0 for none

// "show:can:number:earlier:total:n1:n2:n3:n4:n5:" into bf (RATE_TEXT_SIZE); gives bf.
char* rating_data(char* bf, int gid, const idx* r, int can_rate, int earlier);
void cmd_tpl_set_rating_data(int gid, const idx* r); // the rating values of the article page

// Rates the article of the form's gid and item; 1, or 0 with reason. data (or null) gets the new data text.
int cmd_add_rating_do(int rating, char* reason, char* data);
void cmd_add_rating(int mode);  // 0 result with the data, 1 the article list, 2 the closing page
int cmd_set_rating();           // request modifier: 0 on success (dispatch goes on), 1 after a failure page
int cmd_set_min_rating();       // stores the form's minimum rating for the group; 0

// Minimum-rating filter of one list page.
void cmd_items_min_rating_prep(int gid);
int cmd_item_min_rating_test(const idx* r); // 1 when the filter hides the article
double cmd_min_ratingf();                   // the threshold, -1.0 when off
int cmd_try_lower_min_rating();             // 1 when the filter hid an article since the preparation
