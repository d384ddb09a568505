// SPDX-License-Identifier: MIT
#include "lists/list_files.h"

#include <mutex>

#include "lists/url_matching.h"
#include "platform/files.h"
#include "text/text_pieces.h"
#include "text/url_text.h"

namespace pexom {

ListSet g_lists;

namespace {

struct PublishedProxies {
    std::mutex lock;
    std::shared_ptr<const RandomProxies> proxies;
};

PublishedProxies g_publishedProxies;

void Publish(std::shared_ptr<const RandomProxies> proxies) {
    std::lock_guard guard(g_publishedProxies.lock);
    g_publishedProxies.proxies.swap(proxies);  // the old copy goes outside the lock
}

constexpr size_t kMaxLinePiece = 4095;
constexpr size_t kMaxPath = 259;

// The lines of a list file, each cut into pieces as a fixed line buffer would read them, with
// LF, CR and blanks removed from the end; each piece with the number of its line.
std::vector<ListEntry> ReadNumberedLines(std::string_view text) {
    std::vector<ListEntry> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t lineLength = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(0, lineLength);
        text.remove_prefix(lineLength);
        ++number;
        while (!line.empty()) {
            std::string piece(line.substr(0, kMaxLinePiece));
            line.remove_prefix(piece.size());
            while (!piece.empty() &&
                   (piece.back() == '\n' || piece.back() == '\r' || piece.back() == ' ')) {
                piece.pop_back();
            }
            lines.push_back({std::move(piece), number});
        }
    }
    return lines;
}

std::vector<std::string> ReadLines(std::string_view text) {
    std::vector<std::string> lines;
    for (ListEntry& line : ReadNumberedLines(text)) {
        lines.push_back(std::move(line.text));
    }
    return lines;
}

bool IsEntryLine(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    char c = line.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*';
}

// Rewrites path with the kept old lines, then the entries that no old line stood for. An entry
// line is kept when it matches an entry, and marks the first one it matches.
template <typename Entry, typename Matches, typename Text>
bool RewriteList(const std::string& path, const std::vector<Entry>& entries, Matches matches,
                 Text text) {
    std::vector<bool> written(entries.size(), false);
    std::string out;
    for (const std::string& line : ReadLines(ReadWholeFile(path).value_or(""))) {
        if (IsEntryLine(line)) {
            size_t i = 0;
            while (i < entries.size() && !matches(line, entries[i])) {
                ++i;
            }
            if (i == entries.size()) {
                continue;  // deleted from the list
            }
            written[i] = true;
        }
        out += line + "\r\n";
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!written[i]) {
            out += text(entries[i]) + "\r\n";
        }
    }
    return ReplaceFileContent(path, out);
}

}  // namespace

std::optional<std::string> ListFilePath(std::string_view settingsPath, std::string_view fileName) {
    auto slash = settingsPath.rfind('/');
    std::string path = slash == std::string_view::npos
                           ? std::string(fileName)
                           : std::string(settingsPath.substr(0, slash + 1)) + std::string(fileName);
    if (path.size() > kMaxPath) {
        return std::nullopt;
    }
    return path;
}

std::vector<ListEntry> ReadNumberedListEntries(std::string_view text) {
    std::vector<ListEntry> entries;
    for (const ListEntry& line : ReadNumberedLines(text)) {
        std::string_view entry = SkipBlanks(line.text);
        if (entry.empty() || entry.front() == '#' || entry.front() == ';') {
            continue;
        }
        entries.push_back({std::string(entry), line.line});
    }
    return entries;
}

std::vector<std::string> ReadListEntries(std::string_view text) {
    std::vector<std::string> entries;
    for (ListEntry& entry : ReadNumberedListEntries(text)) {
        entries.push_back(std::move(entry.text));
    }
    return entries;
}

std::string DecidingEntryText(std::string_view fileName, const ListEntry& entry) {
    std::string text(fileName);
    if (entry.line > 0) {
        text += " line " + std::to_string(entry.line);
    }
    return text + ": " + entry.text;
}

std::optional<std::vector<ListEntry>> ReadUrlListFile(const std::string& path, SysError* error) {
    auto text = ReadWholeFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    return ReadNumberedListEntries(*text);
}

std::optional<std::vector<ListEntry>> ReadHostListFile(const std::string& path, SysError* error) {
    auto entries = ReadUrlListFile(path, error);
    if (entries) {
        for (ListEntry& entry : *entries) {
            entry.text = HostListForm(entry.text);
        }
    }
    return entries;
}

std::optional<RandomProxies> ReadProxyListFile(const std::string& path, SysError* error) {
    auto entries = ReadUrlListFile(path, error);
    if (!entries) {
        return std::nullopt;
    }
    RandomProxies proxies;
    for (const ListEntry& entry : *entries) {
        if (auto split = ParseHostPort(entry.text)) {
            proxies.push_back(UpstreamProxy{split->host, split->port});
        }
    }
    return proxies;
}

void LoadUrlList(const std::string& path, UrlList& list) {
    for (ListEntry& entry : ReadUrlListFile(path).value_or(std::vector<ListEntry>{})) {
        list.Insert(std::move(entry.text), entry.line);
    }
}

void LoadHostList(const std::string& path, UrlList& list) {
    for (ListEntry& entry : ReadHostListFile(path).value_or(std::vector<ListEntry>{})) {
        list.Insert(std::move(entry.text), entry.line);
    }
}

void LoadProxyList(const std::string& path, RandomProxies& proxies) {
    for (UpstreamProxy& proxy : ReadProxyListFile(path).value_or(RandomProxies{})) {
        proxies.push_back(std::move(proxy));
    }
}

bool SaveUrlList(const std::string& path, const UrlList& list) {
    return RewriteList(
        path, list.Entries(),
        [](const std::string& line, const std::string& entry) { return line == entry; },
        [](const std::string& entry) { return entry; });
}

bool SaveHostList(const std::string& path, const UrlList& list) {
    return RewriteList(
        path, list.Entries(),
        [](const std::string& line, const std::string& entry) {
            return HostListForm(line) == entry;
        },
        [](const std::string& entry) { return entry; });
}

bool SaveProxyList(const std::string& path, const RandomProxies& proxies) {
    return RewriteList(
        path, proxies,
        [](const std::string& line, const UpstreamProxy& proxy) {
            auto split = ParseHostPort(line);
            return split && split->host == proxy.m_host && split->port == proxy.m_port;
        },
        [](const UpstreamProxy& proxy) {
            return proxy.m_host + ":" + std::to_string(proxy.m_port);
        });
}

void LoadListFiles(std::string_view settingsPath) {
    auto load = [settingsPath](std::string_view file, UrlList& list) {
        if (auto path = ListFilePath(settingsPath, file)) {
            LoadUrlList(*path, list);
        }
    };
    load(kRejectListFile, g_lists.m_reject);
    load(kNonFilteringListFile, g_lists.m_nonFiltering);
    load(kFilteringListFile, g_lists.m_filtering);
    load(kNonProxyHostsFile, g_lists.m_nonProxyHosts);
    if (auto path = ListFilePath(settingsPath, kRandomProxiesFile)) {
        LoadProxyList(*path, g_lists.m_randomProxies);
    }
    if (auto path = ListFilePath(settingsPath, kNeverInspectFile)) {
        LoadHostList(*path, g_lists.m_neverInspect);
    }
}

void ResetLists() {
    for (UrlList& list : g_lists.m_cacheUrls) {
        list.Clear();
    }
    g_lists.m_reject.Clear();
    g_lists.m_nonFiltering.Clear();
    g_lists.m_filtering.Clear();
    g_lists.m_nonProxyHosts.Clear();
    g_lists.m_neverInspect.Clear();
    g_lists.m_randomProxies.clear();
    Publish(nullptr);
}

void PublishRandomProxies() {
    Publish(std::make_shared<const RandomProxies>(g_lists.m_randomProxies));
}

std::shared_ptr<const RandomProxies> ServingRandomProxies() {
    std::lock_guard guard(g_publishedProxies.lock);
    if (g_publishedProxies.proxies) {
        return g_publishedProxies.proxies;
    }
    // Not owned: nothing was published, so nothing changes the list under its reader.
    return std::shared_ptr<const RandomProxies>(std::shared_ptr<void>(), &g_lists.m_randomProxies);
}

}  // namespace pexom
