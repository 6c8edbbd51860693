/*
 * Keeps database rows for the volume's regular files and their indexed attribute values in step
 * with the disk. Ready() compares everything with the disk once, and later notices update single
 * files; attribute changes are queued first and written in groups. Methods that need the rows go
 * through _Open(), which loads the index names and writes the queue before they look. They hold
 * the database's recursive lock, since they call one another, while the set of dirty inodes has a
 * lock of its own. Rows are keyed by inode, so a rename keeps a file's values.
 */
#include "VolumeIndex.h"

#include <cerrno>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>

#include "AttributeIO.h"
#include "Context.h"
#include "Database.h"
#include "Predicate.h"
#include "StorageRoot.h"
#include "TypeConstants.h"

namespace BPrivate {
namespace storage {

static const char* const kTypeAttribute = "BEOS:TYPE";

// The lookup indices of the index tables (also in the database schema).
static const char* const kIndexSchema =
	"CREATE INDEX IF NOT EXISTS files_location ON files(dir, name);"
	"CREATE INDEX IF NOT EXISTS files_mtime ON files(mtime);"
	"CREATE INDEX IF NOT EXISTS attrs_sval ON attrs(name, sval) WHERE sval IS NOT NULL;"
	"CREATE INDEX IF NOT EXISTS attrs_num ON attrs(name, num) WHERE num IS NOT NULL;";

// Seconds and nanoseconds in one number: 1 s and 5 ns give 1000000005. Rows store it to tell
// whether a file changed since it was last read.
int64
stat_ctime(const struct stat& st)
{
	return (int64)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
}

// These names can be neither created nor removed as indices. The first three are answered from
// columns of the files table, the type attribute from the attrs table.
static bool
_IsBuiltin(const char* name)
{
	return strcmp(name, "name") == 0 || strcmp(name, "size") == 0
		|| strcmp(name, "last_modified") == 0 || strcmp(name, kTypeAttribute) == 0;
}

// A fresh volume has the indices the desktop's own mail system keeps, so that
// queries on the usual message fields do not read every file.
void
VolumeIndex::_AddSystemIndices()
{
	static const struct {
		const char* name;
		uint32 type;
	} kIndices[] = {
		{"MAIL:from", B_STRING_TYPE},
		{"MAIL:to", B_STRING_TYPE},
		{"MAIL:subject", B_STRING_TYPE},
		{"MAIL:status", B_STRING_TYPE},
		{"MAIL:name", B_STRING_TYPE},
		{"MAIL:reply", B_STRING_TYPE},
		{"MAIL:priority", B_STRING_TYPE},
		{"MAIL:when", B_INT32_TYPE},
	};
	// OR IGNORE leaves an index that already exists with its own type and creation time.
	sqlite3_stmt* s = fDatabase.Statement(
		"INSERT OR IGNORE INTO indices(name, type, flags, created) VALUES(?,?,0,?)");
	if (s == nullptr)
		return;
	for (const auto& index : kIndices) {
		sqlite3_bind_text(s, 1, index.name, -1, SQLITE_STATIC);
		sqlite3_bind_int64(s, 2, index.type);
		sqlite3_bind_int64(s, 3, (int64)time(nullptr));
		sqlite3_step(s);
		// The prepared statement is used again for the next entry, and SQLite refuses new bindings
		// until it is reset.
		sqlite3_reset(s);
	}
}

VolumeIndex::VolumeIndex(Database& database)
	: fDatabase(database)
{
}

bool
VolumeIndex::_Open()
{
	if (fDatabase.Open() != B_OK)
		return false;
	// A newly created database has none of the rows the two flags vouch for, so both the names and
	// the comparison with the disk start over.
	if (fDatabase.TakeCreatedFresh()) {
		fReconciled = false;
		fNamesLoaded = false;
		_AddSystemIndices();
	}
	// The names come before the queue, because writing a queued change looks them up to decide
	// whether its value is indexed.
	_LoadNames();
	_FlushPending();
	return true;
}

void
VolumeIndex::FlushPending()
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (fDatabase.Open() == B_OK)
		_FlushPending();
}

void
VolumeIndex::_FlushPending()
{
	// Writing a change can reach FileRemoved() and so _Open() and this method again; the flag
	// stops that inner call from starting a second pass.
	if (fPending.empty() || fFlushing)
		return;
	fFlushing = true;
	std::vector<Pending> pending;
	// The queue is emptied before the work starts, so a change added meanwhile goes into the new
	// queue and does not disturb the loop.
	pending.swap(fPending);
	fPendingCount = 0;
	// A savepoint can be opened inside a transaction that is already running, where a plain BEGIN
	// would fail; it also makes the group one write.
	fDatabase.Exec("SAVEPOINT pending");
	for (const Pending& change : pending) {
		_AttributeChanged(change.inode, change.directory, change.fileName.c_str(), change.st,
			change.attribute.c_str(), change.removed ? nullptr : &change.value);
	}
	fDatabase.Exec("RELEASE pending");
	fFlushing = false;
}

void
VolumeIndex::_LoadNames()
{
	if (fNamesLoaded)
		return;
	fNames.clear();
	// The type attribute is always indexed, without needing a row in the indices table.
	fNames.insert(kTypeAttribute);
	sqlite3_stmt* s = fDatabase.Statement("SELECT name FROM indices");
	// Returning here leaves fNamesLoaded unset, so the next call tries again.
	if (s == nullptr)
		return;
	while (sqlite3_step(s) == SQLITE_ROW)
		fNames.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
	sqlite3_reset(s);
	fNamesLoaded = true;
}

status_t
VolumeIndex::Ready()
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return B_IO_ERROR;
	// A failed comparison leaves fReconciled false, so the next call repeats it instead of
	// answering from partial rows.
	if (!fReconciled) {
		status_t status = Reconcile();
		if (status != B_OK)
			return status;
	}
	FlushDirty();
	return B_OK;
}

bool
VolumeIndex::IsIndexed(const char* attribute)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return false;
	return fNames.count(attribute) != 0;
}

std::vector<std::string>
VolumeIndex::IndexedNames()
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	_Open();
	return std::vector<std::string>(fNames.begin(), fNames.end());
}

std::string
VolumeIndex::_RealPath(int64 directory, const std::string& name)
{
	std::string path;
	// Rows hold only the folder's inode; the registry turns it into a path. With no context or an
	// unknown folder the result is empty, which callers take as not reachable.
	Context* c = existing_context();
	if (c == nullptr || !c->registry.Path(volume_device(), directory, &path))
		return std::string();
	return to_real(path) + "/" + name;
}

void
VolumeIndex::_Upsert(int64 inode, int64 directory, const std::string& name, const struct stat& st)
{
	// Another file that had this name is gone (replaced by a rename).
	sqlite3_stmt* s = fDatabase.Statement(
		"SELECT ino FROM files WHERE dir=? AND name=? AND ino<>?");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, directory);
	sqlite3_bind_text(s, 2, name.c_str(), (int)name.size(), SQLITE_TRANSIENT);
	sqlite3_bind_int64(s, 3, inode);
	// The inodes are gathered first, because FileRemoved() deletes from the table this statement
	// is still reading.
	std::vector<int64> replaced;
	while (sqlite3_step(s) == SQLITE_ROW)
		replaced.push_back(sqlite3_column_int64(s, 0));
	sqlite3_reset(s);
	for (int64 old : replaced)
		FileRemoved(old);

	// A known inode has its row updated in place, which is how a rename or a new size is recorded
	// without touching the file's attribute rows.
	s = fDatabase.Statement(
		"INSERT INTO files(ino, dir, name, size, mtime, ctime) VALUES(?,?,?,?,?,?)"
		" ON CONFLICT(ino) DO UPDATE SET dir=excluded.dir, name=excluded.name,"
		" size=excluded.size, mtime=excluded.mtime, ctime=excluded.ctime");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, inode);
	sqlite3_bind_int64(s, 2, directory);
	sqlite3_bind_text(s, 3, name.c_str(), (int)name.size(), SQLITE_TRANSIENT);
	sqlite3_bind_int64(s, 4, (int64)st.st_size);
	sqlite3_bind_int64(s, 5, (int64)st.st_mtim.tv_sec);
	sqlite3_bind_int64(s, 6, stat_ctime(st));
	fDatabase.CheckResult(sqlite3_step(s));
	sqlite3_reset(s);
}

void
VolumeIndex::_WriteValue(int64 inode, const char* attribute, const std::string* value)
{
	// A null value means the attribute was removed, which is different from an empty value: that
	// one still gets a row.
	if (value == nullptr) {
		sqlite3_stmt* s = fDatabase.Statement("DELETE FROM attrs WHERE ino=? AND name=?");
		if (s == nullptr)
			return;
		sqlite3_bind_int64(s, 1, inode);
		sqlite3_bind_text(s, 2, attribute, -1, SQLITE_TRANSIENT);
		fDatabase.CheckResult(sqlite3_step(s));
		sqlite3_reset(s);
		return;
	}
	type_code type;
	const char* data;
	size_t size;
	split_attr_value(*value, &type, &data, &size);
	QueryValue queryValue = query_value(type, data, size);
	sqlite3_stmt* s = fDatabase.Statement(
		"INSERT OR REPLACE INTO attrs(ino, name, type, num, sval) VALUES(?,?,?,?,?)");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, inode);
	sqlite3_bind_text(s, 2, attribute, -1, SQLITE_TRANSIENT);
	sqlite3_bind_int64(s, 3, type);
	// One of num and sval is filled and the other is NULL: the integer 5 gives num 5 and sval
	// NULL. The partial indices attrs_num and attrs_sval rely on this, as each covers only rows
	// where its column is set.
	if (queryValue.numeric) {
		if (queryValue.isInteger)
			sqlite3_bind_int64(s, 4, queryValue.integer);
		else
			sqlite3_bind_double(s, 4, queryValue.real);
		sqlite3_bind_null(s, 5);
	} else {
		sqlite3_bind_null(s, 4);
		sqlite3_bind_text(s, 5, queryValue.text.data(), (int)queryValue.text.size(),
			SQLITE_TRANSIENT);
	}
	fDatabase.CheckResult(sqlite3_step(s));
	sqlite3_reset(s);
}

void
VolumeIndex::_ReadAttributes(int64 inode, const std::string& realPath, bool clear)
{
	// Only attributes found below are written, so without this step a value since removed from a
	// known file would stay in the table.
	if (clear) {
		sqlite3_stmt* s = fDatabase.Statement("DELETE FROM attrs WHERE ino=?");
		if (s != nullptr) {
			sqlite3_bind_int64(s, 1, inode);
			fDatabase.CheckResult(sqlite3_step(s));
			sqlite3_reset(s);
		}
	}
	int32 device = volume_device();
	for (const std::string& attribute : fNames) {
		std::string value;
		// The file's own attribute wins; the database's overflow store is asked only when the file
		// has none. Other read errors leave the attribute without a new row.
		status_t status = read_xattr_at(realPath.c_str(), attribute.c_str(), &value);
		if (status == B_ENTRY_NOT_FOUND)
			status = fDatabase.ReadOverflow(device, inode, attribute.c_str(), &value);
		if (status == B_OK)
			_WriteValue(inode, attribute.c_str(), &value);
	}
}

void
VolumeIndex::AttributeChanged(int64 inode, int64 directory, const char* fileName,
	const struct stat& st, const char* attribute, const std::string* value)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (fDatabase.Open() != B_OK)
		return;
	// Nothing is written to the tables yet. The change keeps its own copies of the strings and the
	// stat, since it can outlive the caller's.
	Pending change;
	change.inode = inode;
	change.directory = directory;
	change.fileName = fileName != nullptr ? fileName : "";
	change.st = st;
	change.attribute = attribute;
	change.removed = value == nullptr;
	if (value != nullptr)
		change.value = *value;
	fPending.push_back(std::move(change));
	fPendingCount = fPending.size();
	// The queue is normally written by the next method that opens the index; this bound keeps a
	// long run of changes without a query from growing it further.
	if (fPending.size() >= 512)
		_Open();
}

void
VolumeIndex::_AttributeChanged(int64 inode, int64 directory, const char* fileName,
	const struct stat& st, const char* attribute, const std::string* value)
{
	sqlite3_stmt* s = fDatabase.Statement("SELECT 1 FROM files WHERE ino=?");
	bool known = false;
	if (s != nullptr) {
		sqlite3_bind_int64(s, 1, inode);
		known = sqlite3_step(s) == SQLITE_ROW;
		sqlite3_reset(s);
	}
	// The change may have waited while the file was renamed: a row keeps
	// the place the moves gave it, and only a newer state replaces its own.
	if (known) {
		// With a stored ctime of 200, a queued change from 150 updates nothing, while one from 200
		// or 250 replaces the size and times.
		s = fDatabase.Statement(
			"UPDATE files SET size=?, mtime=?, ctime=? WHERE ino=? AND ctime<=?");
		if (s == nullptr)
			return;
		sqlite3_bind_int64(s, 1, (int64)st.st_size);
		sqlite3_bind_int64(s, 2, (int64)st.st_mtim.tv_sec);
		sqlite3_bind_int64(s, 3, stat_ctime(st));
		sqlite3_bind_int64(s, 4, inode);
		sqlite3_bind_int64(s, 5, stat_ctime(st));
		fDatabase.CheckResult(sqlite3_step(s));
		sqlite3_reset(s);
	} else if (directory >= 0) {
		// First sight of this file: all its indexed values, not just this
		// one. Gone from that name since, its move or removal tells.
		std::string path = _RealPath(directory, fileName);
		struct stat now;
		// The name may belong to another file by now, and reading its attributes would store them
		// under the wrong inode.
		if (!path.empty() && lstat(path.c_str(), &now) == 0 && (int64)now.st_ino == inode) {
			// The row gets the stat that came with the change, not the one just read, so a later
			// change still shows as a different ctime in Refresh().
			_Upsert(inode, directory, fileName, st);
			_ReadAttributes(inode, path, true);
		}
	}
	// An attribute without an index still updates the file's row above, but its value is not
	// stored.
	if (fNames.count(attribute) != 0)
		_WriteValue(inode, attribute, value);
}

void
VolumeIndex::Refresh(int64 directory, const std::string& name, bool force)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return;
	Database::Batch batch(fDatabase);
	std::string path = _RealPath(directory, name);
	if (path.empty())
		return;
	struct stat st;
	if (lstat(path.c_str(), &st) != 0) {
		// Renamed or removed since: the notice of that, still to come, says
		// which. Taking the name's file for gone here would drop the values
		// of a file that was only renamed.
		return;
	}
	// A folder, link or other special file now has this name, and only regular files have rows, so
	// the file that had the name before is dropped.
	if (!S_ISREG(st.st_mode)) {
		NameGone(directory, name);
		return;
	}
	int64 inode = (int64)st.st_ino;
	sqlite3_stmt* s = fDatabase.Statement("SELECT ctime FROM files WHERE ino=?");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, inode);
	bool known = sqlite3_step(s) == SQLITE_ROW;
	// Read before _Upsert(), which overwrites the stored ctime and would make every file look
	// unchanged.
	int64 ctime = known ? sqlite3_column_int64(s, 0) : -1;
	sqlite3_reset(s);
	_Upsert(inode, directory, name, st);
	// Setting or removing an extended attribute moves the ctime, so an equal one means the stored
	// values still hold. The force argument reads them again regardless.
	if (!known || force || ctime != stat_ctime(st))
		_ReadAttributes(inode, path, known);
}

void
VolumeIndex::FileMoved(int64 inode, int64 directory, const std::string& name)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return;
	Database::Batch batch(fDatabase);
	std::string path = _RealPath(directory, name);
	struct stat st;
	// The notice may be late. If the name is gone or holds another inode, the row stays as it is
	// and a later notice settles it.
	if (path.empty() || lstat(path.c_str(), &st) != 0 || (int64)st.st_ino != inode)
		return;
	std::string oldName;
	int64 oldDirectory;
	// Asked before _Upsert(), after which the inode would always be known.
	bool known = Location(inode, &oldDirectory, &oldName);
	_Upsert(inode, directory, name, st);
	// A file already known keeps its values through the move. One that came from outside the index
	// has none yet, so they are read here.
	if (!known)
		_ReadAttributes(inode, path, true);
}

void
VolumeIndex::FileRemoved(int64 inode)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return;
	Database::Batch batch(fDatabase);
	for (const char* sql : {"DELETE FROM files WHERE ino=?", "DELETE FROM attrs WHERE ino=?"}) {
		sqlite3_stmt* s = fDatabase.Statement(sql);
		// One statement failing does not keep the other table, or the overflow values, from being
		// cleaned.
		if (s == nullptr)
			continue;
		sqlite3_bind_int64(s, 1, inode);
		fDatabase.CheckResult(sqlite3_step(s));
		sqlite3_reset(s);
	}
	// File systems reuse inode numbers, so overflow values left behind would turn up as attributes
	// of a later file.
	fDatabase.RemoveAllOverflow(volume_device(), inode);
}

// A new file can get the inode number of one just deleted, with the creation notice handled before
// the removal notice. A row already under that number is therefore compared by folder, name and
// ctime before it is kept.
void
VolumeIndex::FileCreated(int64 directory, const std::string& name)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return;
	Database::Batch batch(fDatabase);
	std::string path = _RealPath(directory, name);
	struct stat st;
	if (path.empty() || lstat(path.c_str(), &st) != 0)
		return;
	int64 inode = (int64)st.st_ino;
	int64 oldDirectory = -1;
	std::string oldName;
	int64 oldChange = -1;
	sqlite3_stmt* s = fDatabase.Statement("SELECT dir, name, ctime FROM files WHERE ino=?");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, inode);
	bool located = sqlite3_step(s) == SQLITE_ROW;
	if (located) {
		oldDirectory = sqlite3_column_int64(s, 0);
		const unsigned char* text = sqlite3_column_text(s, 1);
		oldName = text != nullptr ? reinterpret_cast<const char*>(text) : "";
		oldChange = sqlite3_column_int64(s, 2);
	}
	sqlite3_reset(s);
	// The watcher may have made the new file's row already.
	bool itself = located && oldDirectory == directory && oldName == name
		&& oldChange == stat_ctime(st);
	if (located && !itself) {
		// Its rows and overflow values are not the new file's.
		FileRemoved(inode);
		// The map is bounded by dropping it whole. A removal notice whose entry is lost finds no
		// row under the old name and gets -1 from NameGone().
		if (fDisplaced.size() >= 256)
			fDisplaced.clear();
		// If "a" had inode 42 and new file "b" now has it, this records "a" as 42. The late notice
		// for "a" then gets its inode from NameGone() without removing the row of "b".
		fDisplaced[{oldDirectory, oldName}] = inode;
	}
	Refresh(directory, name);
}

int64
VolumeIndex::NameGone(int64 directory, const std::string& name)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	auto displaced = fDisplaced.find({directory, name});
	if (displaced != fDisplaced.end()) {
		int64 inode = displaced->second;
		// An entry answers one notice only; the same name may later be used and removed again.
		fDisplaced.erase(displaced);
		return inode;
	}
	int64 inode = Lookup(directory, name);
	if (inode < 0)
		return inode;
	// The name may be back already, on the same inode: that file stays.
	std::string path = _RealPath(directory, name);
	struct stat st;
	// The caller still learns the inode, but the rows stay because the file is there.
	if (!path.empty() && lstat(path.c_str(), &st) == 0 && (int64)st.st_ino == inode)
		return inode;
	FileRemoved(inode);
	return inode;
}

int64
VolumeIndex::Lookup(int64 directory, const std::string& name)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return -1;
	sqlite3_stmt* s = fDatabase.Statement("SELECT ino FROM files WHERE dir=? AND name=?");
	if (s == nullptr)
		return -1;
	sqlite3_bind_int64(s, 1, directory);
	sqlite3_bind_text(s, 2, name.c_str(), (int)name.size(), SQLITE_TRANSIENT);
	// The column is read before the reset, after which the statement has no current row.
	int64 inode = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
	sqlite3_reset(s);
	return inode;
}

bool
VolumeIndex::Location(int64 inode, int64* directory, std::string* name)
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return false;
	// When the inode has no row, the two outputs are left as the caller set them.
	sqlite3_stmt* s = fDatabase.Statement("SELECT dir, name FROM files WHERE ino=?");
	if (s == nullptr)
		return false;
	sqlite3_bind_int64(s, 1, inode);
	bool found = sqlite3_step(s) == SQLITE_ROW;
	if (found) {
		*directory = sqlite3_column_int64(s, 0);
		// The text belongs to SQLite and is valid only until the reset, so it is copied first.
		name->assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
	}
	sqlite3_reset(s);
	return found;
}

void
VolumeIndex::MarkDirty(int64 inode)
{
	// Uses only the small lock, so marking a file does not wait for a running query or comparison.
	// Repeated marks of one inode count once.
	std::lock_guard<std::mutex> lock(fDirtyLock);
	fDirty.insert(inode);
}

void
VolumeIndex::FlushDirty()
{
	std::unordered_set<int64> dirty;
	{
		std::lock_guard<std::mutex> lock(fDirtyLock);
		// Swapping lets fDirtyLock go before the database lock is taken; files marked from here on
		// wait for the next flush.
		dirty.swap(fDirty);
	}
	if (dirty.empty())
		return;
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return;
	for (int64 inode : dirty) {
		int64 directory;
		std::string name;
		if (!Location(inode, &directory, &name))
			continue;
		std::string path = _RealPath(directory, name);
		struct stat st;
		// A file moved or replaced since it was marked is left to the notice about that.
		if (path.empty() || lstat(path.c_str(), &st) != 0 || (int64)st.st_ino != inode)
			continue;
		// The ctime is deliberately not updated: a fresh one would make Refresh() or Reconcile()
		// take the attributes for already read.
		sqlite3_stmt* s = fDatabase.Statement("UPDATE files SET size=?, mtime=? WHERE ino=?");
		if (s == nullptr)
			return;
		sqlite3_bind_int64(s, 1, (int64)st.st_size);
		sqlite3_bind_int64(s, 2, (int64)st.st_mtim.tv_sec);
		sqlite3_bind_int64(s, 3, inode);
		fDatabase.CheckResult(sqlite3_step(s));
		sqlite3_reset(s);
	}
}

status_t
VolumeIndex::CreateIndex(const char* name, uint32 type, uint32 flags)
{
	if (name == nullptr || name[0] == '\0' || strlen(name) >= 256)
		return B_BAD_VALUE;
	if (_IsBuiltin(name))
		return B_FILE_EXISTS;
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return B_IO_ERROR;
	if (fNames.count(name) != 0)
		return B_FILE_EXISTS;
	// The index and the values of the known files are written in one transaction, so a failure
	// before the commit leaves neither an empty nor a half-filled index.
	if (!fDatabase.Begin())
		return B_IO_ERROR;
	sqlite3_stmt* s = fDatabase.Statement(
		"INSERT INTO indices(name, type, flags, created) VALUES(?,?,?,?)");
	if (s == nullptr) {
		fDatabase.Rollback();
		return B_IO_ERROR;
	}
	sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
	sqlite3_bind_int64(s, 2, type);
	sqlite3_bind_int64(s, 3, flags);
	sqlite3_bind_int64(s, 4, (int64)time(nullptr));
	int rc = sqlite3_step(s);
	sqlite3_reset(s);
	if (rc != SQLITE_DONE) {
		fDatabase.Rollback();
		return B_IO_ERROR;
	}
	// Every file already known gets its value for the new index.
	s = fDatabase.Statement("SELECT ino, dir, name FROM files");
	// The list is complete before any value is written, so the loop below does not run while this
	// statement is open.
	std::vector<std::pair<int64, std::string>> files;
	if (s != nullptr) {
		while (sqlite3_step(s) == SQLITE_ROW) {
			int64 inode = sqlite3_column_int64(s, 0);
			std::string path = _RealPath(sqlite3_column_int64(s, 1),
				reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
			if (!path.empty())
				files.emplace_back(inode, std::move(path));
		}
		sqlite3_reset(s);
	}
	int32 device = volume_device();
	for (auto& [inode, path] : files) {
		std::string value;
		status_t status = read_xattr_at(path.c_str(), name, &value);
		// Same order as in _ReadAttributes(): the file first, then the overflow store.
		if (status == B_ENTRY_NOT_FOUND)
			status = fDatabase.ReadOverflow(device, inode, name, &value);
		if (status == B_OK)
			_WriteValue(inode, name, &value);
	}
	if (!fDatabase.Commit())
		return B_IO_ERROR;
	// Added only after the commit; otherwise a failed creation would leave a name that IsIndexed()
	// reports as present.
	fNames.insert(name);
	return B_OK;
}

status_t
VolumeIndex::RemoveIndex(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (_IsBuiltin(name))
		return B_NOT_ALLOWED;
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return B_IO_ERROR;
	if (fNames.count(name) == 0)
		return B_ENTRY_NOT_FOUND;
	// Both the index and its stored values go. The attributes on the files themselves are not
	// touched, so creating the index again can read them back.
	for (const char* sql : {"DELETE FROM indices WHERE name=?", "DELETE FROM attrs WHERE name=?"}) {
		sqlite3_stmt* s = fDatabase.Statement(sql);
		if (s == nullptr)
			return B_IO_ERROR;
		sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
		fDatabase.CheckResult(sqlite3_step(s));
		sqlite3_reset(s);
	}
	fNames.erase(name);
	return B_OK;
}

status_t
VolumeIndex::StatIndex(const char* name, uint32* type, int64* entries, time_t* created)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return B_IO_ERROR;
	*entries = 0;
	*created = 0;
	// These have no rows in attrs; each file has one name, size and time, so the number of entries
	// is the number of files.
	if (strcmp(name, "name") == 0 || strcmp(name, "size") == 0
		|| strcmp(name, "last_modified") == 0) {
		*type = strcmp(name, "name") == 0 ? B_STRING_TYPE
			: strcmp(name, "size") == 0 ? B_INT64_TYPE : B_INT32_TYPE;
		*entries = CountFiles();
		return B_OK;
	}
	if (fNames.count(name) == 0)
		return B_ENTRY_NOT_FOUND;
	*type = B_STRING_TYPE;
	// The type attribute can be indexed without a row here; then the string type and the zero
	// creation time set above stand.
	sqlite3_stmt* s = fDatabase.Statement("SELECT type, created FROM indices WHERE name=?");
	if (s != nullptr) {
		sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
		if (sqlite3_step(s) == SQLITE_ROW) {
			*type = (uint32)sqlite3_column_int64(s, 0);
			*created = (time_t)sqlite3_column_int64(s, 1);
		}
		sqlite3_reset(s);
	}
	s = fDatabase.Statement("SELECT count(*) FROM attrs WHERE name=?");
	if (s != nullptr) {
		sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
		if (sqlite3_step(s) == SQLITE_ROW)
			*entries = sqlite3_column_int64(s, 0);
		sqlite3_reset(s);
	}
	return B_OK;
}

int64
VolumeIndex::CountFiles()
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return 0;
	sqlite3_stmt* s = fDatabase.Statement("SELECT count(*) FROM files");
	if (s == nullptr || sqlite3_step(s) != SQLITE_ROW)
		return 0;
	int64 count = sqlite3_column_int64(s, 0);
	sqlite3_reset(s);
	return count;
}

namespace {

// A row as it was before the comparison. Those never marked seen belong to files no longer on the
// volume and are removed at the end.
struct KnownFile {
	int64 directory;
	std::string name;
	int64 size;
	int64 mtime;
	int64 ctime;
	bool seen = false;
};

// A regular file found by the walk, with what the workers read of it.
struct FoundFile {
	int64 directory;
	std::string name;
	std::string path;
	struct stat st;
	// Stays false when the file vanished or changed its kind between the walk and the stat; such
	// entries are skipped when writing.
	bool regular = false;
	// True for a new file or one with a different ctime; only then are its attributes read.
	bool changed = false;
	bool known = false;
	std::vector<std::pair<int, std::string>> values;  // index in the names, raw value
	std::vector<int> overflowCandidates;               // names absent from the file
};

// Everything below a folder, inodes only (the hidden folder's own files keep
// their overflow values).
void
_CollectInodes(int dirFd, std::unordered_set<int64>* inodes, int depth)
{
	// On success the stream owns the descriptor and closedir() closes it; on failure it still has
	// to be closed here.
	DIR* dir = fdopendir(dirFd);
	if (dir == nullptr) {
		close(dirFd);
		return;
	}
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		inodes->insert((int64)entry->d_ino);
		// Each level keeps its folder open during the recursion, so the limit bounds both the
		// stack and the open descriptors.
		if (entry->d_type == DT_DIR && depth < 64) {
			int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW
				| O_CLOEXEC);
			if (fd >= 0)
				_CollectInodes(fd, inodes, depth + 1);
		}
	}
	closedir(dir);
}

// The walk: directories by their d_type only, files listed for the workers.
void
_Walk(const std::string& root, int64 rootInode, std::unordered_set<int64>* directories,
	std::vector<FoundFile>* files)
{
	struct Pending {
		int64 inode;
		std::string real;
		int depth;
	};
	// Folders wait on a list instead of in recursive calls, so just one is open at a time however
	// deep the tree is.
	std::vector<Pending> pending;
	pending.push_back({rootInode, root, 0});
	while (!pending.empty()) {
		Pending current = std::move(pending.back());
		pending.pop_back();
		// Noted before the folder is opened, so one that cannot be read still counts as existing
		// and keeps its overflow values.
		directories->insert(current.inode);
		int fd = open(current.real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0)
			continue;
		DIR* dir = fdopendir(fd);
		if (dir == nullptr) {
			close(fd);
			continue;
		}
		while (struct dirent* entry = readdir(dir)) {
			const char* name = entry->d_name;
			if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
				continue;
			// Only the entry directly in the root is the kit's own; the same name deeper down is
			// an ordinary one.
			if (current.depth == 0 && strcmp(name, kHiddenName) == 0)
				continue;
			unsigned char type = entry->d_type;
			int64 inode = (int64)entry->d_ino;
			// Some file systems do not report the type in the listing, so it is asked for.
			// Whatever is neither folder nor regular file becomes DT_LNK here, which the code
			// below passes over.
			if (type == DT_UNKNOWN) {
				struct stat st;
				if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
					continue;
				type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
				inode = (int64)st.st_ino;
			}
			if (type == DT_DIR) {
				if (current.depth < 256)
					pending.push_back({inode, current.real + "/" + name, current.depth + 1});
			} else if (type == DT_REG) {
				FoundFile file;
				file.directory = current.inode;
				file.name = name;
				file.path = current.real + "/" + name;
				files->push_back(std::move(file));
			}
		}
		closedir(dir);
	}
}

// Reads what the index needs of files [begin, end): their stat, and the
// indexed values of those new or changed since their row was made.
void
_ReadFiles(std::vector<FoundFile>* files, size_t begin, size_t end,
	const std::unordered_map<int64, KnownFile>& known, const std::vector<std::string>& xnames)
{
	// Each worker has its own buffer and its own range of files, and only reads the shared map and
	// names, so no lock is needed.
	std::vector<char> buffer(16384);
	for (size_t i = begin; i < end; i++) {
		FoundFile& file = (*files)[i];
		// The size and times come from here, since the walk records only where a file is.
		if (lstat(file.path.c_str(), &file.st) != 0 || !S_ISREG(file.st.st_mode))
			continue;
		file.regular = true;
		auto found = known.find((int64)file.st.st_ino);
		file.known = found != known.end();
		file.changed = !file.known || found->second.ctime != stat_ctime(file.st);
		if (!file.changed)
			continue;
		for (size_t n = 0; n < xnames.size(); n++) {
			// One buffer serves the usual short values without a call for the length first.
			ssize_t length = lgetxattr(file.path.c_str(), xnames[n].c_str(), buffer.data(),
				buffer.size());
			if (length >= 0) {
				file.values.emplace_back((int)n, std::string(buffer.data(), length));
				continue;
			}
			// ERANGE means the value is larger than the buffer, so it is read in full. That call
			// takes the name without "user.", hence the 5: "user.BEOS:TYPE" becomes "BEOS:TYPE".
			// ENODATA is only noted, because the overflow values are in the database, which the
			// workers leave alone.
			if (errno == ERANGE) {
				std::string value;
				if (read_xattr_at(file.path.c_str(), xnames[n].c_str() + 5, &value) == B_OK)
					file.values.emplace_back((int)n, std::move(value));
			} else if (errno == ENODATA)
				file.overflowCandidates.push_back((int)n);
		}
	}
}

}  // namespace

status_t
VolumeIndex::Reconcile()
{
	std::lock_guard<std::recursive_mutex> lock(fDatabase.Lock());
	if (!_Open())
		return B_IO_ERROR;
	std::string root = root_path();
	int32 device = volume_device();

	// Workers compare against this copy of the rows and so need no database access.
	std::unordered_map<int64, KnownFile> known;
	sqlite3_stmt* s = fDatabase.Statement("SELECT ino, dir, name, size, mtime, ctime FROM files");
	if (s == nullptr)
		return B_IO_ERROR;
	while (sqlite3_step(s) == SQLITE_ROW) {
		KnownFile& file = known[sqlite3_column_int64(s, 0)];
		file.directory = sqlite3_column_int64(s, 1);
		file.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
		file.size = sqlite3_column_int64(s, 3);
		file.mtime = sqlite3_column_int64(s, 4);
		file.ctime = sqlite3_column_int64(s, 5);
	}
	sqlite3_reset(s);

	// Both lists share one order: the number a worker stores with a value picks the plain name
	// from the first and the prefixed one from the second.
	std::vector<std::string> names(fNames.begin(), fNames.end());
	std::vector<std::string> xnames;
	for (const std::string& name : names)
		xnames.push_back("user." + name);

	// Walk, then stat and read in parallel; the database is written here only.
	std::unordered_set<int64> directories;
	std::vector<FoundFile> files;
	_Walk(root, root_inode(), &directories, &files);
	size_t workers = std::thread::hardware_concurrency();
	// The system may report 0 when it does not know, which becomes one worker; more than eight are
	// not started.
	workers = workers < 1 ? 1 : workers > 8 ? 8 : workers;
	if (files.size() < 2000)
		workers = 1;
	std::vector<std::thread> threads;
	// Rounded up so that no file is left over: 5001 files for 4 workers give slices of 1251, 1251,
	// 1251 and 1248.
	size_t slice = (files.size() + workers - 1) / (workers > 0 ? workers : 1);
	// Starts at 1 because this thread reads the first slice itself.
	for (size_t w = 1; w < workers; w++) {
		size_t begin = w * slice;
		size_t end = begin + slice < files.size() ? begin + slice : files.size();
		if (begin < end)
			threads.emplace_back(_ReadFiles, &files, begin, end, std::cref(known), std::cref(xnames));
	}
	_ReadFiles(&files, 0, slice < files.size() ? slice : files.size(), known, xnames);
	// The results are used only after each worker has finished, so the rest runs without sharing.
	for (std::thread& thread : threads)
		thread.join();

	// With no overflow values at all, the lookups for each absent attribute are skipped.
	bool anyOverflow = fDatabase.CountOverflow() > 0;
	bool cold = known.empty();
	if (!fDatabase.Begin())
		return B_IO_ERROR;
	if (cold) {
		// A first build: the lookup indices are made once, after the rows.
		fDatabase.Exec("DROP INDEX IF EXISTS files_location; DROP INDEX IF EXISTS files_mtime;"
			" DROP INDEX IF EXISTS attrs_sval; DROP INDEX IF EXISTS attrs_num;");
	}
	sqlite3_stmt* insertFile = fDatabase.Statement(
		"INSERT OR REPLACE INTO files(ino, dir, name, size, mtime, ctime) VALUES(?,?,?,?,?,?)");
	for (FoundFile& file : files) {
		if (!file.regular)
			continue;
		int64 inode = (int64)file.st.st_ino;
		if (file.known) {
			KnownFile& row = known[inode];
			// Hard links share an inode and so one row; the first link met decides the folder and
			// name it keeps.
			if (row.seen)
				continue;  // another link to a file already seen
			row.seen = true;
			// Size and mtime are compared besides the ctime so that a row differing in any of them
			// is corrected without reading its attributes again.
			if (!file.changed && row.directory == file.directory && row.name == file.name
				&& row.size == (int64)file.st.st_size && row.mtime == (int64)file.st.st_mtim.tv_sec)
				continue;
		}
		// An empty table has no old owner of a name to look for, so the first build skips the
		// search _Upsert() makes, which would be slow with files_location dropped.
		if (cold && insertFile != nullptr) {
			sqlite3_bind_int64(insertFile, 1, inode);
			sqlite3_bind_int64(insertFile, 2, file.directory);
			// The name stays in the list until the statement has run, so SQLite need not copy it.
			sqlite3_bind_text(insertFile, 3, file.name.c_str(), (int)file.name.size(),
				SQLITE_STATIC);
			sqlite3_bind_int64(insertFile, 4, (int64)file.st.st_size);
			sqlite3_bind_int64(insertFile, 5, (int64)file.st.st_mtim.tv_sec);
			sqlite3_bind_int64(insertFile, 6, stat_ctime(file.st));
			fDatabase.CheckResult(sqlite3_step(insertFile));
			sqlite3_reset(insertFile);
		} else
			_Upsert(inode, file.directory, file.name, file.st);
		if (!file.changed)
			continue;
		// As in _ReadAttributes(), values the file no longer has would otherwise remain.
		if (file.known) {
			sqlite3_stmt* clear = fDatabase.Statement("DELETE FROM attrs WHERE ino=?");
			if (clear != nullptr) {
				sqlite3_bind_int64(clear, 1, inode);
				fDatabase.CheckResult(sqlite3_step(clear));
				sqlite3_reset(clear);
			}
		}
		for (auto& [index, value] : file.values)
			_WriteValue(inode, names[index].c_str(), &value);
		if (!anyOverflow)
			continue;
		// The workers found these absent on the file; the overflow store may still have them.
		for (int index : file.overflowCandidates) {
			std::string value;
			if (fDatabase.ReadOverflow(device, inode, names[index].c_str(), &value) == B_OK)
				_WriteValue(inode, names[index].c_str(), &value);
		}
	}
	files.clear();

	// Runs after all files were written, so a renamed file is already marked seen under its inode
	// and keeps its values.
	for (auto& [inode, file] : known) {
		if (!file.seen)
			FileRemoved(inode);
	}

	// Overflow values of volume nodes that no longer exist.
	std::unordered_set<int64> keep;
	// The walk left this folder out, so its inodes are collected apart; otherwise the overflow
	// values of its nodes would be dropped as orphans.
	int hidden = open(hidden_real_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (hidden >= 0)
		_CollectInodes(hidden, &keep, 0);
	std::vector<int64> orphans;
	if (anyOverflow)
		s = fDatabase.Statement("SELECT DISTINCT ino FROM overflow WHERE dev=? AND vol=1");
	if (anyOverflow && s != nullptr) {
		sqlite3_bind_int64(s, 1, device);
		std::vector<int64> candidates;
		while (sqlite3_step(s) == SQLITE_ROW)
			candidates.push_back(sqlite3_column_int64(s, 0));
		sqlite3_reset(s);
		for (int64 inode : candidates) {
			// A node still exists if it is a folder from the walk, lies in the hidden folder, or
			// has a row in files, which is current by now.
			if (directories.count(inode) || keep.count(inode))
				continue;
			sqlite3_stmt* f = fDatabase.Statement("SELECT 1 FROM files WHERE ino=?");
			bool present = false;
			if (f != nullptr) {
				sqlite3_bind_int64(f, 1, inode);
				present = sqlite3_step(f) == SQLITE_ROW;
				sqlite3_reset(f);
			}
			if (!present)
				orphans.push_back(inode);
		}
	}
	for (int64 inode : orphans)
		fDatabase.RemoveAllOverflow(device, inode);

	// Created within the same transaction as the drop, so if the commit fails the rollback
	// restores the earlier indices too.
	if (cold)
		fDatabase.Exec(kIndexSchema);
	if (!fDatabase.Commit())
		return B_IO_ERROR;
	// Set only after the commit, so a comparison that failed is done again by the next Ready().
	fReconciled = true;
	return B_OK;
}

}  // namespace storage
}  // namespace BPrivate
