// Probe commands of the link routines and the pictures of downloaded data.
#include "core/links.h"
#include "forms/picture_cache.h"
#include "probe/probe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// links TEXT: type, link and link with scheme of each link, tab-separated.
int probe_links(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string rest = argv[1], link, after;
    while (cl::SplitAtFirstLink(rest, link, after)) {
        std::printf("%d\t%s\t%s\n", cl::LinkTypeAt(link), link.c_str(), cl::LinkAddScheme(link).c_str());
        rest = after;
    }
    return 0;
}

// datatopictures TYPE: the pictures of the data on standard input.
int probe_datatopictures(int argc, char** argv) {
    if (argc < 2) return 1;
    cl::probe::probe_app();
    std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<std::unique_ptr<cl::DPicture>> pictures;
    std::vector<int> delays;
    int loop = 1;
    bool ok = cl::DataToPictures(data, argv[1], pictures, delays, loop);
    std::printf("frames %zu\n", pictures.size());
    std::printf("delays");
    for (int d : delays) std::printf(" %d", d);
    std::printf("\nloop %d\n", loop);
    for (const auto& p : pictures) std::printf("size %dx%d\n", p->Width(), p->Height());
    return ok ? 0 : 1;
}

}  // namespace

PROBE_COMMAND("links", "links TEXT", probe_links);
PROBE_COMMAND("datatopictures", "datatopictures TYPE <DATA", probe_datatopictures);
