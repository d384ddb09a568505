// SPDX-License-Identifier: MIT
#include "app/live_settings.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache_folders.h"
#include "config/settings_file.h"
#include "config/settings_table.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "report/log.h"

namespace pexom {

namespace {

enum class ListKind { Urls, Hosts, Proxies };

struct WatchedList {
    std::string_view file;
    ListKind kind;
    UrlList* list;  // null for the random proxies
};

std::vector<WatchedList> WatchedLists() {
    std::vector<WatchedList> lists = {
        {kRejectListFile, ListKind::Urls, &g_lists.m_reject},
        {kNonFilteringListFile, ListKind::Urls, &g_lists.m_nonFiltering},
        {kFilteringListFile, ListKind::Urls, &g_lists.m_filtering},
        {kNonProxyHostsFile, ListKind::Urls, &g_lists.m_nonProxyHosts},
        {kRandomProxiesFile, ListKind::Proxies, nullptr},
        {kNeverInspectFile, ListKind::Hosts, &g_lists.m_neverInspect},
    };
    for (int i = 0; i < kCacheUrlLists; ++i) {
        lists.push_back({kCacheUrlListFiles[static_cast<size_t>(i)], ListKind::Urls,
                         &g_lists.m_cacheUrls[static_cast<size_t>(i)]});
    }
    return lists;
}

// How each list file looked when it was last read; only the front-end's thread uses it.
struct ListFileStamps {
    std::map<std::string, std::optional<FileStamp>> stamps;
    std::chrono::steady_clock::time_point lastCheck{};
};

ListFileStamps& Stamps() {
    static ListFileStamps stamps;
    return stamps;
}

// HTTPS inspection is prepared at start (its CA, its contexts) and used by every tunnel without
// a lock, so turning it on or off waits for the next start.
bool g_inspectAtStart = false;  // the front-end's thread's

void PublishForServing() {
    Settings serving = g_settings;
    if (serving.m_inspectHttps != g_inspectAtStart) {
        Log::AddLine(std::string("inspect_https=") + (serving.m_inspectHttps ? "true" : "false") +
                     " takes effect at the next start.");
        serving.m_inspectHttps = g_inspectAtStart;
    }
    PublishSettings(serving);
}

// Reads the list file again in place of what the list holds; false, with the list as it was,
// when the file cannot be read.
bool ReloadList(const WatchedList& watched, const std::string& path) {
    SysError error;
    bool read = false;
    switch (watched.kind) {
        case ListKind::Urls:
            if (auto entries = ReadUrlListFile(path, &error)) {
                watched.list->Assign(*entries);
                read = true;
            }
            break;
        case ListKind::Hosts:
            if (auto entries = ReadHostListFile(path, &error)) {
                watched.list->Assign(*entries);
                read = true;
            }
            break;
        case ListKind::Proxies:
            if (auto proxies = ReadProxyListFile(path, &error)) {
                g_lists.m_randomProxies = std::move(*proxies);
                PublishRandomProxies();
                read = true;
            }
            break;
    }
    if (!read) {
        Log::AddLine("ERROR: " + path + " cannot be read (" + error.Text() +
                     "); its previous entries stay in use.");
    }
    return read;
}

// Every list, or only those whose file changed since it was last read.
void ReloadLists(bool changedOnly) {
    ListFileStamps& stamps = Stamps();
    for (const WatchedList& watched : WatchedLists()) {
        auto path = ListFilePath(g_settings.m_iniPath, watched.file);
        if (!path) {
            continue;
        }
        std::optional<FileStamp> now = FileStampOf(*path);
        auto known = stamps.stamps.find(*path);
        bool changed = known == stamps.stamps.end() || known->second != now;
        if (changedOnly && !changed) {
            continue;
        }
        bool wasThere = known != stamps.stamps.end() && known->second.has_value();
        stamps.stamps[*path] = now;
        if (!now) {
            // A list file that went away (or never was) is no reason to forget its entries.
            if (changedOnly && wasThere) {
                Log::AddLine("ERROR: " + *path +
                             " cannot be read (it is gone); its previous "
                             "entries stay in use.");
            }
            continue;
        }
        if (ReloadList(watched, *path) && changedOnly) {
            Log::AddLine(std::string(watched.file) + " is read again.");
        }
    }
}

// The log's account of the settings that differ, key by key.
void LogChanges(const Settings& before, const Settings& after) {
    for (const SettingRow& row : SettingsTable()) {
        if (row.m_text == nullptr && row.m_flag == nullptr) {
            continue;  // an older name: its newer key tells
        }
        std::string was = SettingText(row, before);
        std::string now = SettingText(row, after);
        if (was != now) {
            Log::AddLine("Setting changed: " + std::string(row.m_key) + "=" + now + " (was " + was +
                         ").");
        }
    }
}

// The value in use stays for each key whose text in the file is not valid.
void KeepValuesInUse(const IniFile& file, const Settings& before) {
    Settings& s = g_settings;
    for (SettingKey key : InvalidSettingKeys(file)) {
        const SettingRow& row = SettingsRow(key);
        switch (row.m_type) {
            case SettingType::Bool:
                s.*row.m_flag = before.*row.m_flag;
                break;
            case SettingType::Port:
                if (key == SettingKey::Port) {
                    s.m_port = before.m_port;
                } else {
                    s.m_relayProxyPort = before.m_relayProxyPort;
                }
                break;
            case SettingType::AccessRule:
                s.m_accessRule = before.m_accessRule;
                break;
            case SettingType::Folder:
                for (int index = 0; index < kCacheFolderCount; ++index) {
                    if (&CacheFolderRow(index) == &row) {
                        s.m_cacheDir[static_cast<size_t>(index)] =
                            before.m_cacheDir[static_cast<size_t>(index)];
                    }
                }
                break;
            case SettingType::Host:
            case SettingType::ChargeList:
                continue;
        }
        Log::AddLine("The value of " + std::string(row.m_key) + " is not valid: " +
                     std::string(row.m_key) + "=" + SettingText(row, s) + " stays in use.");
    }
}

}  // namespace

void ReloadSettingsAndLists() {
    Log::AddLine("Reading the settings and the lists again...");
    Settings before = g_settings;
    int upstreamChoice = g_runtimeModes.m_upstreamChoice.load();
    ReleaseSettingsFile();
    IniFile file = IniFile::Load(g_settings.m_iniPath);
    ReadSettingsKeys(file);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    KeepValuesInUse(file, before);
    g_settings.m_dirty = before.m_dirty;
    // The upstream choice follows via-proxy only when that changed: it is the user's own.
    if (g_settings.m_viaProxy == before.m_viaProxy) {
        g_runtimeModes.m_upstreamChoice = upstreamChoice;
    }
    HoldSettingsFile();
    ReloadLists(false);
    LogChanges(before, g_settings);
    PublishForServing();
}

void ApplySettings(const Settings& before) {
    LogChanges(before, g_settings);
    if (g_settings.m_dirty) {
        // Written at once, so that a reload reads what the dialog set; written again at exit.
        SaveSettings();
        HoldSettingsFile();
    }
    PublishForServing();
    PublishRandomProxies();
}

void CheckListFiles() {
    ListFileStamps& stamps = Stamps();
    auto now = std::chrono::steady_clock::now();
    if (now - stamps.lastCheck < std::chrono::seconds(1)) {
        return;
    }
    stamps.lastCheck = now;
    ReloadLists(true);
}

void RememberListFiles() {
    g_inspectAtStart = g_settings.m_inspectHttps;
    ListFileStamps& stamps = Stamps();
    stamps.stamps.clear();
    for (const WatchedList& watched : WatchedLists()) {
        if (auto path = ListFilePath(g_settings.m_iniPath, watched.file)) {
            stamps.stamps[*path] = FileStampOf(*path);
        }
    }
}

}  // namespace pexom
