// Reading an archive for the unzip library. It seeks before nearly every
// field of the central directory, and on a cut or damaged one reads past the
// end field by field; a stdio stream makes a system call of each. These file
// functions read the archive (through the file layer) in aligned blocks and
// answer seeks, and reads past the end, without one.
#pragma once

#include <minizip/ioapi.h>

// For unzOpen2_64: opens for reading only, whatever mode is asked.
zlib_filefunc64_def zip_reader_funcs();
