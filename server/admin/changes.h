// The change-history lists. Until they are built none is held.
#pragma once

void changes_free(); // frees the change lists
