// ktest-tls-exit LIBRARY: loads the library of tls_block.cpp, has this
// thread's block of it start 16 bytes into a page, prints "placed" when it
// does, and ends. Under the sanitizers the leak check runs at that end: taking
// the two words before such a block for the range it covers, it scanned the
// allocator's chunk header as one, and its tracer died on the fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {
// Kept reachable, so that the leak check finds nothing left.
void* kept[100000];
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<unsigned long* (*)()>(dlsym(lib, "ktest_tls_touch"));
    if (!touch) return 2;
    // Chunks of the block's size come in address order: once one ends 16
    // bytes before a page, the next one (the block) opens that page.
    for (void*& p : kept) {
        p = std::malloc(8);
        if ((reinterpret_cast<std::uintptr_t>(p) & 4095) == 4096 - 16) break;
    }
    unsigned long* word = touch();  // this thread's first touch: glibc allocates the block
    // Out before the leak check, which ends a process it fails in at once.
    if ((reinterpret_cast<std::uintptr_t>(word) & 4095) == 16) std::printf("placed\n");
    std::fflush(stdout);
    return 0;
}
