// Documentation mode: the manual's page of miscellaneous answers, built from
// the plain question-and-answer text misc.txt of the working folder.
#pragma once

#include "mfile.h"

// Writes docs/misc.htm from misc.txt (both relative to the working folder)
// and prints that it did; 1 done, 0 when misc.txt could not be read or the
// page could not be written (logged).
int docs_create_misc();
// One pass over misc.txt into out: index set, the linked list of questions;
// clear, the questions with their answers. 0 when misc.txt cannot be read.
int docs_create_misc_do(MFILE* out, int index);
