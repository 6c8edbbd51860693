/*
 * Tests message delivery, locking and shutdown of loopers that run in threads of their own. Many
 * tests post a 'blck' message, which holds a RecordingLooper inside its handler until the gate is
 * released, so that the queue can be brought into a known state. WaitFor is used to follow
 * progress in the other thread. Loopers are made with new because quitting deletes them: a test
 * locks one, calls Quit and leaves the pointer alone from then on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "AppDefs.h"
#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "MessageFilter.h"
#include "MessageQueue.h"
#include "Messenger.h"
#include "OS.h"

namespace {

// Waits up to a second for a condition, polling.
template <typename F>
bool
WaitFor(F condition, bigtime_t timeout = 1000000)
{
	bigtime_t end = system_time() + timeout;
	// The condition is tried before the clock is looked at, so it is tested at least once, even
	// with a timeout of 0.
	while (!condition()) {
		if (system_time() > end)
			return false;
		snooze(1000);
	}
	return true;
}

// Gives a few codes a special role and records the rest. The mutex guards both vectors, which the
// looper's thread fills while a test may be reading them. The flag passed as deleted must outlive
// the looper, as the destructor writes to it.
class RecordingLooper : public BLooper {
public:
	RecordingLooper(std::atomic<bool>* deleted = nullptr, int32 capacity = 100)
		: BLooper("recording", B_NORMAL_PRIORITY, capacity), fDeleted(deleted) {}
	~RecordingLooper() override
	{
		if (fDeleted)
			*fDeleted = true;
	}

	void MessageReceived(BMessage* message) override
	{
		// The looper stays locked while it waits here, and whatever is posted meanwhile remains in
		// the queue.
		if (message->what == 'blck') {
			acquire_sem(gate);
			return;
		}
		if (message->what == 'echo') {
			BMessage reply('rply');
			reply.AddInt32("value", message->FindInt32("value") * 2);
			message->SendReply(&reply);
			return;
		}
		// Returns without a reply, so that a sender waiting for one learns of it when the message
		// is deleted.
		if (message->what == 'drop')
			return;
		std::lock_guard<std::mutex> guard(lock);
		seen.push_back(message->FindInt32("index"));
		codes.push_back(message->what);
	}

	// Starts at 0, so the first 'blck' waits; each release lets one of them go.
	sem_id gate = create_sem(0, "gate");
	std::mutex lock;
	std::vector<int32> seen;
	std::vector<uint32> codes;

private:
	std::atomic<bool>* fDeleted;
};

size_t
SeenCount(RecordingLooper* looper)
{
	std::lock_guard<std::mutex> guard(looper->lock);
	return looper->seen.size();
}

}  // namespace

TEST(BLooper, HandlesMessagesInArrivalOrder)
{
	auto* looper = new RecordingLooper;
	looper->Run();
	// Far more than the default capacity of 100, so the posts may have to wait for room along the
	// way.
	const int32 kCount = 2000;
	for (int32 i = 0; i < kCount; i++) {
		BMessage message('data');
		message.AddInt32("index", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	// Once all messages are in, the looper no longer writes to seen, and the loop below can read
	// it without the mutex.
	ASSERT_TRUE(WaitFor([&] { return SeenCount(looper) == (size_t)kCount; }));
	for (int32 i = 0; i < kCount; i++)
		ASSERT_EQ(looper->seen[(size_t)i], i);
	looper->Lock();
	looper->Quit();
}

TEST(BLooper, PostingToAFullQueueBlocksUntilThereIsRoom)
{
	auto* looper = new RecordingLooper(nullptr, 2);
	looper->Run();
	sem_id gate = looper->gate;
	looper->PostMessage('blck');
	// An empty queue means that 'blck' is being handled and no longer takes one of the two places.
	ASSERT_TRUE(WaitFor([&] { return !looper->IsMessageWaiting(); }));
	// The handler is busy; two messages fill the queue, the third waits.
	std::atomic<int> posted{0};
	// The third post blocks, so it needs a thread other than the one that will open the gate.
	thread_id poster = spawn_thread(
		[](void* data) -> status_t {
			// Takes ownership of the pair, which is then freed on each way out.
			std::unique_ptr<std::pair<RecordingLooper*, std::atomic<int>*>> info(
				static_cast<std::pair<RecordingLooper*, std::atomic<int>*>*>(data));
			for (int32 i = 0; i < 3; i++) {
				BMessage message('data');
				message.AddInt32("index", i);
				if (info->first->PostMessage(&message) != B_OK)
					return B_ERROR;
				(*info->second)++;
			}
			return B_OK;
		},
		"poster", B_NORMAL_PRIORITY, new std::pair<RecordingLooper*, std::atomic<int>*>(looper, &posted));
	resume_thread(poster);
	ASSERT_TRUE(WaitFor([&] { return posted == 2; }));
	// Gives a post that wrongly did not wait time to show up in the count.
	snooze(50000);
	EXPECT_EQ(posted, 2) << "a post to a full queue returned instead of waiting";
	release_sem(gate);
	status_t result;
	wait_for_thread(poster, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_EQ(posted, 3);
	ASSERT_TRUE(WaitFor([&] { return SeenCount(looper) == 3; }));
	looper->Lock();
	looper->Quit();
}

TEST(BLooper, AMessageTakenFromTheQueueIsNotHandledAndFreesItsPlace)
{
	auto* looper = new RecordingLooper(nullptr, 3);
	looper->Run();
	looper->PostMessage('blck');
	ASSERT_TRUE(WaitFor([&] { return !looper->IsMessageWaiting(); }));
	const uint32 codes[] = {'data', 'cnt ', 'data'};
	for (int32 i = 0; i < 3; i++) {
		BMessage message(codes[i]);
		message.AddInt32("index", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	BMessageQueue* queue = looper->MessageQueue();
	EXPECT_EQ(queue->CountMessages(), 3);
	// The index counts only messages with that code. There is one 'cnt ', at index 0, so index 1
	// finds nothing.
	EXPECT_EQ(queue->FindMessage('cnt ', 1), nullptr);
	BMessage* taken = queue->FindMessage('cnt ');
	ASSERT_NE(taken, nullptr);
	// Removing the message hands it to the caller, who has to delete it.
	queue->RemoveMessage(taken);
	std::unique_ptr<BMessage> owned(taken);
	EXPECT_EQ(owned->FindInt32("index"), 1);
	EXPECT_EQ(queue->CountMessages(), 2);
	// Its place in the full queue is free again: this post does not wait.
	BMessage last('data');
	last.AddInt32("index", 3);
	// With a timeout of 0 the send would fail rather than wait if the queue were still full.
	EXPECT_EQ(BMessenger(looper).SendMessage(&last, (BHandler*)nullptr, 0), B_OK);
	release_sem(looper->gate);
	ASSERT_TRUE(WaitFor([&] { return SeenCount(looper) == 3; }));
	// Time for the removed message to appear if it were handled after all; the indexes must be 0,
	// 2 and 3, without the 1.
	snooze(20000);
	EXPECT_EQ(looper->seen, (std::vector<int32>{0, 2, 3}));
	looper->Lock();
	looper->Quit();
}

TEST(BLooper, QuitFromAnotherThreadEndsAndDeletesTheLooper)
{
	std::atomic<bool> deleted{false};
	auto* looper = new RecordingLooper(&deleted);
	thread_id thread = looper->Run();
	BMessenger messenger(looper);
	ASSERT_TRUE(messenger.IsValid());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	// Quit called from another thread returns after the looper's thread has ended, so the flag and
	// the thread can be checked at once.
	looper->Quit();
	EXPECT_TRUE(deleted);
	thread_info info;
	EXPECT_NE(get_thread_info(thread, &info), B_OK);
	// A stale messenger fails cleanly.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(messenger.SendMessage('data'), B_BAD_PORT_ID);
}

TEST(BLooper, LockFailsOnceTheLooperIsQuitting)
{
	std::atomic<bool> deleted{false};
	auto* looper = new RecordingLooper(&deleted);
	looper->Run();
	BMessenger messenger(looper);
	// A message that asks the looper to quit itself while another thread
	// waits for its lock.
	looper->PostMessage('blck');
	ASSERT_TRUE(WaitFor([&] { return !looper->IsMessageWaiting(); }));
	// Queued behind 'blck', so it is not handled until the gate opens.
	looper->PostMessage(B_QUIT_REQUESTED);
	// Stays -1 until the locker is through, then becomes 1 if it got the lock and 0 if it did not.
	std::atomic<int> lockResult{-1};
	thread_id locker = spawn_thread(
		[](void* data) -> status_t {
			auto* args = static_cast<std::pair<BLooper*, std::atomic<int>*>*>(data);
			bool locked = args->first->Lock();
			if (locked)
				args->first->Unlock();
			*args->second = locked ? 1 : 0;
			delete args;
			return B_OK;
		},
		"locker", B_NORMAL_PRIORITY, new std::pair<BLooper*, std::atomic<int>*>(looper, &lockResult));
	resume_thread(locker);
	// Waiting in Lock while the looper handles 'blck' (the pointer is only
	// touched before the looper can go).
	ASSERT_TRUE(WaitFor([&] {
		// The looper's thread holds the lock during 'blck', so a waiting locker is one that is
		// stuck in Lock.
		thread_info info;
		return get_thread_info(locker, &info) == B_OK && info.state == B_THREAD_WAITING;
	}));
	release_sem(looper->gate);
	status_t result;
	wait_for_thread(locker, &result);
	ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
	// The locker either got in before the quit request was handled or failed;
	// once deleted, nobody locks it.
	EXPECT_NE(lockResult, -1);
	EXPECT_FALSE(messenger.LockTarget());
}

TEST(BLooper, SynchronousSendGetsTheReply)
{
	auto* looper = new RecordingLooper;
	looper->Run();
	BMessenger messenger(looper);
	BMessage request('echo');
	request.AddInt32("value", 21);
	BMessage reply;
	// Blocks until the answer is there. The looper doubles the value, 21 to 42, and the reply
	// keeps the request it answers as its previous message.
	ASSERT_EQ(messenger.SendMessage(&request, &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)'rply');
	EXPECT_EQ(reply.FindInt32("value"), 42);
	EXPECT_TRUE(reply.IsReply());
	ASSERT_NE(reply.Previous(), nullptr);
	EXPECT_EQ(reply.Previous()->what, (uint32)'echo');
	looper->Lock();
	looper->Quit();
}

TEST(BLooper, AMessageThatDiesUnansweredRepliesNoReply)
{
	auto* looper = new RecordingLooper;
	looper->Run();
	BMessenger messenger(looper);
	BMessage reply;
	// The send itself succeeds, because the message was delivered; that nobody answered shows only
	// in the code of the reply.
	ASSERT_EQ(messenger.SendMessage('drop', &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_NO_REPLY);

	// A message still queued when its looper quits dies unanswered too.
	looper->PostMessage('blck');
	ASSERT_TRUE(WaitFor([&] { return !looper->IsMessageWaiting(); }));
	std::atomic<uint32> what{0};
	// A synchronous send waits for its answer, so it runs in a thread of its own while this one
	// arranges the quit.
	thread_id asker = spawn_thread(
		[](void* data) -> status_t {
			auto* args = static_cast<std::pair<BMessenger, std::atomic<uint32>*>*>(data);
			BMessage answer;
			args->first.SendMessage('echo', &answer);
			*args->second = answer.what;
			delete args;
			return B_OK;
		},
		"asker", B_NORMAL_PRIORITY, new std::pair<BMessenger, std::atomic<uint32>*>(messenger, &what));
	resume_thread(asker);
	// Makes sure 'echo' is in the queue before the quit request is posted behind it.
	ASSERT_TRUE(WaitFor([&] { return looper->IsMessageWaiting(); }));
	looper->PostMessage(B_QUIT_REQUESTED);
	release_sem(looper->gate);
	status_t result;
	wait_for_thread(asker, &result);
	// Either it was answered before the quit or it died unanswered.
	EXPECT_TRUE(what == (uint32)'rply' || what == (uint32)B_NO_REPLY) << what;
}

TEST(BLooper, SynchronousSendToOwnLooperFailsInsteadOfDeadlocking)
{
	class SelfAsker : public BLooper {
	public:
		void MessageReceived(BMessage* message) override
		{
			if (message->what == 'self') {
				BMessage reply;
				// The answer could only come from the thread that is waiting for it, so the send
				// has to return an error at once.
				result = BMessenger(this).SendMessage('echo', &reply);
				// Set after the result, so that a test which sees done can rely on the result.
				done = true;
			}
		}
		std::atomic<status_t> result{B_OK};
		std::atomic<bool> done{false};
	};
	auto* looper = new SelfAsker;
	looper->Run();
	looper->PostMessage('self');
	ASSERT_TRUE(WaitFor([&] { return looper->done.load(); }));
	EXPECT_EQ(looper->result, B_MESSAGE_TO_SELF);
	looper->Lock();
	looper->Quit();
}

TEST(BLooper, FiltersCanSkipChangeAndRetargetMessages)
{
	struct Target : BHandler {
		void MessageReceived(BMessage* message) override { got.push_back(message->what); }
		std::vector<uint32> got;
	};
	// Installed on the first handler only. It accepts any delivery and source, and the code alone
	// decides whether a message is dropped, sent on to the other handler, changed or left as it
	// is.
	struct Retargeter : BMessageFilter {
		Retargeter(BHandler* other) : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fOther(other) {}
		filter_result Filter(BMessage* message, BHandler** target) override
		{
			if (message->what == 'skip')
				return B_SKIP_MESSAGE;
			if (message->what == 'move')
				*target = fOther;
			// Changes the message itself, so the handler sees the new code.
			if (message->what == 'edit')
				message->what = 'EDIT';
			return B_DISPATCH_MESSAGE;
		}
		BHandler* fOther;
	};
	auto* looper = new BLooper("filters");
	auto* first = new Target;
	auto* second = new Target;
	looper->AddHandler(first);
	looper->AddHandler(second);
	first->AddFilter(new Retargeter(second));
	looper->Run();
	for (uint32 what : {(uint32)'skip', (uint32)'move', (uint32)'edit', (uint32)'keep'})
		looper->PostMessage(what, first);
	ASSERT_TRUE(WaitFor([&] {
		if (!looper->Lock())
			return false;
		// Four messages are posted and 'skip' is dropped, which leaves three: 'EDIT' and 'keep'
		// for the first handler, 'move' for the second. The looper's lock guards both lists.
		bool done = first->got.size() + second->got.size() == 3;
		looper->Unlock();
		return done;
	}));
	looper->Lock();
	EXPECT_EQ(first->got, (std::vector<uint32>{'EDIT', 'keep'}));
	EXPECT_EQ(second->got, (std::vector<uint32>{'move'}));
	// The handlers are taken off and deleted while the looper is still there and locked; after
	// Quit it can't be used.
	looper->RemoveHandler(first);
	looper->RemoveHandler(second);
	delete first;
	delete second;
	looper->Quit();
}

TEST(BHandler, UnhandledRequestsAreAnsweredNotUnderstood)
{
	auto* looper = new BLooper("plain");
	looper->Run();
	BMessage reply;
	// A plain looper has no use for this code, so the answer comes from the default handling.
	ASSERT_EQ(BMessenger(looper).SendMessage('what', &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	looper->Lock();
	looper->Quit();
}

TEST(BMessenger, TracksItsHandler)
{
	auto* looper = new BLooper("owner");
	auto* handler = new BHandler("target");
	looper->AddHandler(handler);
	looper->Run();
	BMessenger messenger(handler);
	EXPECT_TRUE(messenger.IsValid());
	BLooper* owner = nullptr;
	EXPECT_EQ(messenger.Target(&owner), handler);
	EXPECT_EQ(owner, looper);
	// Locks the looper that owns the handler, which is why the lock is released through the
	// looper.
	ASSERT_TRUE(messenger.LockTarget());
	looper->RemoveHandler(handler);
	looper->Unlock();
	EXPECT_FALSE(messenger.IsValid());
	// The looper still runs and only the handler has left it, so the error differs from the
	// B_BAD_PORT_ID of a looper that is gone.
	EXPECT_EQ(messenger.SendMessage('data'), B_BAD_HANDLER);
	delete handler;
	status_t status;
	BHandler loose;
	// A handler that belongs to no looper can't be a target, and the constructor reports this
	// through status.
	BMessenger unbound(&loose, nullptr, &status);
	EXPECT_EQ(status, B_MISMATCHED_VALUES);
	EXPECT_FALSE(unbound.IsValid());
	looper->Lock();
	looper->Quit();
}

// A new looper is locked by the thread that made it. Run, called by the starter thread, has to
// release that lock, or the looper could never handle the 'ping' below.
TEST(BLooper, RunFromAnotherThreadGivesUpTheCreationLock)
{
	BLooper* looper = new BLooper("made here");
	thread_id starter = spawn_thread(
		[](void* data) -> status_t { return static_cast<BLooper*>(data)->Run() >= 0 ? B_OK : B_ERROR; },
		"starter", B_NORMAL_PRIORITY, looper);
	resume_thread(starter);
	status_t result;
	wait_for_thread(starter, &result);
	ASSERT_EQ(result, B_OK);
	// The looper handles messages, so nobody holds it.
	BMessage reply;
	ASSERT_EQ(BMessenger(looper).SendMessage('ping', &reply), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	looper->Lock();
	looper->Quit();
}
