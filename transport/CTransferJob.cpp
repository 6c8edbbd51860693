/*
 * Runs one transfer request on a thread of its own and reports each step to the job row. Start
 * spawns the thread, _tStartJob sorts the request into selected items or a whole folder, and
 * _TransferItems picks the source, announces the count and hands the items one by one to _Move,
 * _Copy or _Import. New files are built under a working name and renamed afterwards, and a name
 * already taken leads to another try with a unique one. Other threads steer the job through
 * fStopRequested and fPaused; the stop flag is looked at between items.
 */
#include "CTransferJob.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "CPreferences.h"
#include "Constants.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "Handler.h"
#include "MessageFileName.h"
#include "Node.h"
#include "TransportDefs.h"
#include "Utilities.h"

namespace {

// Files are copied piece by piece through one buffer of this size, so a large message does not
// need as much memory as it has bytes.
const size_t kCopyChunk = 256 * 1024;
const char* const kCopyBase = "email_";

// A new empty file in the folder under base, or under the first free
// "base N" when base is taken.
status_t
CreateUnique(BDirectory* target, const char* base, BFile* file, entry_ref* ref)
{
	// Creating the file is itself the test for a free name. If another program takes the unique
	// name before CreateFile gets to it, the loop simply asks for the next one. GetNewUniqueName
	// returns an array that has to be deleted here.
	std::string name = base;
	for (;;) {
		status_t status = target->CreateFile(name.c_str(), file, true);
		if (status == B_OK)
			return BEntry(target, name.c_str()).GetRef(ref);
		if (status != B_FILE_EXISTS)
			return status;
		char* unique = GetNewUniqueName(*target, base);
		name = unique;
		delete[] unique;
	}
}

// Renames within its folder, without overwriting.
status_t
RenameUnique(BEntry* entry, BDirectory* target, const char* name)
{
	// The loop goes on only while the name is taken; any other error is returned and the entry
	// keeps its old name.
	status_t status = entry->Rename(name, false);
	while (status == B_FILE_EXISTS) {
		char* unique = GetNewUniqueName(*target, name);
		status = entry->Rename(unique, false);
		delete[] unique;
	}
	return status;
}

// Every attribute with its name, type and exact bytes.
status_t
CopyAttributes(BNode* source, BNode* target)
{
	// An attribute whose info or value cannot be read in full is passed over, while a failed write
	// ends the copying with an error.
	char name[B_ATTR_NAME_LENGTH];
	std::vector<char> value;
	source->RewindAttrs();
	while (source->GetNextAttrName(name) == B_OK) {
		attr_info info;
		if (source->GetAttrInfo(name, &info) != B_OK)
			continue;
		// At least one byte is kept so that data() is a usable pointer for an empty attribute,
		// which is still written, with length 0.
		value.resize(info.size > 0 ? (size_t)info.size : 1);
		ssize_t read = source->ReadAttr(name, info.type, 0, value.data(), (size_t)info.size);
		if (read != (ssize_t)info.size)
			continue;
		ssize_t written = target->WriteAttr(name, info.type, 0, value.data(), (size_t)info.size);
		// A short write carries no error code of its own and is reported as a full device.
		if (written != (ssize_t)info.size)
			return written < 0 ? (status_t)written : B_DEVICE_FULL;
	}
	return B_OK;
}

void
CopyStringField(const BMessage& record, const char* field, BNode* node)
{
	// A field the record lacks leaves the attribute unset instead of writing an empty one.
	const char* value;
	if (record.FindString(field, &value) == B_OK)
		WriteStringAttribute(node, field, value);
}

void
CopyInt32Field(const BMessage& record, const char* field, BNode* node)
{
	int32 value;
	if (record.FindInt32(field, &value) == B_OK)
		WriteInt32Attribute(node, field, value);
}

}  // namespace

CTransferJob::CTransferJob(const BMessage* request, BHandler* statusTarget)
	: fRequest(*request),
	  fStatusTarget(statusTarget)
{
	// A handler without a looper cannot receive messages; the messenger then stays invalid and
	// _Send drops the reports.
	if (statusTarget != nullptr && statusTarget->Looper() != nullptr)
		fStatusMessenger = BMessenger(statusTarget);
}

CTransferJob::~CTransferJob()
{
	// Stop has to come first: it also wakes a paused thread, which Wait would otherwise wait for
	// without end. The thread uses this object, so it must have ended before the members go.
	Stop();
	Wait();
}

bool
CTransferJob::IsTransfer(uint32 what)
{
	switch (what) {
		case MSG_MOVE_MESSAGES:
		case MSG_COPY_MESSAGES:
		case MSG_DELETE_MESSAGES:
		case MSG_MOVE_ALL_MESSAGES:
		case MSG_COPY_ALL_MESSAGES:
		case MSG_EMPTY_FOLDER:
			return true;
		default:
			return false;
	}
}

status_t
CTransferJob::Start()
{
	// fThread keeps its value after the thread has ended, so one object runs one transfer. After a
	// failed spawn it is negative, which the other methods take as no thread.
	if (fThread >= 0)
		return B_NOT_ALLOWED;
	fThread = spawn_thread(_tStartJob, "Moving_And_Copying_Stuff", B_LOW_PRIORITY, this);
	if (fThread < 0)
		return fThread;
	return resume_thread(fThread);
}

void
CTransferJob::Pause()
{
	if (fThread < 0 || fPaused)
		return;
	fPaused = true;
	suspend_thread(fThread);
}

void
CTransferJob::Resume()
{
	if (fThread < 0 || !fPaused)
		return;
	fPaused = false;
	resume_thread(fThread);
}

void
CTransferJob::Stop()
{
	fStopRequested = true;
	// A paused transfer must run on to see the stop.
	Resume();
}

void
CTransferJob::Wait()
{
	// The job's own thread must not wait for itself, as it would never return.
	if (fThread < 0 || fThread == find_thread(nullptr))
		return;
	status_t result;
	wait_for_thread(fThread, &result);
}

void
CTransferJob::_Send(BMessage* message)
{
	// The send waits without limit while the target's queue is full, so a slow row holds the
	// transfer back instead of missing reports.
	if (fStatusTarget != nullptr && fStatusMessenger.IsValid())
		fStatusMessenger.SendMessage(message, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
}

status_t
CTransferJob::_tStartJob(void* data)
{
	CTransferJob* job = static_cast<CTransferJob*>(data);
	BMessage* request = &job->fRequest;
	switch (request->what) {
		case MSG_MOVE_MESSAGES:
		case MSG_COPY_MESSAGES:
		case MSG_DELETE_MESSAGES:
			request->AddBool("JustSelectedItems", true);
			break;
		case MSG_MOVE_ALL_MESSAGES:
		case MSG_COPY_ALL_MESSAGES:
		case MSG_EMPTY_FOLDER:
			request->AddBool("JustSelectedItems", false);
			break;
		default:
		{
			// An unknown request transfers nothing but still reports its end, since the row is
			// removed on that message.
			BMessage done(MSG_JOB_DONE);
			job->_Send(&done);
			return B_OK;
		}
	}
	job->_TransferItems(request);
	return B_OK;
}

int32
CTransferJob::_TransferItems(BMessage* request)
{
	bool justSelected = request->GetBool("JustSelectedItems", true);
	bool copy = request->what == MSG_COPY_MESSAGES || request->what == MSG_COPY_ALL_MESSAGES;
	bool markRead = false;
	if ((request->what == MSG_DELETE_MESSAGES || request->what == MSG_EMPTY_FOLDER)
		&& gPreferences != nullptr) {
		gPreferences->FindBool(PREF_MARK_MAIL_READ_DELETED, &markRead);
	}

	entry_ref destRef;
	BDirectory target;
	entry_ref sourceRef;
	BDirectory source;
	// The items come from one of three places. A usable SourceRef with JustSelectedItems false
	// means the whole folder; no usable source but IMAPItem records means an import; everything
	// else goes by the listed refs. A request with three records and no source is thus an import
	// with a count of 3.
	bool haveSource = request->FindRef("SourceRef", &sourceRef) == B_OK
		&& source.SetTo(&sourceRef) == B_OK;
	bool wholeFolder = haveSource && !justSelected;
	int32 records = 0;
	type_code type;
	request->GetInfo("IMAPItem", &type, &records);
	bool import = !haveSource && records > 0;
	int32 listed = 0;
	request->GetInfo("refs", &type, &listed);

	// Without a usable target, or with the same folder as source and target, the job goes straight
	// to MSG_JOB_DONE and sends no MSG_JOB_INIT.
	if (request->FindRef("DestRef", &destRef) == B_OK && target.SetTo(&destRef) == B_OK
		&& !(haveSource && sourceRef == destRef)) {
		int32 count = wholeFolder ? source.CountEntries() : import ? records : listed;

		BMessage init(MSG_JOB_INIT);
		init.AddString("Status", "");
		init.AddInt32("TotalCount", count);
		init.AddFloat("MaxValue", (float)count);
		BString to("To: ");
		to << (destRef.name != nullptr ? destRef.name : "");
		init.AddString("To", to);
		BString from("From: ");
		if (import)
			from << "IMAP Server";
		else if (haveSource)
			from << (sourceRef.name != nullptr ? sourceRef.name : "");
		else
			from << "Tracker";
		init.AddString("From", from);
		init.AddBool("ShowWindow", copy || count > 10);
		_Send(&init);

		// The entries are read from the first one, wherever counting them left the directory's
		// position.
		source.Rewind();
		// The stop is tested before an item is fetched, so an item already begun is carried
		// through.
		for (int32 index = 0; !fStopRequested; index++) {
			BEntry entry;
			BMessage record;
			BString name;
			if (import) {
				if (request->FindMessage("IMAPItem", index, &record) != B_OK)
					break;
				name = record.GetString("MAIL:subject", "");
			} else if (wholeFolder) {
				if (source.GetNextEntry(&entry) != B_OK)
					break;
			} else {
				entry_ref ref;
				if (request->FindRef("refs", index, &ref) != B_OK)
					break;
				entry.SetTo(&ref);
			}
			if (!import) {
				char entryName[B_FILE_NAME_LENGTH] = "";
				entry.GetName(entryName);
				name = entryName;
			}

			// Progress is sent before the item is handled and also for folders and missing
			// entries, which are then skipped. The amounts can therefore add up to the count
			// announced, which includes them.
			BMessage progress(MSG_JOB_PROGRESS);
			progress.AddString("Status", name);
			progress.AddFloat("Amount", 1.0f);
			progress.AddInt32("MsgCount", 1);
			_Send(&progress);

			if (import)
				_Import(record, &target);
			else if (entry.Exists() && !entry.IsDirectory()) {
				if (copy)
					_Copy(&entry, &target);
				else
					_Move(&entry, &target, markRead);
			}
		}
	}

	// The last message of the job: the row may delete it once it has it.
	BMessage done(MSG_JOB_DONE);
	_Send(&done);
	return 0;
}

void
CTransferJob::_Move(BEntry* entry, BDirectory* target, bool markRead)
{
	char name[B_FILE_NAME_LENGTH] = "";
	entry->GetName(name);
	// The null name keeps the entry's own name. Only a name clash is tried again; after another
	// error the message stays where it was.
	status_t status = entry->MoveTo(target, nullptr, false);
	while (status == B_FILE_EXISTS) {
		char* unique = GetNewUniqueName(*target, name);
		status = entry->MoveTo(target, unique, false);
		delete[] unique;
	}
	// Also a message that could not be moved is marked.
	if (markRead) {
		BNode node(entry);
		if (node.InitCheck() == B_OK)
			WriteStringAttribute(&node, "MAIL:status", "Read");
	}
}

void
CTransferJob::_Copy(BEntry* entry, BDirectory* target)
{
	char name[B_FILE_NAME_LENGTH] = "";
	entry->GetName(name);
	BFile copy;
	entry_ref copyRef;
	if (CreateUnique(target, kCopyBase, &copy, &copyRef) != B_OK)
		return;

	bool complete = true;
	BFile original(entry, B_READ_ONLY);
	if (original.InitCheck() == B_OK) {
		std::vector<char> chunk(kCopyChunk);
		// A read of 0 is the end of the file and a negative one an error. A file of 600 KB takes
		// reads of 256, 256 and 88 KB when each fills its buffer, then one of 0.
		for (off_t position = 0;;) {
			ssize_t read = original.ReadAt(position, chunk.data(), chunk.size());
			if (read <= 0) {
				complete = read == 0;
				break;
			}
			if (copy.WriteAt(position, chunk.data(), read) != read) {
				complete = false;
				break;
			}
			position += read;
		}
		if (complete)
			complete = CopyAttributes(&original, &copy) == B_OK;
	}
	BEntry copyEntry(&copyRef);
	if (!complete) {
		// A full disk: no half copy is left behind.
		copy.Unset();
		copyEntry.Remove();
		return;
	}
	// The file is closed before it takes the original's name or the first free variant of it.
	copy.Unset();
	RenameUnique(&copyEntry, target, name);
}

void
CTransferJob::_Import(const BMessage& record, BDirectory* target)
{
	BFile file;
	entry_ref ref;
	if (CreateUnique(target, kCopyBase, &file, &ref) != B_OK)
		return;
	BEntry entry(&ref);

	const char* text = nullptr;
	// The terminating NUL is written to the file but not counted in MAIL:content_length: the text
	// "Hi" gives 3 bytes of data and a length of 2. A record without text still becomes a file,
	// with its attributes only.
	if (record.FindString("IMAPText", &text) == B_OK) {
		size_t length = strlen(text);
		if (file.WriteAt(0, text, length + 1) != (ssize_t)(length + 1)) {
			file.Unset();
			entry.Remove();
			return;
		}
		WriteInt32Attribute(&file, "MAIL:content_length", (int32)length);
	}
	for (const char* field : {"MAIL:status", "MAIL:to", "MAIL:from", "MAIL:name",
			"MAIL:subject", "MAIL:reply", "MAIL:cc"}) {
		CopyStringField(record, field, &file);
	}
	CopyInt32Field(record, "MAIL:when", &file);
	CopyInt32Field(record, "MAIL:header_length", &file);
	// These three values are the same for every import and do not come from the record.
	WriteStringAttribute(&file, "MAIL:mime", "1.0");
	WriteStringAttribute(&file, "MAIL:priority", "");
	WriteStringAttribute(&file, "MAIL:recipients", "");
	// The type last, once the message is whole.
	file.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, kEMail_MIME, strlen(kEMail_MIME) + 1);
	file.Unset();

	BString name;
	// The final name is made from the sender's name and the date; a record lacking them passes an
	// empty name and time 0.
	MessageFileName(record.GetString("MAIL:name", ""), (time_t)record.GetInt32("MAIL:when", 0),
		&name);
	RenameUnique(&entry, target, name.String());
}
