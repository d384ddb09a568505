// SPDX-License-Identifier: MIT
#include "platform/tls_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdio>
#include <ctime>

namespace pexom {

void OpenSslFree::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

void OpenSslFree::operator()(x509_st* certificate) const {
    X509_free(certificate);
}

namespace {

constexpr size_t kSerialBytes = 16;
constexpr size_t kMaxCommonName = 64;  // ub-common-name
constexpr size_t kMaxHostName = 253;
constexpr size_t kMaxLabel = 63;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioHandle = std::unique_ptr<BIO, BioFree>;

BioHandle ReadingBio(std::string_view text) {
    if (text.size() > INT_MAX) {
        return nullptr;
    }
    return BioHandle(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string WrittenText(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// A key file is never encrypted: a passphrase is never asked for on the terminal.
int NoPassphrase(char*, int, int, void*) {
    return 0;
}

// 16 random bytes with the top bit clear and a first byte other than 0, so that the DER
// integer is positive and always 16 bytes long.
bool SetRandomSerial(X509* certificate) {
    unsigned char bytes[kSerialBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    bytes[0] &= 0x7F;
    if (bytes[0] == 0) {
        bytes[0] = 1;
    }
    return ASN1_STRING_set(X509_get_serialNumber(certificate), bytes, sizeof bytes) == 1;
}

bool SetValidity(X509* certificate, Validity validity) {
    return X509_gmtime_adj(X509_getm_notBefore(certificate),
                           static_cast<long>(validity.fromSeconds)) != nullptr &&
           X509_gmtime_adj(X509_getm_notAfter(certificate),
                           static_cast<long>(validity.toSeconds)) != nullptr;
}

bool SetCommonName(X509_NAME* name, std::string_view commonName) {
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(commonName.data()),
                                      static_cast<int>(commonName.size()), -1, 0) == 1;
}

// One extension in the configuration syntax of the library (fixed texts only: nothing of a
// peer's goes through this parser).
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// SAN with the one DNS name, built as a value, so that no character of the host is parsed.
bool AddSubjectAltName(X509* certificate, std::string_view host, bool critical) {
    GENERAL_NAMES* names = GENERAL_NAMES_new();
    GENERAL_NAME* name = GENERAL_NAME_new();
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    bool made = names != nullptr && name != nullptr && text != nullptr &&
                ASN1_STRING_set(text, host.data(), static_cast<int>(host.size())) == 1;
    if (!made) {
        ASN1_IA5STRING_free(text);
        GENERAL_NAME_free(name);
        GENERAL_NAMES_free(names);
        return false;
    }
    GENERAL_NAME_set0_value(name, GEN_DNS, text);
    bool added = sk_GENERAL_NAME_push(names, name) > 0;
    if (!added) {
        GENERAL_NAME_free(name);
    }
    added = added && X509_add1_ext_i2d(certificate, NID_subject_alt_name, names, critical ? 1 : 0,
                                       X509V3_ADD_DEFAULT) == 1;
    GENERAL_NAMES_free(names);
    return added;
}

bool IsLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

PrivateKey PrivateKey::Adopt(evp_pkey_st* owned) {
    PrivateKey key;
    key.m_key.reset(owned);
    return key;
}

PrivateKey PrivateKey::MakeP256() {
    return Adopt(EVP_EC_gen("P-256"));
}

PrivateKey PrivateKey::FromPem(std::string_view pem) {
    BioHandle bio = ReadingBio(pem);
    if (!bio) {
        return {};
    }
    return Adopt(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
}

std::string PrivateKey::ToPem() const {
    BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio || !IsSet() ||
        PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
        return {};
    }
    return WrittenText(bio.get());
}

Certificate Certificate::Adopt(x509_st* owned) {
    Certificate certificate;
    certificate.m_certificate.reset(owned);
    return certificate;
}

Certificate Certificate::FromPem(std::string_view pem) {
    BioHandle bio = ReadingBio(pem);
    if (!bio) {
        return {};
    }
    return Adopt(PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr));
}

std::string Certificate::ToPem() const {
    BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio || !IsSet() || PEM_write_bio_X509(bio.get(), m_certificate.get()) != 1) {
        return {};
    }
    return WrittenText(bio.get());
}

bool Certificate::Matches(const PrivateKey& key) const {
    return IsSet() && key.IsSet() && X509_check_private_key(m_certificate.get(), key.Get()) == 1;
}

int64_t Certificate::NotAfter() const {
    std::tm end{};
    if (!IsSet() || ASN1_TIME_to_tm(X509_get0_notAfter(m_certificate.get()), &end) != 1) {
        return 0;
    }
    return static_cast<int64_t>(timegm(&end));
}

std::string Certificate::Fingerprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!IsSet() || X509_digest(m_certificate.get(), EVP_sha256(), digest, &length) != 1) {
        return {};
    }
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

Certificate MakeCaCertificate(const PrivateKey& key, std::string_view commonName,
                              Validity validity) {
    if (!key.IsSet() || commonName.empty() || commonName.size() > kMaxCommonName) {
        return {};
    }
    Certificate made = Certificate::Adopt(X509_new());
    X509* certificate = made.Get();
    bool done =
        certificate != nullptr && X509_set_version(certificate, X509_VERSION_3) == 1 &&
        SetRandomSerial(certificate) && SetValidity(certificate, validity) &&
        SetCommonName(X509_get_subject_name(certificate), commonName) &&
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) == 1 &&
        X509_set_pubkey(certificate, key.Get()) == 1 &&
        AddExtension(certificate, certificate, NID_basic_constraints,
                     "critical,CA:TRUE,pathlen:0") &&
        AddExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign") &&
        AddExtension(certificate, certificate, NID_subject_key_identifier, "hash") &&
        X509_sign(certificate, key.Get(), EVP_sha256()) > 0;
    return done ? std::move(made) : Certificate();
}

Certificate MakeLeafCertificate(const PrivateKey& leafKey, std::string_view host,
                                const Certificate& ca, const PrivateKey& caKey, Validity validity) {
    if (!leafKey.IsSet() || !ca.IsSet() || !caKey.IsSet() || !IsCertificateHostName(host)) {
        return {};
    }
    Certificate made = Certificate::Adopt(X509_new());
    X509* certificate = made.Get();
    // A subject without the name (too long for a CN) leaves the SAN alone to name the
    // server, which then must be critical.
    bool named = host.size() <= kMaxCommonName;
    bool done = certificate != nullptr && X509_set_version(certificate, X509_VERSION_3) == 1 &&
                SetRandomSerial(certificate) && SetValidity(certificate, validity) &&
                (!named || SetCommonName(X509_get_subject_name(certificate), host)) &&
                X509_set_issuer_name(certificate, X509_get_subject_name(ca.Get())) == 1 &&
                X509_set_pubkey(certificate, leafKey.Get()) == 1 &&
                AddExtension(certificate, ca.Get(), NID_basic_constraints, "CA:FALSE") &&
                AddExtension(certificate, ca.Get(), NID_key_usage, "critical,digitalSignature") &&
                AddExtension(certificate, ca.Get(), NID_ext_key_usage, "serverAuth") &&
                AddExtension(certificate, ca.Get(), NID_subject_key_identifier, "hash") &&
                AddExtension(certificate, ca.Get(), NID_authority_key_identifier, "keyid:always") &&
                AddSubjectAltName(certificate, host, !named);
    if (done &&
        ASN1_TIME_compare(X509_get0_notAfter(certificate), X509_get0_notAfter(ca.Get())) > 0) {
        done = X509_set1_notAfter(certificate, X509_get0_notAfter(ca.Get())) == 1;
    }
    done = done && X509_sign(certificate, caKey.Get(), EVP_sha256()) > 0;
    return done ? std::move(made) : Certificate();
}

bool IsCertificateHostName(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostName) {
        return false;
    }
    std::string_view lastLabel;
    for (std::string_view rest = host;;) {
        size_t dot = rest.find('.');
        std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' ||
            label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!IsLabelCharacter(c)) {
                return false;
            }
        }
        lastLabel = label;
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    for (char c : lastLabel) {
        if (c < '0' || c > '9') {
            return true;
        }
    }
    return false;
}

}  // namespace pexom
