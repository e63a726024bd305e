// OpenSSL's entry points, from libssl opened at run time.
#include "platform/openssl/openssl_library.h"

#include <mutex>

#include "platform/dynlib/dynlib.h"

namespace {

// libssl brings the libcrypto it was built with; both answer through its handle.
bool Open(OpenSslLibrary* l)
{
#define ORV_ENTRY(name) \
    DynLibEntry { &l->name, #name }
    return DynLib_OpenWith("libssl.so.3", {
                                              ORV_ENTRY(EVP_MD_CTX_new),
                                              ORV_ENTRY(EVP_MD_CTX_free),
                                              ORV_ENTRY(EVP_DigestInit_ex),
                                              ORV_ENTRY(EVP_DigestUpdate),
                                              ORV_ENTRY(EVP_DigestFinal_ex),
                                              ORV_ENTRY(EVP_Digest),
                                              ORV_ENTRY(EVP_md5),
                                              ORV_ENTRY(EVP_sha1),
                                              ORV_ENTRY(SHA1),
                                              ORV_ENTRY(EVP_EncodeBlock),
                                              ORV_ENTRY(ERR_clear_error),
                                              ORV_ENTRY(BIO_new_mem_buf),
                                              ORV_ENTRY(BIO_free),
                                              ORV_ENTRY(PEM_read_bio_X509),
                                              ORV_ENTRY(X509_STORE_add_cert),
                                              ORV_ENTRY(X509_free),
                                              ORV_ENTRY(X509_verify_cert_error_string),
                                              ORV_ENTRY(X509_VERIFY_PARAM_set1_ip_asc),
                                              ORV_ENTRY(TLS_client_method),
                                              ORV_ENTRY(SSL_CTX_new),
                                              ORV_ENTRY(SSL_CTX_free),
                                              ORV_ENTRY(SSL_CTX_ctrl),
                                              ORV_ENTRY(SSL_CTX_set_verify),
                                              ORV_ENTRY(SSL_CTX_set_default_verify_paths),
                                              ORV_ENTRY(SSL_CTX_get_cert_store),
                                              ORV_ENTRY(SSL_new),
                                              ORV_ENTRY(SSL_free),
                                              ORV_ENTRY(SSL_set_fd),
                                              ORV_ENTRY(SSL_ctrl),
                                              ORV_ENTRY(SSL_set1_host),
                                              ORV_ENTRY(SSL_get0_param),
                                              ORV_ENTRY(SSL_connect),
                                              ORV_ENTRY(SSL_read),
                                              ORV_ENTRY(SSL_write),
                                              ORV_ENTRY(SSL_get_error),
                                              ORV_ENTRY(SSL_get_verify_result),
                                          });
#undef ORV_ENTRY
}

}  // namespace

const OpenSslLibrary* OpenSsl_Library()
{
    static std::once_flag once;
    static OpenSslLibrary library;
    static bool opened = false;
    std::call_once(once, [] { opened = Open(&library); });
    return opened ? &library : nullptr;
}
