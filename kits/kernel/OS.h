#pragma once

#include <ctime>

#include "SupportDefs.h"

// Threads

typedef status_t (*thread_func)(void* data);

#define B_OS_NAME_LENGTH 32

enum {
	B_IDLE_PRIORITY = 0,
	B_LOWEST_ACTIVE_PRIORITY = 1,
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

enum thread_state {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING,
};

struct thread_info {
	thread_id thread;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	thread_state state;
	int32 priority;
	sem_id sem;  // the semaphore it waits on, or -1
};

// A spawned thread does not run until it is resumed. Priorities are hints.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);

// Starts a new thread, wakes a suspended one, cancels a suspend that has not
// acted yet, or, for a running thread, is remembered so that its next suspend
// returns at once.
status_t resume_thread(thread_id thread);

// Suspends a thread at its next kit call (every blocking or looping kit call:
// snooze, acquire_sem, socket and file I/O, attribute calls, looper queue
// waits). Suspending the calling thread blocks it at once.
status_t suspend_thread(thread_id thread);

// Ends a thread at its next kit call by unwinding its stack: destructors run
// and RAII locks are released. Killing the calling thread unwinds at once.
// Only threads made by spawn_thread can be killed.
status_t kill_thread(thread_id thread);

// Waits for a thread to end and gives its return value (B_INTERRUPTED for a
// killed thread). A thread not yet started is started first.
status_t wait_for_thread(thread_id thread, status_t* returnValue);

// The calling thread (name null) or the first live thread of that name.
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* name);
status_t set_thread_priority(thread_id thread, int32 priority);
status_t get_thread_info(thread_id thread, thread_info* info);

// Ends the calling kit thread with the given return value, unwinding its stack.
[[noreturn]] void exit_thread(status_t returnValue);

// Semaphores

#define B_CAN_INTERRUPT 0x01
#define B_DO_NOT_RESCHEDULE 0x02
#define B_CHECK_PERMISSION 0x04
#define B_TIMEOUT 0x08
#define B_RELATIVE_TIMEOUT 0x08
#define B_ABSOLUTE_TIMEOUT 0x10

sem_id create_sem(int32 count, const char* name);
// Waiters on a deleted semaphore return B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_RELATIVE_TIMEOUT the time-out is in microseconds from now (0 polls:
// B_WOULD_BLOCK); with B_ABSOLUTE_TIMEOUT it is a system_time() value.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);

// Time

// Sleeps at least the given microseconds; a kit call (suspend and kill act here).
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time, int timeBase);
#define B_SYSTEM_TIMEBASE 0

// Microseconds on a monotonic clock.
bigtime_t system_time();
// Seconds and microseconds since the epoch.
uint32 real_time_clock();
bigtime_t real_time_clock_usecs();

// Interface to the other kits' blocking calls

// The point at which a pending suspend or kill of the calling thread acts.
// Every kit call that blocks or loops calls it.
void thread_checkpoint();

// Waits until fd is ready for the poll(2) events given (POLLIN, POLLOUT) or the
// time-out passes; a kit call, so a kill or suspend of the waiting thread acts
// at once. Returns B_OK when ready, B_TIMED_OUT, or an error.
status_t wait_for_fd(int fd, int events, bigtime_t timeout = B_INFINITE_TIMEOUT);

// While one lives on the calling thread, a kill of that thread waits (its
// blocking calls wait normally) until the last one ends; suspends still act.
// For blocking kit calls in destructors and other code that must not unwind.
class BCheckpointDeferral {
public:
	BCheckpointDeferral();
	~BCheckpointDeferral();
	BCheckpointDeferral(const BCheckpointDeferral&) = delete;
	BCheckpointDeferral& operator=(const BCheckpointDeferral&) = delete;
};
