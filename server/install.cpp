#include "install.h"

#include <cstdio>

void install_log_complete_setup_msg(const char* domain, const char* path) {
    const char* rule = "------------------------------------------------------------------";
    // The fixed default ports: the message is about a fresh installation.
    printf("\n\n%s\n", rule);
    printf("After %s has started, please go to\n", "kestrumsvr");
    printf(" http://%s:%d/admin\n", domain, 8132);
    printf("or\n");
    printf(" https://%s:%d/admin\n", domain, 8133);
    printf("to complete the setup\n");
    printf("%s\n\n", rule);
    printf("If it does not work, see %s/log/error.log for any problems\n", path);
    fflush(stdout);
}
