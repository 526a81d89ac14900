/*
 * Makes RSA keys and self-signed certificates and moves them between OpenSSL objects, PEM text and
 * files. A certificate is built in a fixed order: unsigned base, extensions, then the signature,
 * which covers everything set before it. Writers finish the whole PEM text in memory before
 * SaveFile is called, so an encoding error never touches the disk. Smart pointers hold objects on
 * the failure paths, and release() hands the finished one to the caller.
 */
#include "core/encrypt_lib.h"

#include "core/files.h"
#include "core/log.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {

// The free function is part of the type, so the deleter holds no state and the smart pointer stays
// as small as a raw one.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

// Must stay equal to kNoCertificate in encrypt_keys.h. It is not an object: test for it before
// handing a certificate to OpenSSL or freeing it.
X509* const kMarker = reinterpret_cast<X509*>(1);

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 && data ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Hands the password to the PEM routines so that they never ask on a terminal.
int password_cb(char* buf, int size, int, void* u) {
    const std::string& pw = *static_cast<const std::string*>(u);
    int n = static_cast<int>(pw.size());
    // A password longer than OpenSSL's buffer fails the whole PEM call; cutting it short would
    // encrypt under a different password than the user typed.
    if (n > size) return -1;
    pw.copy(buf, static_cast<size_t>(n));
    return n;
}

// A positive random serial of 64 bits.
bool set_random_serial(X509* cert) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // Clearing the top bit keeps the serial within eight DER bytes: 0xff becomes 0x7f, where a set
    // top bit would need a leading zero byte.
    bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn) return false;
    bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// Zeros over every byte of the open file, then synced.
void wipe(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    const std::string zeros(4096, '\0');
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    for (off_t left = st.st_size; left > 0;) {
        size_t piece = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(zeros.size())));
        if (!WriteAll(fd, zeros.substr(0, piece))) return;
        left -= static_cast<off_t>(piece);
    }
    fsync(fd);
}

}  // namespace

EVP_PKEY* encrypt_lib_generate_key(int bits) {
    // Raising the size first also keeps a negative value from turning into a huge unsigned one
    // below: 1024 and -1 both give 2048.
    if (bits < kMinKeyBits) bits = kMinKeyBits;
    if (RAND_status() != 1) LogError("Warning - insufficient random data available. Private key may not be secure\n");
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (!key) LogError("no RSA key of %d bits", bits);
    return key;
}

EVP_PKEY* encrypt_lib_read_private_key(const std::string& path, const std::string& password) {
    std::string pem;
    if (!LoadFile(path, pem)) return nullptr;
    BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in) return nullptr;
    std::string pw = password;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in.get(), nullptr, password_cb, &pw);
    // The BIO reads pem in place without a copy, so the text may be cleared only after parsing. An
    // unencrypted file would otherwise leave the key readable in freed memory.
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

int encrypt_lib_write_private_key(const std::string& path, EVP_PKEY* key, const std::string& password) {
    if (!key) return 0;
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return 0;
    const EVP_CIPHER* cipher = password.empty() ? nullptr : EVP_des_ede3_cbc();
    std::string pw = password;
    if (PEM_write_bio_PrivateKey_traditional(bio.get(), key, cipher, nullptr, 0, cipher ? password_cb : nullptr,
                                             cipher ? &pw : nullptr) != 1)
        return 0;
    std::string text = bio_text(bio.get());
    // The old file is held open so its bytes can be wiped once the new one
    // has its name; a failed write leaves it as it was.
    int old_fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    bool saved = SaveFile(path, text, true);
    OPENSSL_cleanse(text.data(), text.size());
    if (old_fd >= 0) {
        if (saved) wipe(old_fd);
        close(old_fd);
    }
    return saved ? 1 : 0;
}

X509* encrypt_lib_new_self_signed(EVP_PKEY* key, const std::string& common_name, int days) {
    if (!key) return nullptr;
    CertPtr cert(X509_new());
    // X.509 counts versions from zero, so 2 means version 3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !set_random_serial(cert.get())) return nullptr;
    // 172800 seconds are two days, which tolerates a peer whose clock runs behind. The end is
    // counted from now, not from the start: 365 days give a span of 367.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -172800) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr))
        return nullptr;
    if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
    // The name belongs to the certificate and is edited in place; the issuer is then set as a copy
    // of it. OpenSSL takes a commonName of 1 to 64 characters, so an empty or longer one ends in
    // null.
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1)
        return nullptr;
    return cert.release();
}

bool encrypt_lib_add_ext(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate because it signs itself. X509_add_ext stores a
    // copy, so the extension is freed on both outcomes.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool encrypt_lib_sign_certificate(X509* cert, EVP_PKEY* key) {
    // X509_sign returns the signature's length, 256 for a 2048-bit key, and 0 on failure, hence
    // the test for more than zero.
    return X509_sign(cert, key, EVP_sha256()) > 0 && X509_check_private_key(cert, key) == 1;
}

X509* encrypt_lib_make_certificate(EVP_PKEY* key, const std::string& name, int days) {
    CertPtr cert(encrypt_lib_new_self_signed(key, name, days));
    if (!cert) return nullptr;
    if (!name.empty() && (!encrypt_lib_add_ext(cert.get(), NID_netscape_cert_type, "server") ||
                          !encrypt_lib_add_ext(cert.get(), NID_netscape_ssl_server_name, name)))
        return nullptr;
    if (!encrypt_lib_sign_certificate(cert.get(), key)) return nullptr;
    return cert.release();
}

int encrypt_lib_create_certificate2(const std::string& path, EVP_PKEY* key, const std::string& name, int days) {
    CertPtr cert(encrypt_lib_make_certificate(key, name, days));
    return cert ? encrypt_lib_write_certificate(path, cert.get()) : 0;
}

X509* encrypt_lib_read_certificate(const std::string& path) { return encrypt_lib_read_certificate2(path, 0); }

X509* encrypt_lib_read_certificate2(const std::string& path, int flag) {
    // The trial open separates a file that cannot be opened, null whatever the flag, from one that
    // opens but yields no certificate, where the flag decides.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    close(fd);
    std::string pem;
    X509* cert = LoadFile(path, pem) ? encrypt_lib_bf_to_cert(pem) : nullptr;
    if (!cert && flag) return kMarker;
    return cert;
}

int encrypt_lib_write_certificate(const std::string& path, X509* cert) {
    std::string text = encrypt_lib_cert_to_bf(cert);
    // Null and the marker give an empty text, so they stop here and an existing file is not
    // replaced by an empty one.
    if (text.empty()) return 0;
    return SaveFile(path, text, true) ? 1 : 0;
}

std::string encrypt_lib_cert_to_bf(X509* cert) {
    if (!cert || cert == kMarker) return "";
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
    return bio_text(bio.get());
}

X509* encrypt_lib_bf_to_cert(const std::string& pem) {
    if (pem.empty()) return nullptr;
    BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in) return nullptr;
    return PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
}

int encrypt_lib_delete_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // A missing file already is the wanted result. A symbolic link is refused by O_NOFOLLOW and
    // gives 0, so its target is never wiped.
    if (fd < 0) return errno == ENOENT ? 1 : 0;
    struct stat st;
    bool remove = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (remove) wipe(fd);
    close(fd);
    if (remove) RemoveFile(path);
    return 1;
}

// "BC" gives 1, then 1 * 133 + 2 = 135. The letters of the PEM header and footer lines count too,
// while dashes and line breaks do not, so both sides must feed in the same lines.
int encrypt_cert_checksum(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    std::uint32_t sum = 0;  // unsigned: the wrap-around is defined
    bool counted = false;
    for (char c : text) {
        if (c == '\0') continue;
        size_t pos = alphabet.find(c);
        if (pos == std::string::npos) continue;
        sum = sum * 133u + static_cast<std::uint32_t>(pos);
        counted = true;
    }
    // Tells a text without countable characters from one like "A", whose sum is 0 as well.
    if (!counted) return -1;
    std::int32_t value = static_cast<std::int32_t>(sum);
    // INT32_MIN has no positive counterpart and negating it would overflow; it ends as -147483648,
    // so -1 stays unique to the empty case.
    if (value < 0 && value != INT32_MIN) value = -value;
    return value % 1000000000;
}

}  // namespace cl
