// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// OpenSSL's own types, named without its headers: only platform/tls_*.cpp call the library.
struct evp_pkey_st;
struct x509_st;

namespace pexom {

struct OpenSslFree {
    void operator()(evp_pkey_st* key) const;
    void operator()(x509_st* certificate) const;
};

// An owned private key (the library's); empty when making or reading it failed.
class PrivateKey {
  public:
    PrivateKey() = default;
    // A fresh P-256 key from the library's random generator.
    static PrivateKey MakeP256();
    // The key of an unencrypted PEM text; empty when the text holds none.
    static PrivateKey FromPem(std::string_view pem);

    bool IsSet() const { return m_key != nullptr; }
    // Unencrypted PKCS #8 PEM: only for the key's own file, which guards it.
    std::string ToPem() const;
    evp_pkey_st* Get() const { return m_key.get(); }
    static PrivateKey Adopt(evp_pkey_st* owned);

  private:
    std::unique_ptr<evp_pkey_st, OpenSslFree> m_key;
};

// An owned X.509 certificate; empty when making or reading it failed.
class Certificate {
  public:
    Certificate() = default;
    static Certificate FromPem(std::string_view pem);

    bool IsSet() const { return m_certificate != nullptr; }
    std::string ToPem() const;
    // The public half of the certificate is that of the key.
    bool Matches(const PrivateKey& key) const;
    // The end of its validity, seconds since 1970 UTC; 0 when it cannot be read.
    int64_t NotAfter() const;
    // SHA-256 of the DER form, as upper-case hex pairs joined by ':'.
    std::string Fingerprint() const;
    x509_st* Get() const { return m_certificate.get(); }

    // Takes ownership of one the library made.
    static Certificate Adopt(x509_st* owned);

  private:
    std::unique_ptr<x509_st, OpenSslFree> m_certificate;
};

// A validity period, seconds relative to now.
struct Validity {
    int64_t fromSeconds = 0;
    int64_t toSeconds = 0;
};

inline constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// Two years for the local CA; a leaf from a day ago (clocks differ) to 30 days ahead.
inline constexpr Validity kCaValidity{0, 730 * kSecondsPerDay};
inline constexpr Validity kLeafValidity{-kSecondsPerDay, 30 * kSecondsPerDay};

// A self-signed CA certificate for key: CN=commonName, basicConstraints critical CA:TRUE
// with pathlen 0, keyUsage critical keyCertSign and cRLSign, a subject key id, a random 16-byte
// serial, SHA-256. Empty on failure.
Certificate MakeCaCertificate(const PrivateKey& key, std::string_view commonName,
                              Validity validity = kCaValidity);

// A server certificate for one host name, issued by the CA: SAN DNS:host alone, CA:FALSE,
// keyUsage critical digitalSignature, extendedKeyUsage serverAuth, the authority key id, a
// random 16-byte serial, never valid past the CA. Empty when the host is not a name a
// certificate may carry (IsCertificateHostName) or the library fails.
Certificate MakeLeafCertificate(const PrivateKey& leafKey, std::string_view host,
                                const Certificate& ca, const PrivateKey& caKey,
                                Validity validity = kLeafValidity);

// A DNS name of ASCII letters, digits and hyphens in dot-separated labels of 1..63 characters
// (a hyphen neither first nor last), at most 253 characters, a last label not all digits (never
// an IPv4 literal), no wildcard. An internationalised name qualifies only in its A-label form.
bool IsCertificateHostName(std::string_view host);

}  // namespace pexom
