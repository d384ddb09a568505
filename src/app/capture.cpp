// SPDX-License-Identifier: MIT
#include "app/capture.h"

#include <array>

#include "config/settings.h"
#include "lists/list_entry.h"
#include "lists/list_files.h"
#include "lists/url_matching.h"
#include "report/message_catalogue.h"
#include "text/ascii_case.h"
#include "text/text_pieces.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
constexpr size_t kEntryLimit = 4095;
// The cache folders keep a page under host and path, so the "/" before the host lies some way
// into any file address.
constexpr size_t kMinSlashOffset = 8;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The entry the lists match for a URL: host and directory, cut after the last '/' before any
// query. The clipboard and the log's lines file the same entry for the same URL.
std::optional<std::string> DirectoryEntry(std::string_view url) {
    NormalisedEntry normal = NormaliseListEntry(url);
    if (normal.m_problem != EntryProblem::None) {
        return std::nullopt;
    }
    std::string_view entry = normal.m_entry;
    auto slash = entry.rfind('/', entry.find('?'));
    return std::string(slash == std::string_view::npos ? entry : entry.substr(0, slash + 1));
}

std::string PathOfFileUrl(std::string_view url) {
    std::string_view path = url.substr(5);  // after "file:"
    if (StartsWith(path, "//")) {
        path.remove_prefix(2);
        auto slash = path.find('/');  // "file://host/path": the host goes
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    }
    return std::string(path);
}

// "http://" and a cache folder's "HOST/PATH", whose host folder names a port other than 80 as
// "HOST+PORT" (a host name holds no '+').
std::string WebAddressOf(std::string_view hostAndPath) {
    std::string address = std::string(kHttp) + std::string(hostAndPath);
    size_t hostEnd = address.find('/', kHttp.size());
    size_t plus = address.rfind('+', hostEnd);
    if (plus != std::string::npos && plus > kHttp.size() && plus + 1 < hostEnd &&
        address.find_first_not_of("0123456789", plus + 1) == hostEnd) {
        address[plus] = ':';
    }
    return address;
}

// A page of a cache folder back to its web address; the text unchanged when it is none.
std::string FromCacheFolderFile(std::string_view url) {
    std::string path = PathOfFileUrl(url);
    std::string decoded = path;
    if (!UrlDecodeInPlace(decoded)) {
        decoded = path;
    }
    // A folder that is set knows where the host begins.
    for (const std::string& folder : g_settings.m_cacheDir) {
        if (!folder.empty() && StartsWith(decoded, folder) && decoded.size() > folder.size() &&
            decoded.find('/', folder.size()) != std::string::npos) {
            return WebAddressOf(std::string_view(decoded).substr(folder.size()));
        }
    }
    // Otherwise the first '.' is taken to be in the host name.
    auto dot = url.find('.');
    if (dot == std::string_view::npos) {
        return std::string(url);
    }
    for (size_t i = dot; i-- > kMinSlashOffset;) {
        if (url[i] == '/') {
            std::string_view rest = url.substr(i + 1);
            if (rest.find('/') != std::string_view::npos) {
                return WebAddressOf(rest);
            }
            break;
        }
    }
    return std::string(url);
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

}  // namespace

CaptureProposal ProposeBrowserUrl(std::optional<std::string_view> url) {
    CaptureProposal proposal;
    if (!url) {
        proposal.m_message = MessageCatalogue::Format(5191);
        return proposal;
    }
    std::string entry(url->substr(0, kEntryLimit));
    if (StartsWith(entry, "file:")) {
        entry = FromCacheFolderFile(entry);
    }
    std::optional<std::string> directory;
    if (StartsWithNoCase(entry, kHttp) || StartsWithNoCase(entry, kHttps)) {
        directory = DirectoryEntry(entry);
    }
    if (!directory) {
        proposal.m_message = MessageCatalogue::Format(5192);
        return proposal;
    }
    proposal.m_entry = std::move(*directory);
    return proposal;
}

std::optional<std::string> ProposeLoggedUrl(std::string_view loggedLine) {
    auto slashes = loggedLine.find("//");
    if (slashes == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view url = loggedLine.substr(slashes + 2);
    url = url.substr(0, url.find_first_of(" \t"));  // a line may go on after its URL
    auto entry = DirectoryEntry(url);
    size_t start = 0;
    if (!entry || ParseAuthority(*entry, start) == 0) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> UrlInClipboardText(std::string_view text) {
    auto lineEnd = text.find_first_of("\r\n");
    std::string_view line = TrimBlanks(text.substr(0, lineEnd));
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.find(' ') != std::string_view::npos) {
        return std::nullopt;
    }
    char first = line.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
        return std::nullopt;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (!IsSchemeChar(line[i])) {
            return std::nullopt;
        }
    }
    return std::string(line);
}

std::string CaptureEntryMessage(std::string& entry, ListType list) {
    if (!UrlDecodeInPlace(entry)) {
        entry.clear();
        return MessageCatalogue::Format(5193);
    }
    if (TrimBlanks(entry).empty()) {
        entry.clear();
        return {};
    }
    NormalisedEntry normal = NormaliseListEntry(entry);
    if (normal.m_problem != EntryProblem::None) {
        return EntryProblemMessage(normal.m_problem);
    }
    entry = std::move(normal.m_entry);
    if (list == ListType::Reject) {
        if (auto found = FindRejectEntry(g_lists.m_reject, entry)) {
            return MessageCatalogue::Format(5194, {found->text});
        }
        return {};
    }
    if (entry.front() == '*') {
        return MessageCatalogue::Format(5195);
    }
    for (const UrlList& cacheList : g_lists.m_cacheUrls) {
        if (auto found = cacheList.FindPrefix(entry)) {
            return MessageCatalogue::Format(5196, {*found});
        }
    }
    return {};
}

std::string CaptureListMessage(ListType list) {
    auto folder = static_cast<size_t>(list);
    if (list == ListType::Reject || folder >= g_settings.m_cacheDir.size() ||
        !g_settings.m_cacheDir[folder].empty()) {
        return {};
    }
    return MessageCatalogue::Format(5190, {static_cast<int64_t>(folder)});
}

bool CaptureEntryHasHost(std::string_view entry, ListType list) {
    if (list == ListType::Reject && !entry.empty() && entry.front() == '*') {
        return true;
    }
    size_t start = 0;
    return ParseAuthority(entry, start) > 0;
}

}  // namespace pexom
