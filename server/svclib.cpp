#include "svclib.h"

#include "emsg.h"
#include "mivra.h"

#include <csignal>

void sig_term(int) {
    // Only async-signal-safe work here: the disposition reset itself (SA_RESETHAND).
    main_setexit();
}

void sig_init() {
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGUSR1, &ign, nullptr);
    sigaction(SIGPIPE, &ign, nullptr);
    struct sigaction term = {};
    term.sa_handler = sig_term;
    sigemptyset(&term.sa_mask);
    term.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &term, nullptr);
}

int lib_detach() {
    pmsg("Detaching is not available in this build: the server runs in the foreground\n");
    return -1;
}

void lib_crash_on_hang_init(const char*) {}

void lib_crash_on_hang_enabled(int) {}

void lib_crash_test() {}

void lib_test() {}
