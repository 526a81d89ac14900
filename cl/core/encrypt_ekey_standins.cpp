// Stand-ins until the certificate cache of other users lands (it replaces
// this file): the folder is made, the own certificate is not mirrored into a
// cache, and empty files are made private.
#include "core/encrypt_certs.h"

#include "core/files.h"
#include "core/log.h"

#include <sys/stat.h>

namespace cl {

void encrypt_lib_set_certificate_dir(const std::string& dir) {
    if (dir.empty()) return;
    lib_mkdir((dir + "/").c_str());
    chmod(dir.c_str(), 0700);
}

bool encrypt_set_cert(const user&, X509*, bool, bool, bool) { return true; }

void encrypt_free_cert_cache() {}

void encrypt_create_empty_file(const std::string& path) {
    if (path.empty()) return;
    if (!SaveFile(path, "", true)) LogError("encrypt_create_empty_file: %s not made", path.c_str());
}

}  // namespace cl
