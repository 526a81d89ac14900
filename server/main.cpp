// kestrumsvr: program entry.
#include "mivra.h"

int main(int, char**) { return 0; }
