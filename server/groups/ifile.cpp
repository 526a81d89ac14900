#include "ifile.h"

int ifile_change_hid(int, int, int) { return 1; }
