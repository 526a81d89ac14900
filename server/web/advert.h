// Advert banners: the adverts of ads/ads.txt, chosen at random by weight for
// each page or desktop client that shows one, with their show and click
// counts kept in ads/usage.txt. Clicks go through this server so they are
// counted before the browser goes on to the advertiser.
#pragma once

struct chan;

void ad_init();   // reads the adverts when show_ads is on, then their counts
void ad_reload(); // writes the counts, then reads the adverts again
void ad_free();   // frees all adverts

const char* file_ad(const char* name); // {root}/ads/{name}; static buffer
int ad_using();                        // 1 when at least one advert is loaded
int ad_find_id(int id);                // index, -1 when none
void ad_set_ind(int index);            // makes that advert current; -1 clears it
int ad_set_id(int id);                 // makes the advert of that id current: its index, else -1 and none
// Makes a random advert current, weighted; client: among those the desktop
// client can show. 1 when one was chosen, else 0 with none current.
int ad_choose_random(int client);
void ad_do_show(int id);          // one more show (unknown ids ignored)
const char* ad_do_click(int id);  // one more click: the advert's link, null when unknown
int ad_show_file_name(const char* image); // a show of the advert with exactly that image: its id, else -1
void ad_flush();                  // rewrites usage.txt when adverts are loaded

// The current advert; id -1 and empty texts when none.
int ad_id();
const char* ad_url();
const char* ad_image();   // "http:" images unchanged, else "/ads/{image}"
const char* ad_message();
int ad_width();
int ad_height();
int ad_checksum();
const char* ad_url_ref(const char* token); // the counted click link of the current advert

// Sets url and message and shows redirect.htm.
void cmd_redirect(chan* c, const char* url, const char* message);
// Chooses an advert and sets the image_ values of a page.
void cmd_tpl_set_image();
void cmd_show_ad();          // the banner of a page's show_advert directive
void cmd_new_ad(chan* c);    // the desktop client's banner data (new_ad.htm)
void cmd_ad_ref(chan* c);    // commands ad_ref, ad_ref2: a click, then on to the advert's link
void cmd_show_ad_href(chan* c); // a click on advert id, then on to that advert's own link
void cmd_ad_show(chan* c);   // command ad_show: a show of that advert
void cmd_ad_file(chan* c);   // an advert image under ads/: only files that ads.txt names
