#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EntryRef.h"
#include "File.h"
#include "SupportDefs.h"

// The UIDL store of a POP3 account: the account file's data holds one
// flattened message (what 0) with one string field per message taken, named
// by its UIDL. Readers take the first flattened message and ignore what
// follows it; data that does not unflatten is an empty store. The data is
// always written in place, never by replacing the file, since the account's
// password is keyed by the file's node.
//
// During a check every message is recorded as soon as it is safely filed, by
// appending its field and then patching the message's size and field count:
// a reader sees either the store before or the store after, and a program
// killed in the middle of a check knows what it has taken.
//
// Not thread-safe: the POP client serialises its calls.
class CUIDLStore {
public:
	CUIDLStore() = default;
	~CUIDLStore();
	CUIDLStore(const CUIDLStore&) = delete;
	CUIDLStore& operator=(const CUIDLStore&) = delete;

	// Opens the account file for reading and writing.
	status_t Open(const entry_ref& account);
	void Close();
	bool IsOpen() const { return fFile.InitCheck() == B_OK; }

	// Takes the account for this holder alone, without waiting: false while
	// another check (of this program or another one) has it. Released by
	// Close.
	bool LockAccount();

	// The stored UIDLs with their values: the UIDL itself, or "" for one
	// taken while deleting from the server whose deletion was not confirmed.
	// A store that does not unflatten reads as empty and gives B_BAD_DATA.
	status_t Read(std::unordered_map<std::string, std::string>* entries);

	// Records one UIDL on disk at once (the value "" marks a pending
	// deletion). A UIDL already on disk is left as it is.
	status_t Append(const std::string& uidl, bool deletePending = false);
	// Writes the whole store from the start over the old content.
	status_t Write(const std::vector<std::string>& uidls);

	// Whether the name can be a field name (1 to 255 bytes, no NUL).
	static bool IsStorable(const std::string& uidl);

private:
	status_t _WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries);

	BFile fFile;
	bool fOnDisk = false;     // the data starts with a valid store
	std::string fHeader;      // its first bytes, patched by appends
	uint64 fSize = 0;         // its flattened size
	uint32 fCount = 0;        // its fields
	std::unordered_set<std::string> fNames;  // its field names
	std::vector<std::pair<std::string, std::string>> fEntries;  // the same, in order
};
