// The header normaliser of the posting core and the MIME header removers,
// on an article file made of the input: the first byte chooses the drop
// list (none as for mail to users, "xref" and "date" as for mail and news
// readers, "xref" as for the puller) and whether the article came over a
// connection. The normalised header block keeps none of the dropped
// headers, no posting host but the connection's, and one Date at least,
// and every header line it writes is UTF-8, whatever sets the words named;
// the removers leave no Content-Type or Mime-Version header behind.
#include "chan.h"
#include "decode.h"
#include "extract.h"
#include "mfile.h"
#include "smtp.h"
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string read_all(const std::string& path) {
    MFILE* f = mem_fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char b[4096];
    int64_t n;
    while ((n = mem_read_data(f, b, sizeof b)) > 0) s.append(b, static_cast<size_t>(n));
    mem_fclose(&f);
    return s;
}

// The header lines up to the first empty line; CR LF or LF ends each.
std::vector<std::string> header_block(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.empty()) break;
        out.push_back(l);
        at = end + 1;
    }
    return out;
}

bool named(const std::string& line, const char* name) {
    const size_t n = strlen(name);
    return line.size() > n && line[n] == ':' && !strncasecmp(line.c_str(), name, n);
}

[[noreturn]] void finding(const char* what, const std::string& text) {
    fprintf(stderr, "finding: %s\n%s\n", what, text.c_str());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    if (size < 1) return 0;
    static const char* const drops[3][2] = {{nullptr, nullptr}, {"xref", "date"}, {"xref", nullptr}};
    const int kind = data[0] % 3, ndrop = kind == 0 ? 0 : kind == 1 ? 2 : 1;
    const bool by_connection = data[0] & 4;
    const std::string file = dir + "/work/n_1.tmp";
    fuzz::write_bytes(file, data + 1, size - 1);
    static chan* c = [] {
        return chan_new(0);
    }();
    if (smtp_post_fix_headers(file.c_str(), drops[kind], ndrop, by_connection ? c : nullptr) != 1)
        finding("the normaliser failed on a file it could read", "");
    const std::string fixed = read_all(file);
    int dates = 0, hosts = 0;
    for (const std::string& l : header_block(fixed)) {
        for (int i = 0; i < ndrop; i++)
            if (named(l, drops[kind][i]) && strcmp(drops[kind][i], "date")) finding("a dropped header stayed", fixed);
        if (named(l, "date")) dates++;
        if (!utf8_valid(l.data(), l.size())) finding("a header line that is not UTF-8", fixed);
        if (by_connection && named(l, "nntp-posting-host")) {
            hosts++;
            if (l != std::string("NNTP-Posting-Host: ") + chan_remote_ip(c)) finding("a posting host not the connection's", fixed);
        }
    }
    if (dates < 1) finding("no Date header", fixed);
    if (hosts > 1) finding("more than one posting host", fixed);

    fuzz::write_bytes(file, data + 1, size - 1);
    if (lib_remove_content_type(file.c_str()) != 1) finding("the remover failed on a file it could read", "");
    const std::string plain = read_all(file);
    for (const std::string& l : header_block(plain))
        if (named(l, "content-type") || named(l, "mime-version")) finding("a MIME header stayed", plain);

    fuzz::write_bytes(file, data + 1, size - 1);
    lib_remove_mime(file.c_str());
    const std::string text = read_all(file);
    for (const std::string& l : header_block(text))
        if (named(l, "content-type") || named(l, "mime-version")) finding("a MIME header stayed", text);
    mem_remove(file.c_str());
    mfile_free_all();
    fuzz::empty_folder(dir + "/work");
    return 0;
}
