#include "OS.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "private/ThreadRecord.h"

using namespace kernel_private;

status_t
wait_for_fd(int fd, int events, bigtime_t timeout)
{
	if (fd < 0)
		return B_FILE_ERROR;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
	bigtime_t deadline = DeadlineAfter(timeout);
	// A kill or suspend writes to the thread's eventfd after setting its flag,
	// so a wake-up that comes before the poll starts is not lost.
	int wakeFd = ThreadEventFd(*self);
	if (wakeFd < 0)
		return errno_to_status(errno);
	BlockedScope blocked(*self, nullptr, BlockKind::kFd);
	for (;;) {
		if (ShouldStop(*self)) {
			Checkpoint(*self);
			continue;
		}
		struct pollfd fds[2] = {{fd, short(events), 0}, {wakeFd, POLLIN, 0}};
		struct timespec wait;
		struct timespec* waitPointer = nullptr;
		if (deadline != B_INFINITE_TIMEOUT) {
			bigtime_t left = max_c<bigtime_t>(deadline - system_time(), 0);
			wait.tv_sec = left / 1000000;
			wait.tv_nsec = (left % 1000000) * 1000;
			waitPointer = &wait;
		}
		int result = ppoll(fds, 2, waitPointer, nullptr);
		if (result < 0) {
			if (errno == EINTR)
				continue;
			return errno_to_status(errno);
		}
		if ((fds[1].revents & POLLIN) != 0) {
			uint64_t value;
			if (read(wakeFd, &value, sizeof(value)) < 0) {
			}
		}
		if ((fds[0].revents & POLLNVAL) != 0)
			return B_FILE_ERROR;
		// Errors and hang-ups count as ready: the caller's read or write
		// reports them.
		if ((fds[0].revents & (events | POLLERR | POLLHUP)) != 0)
			return B_OK;
		if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline)
			return B_TIMED_OUT;
	}
}
