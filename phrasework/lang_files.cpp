#include "lang_files.h"
