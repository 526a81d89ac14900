// The full-text index writer process. Until the index is built no writer is
// started.
#pragma once

void fts_writer_init(); // sets the control files and starts the writer
int fts_writer_stop(); // asks the writer to end and waits for it; 1, 0 on time-out
