// OpenSSL's entry points, from libssl opened at run time.
#include "platform/openssl/openssl_library.h"

#include <mutex>

#include "platform/dynlib/dynlib.h"

namespace {

// libssl brings the libcrypto it was built with; both answer through its handle.
bool Open(OpenSslLibrary* l)
{
    // The list must keep step with OpenSslLibrary: a member added there without an entry here
    // would stay null while the table is still handed out, and the first call through it would
    // crash. SSL_CTX_ctrl and SSL_ctrl are listed because OpenSSL defines several setters, such as
    // SSL_CTX_set_min_proto_version and SSL_set_tlsext_host_name, as macros over them; callers
    // have to pass the control command through these members instead.
    return DynLib_OpenWith("libssl.so.3", {
                                              DYNLIB_ENTRY(*l, EVP_MD_CTX_new),
                                              DYNLIB_ENTRY(*l, EVP_MD_CTX_free),
                                              DYNLIB_ENTRY(*l, EVP_DigestInit_ex),
                                              DYNLIB_ENTRY(*l, EVP_DigestUpdate),
                                              DYNLIB_ENTRY(*l, EVP_DigestFinal_ex),
                                              DYNLIB_ENTRY(*l, EVP_Digest),
                                              DYNLIB_ENTRY(*l, EVP_md5),
                                              DYNLIB_ENTRY(*l, EVP_sha1),
                                              DYNLIB_ENTRY(*l, SHA1),
                                              DYNLIB_ENTRY(*l, EVP_EncodeBlock),
                                              DYNLIB_ENTRY(*l, ERR_clear_error),
                                              DYNLIB_ENTRY(*l, BIO_new_mem_buf),
                                              DYNLIB_ENTRY(*l, BIO_free),
                                              DYNLIB_ENTRY(*l, PEM_read_bio_X509),
                                              DYNLIB_ENTRY(*l, X509_STORE_add_cert),
                                              DYNLIB_ENTRY(*l, X509_free),
                                              DYNLIB_ENTRY(*l, X509_verify_cert_error_string),
                                              DYNLIB_ENTRY(*l, X509_VERIFY_PARAM_set1_ip_asc),
                                              DYNLIB_ENTRY(*l, TLS_client_method),
                                              DYNLIB_ENTRY(*l, SSL_CTX_new),
                                              DYNLIB_ENTRY(*l, SSL_CTX_free),
                                              DYNLIB_ENTRY(*l, SSL_CTX_ctrl),
                                              DYNLIB_ENTRY(*l, SSL_CTX_set_verify),
                                              DYNLIB_ENTRY(*l, SSL_CTX_set_default_verify_paths),
                                              DYNLIB_ENTRY(*l, SSL_CTX_get_cert_store),
                                              DYNLIB_ENTRY(*l, SSL_new),
                                              DYNLIB_ENTRY(*l, SSL_free),
                                              DYNLIB_ENTRY(*l, SSL_set_fd),
                                              DYNLIB_ENTRY(*l, SSL_ctrl),
                                              DYNLIB_ENTRY(*l, SSL_set1_host),
                                              DYNLIB_ENTRY(*l, SSL_get0_param),
                                              DYNLIB_ENTRY(*l, SSL_connect),
                                              DYNLIB_ENTRY(*l, SSL_read),
                                              DYNLIB_ENTRY(*l, SSL_write),
                                              DYNLIB_ENTRY(*l, SSL_get_error),
                                              DYNLIB_ENTRY(*l, SSL_get_verify_result),
                                          });
}

}  // namespace

// Callers borrow the table: it has static storage, so the pointer may be kept but must not be
// deleted. Test it for null before reaching through it.
const OpenSslLibrary* OpenSsl_Library()
{
    static std::once_flag once;
    // Static storage starts zeroed, so each member is null until Open fills it.
    static OpenSslLibrary library;
    static bool opened = false;
    // Threads arriving during the first call wait here until it ends. A false result also uses up
    // the flag, so a failed open is not tried again and later calls return null at once; only an
    // exception would leave the flag unset.
    std::call_once(once, [] { opened = Open(&library); });
    // Reading the plain bool needs no lock, since call_once orders the write before this line in
    // every thread.
    return opened ? &library : nullptr;
}
