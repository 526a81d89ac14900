// Keys, certificates and PKCS#7 over OpenSSL 3. See encrypt_lib.h.
#include "encrypt_lib.h"

#include "dir.h"
#include "dmalloc.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// These deleters let each unique_ptr below release its OpenSSL object on every early return. A
// function that hands an object on must call release() first, or the object is freed twice.
struct Bio_free { void operator()(BIO* b) const { BIO_free(b); } };
struct X509_free_ { void operator()(X509* x) const { X509_free(x); } };
struct Req_free { void operator()(X509_REQ* r) const { X509_REQ_free(r); } };
struct Pkey_free { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct P7_free { void operator()(PKCS7* p) const { PKCS7_free(p); } };
using BioPtr = std::unique_ptr<BIO, Bio_free>;
using X509Ptr = std::unique_ptr<X509, X509_free_>;
using ReqPtr = std::unique_ptr<X509_REQ, Req_free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Pkey_free>;
using P7Ptr = std::unique_ptr<PKCS7, P7_free>;

// DETACHED keeps the signed data out of the signature, so a verifier must supply the same bytes
// again. BINARY stops OpenSSL from turning line ends into CR LF, so what is signed or encrypted is
// exactly the bytes given.
constexpr int P7_FLAGS = PKCS7_DETACHED | PKCS7_BINARY;
constexpr long VALID_BEFORE_SECONDS = 172800; // two days, for clocks that run behind
constexpr int STORE_PATH_SIZE = 5000;
const char PKCS7_BEGIN[] = "-----BEGIN PKCS7-----";
const char PKCS7_END[] = "-----END PKCS7-----";

// An owned copy of the store folder, or null when no store is set. While it is null store_path
// refuses each name, and so the store functions built on it fail.
struct {
    char* dir = nullptr;
} S;

// Hands the pass phrase over and never lets OpenSSL prompt on the terminal.
int pass_cb(char* buf, int size, int, void* u) {
    const char* pass = static_cast<const char*>(u);
    // u must not be null here, which is why the reader passes the phrase through pass_text.
    int n = static_cast<int>(strlen(pass));
    // A phrase longer than OpenSSL's buffer fails the read; cutting it would only try a different
    // phrase.
    if (n > size) return -1;
    memcpy(buf, pass, static_cast<size_t>(n));
    return n;
}

// Turns a missing phrase into an empty one. The writer takes empty as "do not encrypt", and the
// reader hands it to pass_cb, which cannot take null.
const char* pass_text(const char* pass) { return pass ? pass : ""; }

// A copy of bytes as a C-allocated text with a 0 byte after them.
char* c_text(const char* data, long length) {
    if (!data || length < 0) return nullptr;
    char* t = static_cast<char*>(real_malloc(static_cast<size_t>(length) + 1));
    if (!t) return nullptr;
    memcpy(t, data, static_cast<size_t>(length));
    return t;
}

// An empty file counts as read and gives an empty text. After a read error out may hold part of
// the file, so callers must go by the result.
bool read_whole(const char* path, std::string& out) {
    out.clear();
    if (!path || !path[0]) return false;
    FILE* f = real_fopen(path, "rb");
    if (!f) return false;
    char bf[8192];
    size_t n;
    while ((n = fread(bf, 1, sizeof bf, f)) > 0) out.append(bf, n);
    // fread gives 0 both at the end of the file and on an error. Only ferror tells them apart, and
    // it has to be asked before the stream is closed.
    bool ok = !ferror(f);
    real_fclose(f);
    return ok;
}

// Replaces the file through a temporary file in its folder (write, fsync, rename).
int replace_file(const char* path, const char* data, long length, int perm) {
    if (!path || !path[0] || length < 0) return 0;
    lib_file_new out(path, perm);
    FILE* f = mem_stream(out.handle());
    if (!f) return 0;
    // A length of 0 skips the write and still commits, which is how encrypt_lib_save_certificate
    // stores an empty file. A short write returns before commit.
    if (length > 0 && fwrite(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) return 0;
    return out.commit();
}

// Overwrites every byte of an open file with zeros and pushes them to the disk.
bool wipe_stream(FILE* f) {
    struct stat st;
    // The file must have been opened with "r+b". A "wb" open would cut it to length 0 first, and
    // there would be nothing left here to overwrite.
    if (fstat(fileno(f), &st) != 0 || fseek(f, 0, SEEK_SET) != 0) return false;
    static const char zeros[4096] = {};
    // Writes in blocks of at most 4096 bytes and ends exactly at the old size: a file of 10000
    // bytes gets 4096, 4096 and 1808.
    for (off_t left = st.st_size; left > 0;) {
        size_t part = left < static_cast<off_t>(sizeof zeros) ? static_cast<size_t>(left) : sizeof zeros;
        if (fwrite(zeros, 1, part, f) != part) return false;
        left -= static_cast<off_t>(part);
    }
    return my_fsync(f) == 0;
}

int write_bio_to_file(BIO* b, const char* path, int perm) {
    char* p = nullptr;
    // p points into the BIO's own memory and is valid only while b lives, so the file is written
    // before the caller lets the BIO go.
    long n = BIO_get_mem_data(b, &p);
    // Unlike replace_file this refuses an empty result, so a PEM writer that produced nothing
    // cannot replace a good file with an empty one.
    if (n <= 0 || !p) return 0;
    return replace_file(path, p, n, perm);
}

BioPtr mem_bio() { return BioPtr(BIO_new(BIO_s_mem())); }

BioPtr text_bio(const char* text) {
    // The BIO reads the caller's text in place without copying it, so text must outlive the BIO. A
    // null text gives an empty pointer, which callers test.
    return BioPtr(text ? BIO_new_mem_buf(text, static_cast<int>(strlen(text))) : nullptr);
}

bool add_entry(X509_NAME* nm, const char* field, const char* value) {
    // A field that is not given is simply left out and counts as success. A value OpenSSL rejects
    // is a failure: "C" must have exactly two letters, so "USA" makes the whole certificate or
    // request fail.
    if (!value || !value[0]) return true;
    return X509_NAME_add_entry_by_txt(nm, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value), -1,
                                      -1, 0) == 1;
}

bool add_subject(X509_NAME* nm, const encrypt_subject* s) {
    if (!s) return false;
    // Entries are appended in this order, which becomes the order of the fields in the encoded
    // name. The first one that fails stops the rest.
    return add_entry(nm, "CN", s->cn) && add_entry(nm, "O", s->o) && add_entry(nm, "OU", s->ou) &&
           add_entry(nm, "ST", s->st) && add_entry(nm, "L", s->l) && add_entry(nm, "C", s->c) &&
           add_entry(nm, "emailAddress", s->email);
}

// A positive 127-bit serial that is never 0: two certificates made by
// different servers must not share issuer and serial.
bool set_random_serial(X509* x) {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) return false;
    // Clearing the top bit keeps the DER form at 16 bytes, since a set top bit would need a zero
    // byte in front. For example 0xff becomes 0x7f, while 0x80 becomes 0 and is then raised to 1
    // by the next line.
    b[0] &= 0x7f;
    if (!b[0]) b[0] = 1;
    BIGNUM* bn = BN_bin2bn(b, sizeof b, nullptr);
    ASN1_INTEGER* ai = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
    // X509_set_serialNumber stores a copy, so both numbers are freed here whether or not it
    // worked. The two free calls accept null.
    bool ok = ai && X509_set_serialNumber(x, ai) == 1;
    ASN1_INTEGER_free(ai);
    BN_free(bn);
    return ok;
}

// Version 3, random serial, valid from two days ago for the days given, the key's public key.
X509Ptr new_certificate(EVP_PKEY* key, int days) {
    X509Ptr x(X509_new());
    if (!x || !key) return nullptr;
    // The version field counts from zero, so 2 means version 3, the one that may carry the
    // extensions added later.
    if (X509_set_version(x.get(), 2) != 1 || !set_random_serial(x.get())) return nullptr;
    if (!X509_gmtime_adj(X509_getm_notBefore(x.get()), -VALID_BEFORE_SECONDS)) return nullptr;
    // The days go in as days because multiplying them into seconds could overflow a 32-bit long.
    // They count from now, so with 3650 days the certificate covers 3652 days in all.
    if (!X509_time_adj_ex(X509_getm_notAfter(x.get()), days, 0, nullptr)) return nullptr;
    // The certificate keeps its own hold on the key; the caller still owns key and frees it as
    // before.
    if (X509_set_pubkey(x.get(), key) != 1) return nullptr;
    return x;
}

bool add_conf_ext(X509* x, int nid, const char* value) {
    X509V3_CTX ctx;
    // ctx starts uninitialised: this call clears its database pointer and the next fills the other
    // fields. Both are needed before value is parsed.
    X509V3_set_ctx_nodb(&ctx);
    // The certificate stands as both issuer and subject because it is self-signed.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext adds a copy, so ext is freed on both outcomes.
    bool ok = X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Letters, digits, '-' and '.', with an optional leading "*." label.
bool is_host_name(const char* s) {
    // Only one leading wildcard label is taken off: "*.example.com" is checked as "example.com",
    // and "*." alone leaves nothing and is refused. A '*' anywhere else fails the loop below.
    if (strncmp(s, "*.", 2) == 0) s += 2;
    if (!*s || *s == '.' || *s == '-') return false;
    for (; *s; s++)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '-' ||
              *s == '.'))
            return false;
    return true;
}

bool is_ip_address(const char* s) {
    // 16 bytes hold an IPv6 address; an IPv4 address uses the first 4. Only the success of the
    // parse matters here, as push_ip_name converts the text again.
    unsigned char b[16];
    return inet_pton(AF_INET, s, b) == 1 || inet_pton(AF_INET6, s, b) == 1;
}

bool push_ia5_name(GENERAL_NAMES* gens, int type, const char* value) {
    // Ownership moves in steps: ia5 belongs to this function until GENERAL_NAME_set0_value gives
    // it to g, and g until the push gives it to gens. Each failure path frees only the outermost
    // object still held, since freeing g also frees the string inside it.
    ASN1_IA5STRING* ia5 = ASN1_IA5STRING_new();
    if (!ia5 || ASN1_STRING_set(ia5, value, -1) != 1) {
        ASN1_IA5STRING_free(ia5);
        return false;
    }
    GENERAL_NAME* g = GENERAL_NAME_new();
    if (!g) {
        ASN1_IA5STRING_free(ia5);
        return false;
    }
    GENERAL_NAME_set0_value(g, type, ia5);
    if (!sk_GENERAL_NAME_push(gens, g)) {
        GENERAL_NAME_free(g);
        return false;
    }
    return true;
}

bool push_ip_name(GENERAL_NAMES* gens, const char* value) {
    // Gives the raw address, 4 bytes for IPv4 or 16 for IPv6, which is the form an IP entry needs
    // instead of text. Ownership then passes on as in push_ia5_name.
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(value);
    if (!ip) return false;
    GENERAL_NAME* g = GENERAL_NAME_new();
    if (!g) {
        ASN1_OCTET_STRING_free(ip);
        return false;
    }
    GENERAL_NAME_set0_value(g, GEN_IPADD, ip);
    if (!sk_GENERAL_NAME_push(gens, g)) {
        GENERAL_NAME_free(g);
        return false;
    }
    return true;
}

// subjectAltName: TLS clients match the host name here, not in the CN. The
// entries are built directly, so no text from the name is parsed as a list.
bool add_alt_names(X509* x, const char* name, const char* email) {
    GENERAL_NAMES* gens = sk_GENERAL_NAME_new_null();
    if (!gens) return false;
    bool ok = true;
    if (name && name[0]) {
        if (strchr(name, '@'))
            ok = push_ia5_name(gens, GEN_EMAIL, name);
        else if (is_ip_address(name))
            ok = push_ip_name(gens, name);
        else if (is_host_name(name))
            ok = push_ia5_name(gens, GEN_DNS, name);
    }
    // When name is itself the same email address it is already in the list, so it is not added
    // twice.
    if (ok && email && email[0] && !(name && strcmp(name, email) == 0)) ok = push_ia5_name(gens, GEN_EMAIL, email);
    // An empty list adds no extension at all. The call encodes the list into the certificate, so
    // gens can be freed right after.
    if (ok && sk_GENERAL_NAME_num(gens) > 0) ok = X509_add1_ext_i2d(x, NID_subject_alt_name, gens, 0, 0) == 1;
    GENERAL_NAMES_free(gens);
    return ok;
}

int sign_and_write(X509* x, EVP_PKEY* key, const char* cert_file) {
    // Signing has to be the last change to the certificate, because the signature covers every
    // field and extension set before it. X509_sign returns the signature's size, so 0 or less is a
    // failure.
    if (X509_sign(x, key, EVP_sha256()) <= 0) return 0;
    return encrypt_lib_write_certificate(cert_file, x);
}

// A mode's failure: the reason on standard error and exit code 1.
int mode_fail(const char* fmt, const char* arg) {
    // Flushed first so the progress lines already printed come out before the reason. fmt must
    // hold exactly one %s, for arg.
    fflush(stdout);
    fprintf(stderr, fmt, arg);
    return 1;
}

} // namespace

// ---- Keys ----

int encrypt_lib_create_private_key(const char* key_file, int bits, const char* pass) {
    if (!key_file || !key_file[0] || bits <= 0) return 0;
    // A key made from an unseeded generator could be guessed: refuse.
    if (!encrypt_lib_seed()) return 0;
    // bits is known to be positive here, so the cast keeps its value. A size OpenSSL finds too
    // small comes back as null.
    PkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key) return 0;
    return encrypt_lib_write_private_key(key_file, key.get(), pass);
}

int encrypt_lib_write_private_key(const char* key_file, EVP_PKEY* key, const char* pass) {
    if (!key_file || !key_file[0] || !key) return 0;
    // Secure memory: the clear PEM text is wiped when the stream goes.
    BioPtr b(BIO_new(BIO_s_secmem()));
    if (!b) return 0;
    const char* p = pass_text(pass);
    // With an empty phrase enc is null and the key is written as clear PEM, leaving the file mode
    // 0600 below as its protection.
    const EVP_CIPHER* enc = p[0] ? EVP_des_ede3_cbc() : nullptr;
    if (PEM_write_bio_PrivateKey_traditional(b.get(), key, enc,
                                             reinterpret_cast<unsigned char*>(const_cast<char*>(p)),
                                             static_cast<int>(strlen(p)), nullptr, nullptr) != 1)
        return 0;
    // The old key is opened before the new one takes its name, so its bytes
    // can be wiped once (and only once) the replacement is safely in place.
    FILE* old = real_fopen(key_file, "r+b");
    // After the replacement the path names the new file, while the stream opened above still
    // refers to the old one. Opening it afterwards would wipe the new key.
    int ok = write_bio_to_file(b.get(), key_file, 0600);
    if (old) {
        // If the write failed the old file is still the key in use and must stay intact. A wipe
        // that fails does not change the result, because the new key is already stored.
        if (ok) wipe_stream(old);
        real_fclose(old);
    }
    return ok;
}

EVP_PKEY* encrypt_lib_read_private_key(const char* key_file, const char* pass) {
    std::string pem;
    if (!read_whole(key_file, pem)) return nullptr;
    // The BIO reads pem in place; being declared later it is destroyed first, and nothing reads
    // through it once the text is overwritten below.
    BioPtr b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key =
        b ? PEM_read_bio_PrivateKey(b.get(), nullptr, pass_cb, const_cast<char*>(pass_text(pass))) : nullptr;
    // Clears the key text in this string before its memory is given back. OPENSSL_cleanse is used
    // because a plain memset just before the end of a variable's life may be optimised away.
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

// ---- Certificates ----

int encrypt_lib_create_certificate(const char* cert_file, const char* key_file, const char* pass,
                                   const char* name, int days) {
    return encrypt_lib_create_certificate_for_email(cert_file, key_file, pass, name, nullptr, days);
}

int encrypt_lib_create_certificate_for_email(const char* cert_file, const char* key_file, const char* pass,
                                             const char* name, const char* email, int days) {
    PkeyPtr key(encrypt_lib_read_private_key(key_file, pass));
    if (!key) return 0;
    return encrypt_lib_create_certificate3(cert_file, key.get(), name, email, days);
}

int encrypt_lib_create_certificate2(const char* cert_file, EVP_PKEY* key, const char* name, int days) {
    return encrypt_lib_create_certificate3(cert_file, key, name, nullptr, days);
}

int encrypt_lib_create_certificate3(const char* cert_file, EVP_PKEY* key, const char* name, const char* email,
                                    int days) {
    // name may be empty but not null. Empty leaves out the common name, the server name extension
    // and the alternative name.
    if (!name) return 0;
    X509Ptr x = new_certificate(key, days);
    if (!x) return 0;
    // nm belongs to the certificate and must not be freed; entries added to it change the
    // certificate directly.
    X509_NAME* nm = X509_get_subject_name(x.get());
    // An empty common name cannot be encoded; the subject then goes without it.
    if (!add_entry(nm, "CN", name) || !add_entry(nm, "emailAddress", email)) return 0;
    // X509_set_issuer_name copies the name, so it has to follow the last subject entry. Otherwise
    // issuer and subject would differ and the certificate would not be self-issued.
    if (X509_set_issuer_name(x.get(), nm) != 1) return 0;
    if (!add_conf_ext(x.get(), NID_netscape_cert_type, "server")) return 0;
    if (name[0] && !add_conf_ext(x.get(), NID_netscape_ssl_server_name, name)) return 0;
    if (!add_alt_names(x.get(), name, email)) return 0;
    return sign_and_write(x.get(), key, cert_file);
}

int encrypt_lib_create_csr(const char* req_file, const char* key_file, const char* pass, int unused,
                           const encrypt_subject* subject) {
    PkeyPtr key(encrypt_lib_read_private_key(key_file, pass));
    if (!key) return 0;
    return encrypt_lib_create_csr2(req_file, key.get(), unused, subject);
}

int encrypt_lib_create_csr2(const char* req_file, EVP_PKEY* key, int, const encrypt_subject* subject) {
    if (!key || !subject) return 0;
    ReqPtr req(X509_REQ_new());
    // Version 0 stands for version 1, the one version defined for requests.
    if (!req || X509_REQ_set_version(req.get(), 0) != 1 || X509_REQ_set_pubkey(req.get(), key) != 1) return 0;
    if (!add_subject(X509_REQ_get_subject_name(req.get()), subject)) return 0;
    // Signed after the subject and the public key are in place, as the signature covers both. It
    // shows that the requester holds the private key.
    if (X509_REQ_sign(req.get(), key, EVP_sha256()) <= 0) return 0;
    BioPtr b = mem_bio();
    if (!b || PEM_write_bio_X509_REQ(b.get(), req.get()) != 1) return 0;
    return write_bio_to_file(b.get(), req_file, -1);
}

int encrypt_lib_create_cert(const char* cert_file, const char* key_file, const char* pass, int days,
                            const encrypt_subject* subject) {
    PkeyPtr key(encrypt_lib_read_private_key(key_file, pass));
    if (!key) return 0;
    return encrypt_lib_create_fullcert(cert_file, key.get(), days, subject);
}

int encrypt_lib_create_fullcert(const char* cert_file, EVP_PKEY* key, int days, const encrypt_subject* subject) {
    if (!subject) return 0;
    X509Ptr x = new_certificate(key, days);
    if (!x) return 0;
    X509_NAME* nm = X509_get_subject_name(x.get());
    // Unlike encrypt_lib_create_certificate3 this adds no extensions, so the host name is found
    // only in the subject. The issuer is again copied once the subject is complete.
    if (!add_subject(nm, subject) || X509_set_issuer_name(x.get(), nm) != 1) return 0;
    return sign_and_write(x.get(), key, cert_file);
}

int encrypt_lib_write_certificate(const char* cert_file, X509* cert) {
    if (!encrypt_lib_is_cert(cert)) return 0;
    BioPtr b = mem_bio();
    if (!b || PEM_write_bio_X509(b.get(), cert) != 1) return 0;
    return write_bio_to_file(b.get(), cert_file, -1);
}

X509* encrypt_lib_read_certificate(const char* cert_file) { return encrypt_lib_read_certificate2(cert_file, 0); }

X509* encrypt_lib_read_certificate2(const char* cert_file, int flag) {
    std::string pem;
    // An unreadable file gives null whatever flag says, so a caller can tell it from a file that
    // was read but holds no certificate.
    if (!read_whole(cert_file, pem)) return nullptr;
    X509* x = encrypt_lib_bf_to_cert(pem.c_str());
    // With flag set, readable text without a certificate gives the encrypt_lib_no_cert() marker.
    // encrypt_lib_save_certificate writes an empty file for that marker, so it comes back
    // unchanged through encrypt_lib_get_certificate.
    if (!x && flag) return encrypt_lib_no_cert();
    return x;
}

EVP_PKEY* encrypt_lib_read_public_key(const char* cert_file) {
    X509Ptr x(encrypt_lib_read_certificate(cert_file));
    // X509_get_pubkey returns a reference of its own, so the key stays valid after x is freed
    // here, and the caller must free it.
    return x ? X509_get_pubkey(x.get()) : nullptr;
}

char* encrypt_lib_cert_to_bf(X509* cert) {
    if (!encrypt_lib_is_cert(cert)) return nullptr;
    BioPtr b = mem_bio();
    if (!b || PEM_write_bio_X509(b.get(), cert) != 1) return nullptr;
    return encrypt_lib_bio_strdup(b.get());
}

X509* encrypt_lib_bf_to_cert(const char* text) {
    BioPtr b = text_bio(text);
    // Only the first certificate in the text is read; a chain behind it is ignored.
    return b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr;
}

// ---- PKCS#7 ----

char* encrypt_lib_encrypt(X509** certs, int count, const char* data, int length) {
    if (!certs || count < 1 || !data || length < 0) return nullptr;
    STACK_OF(X509)* sk = sk_X509_new_null();
    if (!sk) return nullptr;
    // One unusable certificate refuses the whole call, so no message goes out that a listed
    // recipient cannot open. Otherwise the data is encrypted once and any one of the recipients
    // can decrypt it.
    for (int i = 0; i < count; i++) {
        if (!encrypt_lib_is_cert(certs[i]) || !sk_X509_push(sk, certs[i])) {
            sk_X509_free(sk);
            return nullptr;
        }
    }
    BioPtr in(encrypt_lib_bio_from_data(data, length));
    // DES-EDE3-CBC: the desktop clients decrypt these envelopes.
    PKCS7* p7 = in ? PKCS7_encrypt(sk, in.get(), EVP_des_ede3_cbc(), P7_FLAGS) : nullptr;
    // Frees the list only; the certificates still belong to the caller. If encryption failed p7 is
    // null and the next call returns null.
    sk_X509_free(sk);
    return encrypt_lib_pkcs7_strdup_and_free(p7);
}

int encrypt_lib_decrypt(const char* pem, X509* cert, EVP_PKEY* key, char** out, int* out_length) {
    // cert picks the recipient entry that belongs to key. It may be null, in which case OpenSSL
    // tries the key on the entries itself, but the no-certificate marker cannot be matched and is
    // refused.
    if (!pem || !key || !out || !out_length || cert == encrypt_lib_no_cert()) return 0;
    BioPtr in = text_bio(pem);
    P7Ptr p7(in ? PEM_read_bio_PKCS7(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!p7) return 0;
    BioPtr plain = mem_bio();
    if (!plain || PKCS7_decrypt(p7.get(), key, cert, plain.get(), P7_FLAGS) != 1) return 0;
    char* p = nullptr;
    long n = BIO_get_mem_data(plain.get(), &p);
    if (n < 0 || n > INT_MAX) return 0;
    // An empty message is a valid result. Its data pointer may be null, which c_text refuses, so
    // "" stands in for it.
    char* t = c_text(n ? p : "", n);
    if (!t) {
        *out = const_cast<char*>(dmalloc_empty_str());
        // Only the failed allocation reaches this point, and *out is then not an allocated text.
        // The other failures leave *out as it was, so callers may free it only after a result of
        // 1.
        return 0;
    }
    *out = t;
    *out_length = static_cast<int>(n);
    return 1;
}

char* encrypt_lib_sign(const char* data, int length, X509* cert, EVP_PKEY* key) {
    if (!data || length < 0 || !encrypt_lib_is_cert(cert) || !key) return nullptr;
    BioPtr in(encrypt_lib_bio_from_data(data, length));
    if (!in) return nullptr;
    // PARTIAL leaves the structure open without a signer, so that one can be added with a chosen
    // digest before anything is computed.
    P7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, P7_FLAGS | PKCS7_PARTIAL));
    if (!p7) return nullptr;
    // SHA-256: the verifier takes the digest from the signature itself.
    if (!PKCS7_sign_add_signer(p7.get(), cert, key, EVP_sha256(), P7_FLAGS)) return nullptr;
    // Reads the data and computes the signature, so it must come after the signer is added.
    if (PKCS7_final(p7.get(), in.get(), P7_FLAGS) != 1) return nullptr;
    // release() is needed because the called function frees p7 itself.
    return encrypt_lib_pkcs7_strdup_and_free(p7.release());
}

X509* encrypt_lib_verify_and_get_cert(const char* data, int length, const char* signature) {
    if (!data || length < 0 || !signature) return nullptr;
    BioPtr sig = text_bio(signature);
    P7Ptr p7(sig ? PEM_read_bio_PKCS7(sig.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!p7 || !PKCS7_type_is_signed(p7.get())) return nullptr;
    BioPtr in(encrypt_lib_bio_from_data(data, length));
    // NOVERIFY skips the check of the certificate chain. Success means that the data matches the
    // signature under the certificate carried inside it, not who owns that certificate; the caller
    // must compare the result with one it already knows, as encrypt_lib_test2 does.
    const int flags = PKCS7_NOVERIFY | P7_FLAGS;
    if (!in || PKCS7_verify(p7.get(), nullptr, nullptr, in.get(), nullptr, flags) != 1) return nullptr;
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, flags);
    // The signers' certificates belong to p7 and go with it, so the caller gets a copy to free. If
    // there are several signers only the first is returned.
    X509* copy = signers && sk_X509_num(signers) > 0 ? X509_dup(sk_X509_value(signers, 0)) : nullptr;
    sk_X509_free(signers);
    return copy;
}

int encrypt_lib_extract_signature(const char* text) {
    // The signature must start at the first character. sizeof counts the closing 0 byte of the
    // marker, hence the - 1.
    if (!text || strncmp(text, PKCS7_BEGIN, sizeof PKCS7_BEGIN - 1) != 0) return 0;
    const char* end = strstr(text, PKCS7_END);
    if (!end) return 0;
    end += sizeof PKCS7_END - 1;
    if (*end != '\n') return 0;
    // The length includes the line feed, so the signed data starts at text + n. The shortest match
    // is 22 characters of begin line and 20 of end line, giving 42. An end line closed with CR LF
    // gives 0.
    long n = end + 1 - text;
    return n > INT_MAX ? 0 : static_cast<int>(n);
}

// Gives the same answer as encrypt_lib_extract_signature for a file, without loading it whole. The
// buffer is static, so two calls must not run at the same time.
int encrypt_lib_file_signature(MFILE* h, int64_t size) {
    constexpr int64_t PIECE = 64 * 1024;
    constexpr size_t begin_len = sizeof PKCS7_BEGIN - 1, end_len = sizeof PKCS7_END - 1;
    static char bf[PIECE + end_len];
    if (size < static_cast<int64_t>(begin_len) || mem_pread(h, bf, begin_len, 0) != static_cast<int64_t>(begin_len) ||
        memcmp(bf, PKCS7_BEGIN, begin_len) != 0)
        return 0;
    // The end line is looked for in each piece with the tail of the one before.
    size_t kept = 0;
    // bf starts with the kept tail, so bf[0] is the file's byte pos - kept. If the end line starts
    // at 65530, the first piece holds 6 bytes of it; the second has pos 65536 and kept 18, finds
    // it at index 12, and behind is 65536 - 18 + 12 + 19 = 65549.
    for (int64_t pos = 0; pos < size;) {
        int64_t want = size - pos < PIECE ? size - pos : PIECE;
        int64_t got = mem_pread(h, bf + kept, want, pos);
        if (got <= 0) return 0;
        // A 0 byte ends the text, as it does for strstr on a string. Only what stands before it is
        // searched, and if the end line is not there the search gives up.
        const char* zero = static_cast<const char*>(memchr(bf + kept, 0, static_cast<size_t>(got)));
        size_t have = zero ? static_cast<size_t>(zero - bf) : kept + static_cast<size_t>(got);
        if (const char* e = static_cast<const char*>(memmem(bf, have, PKCS7_END, end_len))) {
            int64_t behind = pos - static_cast<int64_t>(kept) + (e - bf) + static_cast<int64_t>(end_len);
            char next = 0;
            // The line feed may lie beyond the bytes in bf, so it is read from the file by its own
            // position.
            if (behind >= size || mem_pread(h, &next, 1, behind) != 1 || next != '\n') return 0;
            return behind + 1 > INT_MAX ? 0 : static_cast<int>(behind + 1);
        }
        if (zero) return 0;
        pos += got;
        // One byte less than the end line is enough to join a split one, and a complete one cannot
        // be found twice. It also keeps the next read within bf, which has end_len bytes of spare
        // room.
        size_t tail = have < end_len - 1 ? have : end_len - 1;
        memmove(bf, bf + have - tail, tail);
        kept = tail;
    }
    return 0;
}

char* encrypt_lib_pkcs7_strdup(PKCS7* p7) {
    if (!p7) return nullptr;
    BioPtr b = mem_bio();
    if (!b || PEM_write_bio_PKCS7(b.get(), p7) != 1) return nullptr;
    return encrypt_lib_bio_strdup(b.get());
}

char* encrypt_lib_pkcs7_strdup_and_free(PKCS7* p7) {
    char* t = encrypt_lib_pkcs7_strdup(p7);
    PKCS7_free(p7);
    return t;
}

BIO* encrypt_lib_bio_from_data(const void* data, int length) {
    // A negative length must not get through: OpenSSL would take it as "use strlen" and read data
    // that need not end in a 0 byte. The BIO does not copy, so data has to outlive it.
    if (!data || length < 0) return nullptr;
    return BIO_new_mem_buf(data, length);
}

char* encrypt_lib_bio_strdup(BIO* bio) {
    if (!bio) return nullptr;
    char* p = nullptr;
    long n = BIO_get_mem_data(bio, &p);
    if (n < 0) return nullptr;
    return c_text(n ? p : "", n);
}

char* encrypt_lib_bio_strdup_and_free(BIO* bio) {
    char* t = encrypt_lib_bio_strdup(bio);
    BIO_free(bio);
    return t;
}

// ---- Certificate store ----

int encrypt_lib_set_certificate_dir(const char* dir) {
    // The old folder is dropped first, so a null or empty dir switches the store off and still
    // returns 1.
    encrypt_lib_free();
    if (!dir || !dir[0]) return 1; // an empty folder would put the store at the root
    S.dir = real_strdup(dir);
    (void)mkdir(dir, 0700); // an existing folder is fine; a missing one fails the store operations later
    return 1;
}

int encrypt_lib_free() {
    real_free(S.dir);
    S.dir = nullptr;
    return 1;
}

namespace {

char* store_path(char* buf, int size, const char* name, const char* suffix) {
    // Any ".." in the name is refused, even inside a word as in "a..b", so that no name can climb
    // out of the folder.
    if (!buf || size < 3 || !name || !S.dir || strstr(name, "..")) return nullptr;
    // With the folder "certs" and the name "bob" the two callers get "certs/bob.txt" and
    // "certs/bob.expect_cert".
    int n = nsprintf(buf, size - 1, "%s%c%s%s", S.dir, '/', name, suffix);
    // A cut path would name some other file.
    if (n < 0 || n > size - 2) {
        buf[0] = 0;
        return nullptr;
    }
    return buf;
}

} // namespace

char* encrypt_lib_file_name(char* buf, int size, const char* name) { return store_path(buf, size, name, ".txt"); }

char* encrypt_lib_expect_file_name(char* buf, int size, const char* name) {
    return store_path(buf, size, name, ".expect_cert");
}

X509* encrypt_lib_get_certificate(const char* name) {
    char path[STORE_PATH_SIZE];
    if (!encrypt_lib_file_name(path, sizeof path, name)) return nullptr;
    // Three results are possible: a certificate the caller must free, the no-certificate marker
    // for a file without one, or null when the file cannot be read.
    return encrypt_lib_read_certificate2(path, 1);
}

int encrypt_lib_save_certificate(const char* name, X509* cert) {
    char path[STORE_PATH_SIZE];
    if (!cert || !encrypt_lib_file_name(path, sizeof path, name)) return 0;
    if (cert == encrypt_lib_no_cert()) return replace_file(path, "", 0, -1);
    return encrypt_lib_write_certificate(path, cert);
}

int encrypt_lib_expect_sig(const char* name) {
    char path[STORE_PATH_SIZE];
    // 2 means that nothing is recorded. A refused name, a missing file and an empty file all give
    // it.
    if (!encrypt_lib_expect_file_name(path, sizeof path, name)) return 2;
    FILE* f = real_fopen(path, "rb");
    if (!f) return 2;
    int c = fgetc(f);
    real_fclose(f);
    if (c == EOF) return 2;
    // Only the first character counts, so the "11" written by encrypt_lib_set_expect_sig reads
    // back as 1.
    return c == '1' ? 1 : 0;
}

int encrypt_lib_set_expect_sig(const char* name, int value) {
    char path[STORE_PATH_SIZE];
    if (!encrypt_lib_expect_file_name(path, sizeof path, name)) return 0;
    if (value == 2) {
        // Going back to "nothing recorded" means having no file. The result of the removal is
        // ignored, since the file may not have existed.
        my_remove(path);
        return 1;
    }
    // Any value other than 1 and 2 is stored as "0".
    return value == 1 ? replace_file(path, "11", 2, -1) : replace_file(path, "0", 1, -1);
}

// ---- Other operations ----

int encrypt_cert_checksum(const char* text) {
    if (!text) return -1;
    uint32_t sum = 0; // wraps at 32 bits like the client's signed sum
    // Tells a text with nothing to count, which gives -1, from one whose sum is 0, such as "A".
    bool counted = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        unsigned c = *p, v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            v = 64;
        else
            continue;
        // Each character shifts the earlier ones by a factor of 133, so order matters: "BC" gives
        // 1 * 133 + 2 = 135 and "CB" gives 267. Line breaks and dashes are skipped above, so
        // wrapping the text differently does not change the sum.
        sum = sum * 133u + v;
        counted = true;
    }
    if (!counted) return -1;
    int32_t s = static_cast<int32_t>(sum);
    // The client negates in 32 bits, so the most negative sum stays negative.
    if (s < 0 && s != INT32_MIN) s = -s;
    // Keeps at most nine digits. The one sum left negative above gives -147483648, so a negative
    // result other than -1 is possible.
    return s % 1000000000;
}

int64_t encrypt_lib_file_size(const char* file) {
    struct stat st;
    if (!file || stat(file, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

int encrypt_lib_delete_file(const char* file) {
    if (encrypt_lib_file_size(file) <= 0) return 1;
    // "r+b" keeps the content in place for wipe_stream to overwrite.
    FILE* f = real_fopen(file, "r+b");
    if (!f) return 0;
    bool wiped = wipe_stream(f);
    bool closed = real_fclose(f) == 0;
    // The tests run from left to right, so the file is removed only after both the wipe and the
    // close succeeded. Otherwise it stays and the call can be repeated.
    return wiped && closed && my_remove(file) == 0 ? 1 : 0;
}

int encrypt_lib_seed() { return RAND_status() == 1 ? 1 : 0; }

void encrypt_lib_reseed() {
    struct timeval a, b;
    gettimeofday(&a, nullptr);
    lib_usleep(100);
    gettimeofday(&b, nullptr);
    long d = labs(static_cast<long>(b.tv_usec) - static_cast<long>(a.tv_usec));
    // This changes only the C library's rand(). Keys and serials come from OpenSSL's own
    // generator, which is not affected.
    srand(static_cast<unsigned>(rand()) + static_cast<unsigned>(d));
}

void encrypt_lib_test2(const char* key_file, const char* cert_file) {
    static const char text[] = "Testing Message Stuff!\nMore";
    const int len = static_cast<int>(sizeof text - 1);
    PkeyPtr key(encrypt_lib_read_private_key(key_file, nullptr));
    X509Ptr cert(encrypt_lib_read_certificate(cert_file));
    X509* certs[1] = {cert.get()};
    // Runs a round trip, encrypting to the certificate and decrypting with the key, then signing
    // and verifying. A missing key or certificate skips the steps that need it and ends as a
    // failure.
    char* enc = cert ? encrypt_lib_encrypt(certs, 1, text, len) : nullptr;
    printf("enc=%d:[%s]\n", enc ? static_cast<int>(strlen(enc)) : 0, enc ? enc : "");
    char* plain = nullptr;
    int plain_len = 0;
    int dec = enc && key ? encrypt_lib_decrypt(enc, cert.get(), key.get(), &plain, &plain_len) : 0;
    printf("dec=%d\n", dec);
    printf("rslt=%d:[%s]\n", dec ? plain_len : 0, dec ? plain : "");
    char* sig = cert && key ? encrypt_lib_sign(text, len, cert.get(), key.get()) : nullptr;
    X509Ptr signer(sig ? encrypt_lib_verify_and_get_cert(text, len, sig) : nullptr);
    int same = 0;
    if (!signer) {
        printf("verify failed\n");
    } else if (X509_cmp(signer.get(), cert.get()) != 0) {
        printf("verify different from original cert\n");
    } else {
        printf("verify same as original cert\n");
        same = 1;
    }
    int ok = same && dec && plain_len == len && memcmp(plain, text, static_cast<size_t>(len)) == 0;
    // plain was allocated only if decryption succeeded; after a failure it may point at the shared
    // empty text.
    if (dec) real_free(plain);
    real_free(enc);
    real_free(sig);
    fflush(stdout);
    // This function does not return. The exit code is 0 only if the text came back unchanged and
    // the signer is the given certificate.
    exit(ok ? 0 : 1);
}

int encrypt_lib_create_key_mode(int argc_left, char** args) {
    if (argc_left < 3 || !args) {
        printf("Usage -create_key domain/email key_file_name certificate_file_name [bits [expire_days "
               "[email_address]]]\n");
        return 0;
    }
    const char* name = args[0];
    const char* key_file = args[1];
    const char* cert_file = args[2];
    // Text that is not a number becomes 0, which encrypt_lib_create_private_key refuses.
    int bits = argc_left >= 4 ? atoi(args[3]) : 2048;
    int days = argc_left >= 5 ? atoi(args[4]) : 3650;
    const char* email = argc_left >= 6 ? args[5] : nullptr;
    printf("Creating private key...\n");
    // encrypt_lib_create_private_key makes the same check, but from its result alone this reason
    // could not be told from a file that cannot be written.
    if (!encrypt_lib_seed()) return mode_fail("Not enough random data for a secure key; %s not created\n", key_file);
    if (!encrypt_lib_create_private_key(key_file, bits, nullptr))
        return mode_fail("Failed to create private key (%s)\n", key_file);
    printf("Done creating key (%s)\n", key_file);
    printf("Creating certificate...\n");
    // The key is read back from the file just written, so the certificate is sure to match what is
    // on disk. If this step fails the key file stays.
    int ok = email ? encrypt_lib_create_certificate_for_email(cert_file, key_file, nullptr, name, email, days)
                   : encrypt_lib_create_certificate(cert_file, key_file, nullptr, name, days);
    if (!ok) return mode_fail("Failed to create certificate (%s)\n", cert_file);
    printf("Done creating certificate (%s)\n", cert_file);
    // The result is a process exit code, so 0 is success here, the reverse of the library
    // functions above.
    return 0;
}

// out needs 2 * n + 1 bytes. The high half of each byte comes first, so 0xaf gives "af".
void encrypt_lib_hex(const unsigned char* in, int n, char* out) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; i++) {
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 15];
    }
    // A negative n skips the loop and would put the closing 0 before the buffer, so it is treated
    // as 0.
    out[2 * (n > 0 ? n : 0)] = 0;
}

// out needs 65 bytes: 64 digits and the closing 0. On failure it becomes an empty text, so a
// caller that ignores the result does not read leftovers.
int encrypt_lib_sha256_hex(const void* data, size_t len, char* out) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdlen = 0;
    if (EVP_Digest(data, len, md, &mdlen, EVP_sha256(), nullptr) != 1 || mdlen != 32) {
        out[0] = 0;
        return 0;
    }
    encrypt_lib_hex(md, 32, out);
    return 1;
}
