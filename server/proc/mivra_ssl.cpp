// SSL start-up: the library, the server's key and self-signed certificate
// (made when missing), the protocol and cipher settings, and the trust
// anchors of outgoing connections. Runs at start-up, after each reload and
// after the administrator has the key recreated.
#include "mivra.h"

#include "chan.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "lib_file.h"
#include "mfile.h"
#include "ssl.h"

#include <openssl/rand.h>
#include <sys/stat.h>

namespace {
constexpr int cert_days = 3650;
}

void mivra_ssl_init() {
    char err[5000] = "";
    if (!tcp_ssl_init(err, 4999)) emsg("SSL Initialisation fail (%s)\n", err);

    char key[5000], cert[5000], random[5000];
    chan_server_private_key_name(key);
    chan_server_certificate_name(cert);
    file_root2(random, "random_data.dat");

    char* data = nullptr;
    int64_t length = 0;
    if (lib_exists(random) && lib_file_read(random, &data, &length) && data) {
        pmsg("Using %d bytes of random data from %s\n", static_cast<int>(length), random);
        RAND_seed(data, static_cast<int>(length));
    }
    if (data) d_free(data);

    if (!lib_exists(key)) {
        int bits = static_cast<int>(ini_get_int(INI_ssl_private_key_bits));
        if (RAND_status() != 1) {
            wmsg("Warning - insufficient random data available. Private key may not be secure\n.\n");
            wmsg("To create a secure private key, place some random data (1K should be sufficient) in the file %s\n",
                 random);
            wmsg("Stop your server, delete the files %s and %s and start the server again\n", key, cert);
            wmsg("You should only do this soon after installing - if you already have existing Windows client users "
                 "using secure communication with the server, they will be warned your certificate has changed\n");
        }
        pmsg("Creating %d bit private key...\n", bits);
        // The library refuses to make a key from an unseeded generator, and writes it 0600.
        if (encrypt_lib_create_private_key(key, bits, nullptr)) pmsg("Done creating key (%s)\n", key);
        else emsg("Could not create private key (%s)\n", key);
        // The old certificate belongs to the old key.
        if (lib_exists(cert)) mem_remove(cert);
    }
    if (!lib_exists(cert) && lib_exists(key)) {
        imsg("Creating certificate...\n");
        if (encrypt_lib_create_certificate(cert, key, nullptr, mivra_domain(), cert_days))
            imsg("Done creating certificate (%s)\n", cert);
        else emsg("Could not create certificate (%s)\n", cert);
    }

    dmsg("pre set keys\n");
    if (!tcp_ssl_set_keys(key, cert, err, 4999)) emsg("SSL Key Initialisation fail (%s)\n", err);
    dmsg("post set keys\n");
    tcp_ssl_set_methods(1, 1, ini_true(INI_ssl_allow_version3), ini_get(INI_ssl_cipher_suite));

    char trusted[5000];
    file_root2(trusted, "trusted");
    tcp_ssl_set_verify(lib_exists(trusted) ? trusted : nullptr, ini_true(INI_ssl_verify_address_peers));
}
