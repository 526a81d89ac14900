// Keys, certificates and PKCS#7 over OpenSSL: RSA keys and self-signed
// certificates as PEM files, certificate requests, PKCS#7 envelopes and
// detached signatures, the per-name certificate store of the message
// security, the certificate checksum of the login, and the signature block
// at the head of a signed text.
//
// The library logs nothing and keeps no state but the certificate folder.
// Every failure is a result of 0 or null. Texts it hands out come from the
// C library's allocator (real_malloc); the caller releases them with free()
// or real_free. Keys and certificates are OpenSSL objects the caller frees
// (EVP_PKEY_free, X509_free), except the no-certificate marker.
#pragma once

#include <cstdint>
#include <openssl/pkcs7.h>
#include <openssl/types.h>

struct MFILE;

// The marker that some readers return for "known to have no certificate"; never freed.
inline X509* encrypt_lib_no_cert() { return reinterpret_cast<X509*>(1); }
// 1 for a real certificate (neither null nor the marker).
inline int encrypt_lib_is_cert(const X509* c) { return c && c != encrypt_lib_no_cert() ? 1 : 0; }

// The subject of a request or full certificate; empty or null entries are left out.
struct encrypt_subject {
    const char* cn;    // common name
    const char* o;     // organisation
    const char* ou;    // organisational unit
    const char* st;    // state
    const char* l;     // locality
    const char* c;     // country
    const char* email; // e-mail address
};

// ---- Keys and certificates (a null pass phrase reads as the empty one) ----

// New RSA key (exponent 65537) written as PEM, mode 0600; 0 when the random
// generator is not seeded or anything fails (the old file then stays).
int encrypt_lib_create_private_key(const char* key_file, int bits, const char* pass);
// Writes the key as PEM (DES-EDE3-CBC under a non-empty pass phrase), mode
// 0600, through a temporary file; the replaced key's bytes are then wiped.
int encrypt_lib_write_private_key(const char* key_file, EVP_PKEY* key, const char* pass);
EVP_PKEY* encrypt_lib_read_private_key(const char* key_file, const char* pass); // null on any failure
// Self-signed certificate for the name from the key file; 1 or 0.
int encrypt_lib_create_certificate(const char* cert_file, const char* key_file, const char* pass,
                                   const char* name, int days);
// The same with the e-mail address in the subject.
int encrypt_lib_create_certificate_for_email(const char* cert_file, const char* key_file, const char* pass,
                                             const char* name, const char* email, int days);
int encrypt_lib_create_certificate2(const char* cert_file, EVP_PKEY* key, const char* name, int days);
// The self-signed certificate itself: SHA-256, random serial, valid from two
// days ago for the days given, subjectAltName for the name and address.
int encrypt_lib_create_certificate3(const char* cert_file, EVP_PKEY* key, const char* name, const char* email,
                                    int days);
// Certificate request signed by the key file's key; unused is kept for callers.
int encrypt_lib_create_csr(const char* req_file, const char* key_file, const char* pass, int unused,
                           const encrypt_subject* subject);
int encrypt_lib_create_csr2(const char* req_file, EVP_PKEY* key, int unused, const encrypt_subject* subject);
// Self-signed certificate with the full subject, from the key file / for a loaded key.
int encrypt_lib_create_cert(const char* cert_file, const char* key_file, const char* pass, int days,
                            const encrypt_subject* subject);
int encrypt_lib_create_fullcert(const char* cert_file, EVP_PKEY* key, int days, const encrypt_subject* subject);
int encrypt_lib_write_certificate(const char* cert_file, X509* cert);  // PEM, file replaced; 1 or 0
X509* encrypt_lib_read_certificate(const char* cert_file);             // null on any failure
// With flag set, a file that exists but holds no readable certificate gives the marker.
X509* encrypt_lib_read_certificate2(const char* cert_file, int flag);
EVP_PKEY* encrypt_lib_read_public_key(const char* cert_file); // the certificate's public key
char* encrypt_lib_cert_to_bf(X509* cert);                     // PEM text
X509* encrypt_lib_bf_to_cert(const char* text);               // from PEM text

// ---- PKCS#7 (PEM texts; binary data, no line-end translation) ----

// Envelope (DES-EDE3-CBC) of the data for every certificate.
char* encrypt_lib_encrypt(X509** certs, int count, const char* data, int length);
// 1 with a new buffer (0 byte after the data) and its length; 0 leaves the
// outputs alone, except an allocation failure, which sets *out to a shared
// empty text that must not be freed.
int encrypt_lib_decrypt(const char* pem, X509* cert, EVP_PKEY* key, char** out, int* out_length);
// Detached signature (SHA-256) carrying the signer's certificate only.
char* encrypt_lib_sign(const char* data, int length, X509* cert, EVP_PKEY* key);
// A copy of the first signer's certificate when the detached signature fits
// the data; the signer is not checked against anything (the caller judges it).
X509* encrypt_lib_verify_and_get_cert(const char* data, int length, const char* signature);
// Bytes of the PKCS7 PEM block (through its end line's line feed) that begins
// the text; 0 when the text does not begin with one or it has no end line.
int encrypt_lib_extract_signature(const char* text);
// The same for the first size bytes of an open file, read in pieces (its
// text ends at the first 0 byte, as a text does).
int encrypt_lib_file_signature(MFILE* h, int64_t size);
char* encrypt_lib_pkcs7_strdup(PKCS7* p7);
char* encrypt_lib_pkcs7_strdup_and_free(PKCS7* p7);
BIO* encrypt_lib_bio_from_data(const void* data, int length); // read-only, no copy
char* encrypt_lib_bio_strdup(BIO* bio);                       // the stream's contents as text
char* encrypt_lib_bio_strdup_and_free(BIO* bio);

// ---- Certificate store ----

// Remembers a copy of the folder and creates it (0700) when missing; 1.
int encrypt_lib_set_certificate_dir(const char* dir);
int encrypt_lib_free(); // forgets the folder; 1
// "dir/name.txt" into buf (size bytes, at most size - 2 characters); null
// without a folder, for a name with "..", or when the path does not fit.
char* encrypt_lib_file_name(char* buf, int size, const char* name);
char* encrypt_lib_expect_file_name(char* buf, int size, const char* name); // "dir/name.expect_cert"
// The name's certificate, null, or the marker for an empty or unreadable file.
X509* encrypt_lib_get_certificate(const char* name);
// Stores the certificate; the marker stores an empty file. 1 or 0.
int encrypt_lib_save_certificate(const char* name, X509* cert);
// 1 signed messages expected, 0 not, 2 unknown (refused name, no or empty file).
int encrypt_lib_expect_sig(const char* name);
// 1 stores "11", 2 removes the mark, anything else stores "0"; 1 or 0.
int encrypt_lib_set_expect_sig(const char* name, int value);

// ---- Other operations ----

// Checksum of a certificate text over its base64 characters, shared with the
// client; -1 when the text has none.
int encrypt_cert_checksum(const char* text);
// Lower-case hex of n bytes into out (2n + 1 bytes).
void encrypt_lib_hex(const unsigned char* in, int n, char* out);
// SHA-256 of the bytes in lower-case hex into out (65 bytes); 0 and "" when it fails.
int encrypt_lib_sha256_hex(const void* data, size_t len, char* out);
int64_t encrypt_lib_file_size(const char* file); // 0 when missing
// Overwrites the file with zero bytes, syncs and removes it; 1 also for a
// missing or empty file, 0 when it cannot be opened or removed.
int encrypt_lib_delete_file(const char* file);
// 1 when OpenSSL's generator reports enough randomness. Never feeds it
// guessable bytes: OpenSSL 3 would count them as entropy.
int encrypt_lib_seed();
void encrypt_lib_reseed(); // reseeds the C library's rand() from the clock's jitter
// Self-test of encryption and signing with the two files; prints and ends the process.
[[noreturn]] void encrypt_lib_test2(const char* key_file, const char* cert_file);

// -create_key name key_file cert_file [bits [expire_days [email]]]: makes
// both files and prints what it did; the exit code (0, or 1 with the reason
// on standard error).
int encrypt_lib_create_key_mode(int argc_left, char** args);
