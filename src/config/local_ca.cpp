// SPDX-License-Identifier: MIT
#include "config/local_ca.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/private_files.h"
#include "platform/user_folders.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr size_t kMaxCaName = 64;
constexpr unsigned kFolderMode = 0700;
constexpr unsigned kKeyMode = 0600;
constexpr unsigned kCertificateMode = 0644;

CaOpening Refusal(CaState state, std::string reason) {
    CaOpening opening;
    opening.m_state = state;
    opening.m_reason = std::move(reason);
    return opening;
}

std::string Today() {
    LocalTime now = LocalTimeNow();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year, now.month, now.day);
    return text;
}

CaOpening MakeCa(const std::string& folder) {
    auto ca = std::make_shared<LocalCa>();
    ca->m_key = PrivateKey::MakeP256();
    ca->m_certificate =
        MakeCaCertificate(ca->m_key, LocalCaName(CurrentUserName(), MachineName(), Today()));
    std::string keyPem = ca->m_key.ToPem();
    std::string certificatePem = ca->m_certificate.ToPem();
    if (keyPem.empty() || certificatePem.empty()) {
        return Refusal(CaState::Failed, "a new CA could not be made");
    }
    // The key last: a key file stands for a whole CA.
    SysError error;
    if (!WritePrivateFile(folder, kCaCertificateFile, certificatePem, kCertificateMode, &error) ||
        !WritePrivateFile(folder, kCaKeyFile, keyPem, kKeyMode, &error)) {
        return Refusal(CaState::Failed, folder + ": the CA cannot be written: " + error.Text());
    }
    CaOpening opening;
    opening.m_state = CaState::Made;
    opening.m_ca = std::move(ca);
    return opening;
}

}  // namespace

std::optional<std::string> DefaultCaFolder() {
    auto folder = UserFolder(UserFiles::Data);
    return folder ? std::optional(*folder + "/pexom/ca") : std::nullopt;
}

const char* ToString(CaState value) {
    switch (value) {
        case CaState::Ready:
            return "Ready";
        case CaState::Made:
            return "Made";
        case CaState::NotMade:
            return "NotMade";
        case CaState::Refused:
            return "Refused";
        case CaState::Damaged:
            return "Damaged";
        case CaState::Failed:
            return "Failed";
    }
    return "?";
}

void PrintTo(CaState value, std::ostream* out) {
    *out << ToString(value);
}

std::string LocalCaName(const std::string& user, const std::string& machine,
                        const std::string& date) {
    std::string tail = ", " + date + ")";
    std::string name = "pexom local CA (" + user + "@" + machine;
    return std::string(CutUtf8(name, kMaxCaName - tail.size())) + tail;
}

CaOpening OpenLocalCa(const std::string& folder, CaMaking making) {
    FolderCheck place =
        making == CaMaking::Never ? CheckPrivateFolder(folder) : MakePrivateFolder(folder);
    if (place.check == PrivateCheck::Missing) {
        return Refusal(CaState::NotMade, "no CA has been made in " + folder);
    }
    if (place.check != PrivateCheck::Ok) {
        return Refusal(
            place.check == PrivateCheck::Failed ? CaState::Failed : CaState::Refused,
            PrivateCheckReason(folder, place.check, place.mode, kFolderMode, place.error));
    }
    FolderLock lock(folder);
    if (!lock.IsHeld()) {
        return Refusal(CaState::Failed, folder + " cannot be locked");
    }
    if (making == CaMaking::Afresh) {
        return MakeCa(folder);
    }
    std::string keyPath = folder + "/" + kCaKeyFile;
    PrivateRead key = ReadPrivateFile(keyPath);
    if (key.check == PrivateCheck::Missing) {
        if (making == CaMaking::Never) {
            return Refusal(CaState::NotMade, "no CA has been made in " + folder);
        }
        return MakeCa(folder);
    }
    if (key.check != PrivateCheck::Ok) {
        return Refusal(key.check == PrivateCheck::Failed ? CaState::Failed : CaState::Refused,
                       PrivateCheckReason(keyPath, key.check, key.mode, kKeyMode, key.error));
    }
    std::string certificatePath = folder + "/" + kCaCertificateFile;
    PrivateRead certificate = ReadPrivateFile(certificatePath, true);
    if (certificate.check != PrivateCheck::Ok) {
        return Refusal(
            certificate.check == PrivateCheck::OwnedByOther ? CaState::Refused : CaState::Damaged,
            PrivateCheckReason(certificatePath, certificate.check, certificate.mode,
                               kCertificateMode, certificate.error));
    }
    auto ca = std::make_shared<LocalCa>();
    ca->m_key = PrivateKey::FromPem(key.content);
    ca->m_certificate = Certificate::FromPem(certificate.content);
    if (!ca->m_certificate.Matches(ca->m_key)) {
        return Refusal(CaState::Damaged,
                       folder + " holds no usable CA key and certificate of that key");
    }
    CaOpening opening;
    opening.m_state = CaState::Ready;
    opening.m_ca = std::move(ca);
    return opening;
}

}  // namespace pexom
