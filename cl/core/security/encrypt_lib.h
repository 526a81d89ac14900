// The client's key and certificate file functions on OpenSSL 3 (the client
// does not link the server's library): RSA private keys in the traditional
// PEM form, DES-EDE3-CBC under a password that is not empty; self-signed
// certificates; PEM texts; the certificate checksum the server computes
// too. Key and certificate files are private (0600) and always written
// through a temporary file, synced and renamed over the old one, so a failed
// write leaves the old file as it was.
#pragma once

#include "core/openssl_log.h"

#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cl {

// Smallest RSA key the client makes or accepts to make (OpenSSL 3 refuses
// smaller ones at its default security level).
constexpr int kMinKeyBits = 2048;

// A new RSA key (exponent 65537) of `bits` bits, at least kMinKeyBits; the
// caller frees it. Null when generation fails.
EVP_PKEY* encrypt_lib_generate_key(int bits);

// The key in the file, decrypted with the password (an empty one for an
// unencrypted key; the library never asks on its own). Null when the file
// cannot be read, holds no key or the password is wrong. Caller frees.
EVP_PKEY* encrypt_lib_read_private_key(const std::string& path, const std::string& password);

// The key as a traditional PEM RSA key, encrypted under a password that is
// not empty. The old file's bytes are overwritten with zeros once the new
// file has taken its name. 1 on success, 0 with the old file unchanged.
int encrypt_lib_write_private_key(const std::string& path, EVP_PKEY* key, const std::string& password);

// A self-signed X.509 v3 certificate of the key: a random serial, valid from
// two days before now for `days` days, subject and issuer one commonName,
// the Netscape type "server" and server name `name`, signed with SHA-256.
// Null on failure. Caller frees.
X509* encrypt_lib_make_certificate(EVP_PKEY* key, const std::string& name, int days);

// The parts every self-signed certificate of the client shares (version 3,
// random serial, validity, public key, subject = issuer = one commonName),
// not yet signed; null on failure. Caller frees. Extensions are added with
// encrypt_lib_add_ext (false on failure) before encrypt_lib_sign_certificate.
X509* encrypt_lib_new_self_signed(EVP_PKEY* key, const std::string& common_name, int days);
bool encrypt_lib_add_ext(X509* cert, int nid, const std::string& value);
// Signs with SHA-256 and checks that the certificate holds the key's public half.
bool encrypt_lib_sign_certificate(X509* cert, EVP_PKEY* key);

// encrypt_lib_make_certificate written to the file; 1 on success, else 0.
int encrypt_lib_create_certificate2(const std::string& path, EVP_PKEY* key, const std::string& name, int days);

// The PEM certificate in the file; none when it cannot be opened. When it
// holds no readable certificate: null with flag 0, the no-certificate
// marker (the value 1) with flag 1.
X509* encrypt_lib_read_certificate(const std::string& path);
X509* encrypt_lib_read_certificate2(const std::string& path, int flag);

// The certificate as PEM into the file; 1 on success, 0 with the old file unchanged.
int encrypt_lib_write_certificate(const std::string& path, X509* cert);

// The certificate's PEM text; "" on failure (null or the marker too).
std::string encrypt_lib_cert_to_bf(X509* cert);
// The first certificate of a PEM text; null when it holds none. Caller frees.
X509* encrypt_lib_bf_to_cert(const std::string& pem);

// A file with content has every byte overwritten with zeros, is synced and
// removed; 1 also for an empty (left in place) or missing file, 0 when it
// cannot be opened.
int encrypt_lib_delete_file(const std::string& path);

// The checksum of a certificate text that server and client compute alike:
// over the characters of the base64 alphabet and "=" (others skipped), an
// accumulator times 133 plus the character's position, wrapping at 32 bits;
// -1 when none counted, else its magnitude (the most negative value stays
// negative) modulo 1000000000.
int encrypt_cert_checksum(const std::string& text);

}  // namespace cl
