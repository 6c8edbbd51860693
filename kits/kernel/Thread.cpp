// Threads are pthreads with a record each. Suspend and kill are cooperative:
// they set a flag on the record and wake the thread from whatever kit call
// it blocks in; the thread acts on them at its next checkpoint.

#include "OS.h"

#include <cstring>
#include <string>

#include <unistd.h>

#include "private/ThreadRecord.h"
#include "private/ThreadRegistry.h"

using namespace kernel_private;

namespace {

// A null name becomes "unnamed thread". Longer names are cut to B_OS_NAME_LENGTH - 1 bytes, which
// leaves room for the terminator.
std::string
ThreadName(const char* name)
{
	std::string result = name ? name : "unnamed thread";
	if (result.size() > B_OS_NAME_LENGTH - 1)
		result.resize(B_OS_NAME_LENGTH - 1);
	return result;
}

// pthread_setname_np fails on a longer name instead of shortening it, so the cut is made here.
void
SetNativeName(pthread_t thread, const std::string& name)
{
	// Linux keeps only 15 bytes of a thread's name.
	pthread_setname_np(thread, name.substr(0, 15).c_str());
}

// Wakes target from a wait so it sees the flags just set on it.
void
Wake(ThreadRecord& target)
{
	// Copied under the target's lock so the channel stays alive once that lock is dropped. The
	// channel's own lock is taken only afterwards, so this function never holds both at once.
	std::shared_ptr<WaitChannel> channel;
	int fd;
	{
		std::lock_guard<std::mutex> guard(target.lock);
		target.cond.notify_all();
		channel = target.blockedOn;
		fd = target.eventFd;
	}
	if (channel) {
		std::lock_guard<std::mutex> guard(channel->lock);
		channel->cond.notify_all();
	}
	if (fd >= 0) {
		uint64_t one = 1;
		// A full counter (EAGAIN) is still readable, which is all that matters.
		if (write(fd, &one, sizeof(one)) < 0) {
		}
	}
}

// Body of each spawned pthread. It parks until resume_thread or wait_for_thread moves the state
// out of kNew, or a kill arrives. The function's return value, or the value carried by a
// ThreadUnwind, then goes to Finish as the exit value.
void*
Trampoline(void* argument)
{
	// spawn_thread allocated this handle, and a successful pthread_create passes its ownership
	// here.
	auto* handle = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
	std::shared_ptr<ThreadRecord> record = std::move(*handle);
	delete handle;
	SetCurrentThread(record);
	{
		std::unique_lock<std::mutex> lock(record->lock);
		SetNativeName(pthread_self(), record->name);
		record->cond.wait(lock, [&] {
			return record->state != RunState::kNew || record->killPending.load();
		});
	}
	// Stays the exit value of a thread killed before it started, whose function is never called.
	status_t result = B_INTERRUPTED;
	if (!record->killPending.load()) {
		try {
			result = record->func(record->data);
		} catch (const ThreadUnwind& unwind) {
			result = unwind.value;
		}
	}
	ThreadRegistry::Default().Finish(*record, result);
	SetCurrentThread(nullptr);
	return nullptr;
}

}  // namespace

thread_id
spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
	if (func == nullptr)
		return B_BAD_VALUE;
	auto record = std::make_shared<ThreadRecord>();
	// Marks a thread that runs under Trampoline: kill_thread refuses others, and exit_thread
	// throws only in these.
	record->spawned = true;
	record->func = func;
	record->data = data;
	record->name = ThreadName(name);
	record->priority = priority;
	if (!ThreadRegistry::Default().Add(record))
		return B_NO_MORE_THREADS;

	auto* handle = new std::shared_ptr<ThreadRecord>(record);
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	// Nobody joins these pthreads; wait_for_thread gets the exit value from the record or the
	// registry.
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	int error;
	{
		// Held so that record->pthread is set before anyone reads it.
		std::lock_guard<std::mutex> guard(record->lock);
		error = pthread_create(&record->pthread, &attributes, Trampoline, handle);
	}
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		// No thread started to take over the handle, so it is freed here and the record is
		// unregistered.
		delete handle;
		ThreadRegistry::Default().Remove(record->id);
		return B_NO_MORE_THREADS;
	}
	return record->id;
}

status_t
resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(target->lock);
	switch (target->state) {
		case RunState::kExited:
			return B_BAD_THREAD_ID;
		case RunState::kNew:
			target->state = RunState::kRunning;
			target->cond.notify_all();
			return B_OK;
		case RunState::kRunning:
			break;
	}
	// A served suspension is ended, and one still pending is withdrawn. With neither, a token is
	// left that cancels the next suspend_thread, so a resume that arrives first is not lost. The
	// token is a flag: two early resumes cancel one suspend, not two.
	if (target->suspended) {
		target->suspended = false;
		target->cond.notify_all();
	} else if (target->suspendPending.load()) {
		target->suspendPending = false;
	} else {
		target->resumeToken = true;
	}
	return B_OK;
}

status_t
suspend_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	if (target == self) {
		{
			std::unique_lock<std::mutex> lock(self->lock);
			// A request already made by another thread merges with this one, so a single resume
			// answers both.
			self->suspendPending = false;
			if (self->resumeToken) {
				self->resumeToken = false;
				return B_OK;
			}
			ServeSuspend(*self, lock);
		}
		// A kill that ended the suspension acts now.
		Checkpoint(*self);
		return B_OK;
	}
	{
		std::lock_guard<std::mutex> guard(target->lock);
		if (target->state == RunState::kExited)
			return B_BAD_THREAD_ID;
		// A thread not started yet is as good as suspended.
		if (target->state == RunState::kNew || target->suspended || target->suspendPending.load())
			return B_OK;
		if (target->resumeToken) {
			target->resumeToken = false;
			return B_OK;
		}
		// Only the request is recorded. The caller returns without waiting for the target to stop,
		// and resume_thread can still withdraw it.
		target->suspendPending = true;
	}
	Wake(*target);
	return B_OK;
}

status_t
kill_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	if (!target->spawned)
		return B_NOT_ALLOWED;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	{
		std::lock_guard<std::mutex> guard(target->lock);
		if (target->state == RunState::kExited)
			return B_BAD_THREAD_ID;
		// Set under the lock so that a thread parked in Trampoline cannot miss it between testing
		// its condition and going to sleep.
		target->killPending = true;
	}
	if (target == self) {
		Checkpoint(*self);
		return B_OK;
	}
	Wake(*target);
	return B_OK;
}

status_t
wait_for_thread(thread_id thread, status_t* returnValue)
{
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	// The record has left the registry, but the exit value may still be kept there.
	if (!target) {
		status_t value;
		if (!ThreadRegistry::Default().ExitValue(thread, &value))
			return B_BAD_THREAD_ID;
		if (returnValue != nullptr)
			*returnValue = value;
		return B_OK;
	}
	if (target == self)
		return B_NOT_ALLOWED;
	{
		std::lock_guard<std::mutex> guard(target->lock);
		// Waiting for a thread that was never resumed starts it, as otherwise this wait could go
		// on forever.
		if (target->state == RunState::kNew) {
			target->state = RunState::kRunning;
			target->cond.notify_all();
		}
	}
	// Points at the exit channel but shares ownership of the whole record, which keeps the channel
	// valid for as long as the wait uses it.
	std::shared_ptr<WaitChannel> channel(target, &target->exit);
	status_t value = B_OK;
	// The value is copied on every test, so the copy that counts comes from the test that finds
	// the thread exited.
	WaitOn(*self, channel, BlockKind::kThread, B_INFINITE_TIMEOUT, [&] {
		value = target->exitValue;
		return target->exited;
	});
	if (returnValue != nullptr)
		*returnValue = value;
	return B_OK;
}

thread_id
find_thread(const char* name)
{
	// A null name asks for the calling thread's own id.
	if (name == nullptr)
		return CurrentThread()->id;
	std::shared_ptr<ThreadRecord> found = ThreadRegistry::Default().FindByName(name);
	return found ? found->id : B_NAME_NOT_FOUND;
}

status_t
rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(target->lock);
	if (target->state == RunState::kExited)
		return B_BAD_THREAD_ID;
	// The record keeps the name up to the kit's limit, while the native name may be shorter.
	target->name = ThreadName(name);
	// Under the lock the pthread has not ended: it takes the lock to finish.
	SetNativeName(target->pthread, target->name);
	return B_OK;
}

status_t
set_thread_priority(thread_id thread, int32 priority)
{
	if (priority < B_IDLE_PRIORITY || priority > B_REAL_TIME_PRIORITY)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(target->lock);
	if (target->state == RunState::kExited)
		return B_BAD_THREAD_ID;
	// Success returns the previous priority, not B_OK. The new one is only stored in the record
	// here; no scheduler call is made.
	int32 old = target->priority;
	target->priority = priority;
	return old;
}

status_t
get_thread_info(thread_id thread, thread_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> target = ThreadRegistry::Default().Lookup(thread);
	if (!target)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(target->lock);
	if (target->state == RunState::kExited)
		return B_BAD_THREAD_ID;
	*info = thread_info{};
	info->thread = target->id;
	info->team = getpid();
	// The struct was zeroed above and the last byte is never written, so the name is always
	// terminated.
	strncpy(info->name, target->name.c_str(), sizeof(info->name) - 1);
	info->priority = target->priority;
	info->sem = target->blockSem;
	// Tested before the block kind, so a thread suspended during a sleep or wait reports as
	// suspended. A request not yet served does not count.
	if (target->state == RunState::kNew || target->suspended)
		info->state = B_THREAD_SUSPENDED;
	else if (target->blockKind == BlockKind::kSleep)
		info->state = B_THREAD_ASLEEP;
	else if (target->blockKind != BlockKind::kNone)
		info->state = B_THREAD_WAITING;
	else
		info->state = B_THREAD_RUNNING;
	return B_OK;
}

void
exit_thread(status_t returnValue)
{
	// In a spawned thread the throw runs the destructors of the frames up to Trampoline, which
	// then calls Finish.
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	if (self->spawned)
		throw ThreadUnwind{returnValue};
	// A thread the kit did not start has no trampoline to catch the unwind.
	ThreadRegistry::Default().Finish(*self, returnValue);
	SetCurrentThread(nullptr);
	// Dropped by hand because pthread_exit does not return to this scope.
	self.reset();
	pthread_exit(nullptr);
}
