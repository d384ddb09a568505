// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace pexom {

// The nickname of the local CA in the NSS databases it is added to.
inline constexpr const char* kCaNickname = "pexom local CA";

// What a CA command did and what it could not, one line for the user each.
struct CaReport {
    std::vector<std::string> m_done;
    std::vector<std::string> m_failed;
    std::string m_pem;  // the certificate, for an export to standard output

    bool Succeeded() const { return m_failed.empty(); }
};

// The NSS databases of the user's browsers: Chromium's (home/.pki/nssdb, whether it exists
// or not) and every Firefox profile that holds a cert9.db.
std::vector<std::string> BrowserCertificateDatabases(const std::string& home);

// The certificate of the local CA in caFolder (made there first when there is none) as PEM:
// into file, or into m_pem when no file is named. The key is never exported.
CaReport ExportCa(const std::string& caFolder, const std::optional<std::string>& file);

// Adds the local CA (made first when there is none) to the user's NSS databases with certutil,
// trusted for servers, making Chromium's database when it is missing; an older copy of the
// same nickname is replaced.
CaReport InstallCa(const std::string& caFolder, const std::string& home);

// Removes the local CA from every one of those databases that holds it; the CA stays on disk.
CaReport UninstallCa(const std::string& home);

// Makes a new local CA in place of the old one and adds it to the databases that held the old
// one, which it replaces there.
CaReport RotateCa(const std::string& caFolder, const std::string& home);

// Where the local CA stands in the user's browsers.
struct CaInBrowsers {
    size_t m_databases = 0;  // the NSS databases there are (BrowserCertificateDatabases)
    size_t m_holding = 0;    // those of them that hold this CA, not an older one
    bool m_certutilMissing = false;
};

// Asks certutil which of the databases hold the CA of caFolder; the CA is never made here.
CaInBrowsers FindCaInBrowsers(const std::string& caFolder, const std::string& home);
// The same for the CA of DefaultCaFolder() and $HOME; none without either.
std::optional<CaInBrowsers> FindCaInTheBrowsers();

// The command on the CA of DefaultCaFolder() for the user of $HOME; a report of its failure
// without either.
CaReport RunCaCommand(CaCommand command, const std::optional<std::string>& exportFile);

}  // namespace pexom
