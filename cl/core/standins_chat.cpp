// Stand-ins for the message security a chat room's items use (see standins.h).
#include "core/standins.h"

namespace cl {

void encrypt_allow_password_prompt() {}

}  // namespace cl
