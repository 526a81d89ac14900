// Probe commands of the own key and certificate.
#include "core/encrypt_lib.h"
#include "core/files.h"
#include "probe/probe.h"

#include <cstdio>
#include <string>

namespace {

using namespace cl;

// certsum FILE: the certificate checksum of the file's text (-1 for an
// empty file or one without a counted character); status 1 when it cannot
// be read.
int probe_certsum(int argc, char** argv) {
    if (argc != 2) return 1;
    std::string text;
    if (!LoadFile(argv[1], text) && !lib_exists(argv[1])) {
        std::fprintf(stderr, "certsum: %s cannot be read\n", argv[1]);
        return 1;
    }
    std::printf("%d\n", encrypt_cert_checksum(text));
    return 0;
}

}  // namespace

PROBE_COMMAND("certsum", "certsum FILE", probe_certsum);
