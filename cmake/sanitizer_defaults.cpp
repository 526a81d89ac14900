// The sanitizer runtime's defaults for every program of the sanitizer build;
// ASAN_OPTIONS (and LSAN_OPTIONS) still override each of them.
//
// intercept_tls_get_addr=0: the runtime of g++ 12 takes a thread's block of a
// library loaded at run time (libjpeg under Qt's image plugin) for one of the
// old glibc's own allocations whenever the block starts 16 bytes into a page,
// and reads the two words before it as that block's start and size. Today's
// glibc takes these blocks from malloc, so the two words are the allocator's
// own chunk header: the leak check at exit then scans from the header's
// allocation-stack number, a small address, and its tracer dies there
// ("Tracer caught signal 11: addr=0x..."), a run in a hundred or so. The
// interception records no other range with this glibc, so nothing the leak
// check looked at before is lost.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
