// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// The dial-up links of this machine, read from the kernel's network interface folder: a link
// is an interface whose name begins with "ppp" and whose flags say it is up.
// PEXOM_SYSFS_NET, when set, names the folder to read in place of /sys/class/net (for tests).
inline constexpr const char* kSysfsNetVariable = "PEXOM_SYSFS_NET";
inline constexpr const char* kDefaultSysfsNet = "/sys/class/net";

// The number of dial-up links that are up; 0 when there are none, when the folder cannot be
// read, or when more than two are up (the check only ever had room for two, and more counts as
// a failed check). Keeps no state and allocates nothing, so it may run in every client thread
// for every request.
int IsDialupConnected();

// The interface folder can be listed; without it every check answers 0.
bool DialupSourceReadable();

}  // namespace pexom
