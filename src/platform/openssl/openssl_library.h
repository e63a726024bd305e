#pragma once
// OpenSSL (libssl and the libcrypto it brings) opened on first use rather than linked: loading the
// pair costs every run over 1.5 MB of memory (mostly relocating libcrypto), and most runs neither
// hash nor open a secure socket. Each member is the library's function of the same name.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

struct OpenSslLibrary {
    // Digests and encodings (libcrypto).
    EVP_MD_CTX* (*EVP_MD_CTX_new)();
    void (*EVP_MD_CTX_free)(EVP_MD_CTX* context);
    int (*EVP_DigestInit_ex)(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine);
    int (*EVP_DigestUpdate)(EVP_MD_CTX* context, const void* data, size_t count);
    int (*EVP_DigestFinal_ex)(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size);
    int (*EVP_Digest)(const void* data, size_t count, unsigned char* digest, unsigned int* size, const EVP_MD* type, ENGINE* engine);
    const EVP_MD* (*EVP_md5)();
    const EVP_MD* (*EVP_sha1)();
    unsigned char* (*SHA1)(const unsigned char* data, size_t count, unsigned char* digest);
    int (*EVP_EncodeBlock)(unsigned char* out, const unsigned char* in, int count);
    // Certificates and errors (libcrypto).
    void (*ERR_clear_error)();
    BIO* (*BIO_new_mem_buf)(const void* data, int size);
    int (*BIO_free)(BIO* bio);
    X509* (*PEM_read_bio_X509)(BIO* bio, X509** out, pem_password_cb* callback, void* user);
    int (*X509_STORE_add_cert)(X509_STORE* store, X509* cert);
    void (*X509_free)(X509* cert);
    const char* (*X509_verify_cert_error_string)(long code);
    int (*X509_VERIFY_PARAM_set1_ip_asc)(X509_VERIFY_PARAM* param, const char* address);
    // Secure connections (libssl).
    const SSL_METHOD* (*TLS_client_method)();
    SSL_CTX* (*SSL_CTX_new)(const SSL_METHOD* method);
    void (*SSL_CTX_free)(SSL_CTX* context);
    long (*SSL_CTX_ctrl)(SSL_CTX* context, int command, long value, void* pointer);
    void (*SSL_CTX_set_verify)(SSL_CTX* context, int mode, SSL_verify_cb callback);
    int (*SSL_CTX_set_default_verify_paths)(SSL_CTX* context);
    X509_STORE* (*SSL_CTX_get_cert_store)(const SSL_CTX* context);
    SSL* (*SSL_new)(SSL_CTX* context);
    void (*SSL_free)(SSL* ssl);
    int (*SSL_set_fd)(SSL* ssl, int fd);
    long (*SSL_ctrl)(SSL* ssl, int command, long value, void* pointer);
    int (*SSL_set1_host)(SSL* ssl, const char* host);
    X509_VERIFY_PARAM* (*SSL_get0_param)(SSL* ssl);
    int (*SSL_connect)(SSL* ssl);
    int (*SSL_read)(SSL* ssl, void* bytes, int count);
    int (*SSL_write)(SSL* ssl, const void* bytes, int count);
    int (*SSL_get_error)(const SSL* ssl, int result);
    long (*SSL_get_verify_result)(const SSL* ssl);
};

// The entry points, the library opened by the first call (from any thread); null when it cannot be
// opened or lacks one of them. The library then stays open for the rest of the run.
const OpenSslLibrary* OpenSsl_Library();
