// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "app/dialup_watch.h"
#include "app/live_settings.h"
#include "cache/cache_claims.h"
#include "cache/cache_folders.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "filter/safe_classes.h"
#include "filter/script_alerts.h"
#include "lists/list_files.h"
#include "platform/clock.h"
#include "platform/dialup_source.h"
#include "platform/doorbell.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/thread.h"
#include "platform/user_folders.h"
#include "report/log.h"
#include "report/message_catalogue.h"
#include "report/recent_decisions.h"
#include "report/statistics.h"
#include "report/version.h"
#include "server/https_inspection.h"
#include "server/server_pool.h"
#include "server/server_state.h"
#include "server/upstream_connection.h"

namespace pexom {

AppState g_appState;

namespace {

constexpr int kStopPasses = 8;
constexpr int kStopPassMs = 40;
constexpr int kCloseClientsPass = 5;

}  // namespace

void InitAppState() {
    g_appState.m_version = std::string(PexomVersion());
    g_appState.m_timeZoneOffset = TimeZoneOffset(std::time(nullptr));
}

std::optional<std::string> DefaultSettingsPath() {
    auto folder = UserFolder(UserFiles::Config);
    return folder ? std::optional(*folder + "/pexom/pexom.ini") : std::nullopt;
}

std::optional<std::string> DefaultMirrorFolder() {
    auto folder = UserFolder(UserFiles::Cache);
    return folder ? std::optional(*folder + "/pexom/mirror") : std::nullopt;
}

namespace {

constexpr unsigned kMirrorFolderMode = 0700;

// A new settings file names a cache folder of the user's own, made private, so that caching
// works from the first start. Without a home for one, or when it cannot be made the user's
// alone, the file starts empty and a box says where to choose a folder instead.
void CreateFirstSettingsFile(const std::string& path) {
    std::optional<std::string> mirror = DefaultMirrorFolder();
    if (mirror) {
        FolderCheck made = MakePrivateFolder(*mirror);
        if (made.check != PrivateCheck::Ok) {
            MessageCatalogue::ShowBox(BoxIcon::Warning, 5199,
                                      {PrivateCheckReason(*mirror, made.check, made.mode,
                                                          kMirrorFolderMode, made.error)});
            mirror.reset();
        }
    }
    if (!mirror) {
        CreateEmptyFile(path);
        return;
    }
    ReplaceFileContent(path, "[general]\r\ncachedir=" + *mirror + "\r\n");
}

}  // namespace

std::string WindowDoorbellName(std::string_view iniPath) {
    // FNV-1a: a short name of fixed length for a path of any length.
    uint64_t hash = 14695981039346656037ULL;
    for (char c : iniPath) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char name[32];
    std::snprintf(name, sizeof name, "pexom-window-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool PrepareSettingsFile(std::optional<std::string_view> commandLinePath, bool sayWhenRaised) {
    std::string path;
    if (commandLinePath) {
        auto full = FullPath(*commandLinePath);
        if (!full || full->size() > kMaxSettingsPath) {
            Log::Error(5134, {*commandLinePath});
            return false;
        }
        path = *full;
    } else {
        auto fallback = DefaultSettingsPath();
        if (!fallback) {
            return false;
        }
        path = *fallback;
    }
    g_settings.m_iniPath = path;

    if (!PathExists(path) || IsDirectory(path)) {
        BoxAnswer answer = MessageCatalogue::AskBox(5160, kConfirmationTitle, BoxButtons::OkCancel,
                                                    BoxIcon::Information, BoxAnswer::Ok, {path});
        if (answer != BoxAnswer::Ok) {
            return false;
        }
        CreateDirectories(ParentFolder(path));
        CreateFirstSettingsFile(path);
        g_settings.m_dirty = true;  // the first exit writes a complete file
    }
    if (!HoldSettingsFile()) {
        if (!IsSettingsFileHeldElsewhere()) {
            Log::Error(5134, {path});
        } else if (!RingDoorbell(WindowDoorbellName(path))) {
            Log::Error(5198, {path});  // a copy without a window, or one that does not answer
        } else if (sayWhenRaised) {
            MessageCatalogue::AskBox(5205, kNotificationTitle, BoxButtons::Ok, BoxIcon::Information,
                                     BoxAnswer::Ok, {path});
        }
        return false;
    }
    return true;
}

void LoadSettings() {
    ReleaseSettingsFile();
    Log::Info(5113, {g_settings.m_iniPath});
    IniFile file = IniFile::Load(g_settings.m_iniPath);
    ReadSettingsKeys(file);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    LoadListFiles(g_settings.m_iniPath);
    LoadSafeClsids(g_settings.m_iniPath);
    PrepareHttpsInspection();
    HoldSettingsFile();
    RememberListFiles();
    PublishSettings();
    PublishRandomProxies();
}

void StartServices(bool trayAvailable) {
    Log::Info(5112);
    LoadSettings();
    if ((g_settings.m_viaPpp || g_settings.m_watchPpp) && !DialupSourceReadable()) {
        Log::Info(5132);
    }
    if (!trayAvailable) {
        Log::Info(5133);
    }
    if (g_settings.m_watchPpp) {
        SetListenerIdleTask(PollDialup);
    }
    StartListener();
}

bool StartListener() {
    ++g_appState.m_listenerStarts;
    if (!StartDetachedThread(Listener)) {
        TheDesktop().ShowBox(BoxRequest{kErrorTitle, "Can't start thread!", BoxIcon::Warning,
                                        BoxButtons::Ok, BoxAnswer::Ok});
        return false;
    }
    return true;
}

bool StopServer(bool forExit, bool askUser, const std::function<void()>& betweenPasses) {
    if (askUser && g_serverState.m_threadCount.load() > 1) {
        BoxAnswer answer = MessageCatalogue::AskBox(5162, kConfirmationTitle, BoxButtons::OkCancel,
                                                    BoxIcon::Information, BoxAnswer::Cancel);
        if (answer != BoxAnswer::Ok) {
            return false;
        }
    }
    g_serverState.m_running = false;
    int pass = 1;
    for (; pass <= kStopPasses; ++pass) {
        SleepMs(kStopPassMs);
        if (betweenPasses) {
            betweenPasses();
        }
        if (g_serverState.m_threadCount.load() == 0) {
            break;
        }
        if (pass == kCloseClientsPass) {
            CloseAllClients();
        }
    }
    // No client thread puts one back once the server has stopped running.
    g_serverPool.Clear();
    if (pass > kStopPasses && !forExit) {
        MessageCatalogue::AskBox(5163, kWarningTitle, BoxButtons::Ok, BoxIcon::Information);
    }
    return true;
}

void ShutDown() {
    if (Log::IsFileOpen()) {
        Log::CloseFile();
    }
    SaveSettings();
}

void ResetProcessState() {
    ReleaseSettingsFile();
    Log::CloseFile();
    Log::CloseWindow();
    ResetSettings();
    ResetLists();
    ResetHttpsInspection();
    ResetSafeClasses();
    TheAlertSlot().Free();
    g_cacheClaims.Clear();
    ResetUpstreamState();
    g_appState = AppState{};
    g_dialupWatch = DialupWatch{};
    g_serverState.m_running = true;
    g_serverState.m_reportRequest = false;
    g_statistics.Reset();
    g_recentDecisions.Clear();
}

}  // namespace pexom
