// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace pexom {

// A doorbell between the processes of one user on this machine: a Unix socket of the abstract
// namespace (no file to leave behind; it goes with its process). The process that opens it
// listens; another that rings learns that it is there. Only calls from this user's processes
// count, on both sides, so another user can neither ring nor answer.
class Doorbell {
  public:
    // Listens on name; IsOpen() is false when that cannot be done (the name is taken, or too
    // long).
    explicit Doorbell(std::string_view name);
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Readable when someone rang: for the front-end's event loop.
    int Fd() const { return m_fd; }
    // Takes every call waiting, never waiting itself; true when one of them came from this
    // user.
    bool TakeRings() const;

  private:
    int m_fd = -1;
};

// Rings the doorbell of name: true when a process of this user listens there.
bool RingDoorbell(std::string_view name);

}  // namespace pexom
