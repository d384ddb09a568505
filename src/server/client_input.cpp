// SPDX-License-Identifier: MIT
#include "server/client_input.h"

#include <ostream>

namespace pexom {

const char* ToString(RequestState value) {
    switch (value) {
        case RequestState::Finished:
            return "Finished";
        case RequestState::ReadingHead:
            return "ReadingHead";
        case RequestState::ForwardingBody:
            return "ForwardingBody";
    }
    return "?";
}

void PrintTo(RequestState value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
