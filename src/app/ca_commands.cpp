// SPDX-License-Identifier: MIT
#include "app/ca_commands.h"

#include "config/local_ca.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/user_folders.h"

namespace pexom {

namespace {

constexpr int kCertutilMs = 30000;
constexpr const char* kCertutilMissing =
    "certutil was not found: install libnss3-tools to add the CA to the browsers";

// certutil's words without the line ends, for one line of the report.
std::string OneLine(const std::string& output) {
    std::string line;
    for (char c : output) {
        line += c == '\n' || c == '\r' ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line.empty() ? "no reason given" : line;
}

ProgramRun Certutil(const std::string& database, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"certutil", "-d", "sql:" + database});
    return RunProgram(arguments, kCertutilMs);
}

bool HoldsCa(const std::string& database) {
    return Certutil(database, {"-L", "-n", kCaNickname}).Succeeded();
}

// Every certificate of the nickname out of the database (an older CA's too).
bool RemoveCa(const std::string& database, CaReport& report) {
    constexpr int kMaxCopies = 16;  // a database that keeps answering "held" is not looped on
    bool removed = false;
    for (int copy = 0; copy < kMaxCopies && HoldsCa(database); ++copy) {
        ProgramRun run = Certutil(database, {"-D", "-n", kCaNickname});
        if (!run.Succeeded()) {
            report.m_failed.push_back("Could not remove the CA from " + database + ": " +
                                      OneLine(run.output));
            return removed;
        }
        removed = true;
    }
    return removed;
}

void AddCa(const std::string& database, const std::string& pemPath, CaReport& report) {
    if (!PathExists(database + "/cert9.db")) {
        if (MakePrivateFolder(database).check != PrivateCheck::Ok) {
            report.m_failed.push_back("Could not make the folder " + database);
            return;
        }
        ProgramRun made = Certutil(database, {"-N", "--empty-password"});
        if (!made.Succeeded()) {
            report.m_failed.push_back("Could not make the NSS database " + database + ": " +
                                      OneLine(made.output));
            return;
        }
        report.m_done.push_back("Made the NSS database " + database);
    }
    RemoveCa(database, report);
    ProgramRun added = Certutil(database, {"-A", "-n", kCaNickname, "-t", "C,,", "-i", pemPath});
    if (!added.Succeeded()) {
        report.m_failed.push_back("Could not add the CA to " + database + ": " +
                                  OneLine(added.output));
        return;
    }
    report.m_done.push_back("Added the CA to " + database);
}

bool CertutilAvailable(CaReport& report) {
    if (RunProgram({"certutil", "-H"}, kCertutilMs).started) {
        return true;
    }
    report.m_failed.push_back(kCertutilMissing);
    return false;
}

// The CA of the folder, made when there is none; a report line when it cannot be had.
std::shared_ptr<const LocalCa> TheCa(const std::string& caFolder, CaMaking making,
                                     CaReport& report) {
    CaOpening opening = OpenLocalCa(caFolder, making);
    if (!opening.m_ca) {
        report.m_failed.push_back("No usable CA: " + opening.m_reason);
        return nullptr;
    }
    if (opening.m_state == CaState::Made) {
        report.m_done.push_back("Made a new CA in " + caFolder + " (SHA-256 " +
                                opening.m_ca->m_certificate.Fingerprint() + ")");
    }
    return opening.m_ca;
}

// The certificate the database holds under the CA's nickname; empty when none.
Certificate HeldCa(const std::string& database) {
    ProgramRun listed = Certutil(database, {"-L", "-n", kCaNickname, "-a"});
    return listed.Succeeded() ? Certificate::FromPem(listed.output) : Certificate();
}

}  // namespace

std::vector<std::string> BrowserCertificateDatabases(const std::string& home) {
    std::vector<std::string> databases = {home + "/.pki/nssdb"};
    for (const std::string& profiles :
         {home + "/.mozilla/firefox", home + "/snap/firefox/common/.mozilla/firefox"}) {
        for (const std::string& profile : FolderEntries(profiles)) {
            std::string folder = profiles + "/" + profile;
            if (PathExists(folder + "/cert9.db")) {
                databases.push_back(folder);
            }
        }
    }
    return databases;
}

CaReport ExportCa(const std::string& caFolder, const std::optional<std::string>& file) {
    CaReport report;
    auto ca = TheCa(caFolder, CaMaking::WhenMissing, report);
    if (!ca) {
        return report;
    }
    std::string pem = ca->m_certificate.ToPem();
    if (!file) {
        report.m_pem = pem;
    } else if (ReplaceFileContent(*file, pem)) {
        report.m_done.push_back("Wrote the CA certificate to " + *file);
    } else {
        report.m_failed.push_back("Could not write " + *file);
    }
    return report;
}

CaReport InstallCa(const std::string& caFolder, const std::string& home) {
    CaReport report;
    auto ca = TheCa(caFolder, CaMaking::WhenMissing, report);
    if (!ca || !CertutilAvailable(report)) {
        return report;
    }
    for (const std::string& database : BrowserCertificateDatabases(home)) {
        AddCa(database, caFolder + "/" + kCaCertificateFile, report);
    }
    return report;
}

CaReport UninstallCa(const std::string& home) {
    CaReport report;
    if (!CertutilAvailable(report)) {
        return report;
    }
    for (const std::string& database : BrowserCertificateDatabases(home)) {
        if (!PathExists(database + "/cert9.db")) {
            continue;
        }
        size_t failures = report.m_failed.size();
        if (RemoveCa(database, report)) {
            report.m_done.push_back("Removed the CA from " + database);
        } else if (report.m_failed.size() == failures) {
            report.m_done.push_back("The CA was not in " + database);
        }
    }
    return report;
}

CaReport RotateCa(const std::string& caFolder, const std::string& home) {
    CaReport report;
    std::vector<std::string> holding;
    if (!CertutilAvailable(report)) {
        return report;
    }
    for (const std::string& database : BrowserCertificateDatabases(home)) {
        if (PathExists(database + "/cert9.db") && HoldsCa(database)) {
            holding.push_back(database);
        }
    }
    if (!TheCa(caFolder, CaMaking::Afresh, report)) {
        return report;
    }
    for (const std::string& database : holding) {
        AddCa(database, caFolder + "/" + kCaCertificateFile, report);
    }
    if (holding.empty()) {
        report.m_done.push_back("No browser held the old CA: pexom --install-ca adds the new one");
    }
    report.m_done.push_back("A running pexom signs with the new CA from its next start");
    return report;
}

CaInBrowsers FindCaInBrowsers(const std::string& caFolder, const std::string& home) {
    CaInBrowsers found;
    CaReport unused;
    if (!CertutilAvailable(unused)) {
        found.m_certutilMissing = true;
        return found;
    }
    CaOpening opening = OpenLocalCa(caFolder, CaMaking::Never);
    std::string fingerprint = opening.m_ca ? opening.m_ca->m_certificate.Fingerprint() : "";
    for (const std::string& database : BrowserCertificateDatabases(home)) {
        if (!PathExists(database + "/cert9.db")) {
            continue;
        }
        ++found.m_databases;
        Certificate held = fingerprint.empty() ? Certificate() : HeldCa(database);
        if (held.IsSet() && held.Fingerprint() == fingerprint) {
            ++found.m_holding;
        }
    }
    return found;
}

std::optional<CaInBrowsers> FindCaInTheBrowsers() {
    auto folder = DefaultCaFolder();
    auto home = HomeFolder();
    if (!folder || !home) {
        return std::nullopt;
    }
    return FindCaInBrowsers(*folder, *home);
}

CaReport RunCaCommand(CaCommand command, const std::optional<std::string>& exportFile) {
    auto folder = DefaultCaFolder();
    auto home = HomeFolder();
    if (!folder || !home) {
        CaReport report;
        report.m_failed.push_back(
            "No home folder (HOME) to hold the CA and the browsers' databases");
        return report;
    }
    switch (command) {
        case CaCommand::Export:
            return ExportCa(*folder, exportFile);
        case CaCommand::Install:
            return InstallCa(*folder, *home);
        case CaCommand::Uninstall:
            return UninstallCa(*home);
        case CaCommand::Rotate:
            return RotateCa(*folder, *home);
        case CaCommand::None:
            break;
    }
    return {};
}

}  // namespace pexom
