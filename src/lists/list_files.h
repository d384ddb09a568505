// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/url_list.h"
#include "platform/sys_error.h"

namespace pexom {

struct UpstreamProxy {
    std::string m_host;
    uint16_t m_port = 0;
};

// The relay proxies for the random or fixed choice, in file order, numbered from 1. g_lists'
// own list is the front-end's thread's; client threads read the copy it publishes.
using RandomProxies = std::vector<UpstreamProxy>;

inline constexpr int kCacheUrlLists = 4;

// The process-wide lists, filled once while the settings are loaded.
struct ListSet {
    std::array<UrlList, kCacheUrlLists> m_cacheUrls;  // cache URL lists 1..4 at 0..3
    UrlList m_reject;
    UrlList m_nonFiltering;
    UrlList m_filtering;
    UrlList m_nonProxyHosts;
    UrlList m_neverInspect;  // host names, in HostListForm
    RandomProxies m_randomProxies;
};

extern ListSet g_lists;

inline constexpr std::string_view kRejectListFile = "RejectUrls.lst";
inline constexpr std::string_view kNonFilteringListFile = "NonFilteringUrls.lst";
inline constexpr std::string_view kFilteringListFile = "FilteringUrls.lst";
inline constexpr std::string_view kNonProxyHostsFile = "NonProxyHosts.lst";
inline constexpr std::string_view kRandomProxiesFile = "RandProxies.lst";
inline constexpr std::string_view kNeverInspectFile = "NeverInspect.lst";
inline constexpr std::array<std::string_view, kCacheUrlLists> kCacheUrlListFiles = {
    "CacheUrls1.lst", "CacheUrls2.lst", "CacheUrls3.lst", "CacheUrls4.lst"};

// The list file's path: beside settingsPath. None when it would not fit 259 characters.
std::optional<std::string> ListFilePath(std::string_view settingsPath, std::string_view fileName);

// The entries of a list file's text: lines (LF or CR LF, cut into pieces of 4095 characters)
// without trailing blanks and leading blanks or tabs; empty lines and "#" or ";" comments go.
std::vector<std::string> ReadListEntries(std::string_view text);
// The same entries, each with the number of its line (from 1).
std::vector<ListEntry> ReadNumberedListEntries(std::string_view text);

// How the log and the answer pages name the entry that decided: "RejectUrls.lst line 12:
// ads.example.com/", without the line for an entry added since the file was read.
std::string DecidingEntryText(std::string_view fileName, const ListEntry& entry);

// The entries of a list file as each kind of list holds them, each with its line (a host list's
// in HostListForm, the random proxies that read as "host:port"); none when the file cannot be
// read, with the error filled when one is given. The start and every reload read through these,
// so the log names an entry's line either way.
std::optional<std::vector<ListEntry>> ReadUrlListFile(const std::string& path,
                                                      SysError* error = nullptr);
std::optional<std::vector<ListEntry>> ReadHostListFile(const std::string& path,
                                                       SysError* error = nullptr);
std::optional<RandomProxies> ReadProxyListFile(const std::string& path, SysError* error = nullptr);

// Loading adds to the list what the file holds; a missing or unreadable file changes nothing.
void LoadUrlList(const std::string& path, UrlList& list);
// A list of host names: each entry in HostListForm, so that a name written in capitals or with
// its trailing dot still matches.
void LoadHostList(const std::string& path, UrlList& list);
void LoadProxyList(const std::string& path, RandomProxies& proxies);

// Rewrites the file from the list, keeping its comments, blank lines, indented lines and order:
// entry lines no longer in the list go, new entries follow at the end. False, with the file
// left as it was, when it cannot be written.
bool SaveUrlList(const std::string& path, const UrlList& list);
// As SaveUrlList for a host list: a line stands for the entry of its HostListForm, so the
// user's own writing of a kept host stays.
bool SaveHostList(const std::string& path, const UrlList& list);
bool SaveProxyList(const std::string& path, const RandomProxies& proxies);

// Loads the reject, non-filtering, filtering and non-proxy host lists, the random proxies and
// the hosts never inspected from beside the settings file, in this order.
void LoadListFiles(std::string_view settingsPath);

// Empties every list, nothing published (for tests and a fresh load).
void ResetLists();

// Publishes a copy of g_lists.m_randomProxies for the client threads (the front-end's thread
// only); a copy once published never changes.
void PublishRandomProxies();
// The random proxies published last; g_lists' own on a thread of its own before any is
// published (the tests of single parts).
std::shared_ptr<const RandomProxies> ServingRandomProxies();

}  // namespace pexom
