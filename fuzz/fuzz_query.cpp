// Query decoding and cookies, as the dispatcher uses them: the query text
// behind "?" into the query list, then every finder over the result, and the
// Cookie header searched for a name taken from the input.
#include "cgilib.h"
#include "support.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    std::string text(reinterpret_cast<const char*>(data), size);
    // "name\ncookie header": the cookie part; the whole text is also a query.
    size_t nl = text.find('\n');
    std::string name = nl == std::string::npos ? "sid" : text.substr(0, nl);
    std::string header = nl == std::string::npos ? text : text.substr(nl + 1);
    name = name.c_str(); // up to a NUL, as the server's texts are
    header = header.c_str();

    query_decode(text.c_str());
    const char *n, *v;
    query_get_pair_init();
    while (query_get_next_pair_fast(&n, &v)) {
        if (strcmp(query_find(n), v) != 0) abort(); // each name once, with the value its finder gives
        form_find_int(n);
        form_true(n);
    }
    query_num();
    cookie_find(header.c_str(), name.c_str());
    cookie_find(header.c_str(), "");
    form_and_query_clear();
    return 0;
}
