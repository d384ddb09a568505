// SPDX-License-Identifier: MIT
// Certificates as a verifier sees them: the library's own X509_verify_cert against the CA,
// and each extension read back from the DER.
#include "platform/tls_certificates.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace pexom {

namespace {

constexpr const char* kHost = "shop.example";

struct TestCa {
    PrivateKey key = PrivateKey::MakeP256();
    Certificate certificate = MakeCaCertificate(key, "pexom local CA (test@box, 2026-12-20)");
};

// The library's verifier with the CA as the only trusted root, for a TLS server of host.
int VerifyAsServer(const Certificate& leaf, const Certificate& root, const std::string& host) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, root.Get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, leaf.Get(), nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    int result = X509_verify_cert(context) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    return result;
}

std::string SerialBytes(const Certificate& certificate) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.Get());
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                       static_cast<size_t>(ASN1_STRING_length(serial)));
}

std::vector<std::string> DnsNames(const Certificate& certificate) {
    std::vector<std::string> names;
    auto* general = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.Get(), NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; general != nullptr && i < sk_GENERAL_NAME_num(general); ++i) {
        GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
        int type = 0;
        auto* text = static_cast<ASN1_STRING*>(GENERAL_NAME_get0_value(name, &type));
        names.push_back((type == GEN_DNS ? "DNS:" : "other:") +
                        std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                    static_cast<size_t>(ASN1_STRING_length(text))));
    }
    GENERAL_NAMES_free(general);
    return names;
}

TEST(CaCertificate, IsARootForServersOnlyThroughItsLeaves) {
    TestCa ca;
    ASSERT_TRUE(ca.certificate.IsSet());
    EXPECT_TRUE(ca.certificate.Matches(ca.key));
    X509* x = ca.certificate.Get();
    EXPECT_EQ(X509_check_ca(x), 1);
    EXPECT_EQ(X509_get_pathlen(x), 0);
    EXPECT_EQ(X509_get_key_usage(x), static_cast<uint32_t>(KU_KEY_CERT_SIGN | KU_CRL_SIGN));
    EXPECT_NE(X509_get0_subject_key_id(x), nullptr);
    for (int nid : {NID_basic_constraints, NID_key_usage}) {
        int at = X509_get_ext_by_NID(x, nid, -1);
        ASSERT_GE(at, 0) << nid;
        EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(x, at)), 1) << nid;
    }
    EXPECT_EQ(SerialBytes(ca.certificate).size(), 16u);
    int64_t life = ca.certificate.NotAfter() - std::time(nullptr);
    EXPECT_GT(life, 729 * kSecondsPerDay);
    EXPECT_LE(life, 730 * kSecondsPerDay + 60);
    // Through PEM and back it is the same certificate, and its key the same key.
    Certificate again = Certificate::FromPem(ca.certificate.ToPem());
    EXPECT_EQ(again.Fingerprint(), ca.certificate.Fingerprint());
    EXPECT_TRUE(again.Matches(PrivateKey::FromPem(ca.key.ToPem())));
    EXPECT_FALSE(again.Matches(PrivateKey::MakeP256()));
}

TEST(LeafCertificate, VerifiesAgainstItsCaForItsHostAlone) {
    TestCa ca;
    PrivateKey key = PrivateKey::MakeP256();
    Certificate leaf = MakeLeafCertificate(key, kHost, ca.certificate, ca.key);
    ASSERT_TRUE(leaf.IsSet());
    EXPECT_EQ(VerifyAsServer(leaf, ca.certificate, kHost), X509_V_OK);
    EXPECT_EQ(VerifyAsServer(leaf, ca.certificate, "other.example"), X509_V_ERR_HOSTNAME_MISMATCH);
    EXPECT_EQ(VerifyAsServer(leaf, ca.certificate, "www.shop.example"),
              X509_V_ERR_HOSTNAME_MISMATCH);
    TestCa stranger;
    EXPECT_EQ(VerifyAsServer(leaf, stranger.certificate, kHost),
              X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

    X509* x = leaf.Get();
    EXPECT_EQ(DnsNames(leaf), (std::vector<std::string>{"DNS:shop.example"}));
    EXPECT_EQ(X509_check_ca(x), 0);
    EXPECT_EQ(X509_get_key_usage(x), static_cast<uint32_t>(KU_DIGITAL_SIGNATURE));
    EXPECT_EQ(X509_get_extended_key_usage(x), static_cast<uint32_t>(XKU_SSL_SERVER));
    ASSERT_NE(X509_get0_authority_key_id(x), nullptr);
    EXPECT_EQ(ASN1_OCTET_STRING_cmp(X509_get0_authority_key_id(x),
                                    X509_get0_subject_key_id(ca.certificate.Get())),
              0);
    EXPECT_TRUE(leaf.Matches(key));
    int64_t now = std::time(nullptr);
    EXPECT_LE(leaf.NotAfter() - now, 30 * kSecondsPerDay + 60);
    EXPECT_GT(leaf.NotAfter() - now, 29 * kSecondsPerDay);
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x), nullptr), 0);
}

TEST(LeafCertificate, SerialsAreSixteenRandomBytesThatDiffer) {
    TestCa ca;
    PrivateKey key = PrivateKey::MakeP256();
    std::set<std::string> serials;
    for (int i = 0; i < 20; ++i) {
        Certificate leaf = MakeLeafCertificate(key, kHost, ca.certificate, ca.key);
        std::string serial = SerialBytes(leaf);
        ASSERT_EQ(serial.size(), 16u);
        EXPECT_EQ(static_cast<unsigned char>(serial[0]) & 0x80, 0);
        serials.insert(serial);
    }
    EXPECT_EQ(serials.size(), 20u);
}

TEST(LeafCertificate, NeverOutlivesItsCa) {
    PrivateKey caKey = PrivateKey::MakeP256();
    Certificate shortCa = MakeCaCertificate(caKey, "short", Validity{0, 5 * kSecondsPerDay});
    Certificate leaf = MakeLeafCertificate(PrivateKey::MakeP256(), kHost, shortCa, caKey);
    ASSERT_TRUE(leaf.IsSet());
    EXPECT_EQ(leaf.NotAfter(), shortCa.NotAfter());
}

TEST(LeafCertificate, ALongNameIsNamedByACriticalSanAlone) {
    TestCa ca;
    std::string host = std::string(60, 'a') + "." + std::string(60, 'b') + ".example";
    Certificate leaf = MakeLeafCertificate(PrivateKey::MakeP256(), host, ca.certificate, ca.key);
    ASSERT_TRUE(leaf.IsSet());
    EXPECT_EQ(VerifyAsServer(leaf, ca.certificate, host), X509_V_OK);
    int at = X509_get_ext_by_NID(leaf.Get(), NID_subject_alt_name, -1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(leaf.Get(), at)), 1);
}

struct HostNameCase {
    const char* name;
    std::string host;
    bool accepted;
};

void PrintTo(const HostNameCase& c, std::ostream* out) {
    *out << c.name << ": " << c.host;
}

class CertificateHostName : public testing::TestWithParam<HostNameCase> {};

TEST_P(CertificateHostName, OnlyPlainDnsNamesGetALeaf) {
    const HostNameCase& c = GetParam();
    EXPECT_EQ(IsCertificateHostName(c.host), c.accepted);
    TestCa ca;
    EXPECT_EQ(MakeLeafCertificate(PrivateKey::MakeP256(), c.host, ca.certificate, ca.key).IsSet(),
              c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateHostName,
    testing::Values(HostNameCase{"Plain", "www.example.com", true},
                    HostNameCase{"SingleLabel", "intranet", true},
                    HostNameCase{"ALabel", "xn--bcher-kva.example", true},
                    HostNameCase{"DigitsFirst", "1password.example", true},
                    HostNameCase{"LongestLabel", std::string(63, 'a') + ".example", true},
                    HostNameCase{"Empty", "", false},
                    HostNameCase{"Ipv4Literal", "192.168.1.10", false},
                    HostNameCase{"Ipv6Literal", "::1", false},
                    HostNameCase{"Wildcard", "*.example.com", false},
                    HostNameCase{"InjectedSan", "a.example,DNS:bank.example", false},
                    HostNameCase{"EmptyLabel", "a..example", false},
                    HostNameCase{"TrailingDot", "example.com.", false},
                    HostNameCase{"HyphenFirst", "-a.example", false},
                    HostNameCase{"HyphenLast", "a-.example", false},
                    HostNameCase{"Underscore", "a_b.example", false},
                    HostNameCase{"ULabel",
                                 "b\xC3\xBC"
                                 "cher.example",
                                 false},
                    HostNameCase{"LabelTooLong", std::string(64, 'a') + ".example", false},
                    HostNameCase{"NameTooLong",
                                 std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                     std::string(63, 'c') + "." + std::string(63, 'd'),
                                 false}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
