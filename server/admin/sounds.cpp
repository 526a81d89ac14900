#include "sounds.h"

#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "pile.h"
#include "safe.h"
#include "wild.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int MAX_SOUNDS = 99;
constexpr int MAX_LANGS = 15;

struct sounds_state {
    char* real_names[MAX_SOUNDS + 1] = {};
    int n = 0;
    char* names[MAX_LANGS][MAX_SOUNDS + 1] = {};
    int init_lang_count = 0;
    int default_ind = 0;
};
sounds_state S;

void sounds_init_do(int lang) {
    if (lang < 0 || lang >= MAX_LANGS) return;
    for (int i = 0; i < S.n; i++) S.names[lang][i] = d_strdup(lang_get(lib_file_name(S.real_names[i])));
    if (lang + 1 > S.init_lang_count) S.init_lang_count = lang + 1;
}

// Position of the display name in the language's list, -1 when none.
int find_in(int lang, const char* name) {
    for (int i = 0; i < S.n && S.names[lang][i]; i++)
        if (!strcasecmp(S.names[lang][i], name)) return i;
    return -1;
}

// A package is asked by its language's name only, so nothing else under the data folder is reachable.
const char* package_path(const char* rest) {
    for (int i = 0; i < lang_num_languages(); i++)
        if (!strcasecmp(rest, stringf("%s.dat", lang_name(i)))) return file_root(stringf("sounds/%s.dat", lang_name(i)));
    return nullptr;
}

int build_failed = 0;

void sounds_build_do(int lang) {
    const char* pile = file_root(stringf("sounds/%s.dat", lang_name(lang)));
    char path[5000];
    ncpy(path, pile, sizeof path - 1);
    const char* const* names = lang < S.init_lang_count ? S.names[lang] : S.real_names;
    if (!pile_files(path, S.real_names, names, S.n, 1)) {
        emsg("Could not write the sound package [%s]\n", path);
        build_failed = 1;
    }
}

} // namespace

void sounds_free() {
    for (int l = 0; l < MAX_LANGS; l++)
        for (int i = 0; i <= MAX_SOUNDS; i++) {
            if (S.names[l][i]) d_free(S.names[l][i]);
            S.names[l][i] = nullptr;
        }
    wild_free(S.real_names, S.n);
    S.n = 0;
    S.init_lang_count = 0;
    S.default_ind = 0;
}

void sounds_init() {
    sounds_free();
    S.n = wild_find(file_root("sounds/*.wav"), S.real_names, MAX_SOUNDS, nullptr);
    for (int i = 0; i < S.n; i++)
        if (!strcasecmp(lib_file_name(S.real_names[i]), "Default.wav")) S.default_ind = i;
    lang_for_each(sounds_init_do);
}

const char* const* sounds_options() {
    int l = lang_current_num();
    if (l < 0 || l >= S.init_lang_count) l = 0;
    return S.names[l];
}

const char* sounds_default() {
    if (S.n == 0) return "";
    const char* const* o = sounds_options();
    return o[S.default_ind] ? o[S.default_ind] : "";
}

const char* sound_real_name(const char* path) {
    static char found[5000];
    const char* rest = !strncmp(path, "sounds/", 7) ? path + 7 : path;
    const char* r = nullptr;
    if (strstr(path, ".dat")) r = package_path(rest);
    if (!r) {
        int cur = lang_current_num(), i = -1;
        if (cur >= 0 && cur < S.init_lang_count) i = find_in(cur, rest);
        for (int l = 0; i < 0 && l < S.init_lang_count; l++) i = find_in(l, rest);
        r = i >= 0 ? S.real_names[i] : file_root("sounds/Default.wav");
    }
    ncpy(found, r, sizeof found - 1);
    return found;
}

int sounds_build() {
    sounds_init();
    // A site without the folder has no sounds to offer: nothing to build,
    // and no failure to try again at every check.
    if (S.n == 0 && !lib_is_dir(file_root("sounds"))) return 1;
    build_failed = 0;
    lang_for_each(sounds_build_do);
    return build_failed ? 0 : 1;
}
