// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/tls_certificates.h"

namespace pexom {

// The certificate authority of this install, which signs the leaves of inspected HTTPS: made on
// this machine, never shipped nor shared. Its key never leaves its file but into this record.
struct LocalCa {
    PrivateKey m_key;
    Certificate m_certificate;
};

inline constexpr const char* kCaKeyFile = "ca.key";
inline constexpr const char* kCaCertificateFile = "ca.pem";

// $XDG_DATA_HOME/pexom/ca, or ~/.local/share/pexom/ca; none without an absolute home.
std::optional<std::string> DefaultCaFolder();

enum class CaState {
    Ready,    // read from its files
    Made,     // made now, as none was there
    NotMade,  // none there, and none was to be made
    Refused,  // its folder or key file is not the user's alone: never used
    Damaged,  // its files cannot be read as a key and its certificate
    Failed,   // it could not be made or written
};

const char* ToString(CaState value);
void PrintTo(CaState value, std::ostream* out);

struct CaOpening {
    CaState m_state = CaState::NotMade;
    std::shared_ptr<const LocalCa> m_ca;  // set when Ready or Made
    std::string m_reason;                 // why not, for the user: one line naming the file
};

enum class CaMaking {
    WhenMissing,  // makes one when the folder holds none
    Never,        // only reads
    Afresh,       // replaces the one there (rotation)
};

// Opens the CA of folder: the folder is made 0700 when missing and must be a real folder of
// this user's with no access for others; ca.key must be this user's, a regular file (never a
// link) with mode 0600; ca.pem (0644) must hold the certificate of that key. A new CA is a
// P-256 key and a two-year certificate named "pexom local CA (USER@HOST, DATE)", each written
// under a temporary name and renamed into place, the key last. Processes that open the same
// folder at once take turns, so a first start made twice at once still makes one CA.
CaOpening OpenLocalCa(const std::string& folder, CaMaking making);

// The CA's name for a user, machine and date ("2026-12-20"), within the 64 bytes a name holds.
std::string LocalCaName(const std::string& user, const std::string& machine,
                        const std::string& date);

}  // namespace pexom
