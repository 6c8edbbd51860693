#pragma once

#include <functional>
#include <string>

#include "Directory.h"
#include "EntryRef.h"
#include "File.h"
#include "SupportDefs.h"

// One retrieved message on its way into a mail folder: a hidden temporary
// file (".incoming-<tag>-<process>-<number>.part") that becomes a message file
// only when it is complete, and under its final name only by Rename. The tag
// names the account and the message's UIDL, so that the next check of the
// account knows what a file left by a killed program was. The file is locked
// for as long as this object lives, so that the clean-up of another check (in
// this program or another) never takes a file still being written. An object
// that goes away without Keep (an error, a stopped check) removes its file.
class CIncomingMessage {
public:
	CIncomingMessage() = default;
	~CIncomingMessage();
	CIncomingMessage(const CIncomingMessage&) = delete;
	CIncomingMessage& operator=(const CIncomingMessage&) = delete;

	// Creates a new temporary file in the folder; tag comes from Tag. With
	// lazily the file is made only when the text outgrows what is kept in
	// memory, or by Flush: a small message reaches the disk in one write, on
	// the thread that files it.
	status_t Create(BDirectory* folder, const std::string& tag, bool lazily = false);
	// The tag of a message of an account (its file's node) by its UIDL
	// (empty when the server gave none).
	static std::string Tag(int64 accountNode, const std::string& uidl);
	static uint64 HashUIDL(const std::string& uidl);

	// Buffered: the bytes reach the file in large writes. Once a write has
	// failed (a full disk, say) every later call fails with that status.
	status_t Write(const char* data, size_t length);
	// Writes what is buffered, making the file first if it is not there.
	status_t Flush();
	// The first bytes of the text (up to kHeadSize), kept in memory.
	const std::string& Head() const { return fHead; }
	static const size_t kHeadSize = 64 * 1024;
	status_t Status() const { return fStatus; }
	// Bytes written so far, buffered ones included.
	off_t Size() const { return fSize; }

	// Open for reading and writing; attributes go here.
	BFile& File() { return fFile; }
	const entry_ref& Ref() const { return fRef; }

	// Gives the file its final name in its folder without overwriting: a
	// taken name is followed by a space and the first free number. On B_OK
	// the file is kept and ref (may be null) names it.
	status_t Rename(const char* name, entry_ref* ref);
	// The file is a message file now and stays when this object goes.
	void Keep() { fKeep = true; }
	// Removes the file now.
	void Abandon();

	// The temporary files of retrievals that ended without finishing (a
	// program killed in the middle of a check), those that a live retrieval
	// still holds left alone. RemoveLeftovers removes the incomplete ones of
	// every account; RecoverLeftovers, at the start of an account's check,
	// makes message files of the account's complete ones whose UIDL is
	// recorded (it counts as taken) and removes the others. It returns how
	// many it made message files.
	static void RemoveLeftovers(BDirectory* folder);
	static int32 RecoverLeftovers(BDirectory* folder, int64 accountNode,
		const std::function<bool(uint64 hash)>& isRecorded);
	static bool IsTemporaryName(const char* name);

private:
	status_t _MakeFile();

	BFile fFile;
	entry_ref fRef;
	BDirectory* fFolder = nullptr;
	std::string fTag;
	std::string fHead;
	std::string fBuffer;
	off_t fSize = 0;
	status_t fStatus = B_NO_INIT;
	bool fKeep = false;
	bool fCreated = false;
};
