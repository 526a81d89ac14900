#include "fts_writer.h"

void fts_writer_init() {}

int fts_writer_stop() { return 1; }
