// The windows' side of the own key and certificate: the private key's
// password box, the encryption preferences, and the main window's flag that
// the copy-the-key notice was shown.
#pragma once

namespace cl {
void SetEncryptKeyWindowHooks();
}  // namespace cl
