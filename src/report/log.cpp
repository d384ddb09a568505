// SPDX-License-Identifier: MIT
#include "report/log.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/wait_hook.h"
#include "report/statistics.h"
#include "report/version.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

// What is put in under a lock leaves in the same order, by one thread at a time, with the lock
// dropped meanwhile: 128 client threads never queue behind one thread's write.
class InOrderOutlet {
  public:
    // With held locked and the queue just added to: unless another thread is handing on,
    // hands on everything queued (and what others queue meanwhile) through deliver.
    template <class Queue, class Deliver>
    void HandOn(std::unique_lock<std::mutex>& held, Queue& queue, Deliver deliver) {
        if (m_busy) {
            return;  // that thread takes these too, after its own
        }
        m_busy = true;
        while (!queue.empty()) {
            Queue taken;
            taken.swap(queue);
            held.unlock();
            deliver(taken);
            held.lock();
        }
        m_busy = false;
        m_idle.notify_all();
    }
    // With held locked: waits until no thread is handing on.
    void WaitIdle(std::unique_lock<std::mutex>& held) {
        m_idle.wait(held, [this] { return !m_busy; });
    }

  private:
    bool m_busy = false;
    std::condition_variable m_idle;
};

struct LogWindow {
    std::mutex lock;
    bool exists = false;
    std::deque<std::string> lines;
    std::vector<std::string> toShow;
    InOrderOutlet outlet;
};

struct LogFile {
    std::mutex lock;
    FileHold file;
    std::string toWrite;
    InOrderOutlet outlet;
};

LogWindow g_window;
LogFile g_file;

// The lines of a thread's open batch.
struct PendingLines {
    int depth = 0;
    BeforeWaitHook outerHook = nullptr;  // the thread's hook before its outermost batch
    std::vector<std::string> window;
    std::string file;  // whole lines, each with its line end
};
thread_local PendingLines g_pendingLines;
// A thread that never waits still hands its lines on this often.
constexpr size_t kMaxPendingLines = 64;

// Adds whole lines to the window's model and shows them, in order.
void ShowLines(std::vector<std::string>& lines) {
    std::unique_lock held(g_window.lock);
    if (!g_window.exists) {
        return;
    }
    for (std::string& line : lines) {
        if (g_window.lines.size() >= Log::kWindowLines) {
            g_window.lines.pop_front();
        }
        g_window.lines.push_back(line);
        g_window.toShow.push_back(std::move(line));
    }
    g_window.outlet.HandOn(held, g_window.toShow, [](const std::vector<std::string>& taken) {
        TheDesktop().ShowLogLines(taken);
    });
}

// Appends whole lines, each with its line end, to the file when it is open.
void WriteLines(std::string_view text) {
    std::unique_lock held(g_file.lock);
    if (!g_file.file.IsHeld()) {
        return;
    }
    g_file.toWrite.append(text);
    g_file.outlet.HandOn(held, g_file.toWrite, [](const std::string& taken) {
        // The file is released only once no thread writes (CloseFile waits for that).
        g_file.file.Append(taken);  // write errors are ignored: the log must never stop the proxy
    });
}

std::string Banner(const char* event) {
    LocalTime now = LocalTimeNow();
    char text[160];
    std::snprintf(text, sizeof text, "\npexom %.63s %s: %4d/%02d/%02d %2d:%02d:%02d\n",
                  std::string(PexomVersion()).c_str(), event, now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

}  // namespace

namespace Log {

void AddListLine(std::string_view text) {
    if (g_pendingLines.depth > 0) {
        g_pendingLines.window.emplace_back(text);
        if (g_pendingLines.window.size() >= kMaxPendingLines) {
            FlushThreadLines();
        }
        return;
    }
    std::vector<std::string> line{std::string(text)};
    ShowLines(line);
}

void AppendFileLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    if (g_pendingLines.depth > 0) {
        g_pendingLines.file += line;
        if (g_pendingLines.file.size() >= kMaxPendingLines * 128) {
            FlushThreadLines();
        }
        return;
    }
    WriteLines(line);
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
    if (g_pendingLines.depth++ == 0) {
        // Whatever the thread then waits for, a slow peer above all, its lines go first.
        g_pendingLines.outerHook = SetBeforeWaitHook(&FlushThreadLines);
    }
}

ThreadLineBatch::~ThreadLineBatch() {
    FlushThreadLines();
    if (--g_pendingLines.depth == 0) {
        SetBeforeWaitHook(g_pendingLines.outerHook);
    }
}

void FlushThreadLines() {
    PendingLines& pending = g_pendingLines;
    if (!pending.file.empty()) {
        WriteLines(pending.file);
        pending.file.clear();
    }
    if (!pending.window.empty()) {
        ShowLines(pending.window);
        pending.window.clear();
    }
}

void Error(int number, MessageArgs args) {
    // The prefix shares the message's 1023 bytes; Expand cuts at a character boundary.
    std::string prefixed =
        MessageCatalogue::Expand("ERROR: %1", {MessageCatalogue::Format(number, args)});
    std::string_view message =
        std::string_view(prefixed).substr(std::string_view("ERROR: ").size());
    g_statistics.Add(Statistics::Count::Errors);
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
        std::string_view piece = SkipBlanks(std::string_view(prefixed).substr(begin, end - begin));
        if (!piece.empty()) {
            AddListLine(piece);
        }
        begin = end + 1;
    }
}

void OpenFile(const std::string& path) {
    {
        std::unique_lock held(g_file.lock);
        g_file.outlet.WaitIdle(held);
        if (!g_file.file.Acquire(path, FileHold::Mode::WriteAppendExclusive).Failed()) {
            g_file.file.Append(Banner("started"));
            return;
        }
    }
    Info(5135, {path});
}

void CloseFile() {
    std::unique_lock held(g_file.lock);
    g_file.outlet.WaitIdle(held);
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
    std::unique_lock held(g_window.lock);
    g_window.outlet.WaitIdle(held);
    g_window.exists = false;
    g_window.lines.clear();
    g_window.toShow.clear();
}

std::vector<std::string> WindowLines() {
    std::lock_guard guard(g_window.lock);
    return {g_window.lines.begin(), g_window.lines.end()};
}

}  // namespace Log

}  // namespace pexom
