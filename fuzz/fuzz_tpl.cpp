// The template interpreter on a page made of the input (tpl/fuzz.htm, which
// may include itself or tpl/part.htm, a second copy), with a few request
// values and a repeated block, rendered without and then with the page
// cache: besides crashes, hangs and sanitizer reports, a finding is any page
// whose two renderings differ in a byte. KESTRUM_FUZZ_TPL_COMPARE=0 leaves
// the comparison out.
#include "cgilib.h"
#include "ini.h"
#include "support.h"
#include "tpl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string out;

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

void two_items(const char*) {
    for (const char* t : {"one", "<two>"}) {
        tpl_set("item", t);
        tpl_show_cb();
    }
}

std::string render(bool cached) {
    ini_set_by_name("tpl_cache", cached ? "true" : "false");
    tpl_cache_clear();
    tpl_clear();
    tpl_set("v", "abc");
    tpl_set("html", "<script>x</script>");
    tpl_set("empty", "");
    tpl_set_callback(two_items);
    out.clear();
    tpl_set_print_fn(out_printf, out_print);
    tpl_show2("fuzz.htm");
    tpl_reset_print_fn();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    static bool ready = false;
    if (!ready) {
        std::filesystem::create_directories(dir + "/tpl");
        std::filesystem::create_directories(dir + "/lang");
        tpl_cache_init();
        ready = true;
    }
    fuzz::write_bytes(dir + "/tpl/fuzz.htm", data, size);
    fuzz::write_bytes(dir + "/tpl/part.htm", data, size);
    std::string plain = render(false);
    std::string cached = render(true);
    static const bool compare = !getenv("KESTRUM_FUZZ_TPL_COMPARE") || atoi(getenv("KESTRUM_FUZZ_TPL_COMPARE")) != 0;
    if (compare && plain != cached) {
        fprintf(stderr, "plain and cached pages differ:\n[%s]\n[%s]\n", plain.c_str(), cached.c_str());
        abort();
    }
    tpl_cache_clear();
    form_and_query_clear();
    return 0;
}
