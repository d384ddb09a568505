// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace pexom {

// The window's captions: English in the sources (tr()), the Japanese of translations/
// pexom_ja.ts compiled into the module. The translator installed here follows the message
// catalogue's language at every look-up, so the captions and the messages never differ in
// language; a window shows the language in force when it was made.
void InstallCaptions(QCoreApplication& application);

}  // namespace pexom
