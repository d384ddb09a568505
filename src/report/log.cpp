// SPDX-License-Identifier: MIT
#include "report/log.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/files.h"
#include "report/version.h"

namespace pexom {

namespace {

struct LogWindow {
    std::mutex lock;
    bool exists = false;
    std::deque<std::string> lines;
};

struct LogFile {
    std::mutex lock;
    FileHold file;
};

LogWindow g_window;
LogFile g_file;

// The lines of a thread's open batch.
struct PendingLines {
    int depth = 0;
    std::vector<std::string> window;
    std::string file;  // whole lines, each with its line end
};
thread_local PendingLines t_pending;
// A thread that never waits still hands its lines on this often.
constexpr size_t kMaxPendingLines = 64;

std::string Banner(const char* event) {
    LocalTime now = LocalTimeNow();
    char text[160];
    std::snprintf(text, sizeof text, "\r\npexom %.63s %s: %4d/%02d/%02d %2d:%02d:%02d\r\n",
                  std::string(PexomVersion()).c_str(), event, now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

}  // namespace

namespace Log {

void AddListLine(std::string_view text) {
    if (t_pending.depth > 0) {
        t_pending.window.emplace_back(text);
        if (t_pending.window.size() >= kMaxPendingLines) {
            FlushThreadLines();
        }
        return;
    }
    std::lock_guard guard(g_window.lock);
    if (!g_window.exists) {
        return;
    }
    if (g_window.lines.size() >= kWindowLines) {
        g_window.lines.pop_front();
    }
    g_window.lines.emplace_back(text);
    // Shown under the lock, so the front-end sees lines in the order they were added.
    TheDesktop().ShowLogLine(text);
}

void AppendFileLine(std::string_view text) {
    if (t_pending.depth > 0) {
        t_pending.file.append(text);
        t_pending.file += "\r\n";
        if (t_pending.file.size() >= kMaxPendingLines * 128) {
            FlushThreadLines();
        }
        return;
    }
    std::lock_guard guard(g_file.lock);
    if (!g_file.file.IsHeld()) {
        return;
    }
    std::string line(text);
    line += "\r\n";
    g_file.file.Append(line);  // write errors are ignored: the log must never stop the proxy
}

void AddLine(std::string_view text) {
    AddListLine(text);
    AppendFileLine(text);
}

void Info(int number, MessageArgs args) {
    AddListLine(MessageCatalogue::Format(number, args));
}

void InfoAndFile(int number, MessageArgs args) {
    AddLine(MessageCatalogue::Format(number, args));
}

ThreadLineBatch::ThreadLineBatch() {
    ++t_pending.depth;
}

ThreadLineBatch::~ThreadLineBatch() {
    FlushThreadLines();
    --t_pending.depth;
}

void FlushThreadLines() {
    PendingLines& pending = t_pending;
    if (!pending.file.empty()) {
        std::lock_guard guard(g_file.lock);
        if (g_file.file.IsHeld()) {
            g_file.file.Append(pending.file);
        }
        pending.file.clear();
    }
    if (!pending.window.empty()) {
        std::lock_guard guard(g_window.lock);
        if (g_window.exists) {
            for (std::string& line : pending.window) {
                if (g_window.lines.size() >= kWindowLines) {
                    g_window.lines.pop_front();
                }
                g_window.lines.push_back(line);
            }
            TheDesktop().ShowLogLines(pending.window);
        }
        pending.window.clear();
    }
}

void Error(int number, MessageArgs args) {
    // The prefix shares the message's 1023 bytes; Expand cuts at a character boundary.
    std::string prefixed =
        MessageCatalogue::Expand("ERROR: %1", {MessageCatalogue::Format(number, args)});
    std::string_view message =
        std::string_view(prefixed).substr(std::string_view("ERROR: ").size());
    AppendFileLine(prefixed);
    FlushThreadLines();
    TheDesktop().ShowBox(
        BoxRequest{kErrorTitle, message, BoxIcon::Error, BoxButtons::Ok, BoxAnswer::Ok});
    size_t begin = 0;
    while (begin <= prefixed.size()) {
        size_t end = prefixed.find_first_of("\r\n", begin);
        if (end == std::string::npos) {
            end = prefixed.size();
        }
        std::string_view piece = std::string_view(prefixed).substr(begin, end - begin);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            piece.remove_prefix(1);
        }
        if (!piece.empty()) {
            AddListLine(piece);
        }
        begin = end + 1;
    }
}

void OpenFile(const std::string& path) {
    {
        std::lock_guard guard(g_file.lock);
        if (!g_file.file.Acquire(path, FileHold::Mode::WriteAppendExclusive).Failed()) {
            g_file.file.Append(Banner("started"));
            return;
        }
    }
    Info(5135, {path});
}

void CloseFile() {
    std::lock_guard guard(g_file.lock);
    if (g_file.file.IsHeld()) {
        g_file.file.Append(Banner("terminated"));
        g_file.file.Release();
    }
}

bool IsFileOpen() {
    std::lock_guard guard(g_file.lock);
    return g_file.file.IsHeld();
}

void OpenWindow() {
    std::lock_guard guard(g_window.lock);
    g_window.exists = true;
}

void CloseWindow() {
    std::lock_guard guard(g_window.lock);
    g_window.exists = false;
    g_window.lines.clear();
}

std::vector<std::string> WindowLines() {
    std::lock_guard guard(g_window.lock);
    return {g_window.lines.begin(), g_window.lines.end()};
}

}  // namespace Log

}  // namespace pexom
