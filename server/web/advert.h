// Advert banners: the adverts of ads.txt with their use counts. Until adverts
// are built none is loaded.
#pragma once

void ad_init(); // reads the adverts when show_ads is on
void ad_reload(); // writes the use counts, then reads the adverts again
void ad_free(); // frees all adverts

struct chan;
// An advert image under "ads/"; until adverts are served every name is refused in plain text.
void cmd_ad_file(chan* c);
void cmd_show_ad(); // the banner of a page's show_advert directive; until adverts are built nothing
// The desktop client's advert lines; until adverts are built nothing.
void cmd_new_ad(chan* c);
