#pragma once

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {
namespace storage {

class Database;

// The attribute index of the volume's files in the database: each regular file
// (inode, directory, name, size, modification time, change time) and the values
// of its indexed attributes ("BEOS:TYPE" and every fs_create_index name). The
// kit's own changes update it at once; the watcher reports outside changes;
// Reconcile() brings it in line with the disk (at the first query).
class VolumeIndex {
public:
	VolumeIndex(Database& database);

	// Open and reconciled with the disk.
	status_t Ready();
	bool IsIndexed(const char* attribute);
	std::vector<std::string> IndexedNames();

	// The kit wrote or removed (value null) an attribute of a volume file.
	void AttributeChanged(int64 inode, int64 directory, const char* fileName,
		const struct stat& st, const char* attribute, const std::string* value);
	// A file appeared or changed at directory/name; its attributes are read
	// again when its change time differs from the row's (or when forced).
	void Refresh(int64 directory, const std::string& name, bool force = false);
	// The kit made a new file at directory/name. A row its inode already has
	// is a file removed from outside whose notice is still to come.
	void FileCreated(int64 directory, const std::string& name);
	void FileMoved(int64 inode, int64 directory, const std::string& name);
	// The kit removed the file's last link: rows and overflow values go.
	void FileRemoved(int64 inode);
	// The name went from outside; its row (if it was a file) goes.
	int64 NameGone(int64 directory, const std::string& name);

	int64 Lookup(int64 directory, const std::string& name);
	bool Location(int64 inode, int64* directory, std::string* name);

	// The kit's attribute changes are kept and written in one transaction
	// before anything reads the index (and by the watcher when it is idle).
	void FlushPending();
	bool HasPending() const { return fPendingCount.load() > 0; }

	// Files written through the kit since their row was made; their size and
	// time are read again before a query runs.
	void MarkDirty(int64 inode);
	void FlushDirty();

	status_t CreateIndex(const char* name, uint32 type, uint32 flags);
	status_t RemoveIndex(const char* name);
	status_t StatIndex(const char* name, uint32* type, int64* entries, time_t* created);

	status_t Reconcile();
	int64 CountFiles();

private:
	bool _Open();
	void _AddSystemIndices();
	void _AttributeChanged(int64 inode, int64 directory, const char* fileName,
		const struct stat& st, const char* attribute, const std::string* value);
	void _LoadNames();
	void _Upsert(int64 inode, int64 directory, const std::string& name, const struct stat& st);
	void _WriteValue(int64 inode, const char* attribute, const std::string* value);
	void _ReadAttributes(int64 inode, const std::string& realPath, bool clear);
	std::string _RealPath(int64 directory, const std::string& name);

	struct Pending {
		int64 inode;
		int64 directory;
		std::string fileName;
		struct stat st;
		std::string attribute;
		bool removed;
		std::string value;
	};

	void _FlushPending();

	Database& fDatabase;
	std::vector<Pending> fPending;      // guarded by the database lock
	std::atomic<size_t> fPendingCount{0};
	bool fFlushing = false;             // guarded by the database lock
	bool fReconciled = false;           // guarded by the database lock
	bool fNamesLoaded = false;          // guarded by the database lock
	std::set<std::string> fNames;       // guarded by the database lock
	// Names removed from outside whose inode a new file took before their
	// notice came: the notice still reports the inode it had.
	std::map<std::pair<int64, std::string>, int64> fDisplaced;  // guarded by the database lock
	std::mutex fDirtyLock;
	std::unordered_set<int64> fDirty;   // guarded by fDirtyLock
};

int64 stat_ctime(const struct stat& st);

}  // namespace storage
}  // namespace BPrivate
