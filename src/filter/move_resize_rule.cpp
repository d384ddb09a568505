// SPDX-License-Identifier: MIT
#include "filter/move_resize_rule.h"

#include "filter/page_text.h"

namespace pexom {

void ApplyMoveResizeRule(std::span<char> text) {
    for (std::string_view call : {std::string_view(".resizeTo"), std::string_view(".moveTo")}) {
        for (size_t at = FindIn(text, call); at != kNotFound;
             at = FindIn(text, call, at + call.size())) {
            Overwrite(text, at, ";//");
        }
    }
}

}  // namespace pexom
