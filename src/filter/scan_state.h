// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "filter/scan_flags.h"
#include "report/client_log.h"

namespace pexom {

// The settings the script filter reads.
struct ScanSettings {
    bool m_detectActiveX = false;
    bool m_detectWinOpen = false;
    bool m_detectRefreshUrl = false;
    bool m_checkEachScripts = false;  // ask the user instead of neutralising silently
    bool m_fixer = false;             // the move/resize rule

    static ScanSettings From(const Settings& settings);
    bool AnyDetection() const { return m_detectActiveX || m_detectWinOpen || m_detectRefreshUrl; }
};

// From the settings of the calling thread (ServingSettings).
ScanSettings CurrentScanSettings();

// Text held back waiting for a separator never grows beyond this.
inline constexpr size_t kMaxHeldText = 2048;
// A piece shorter than this cannot hold a pattern and is sent unscanned.
inline constexpr size_t kMinScannedPiece = 6;

// The script filter's part of a connection: what the current response is scanned for, what has
// been decided in it, and how often its body had no place to cut. Everything but the local
// client flag lives for one response.
class ScanState {
  public:
    // localClient: the client connected from 127.0.0.1; only such clients are ever asked.
    explicit ScanState(bool localClient = false) : m_localClient(localClient) {}

    // Back to the values of a new request.
    void Reset();

    // At request time, just before the request is sent: for a request that is not HEAD, with a
    // detection setting on and a text-like kind (below 5), arms the scan flags from the
    // settings, the host rules from the host name and the standing decisions for host and path
    // (without query). False when nothing was armed.
    bool ArmScriptScan(std::string_view host, std::string_view path, bool headRequest,
                       int contentKind, const ScanSettings& settings = CurrentScanSettings());

    // Response head events. A status other than 200 and 100 re-arms the scan flags straight
    // from the settings; a Content-Type line without "text" or "script" stops scanning.
    void OnStatus(int status, const ScanSettings& settings = CurrentScanSettings());
    void OnContentType(std::string_view line);
    // The rest of the response passes unscanned (a body passed through in its codings, the flush
    // at the end of the relay).
    void StopScanning() { m_flags.StopScanning(); }
    bool IsScanning() const { return m_flags.AnyScan(); }

    // The scanning half of sending a body: how many of the held bytes may go now, rewritten in
    // place without changing their length. The rest is to be kept and offered again, with the
    // next data after it. atEnd: no more bytes of the body follow (the last chunk, the end of a
    // decoded stream, or exactly the rest of a Content-Length held), so all of them go. Without
    // atEnd the cut falls after the last LF, CR, ">" or ";"; with none of them, up to 2048
    // bytes are kept back, and more go unscanned, the first time with a warning, the second
    // time switching scanning off for the response. asker puts hits to the user (null: never).
    size_t ScanBody(std::span<char> held, bool atEnd, const ClientLogger& log, ScriptAsker* asker,
                    const ScanSettings& settings = CurrentScanSettings());

    // The URL the log names beside each neutralised hit.
    void NameUrl(std::string_view url) { m_url = url; }

    const ScanFlags& Flags() const { return m_flags; }
    ScanFlags& Flags() { return m_flags; }
    int NotTextCount() const { return m_notTextCount; }
    bool IsLocalClient() const { return m_localClient; }

  private:
    size_t Release(std::span<char> held, size_t count);
    // One log line for each hit neutralised since the counts were before.
    void LogNeutralised(const std::array<int, kScriptKinds>& before, const ClientLogger& log) const;

    ScanFlags m_flags;
    std::string m_url;
    std::string m_host;  // the host the scan was armed for, for the Blocked view
    int m_notTextCount = 0;
    // The last byte let go in this response was white space: a bare open call may begin the
    // next piece.
    bool m_whiteSpaceSent = false;
    bool m_localClient;
};

}  // namespace pexom
