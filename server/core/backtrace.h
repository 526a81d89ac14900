// Stack walk for crash reports.
#pragma once

// Writes the current call stack as text lines into buf (size bytes,
// terminated); returns the number of frames written.
int make_backtrace(char* buf, int size);
