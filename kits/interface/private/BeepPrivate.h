#pragma once

namespace BPrivate {

// The display backend routes beep() to the desktop's bell; null restores the
// terminal bell.
void set_beep_hook(void (*hook)());

}  // namespace BPrivate
