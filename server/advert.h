// Advert banners: the adverts of ads.txt with their use counts. Until adverts
// are built none is loaded.
#pragma once

void ad_init(); // reads the adverts when show_ads is on
void ad_reload(); // writes the use counts, then reads the adverts again
void ad_free(); // frees all adverts
