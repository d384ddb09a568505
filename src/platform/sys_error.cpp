// SPDX-License-Identifier: MIT
#include "platform/sys_error.h"

#include <cerrno>
#include <cstring>

namespace pexom {

std::string SysError::Text() const {
    if (!Failed()) {
        return {};
    }
    std::string text = call;
    text += "() failed: ";
    text += std::strerror(code);
    return text;
}

SysError SysError::FromErrno(const char* failedCall) {
    return SysError{failedCall, errno};
}

}  // namespace pexom
