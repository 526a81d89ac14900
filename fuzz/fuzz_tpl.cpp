// The template interpreter on a page made of the input (tpl/fuzz.htm, which
// may include itself or tpl/part.htm, a second copy), with a few request
// values, a standard value and a repeated block, rendered without and then
// with the page cache, through print functions and into the reply buffer,
// and once more into the reply buffer from the page and blocks the last
// rendering prepared, as a later request of the same page replays them:
// besides crashes, hangs and sanitizer reports, a finding is any page whose
// renderings differ in a byte. Each rendering but the last starts on an
// empty cache, so what an input shows depends on that input alone and a
// finding shows again from its input by itself.
// KESTRUM_FUZZ_TPL_COMPARE=0 leaves the comparison out.
//
// Each input must stay quick, the interpreter's cost being in the text it
// reads: both files are read from the input in memory (empty ones on disk
// let the name lookups find them); the page's budget lets it show about
// PAGE_TEXT bytes of template text in all, so a small page still nests as
// deep as the interpreter allows while a large one is shown about once;
// blocks show at most ITEMS items a rendering, so nested blocks cannot
// double the text at every level. fuzz_tpl.flags keeps the inputs short and
// leaves out libFuzzer's entropic schedule, whose bookkeeping of the many
// rare features an interpreter run touches took a third of the time.
#include "cgilib.h"
#include "cmd.h"
#include "dmalloc.h"
#include "ini.h"
#include "support.h"
#include "tpl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr size_t PAGE_TEXT = 1280;
constexpr int ITEMS = 32;

std::string out;
const uint8_t* page = nullptr;
size_t page_size = 0;

// Every template file reads as the input.
int read_page(const char*, char** data, int64_t* length) {
    *data = static_cast<char*>(d_malloc(page_size + 1));
    if (!*data) return 0;
    memcpy(*data, page, page_size);
    (*data)[page_size] = 0;
    *length = static_cast<int64_t>(page_size);
    return 1;
}

int out_print(const char* text) {
    out += text;
    return 0;
}

int out_printf(const char* fmt, ...) {
    char bf[10000];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    out += bf;
    return 0;
}

int items_left = 0;

void two_items(const char*) {
    for (const char* t : {"one", "<two>"}) {
        if (items_left-- <= 0) return;
        tpl_set("item", t);
        tpl_show_cb();
    }
}

// reply: into the reply buffer, where a kept row is written in place, else
// through print functions of our own. kept: from the pages and blocks the
// rendering before prepared.
std::string render(bool cached, bool reply = false, bool kept = false) {
    if (!cached) tpl_cache_hold(1); // as with tpl_cache off
    if (!kept) tpl_cache_clear();
    tpl_clear();
    tpl_set("v", "abc");
    tpl_set("html", "<script>x</script>");
    tpl_set("empty", "");
    tpl_set_callback(two_items);
    items_left = ITEMS;
    out.clear();
    hclear();
    if (!reply) tpl_set_print_fn(out_printf, out_print);
    tpl_show2("fuzz.htm");
    tpl_reset_print_fn();
    if (reply) out = cmd_get_hbuf();
    hclear();
    if (!cached) tpl_cache_hold(0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    static bool ready = false;
    if (!ready) {
        std::filesystem::create_directories(dir + "/tpl");
        std::filesystem::create_directories(dir + "/lang");
        for (const char* name : {"/tpl/fuzz.htm", "/tpl/part.htm"}) fuzz::write_bytes(dir + name, nullptr, 0);
        ini_set_by_name("tpl_cache", "true");
        tpl_standard_set("s", "/prog"); // put in by the preparation, but not where it keeps text as written
        tpl_set_file_reader(read_page);
        tpl_cache_init();
        ready = true;
    }
    page = data;
    page_size = size;
    // Files of this size the page may show, the outermost included.
    size_t files = std::clamp<size_t>(PAGE_TEXT / (size + 1), 1, TPL_MAX_INCLUDE + 1);
    tpl_set_page_budget(static_cast<int>(files * (TPL_FILE_COST + size)));
    std::string plain = render(false);
    std::string cached = render(true);
    std::string replied = render(true, true);
    std::string again = render(true, true, true);
    static const bool compare = !getenv("KESTRUM_FUZZ_TPL_COMPARE") || atoi(getenv("KESTRUM_FUZZ_TPL_COMPARE")) != 0;
    if (compare && (plain != cached || plain != replied || plain != again)) {
        fprintf(stderr, "finding: plain, cached, replied and replayed pages differ:\n[%s]\n[%s]\n[%s]\n[%s]\n",
                plain.c_str(), cached.c_str(), replied.c_str(), again.c_str());
        abort();
    }
    tpl_cache_clear();
    form_and_query_clear();
    return 0;
}
