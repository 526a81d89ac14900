// The full-text index writer process kestrumfts. The server starts it with
// the data folder and the twelve index options on its command line and talks
// to it only through marker files in the folder fts: the writer creates
// fwriter.active once it runs and ends when fwriter.exit appears.
#pragma once

void fts_writer_init();  // sets the control files and starts the writer
int fts_writer_spawn();  // 1 when the writer started and reported itself running
int fts_writer_stop();   // asks the writer to end and waits for it; 1, 0 on time-out
int fts_writer_active(); // 1 while fwriter.active exists
// From the periodic checks: notices a writer that ended, logs it and starts a
// new one after a back-off.
void fts_writer_watch();
void fts_writer_set_active(int on);
void fts_writer_kill();     // writes the exit file, so a writer still alive ends
int fts_writer_kill_now();  // kills the writer process at once; 1
int fts_writer_kill_and_clear_all(); // kills the writer and removes the index files; 1
void fts_del_all_files();

// The command line the writer is started with, as an argument vector: the
// program, "bstart", the data folder, then each option number and its value.
// words must have room for 27 entries and the last is null. 1, or 0 when
// the control files are not set.
int fts_writer_argv(char* program, int program_size, char** words);
