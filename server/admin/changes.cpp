#include "changes.h"

void changes_free() {}
