/*
 * Keeps one process-wide hook in an atomic, so it can be swapped while other threads beep; the
 * result is B_OK even when nothing sounds.
 */
#include "Beep.h"

#include <atomic>
#include <unistd.h>

#include "private/BeepPrivate.h"

namespace {

std::atomic<void (*)()> sBeepHook{nullptr};

}  // namespace

namespace BPrivate {

void
set_beep_hook(void (*hook)())
{
	sBeepHook.store(hook);
}

}  // namespace BPrivate

status_t
beep()
{
	if (void (*hook)() = sBeepHook.load()) {
		hook();
		return B_OK;
	}
	if (isatty(STDERR_FILENO)) {
		ssize_t written = write(STDERR_FILENO, "\a", 1);
		(void)written;
	}
	return B_OK;
}
