// Stand-in for the settings-file writer, which is built beside this on
// another branch: it writes nothing and says so.
#include "cmd_config.h"

#include "common.h"

int cmd_ini_save(char* err, int) {
    ncpy(err, "Can't save ini file settings - the settings writer is not in this build", 4999);
    return 0;
}
