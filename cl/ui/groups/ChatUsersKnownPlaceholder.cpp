// Placeholder until the users block lands: every refresh counts as ended.
#include "ui/groups/MivraChatExample.h"

namespace cl {
bool TChatExample::UsersKnown() const { return true; }
}  // namespace cl
