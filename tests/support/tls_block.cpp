// A library with a word of thread-local storage, loaded at run time by
// ktest-tls-exit: glibc gives each thread that touches it a block of its own.
extern "C" {
__thread unsigned long ktest_tls_word = 1;
unsigned long* ktest_tls_touch() {
    ++ktest_tls_word;
    return &ktest_tls_word;
}
}
