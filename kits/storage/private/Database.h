#pragma once

#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SupportDefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace BPrivate {
namespace storage {

// The volume's SQLite database in the hidden folder: the attribute index (derived
// data, rebuilt by a scan when lost) and the overflow store of attribute values
// the file system refuses for their size. One connection per process, behind
// Lock(); statements are prepared once and cached.
class Database {
public:
	Database(const std::string& realPath);
	~Database();

	// Opens (or recovers) the database; B_OK when usable.
	status_t Open();
	bool IsOpen() const { return fDB != nullptr; }
	// True once after the database had to be made anew (index to rebuild).
	bool TakeCreatedFresh();

	std::recursive_mutex& Lock() { return fLock; }

	// A cached statement, reset and unbound; null on error. Lock held.
	sqlite3_stmt* Statement(const char* sql);
	bool Exec(const char* sql);
	bool Begin();
	bool Commit();
	void Rollback();
	// The statements made while one lives form one transaction: a commit is
	// a good part of a small change's cost. Inside a transaction already, it
	// joins that one. Lock held for its life.
	class Batch {
	public:
		explicit Batch(Database& database);
		~Batch();
		Batch(const Batch&) = delete;
		Batch& operator=(const Batch&) = delete;

	private:
		Database& fDatabase;
		bool fOwn = false;
	};
	sqlite3* Handle() const { return fDB; }
	// Notes a failed step; a corrupt database is moved aside at the next Open.
	void CheckResult(int rc);

	// Overflow store. Values include their 4-byte type prefix.
	status_t ReadOverflow(int32 dev, int64 ino, const char* name, std::string* value);
	status_t WriteOverflow(int32 dev, int64 ino, bool inVolume, const char* name,
		const std::string& value);
	bool RemoveOverflow(int32 dev, int64 ino, const char* name);  // true when a row went
	void RemoveAllOverflow(int32 dev, int64 ino);
	void OverflowNames(int32 dev, int64 ino, std::vector<std::string>* names);
	int64 CountOverflow();

private:
	bool _MayHaveOverflow(int32 dev, int64 ino);
	status_t _OpenFile();
	void _MoveAside(const char* why);
	void _CloseHandle();

	std::string fPath;
	std::recursive_mutex fLock;
	sqlite3* fDB = nullptr;                                   // guarded by fLock
	std::unordered_map<std::string, sqlite3_stmt*> fStatements;  // guarded by fLock
	bool fCorrupt = false;
	bool fCreatedFresh = false;
	// The nodes that may have overflow rows, so that the common case (none)
	// costs no statement; reloaded when another process changed the database.
	std::set<std::pair<int32, int64>> fOverflowNodes;  // guarded by fLock
	bool fOverflowLoaded = false;                       // guarded by fLock
	int64 fDataVersion = -1;                            // guarded by fLock
	bigtime_t fDataVersionChecked = 0;                  // guarded by fLock
	static const bigtime_t kDataVersionAge = 50000;
};

}  // namespace storage
}  // namespace BPrivate
