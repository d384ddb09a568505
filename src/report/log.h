// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/message_catalogue.h"

namespace pexom {

// Everything pexom has to say: the log window (the last 512 lines, shown by the front-end
// through the Desktop port) and the optional log file. Every operation may be called from any
// thread; lines of different threads never mix.
namespace Log {

inline constexpr size_t kWindowLines = 512;

void AddListLine(std::string_view text);     // window only
void AppendFileLine(std::string_view text);  // file only, when open
void AddLine(std::string_view text);         // window and file

void Info(int number, MessageArgs args = {});         // window
void InfoAndFile(int number, MessageArgs args = {});  // window and file
// "ERROR: " and the message to the file, the message in an error box, then the prefixed
// message to the window, one line per line of the message.
void Error(int number, MessageArgs args = {});

// The lines a thread adds while a batch is open on it are kept in order and handed on
// together, each still whole, when it flushes: one write for the window's user and one for the
// file instead of one per line. The batch flushes before every platform wait of its thread (a
// send to a slow peer, a connect, a poll with a time-out). Lines of threads without a batch go
// out at once.
class ThreadLineBatch {
  public:
    ThreadLineBatch();
    ~ThreadLineBatch();  // flushes
    ThreadLineBatch(const ThreadLineBatch&) = delete;
    ThreadLineBatch& operator=(const ThreadLineBatch&) = delete;
};
// Hands on the lines of this thread's batch, if any: before the thread asks the user or waits
// outside the platform's calls.
void FlushThreadLines();

// Opens the log file for appending, denying other writers, and writes the start banner; on
// failure logs 5135 and carries on without a file.
void OpenFile(const std::string& path);
// Writes the end banner and closes the file; nothing reaches the file afterwards.
void CloseFile();
bool IsFileOpen();

// The log window exists from the main window's creation to its destruction; lines added
// outside that time are dropped.
void OpenWindow();
void CloseWindow();
std::vector<std::string> WindowLines();

}  // namespace Log

}  // namespace pexom
