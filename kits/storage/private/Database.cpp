/*
 * Keeps the volume's SQLite file open, replaces it when it is damaged, and stores attribute values
 * in its overflow table. The overflow methods take fLock, call Open and run cached statements; the
 * lock is recursive because Open takes it again. A result code that means damage only sets
 * fCorrupt, and the next Open moves the file aside and starts a fresh one, which TakeCreatedFresh
 * reports once. A set in memory of the nodes with overflow rows lets calls for other nodes skip
 * their query.
 */
#include "Database.h"

#include "QueryEngine.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OS.h"

namespace BPrivate {
namespace storage {

// Runs at each opening. IF NOT EXISTS adds what is missing but does not alter a table that is
// already there, so a changed column needs a migration step of its own.
static const char* const kSchema =
	"CREATE TABLE IF NOT EXISTS files(ino INTEGER PRIMARY KEY, dir INTEGER NOT NULL,"
	" name TEXT NOT NULL, size INTEGER, mtime INTEGER, ctime INTEGER);"
	"CREATE INDEX IF NOT EXISTS files_location ON files(dir, name);"
	"CREATE INDEX IF NOT EXISTS files_mtime ON files(mtime);"
	"CREATE TABLE IF NOT EXISTS attrs(ino INTEGER NOT NULL, name TEXT NOT NULL,"
	" type INTEGER, num, sval TEXT, PRIMARY KEY(ino, name)) WITHOUT ROWID;"
	"CREATE INDEX IF NOT EXISTS attrs_sval ON attrs(name, sval) WHERE sval IS NOT NULL;"
	"CREATE INDEX IF NOT EXISTS attrs_num ON attrs(name, num) WHERE num IS NOT NULL;"
	"CREATE TABLE IF NOT EXISTS indices(name TEXT PRIMARY KEY, type INTEGER, flags INTEGER,"
	" created INTEGER);"
	"CREATE TABLE IF NOT EXISTS overflow(dev INTEGER NOT NULL, ino INTEGER NOT NULL,"
	" name TEXT NOT NULL, vol INTEGER, value BLOB, seq INTEGER,"
	" PRIMARY KEY(dev, ino, name)) WITHOUT ROWID;"
	"CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value);";

Database::Database(const std::string& realPath)
	: fPath(realPath)
{
}

Database::~Database()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	_CloseHandle();
}

void
Database::_CloseHandle()
{
	// The set and the data version were read through this connection and mean nothing for the next
	// one.
	fOverflowNodes.clear();
	fOverflowLoaded = false;
	fDataVersion = -1;
	// Statements must be finalized first: sqlite3_close refuses to close a connection that still
	// has some.
	for (auto& [sql, statement] : fStatements)
		sqlite3_finalize(statement);
	fStatements.clear();
	if (fDB != nullptr)
		sqlite3_close(fDB);
	fDB = nullptr;
}

bool
Database::TakeCreatedFresh()
{
	// Reading clears the flag, so only one caller learns that the file is new.
	std::lock_guard<std::recursive_mutex> lock(fLock);
	bool fresh = fCreatedFresh;
	fCreatedFresh = false;
	return fresh;
}

void
Database::_MoveAside(const char* why)
{
	_CloseHandle();
	char aside[64];
	snprintf(aside, sizeof(aside), ".corrupt-%ld", (long)time(nullptr));
	std::string target = fPath + aside;
	fprintf(stderr,
		"storage: the volume database %s is %s; it was moved to %s and the index is rebuilt "
		"(attribute values kept in its overflow store are lost)\n",
		fPath.c_str(), why, target.c_str());
	rename(fPath.c_str(), target.c_str());
	// These side files belong to the database that was moved. Left here, they would be taken for
	// those of the new file under the same name.
	unlink((fPath + "-wal").c_str());
	unlink((fPath + "-shm").c_str());
}

status_t
Database::_OpenFile()
{
	struct stat st;
	// An empty file counts as new, since it holds no tables yet.
	bool existed = stat(fPath.c_str(), &st) == 0 && st.st_size > 0;
	// NOMUTEX turns off SQLite's own lock on the connection, so two threads must not use it at
	// once; fLock sees to that in the methods that take it.
	int rc = sqlite3_open_v2(fPath.c_str(), &fDB,
		SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
	if (rc != SQLITE_OK) {
		_CloseHandle();
		return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? B_BAD_DATA : B_IO_ERROR;
	}
	// Waits up to 10 seconds for another connection's lock before a statement fails as busy.
	sqlite3_busy_timeout(fDB, 10000);
	register_query_functions(fDB);
	// With primary codes only, a comparison with SQLITE_CORRUPT or SQLITE_FULL also catches their
	// more detailed variants.
	sqlite3_extended_result_codes(fDB, 0);
	rc = sqlite3_exec(fDB, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr,
		nullptr, nullptr);
	if (rc == SQLITE_OK)
		rc = sqlite3_exec(fDB, kSchema, nullptr, nullptr, nullptr);
	// Opening a file reads little of it. Counting the rows makes SQLite walk both tables, so
	// damage there can show now and not in a later query.
	if (rc == SQLITE_OK)
		rc = sqlite3_exec(fDB, "SELECT count(*) FROM files; SELECT count(*) FROM overflow;",
			nullptr, nullptr, nullptr);
	if (rc != SQLITE_OK) {
		_CloseHandle();
		return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? B_BAD_DATA : B_IO_ERROR;
	}
	if (!existed)
		fCreatedFresh = true;
	return B_OK;
}

status_t
Database::Open()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// Damage is dealt with here and not where it is found, because there the caller still holds a
	// statement that _CloseHandle would finalize.
	if (fCorrupt) {
		fCorrupt = false;
		_MoveAside("damaged");
		fCreatedFresh = true;
	}
	if (fDB != nullptr)
		return B_OK;
	status_t status = _OpenFile();
	// Only an unreadable file is replaced; after an I/O error it stays where it is, since its
	// contents may be intact.
	if (status == B_BAD_DATA) {
		_MoveAside("not readable");
		status = _OpenFile();
		fCreatedFresh = true;
	}
	return status;
}

void
Database::CheckResult(int rc)
{
	if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
		fCorrupt = true;
}

// Returns one shared statement for each SQL text, reset and without bindings. A second call with
// the same text restarts the first caller's query, so the same text must not be used in nested
// loops. The cache owns the statement, and callers reset it but do not finalize it. No lock is
// taken here.
sqlite3_stmt*
Database::Statement(const char* sql)
{
	if (fDB == nullptr)
		return nullptr;
	auto found = fStatements.find(sql);
	if (found != fStatements.end()) {
		sqlite3_reset(found->second);
		sqlite3_clear_bindings(found->second);
		return found->second;
	}
	sqlite3_stmt* statement = nullptr;
	int rc = sqlite3_prepare_v3(fDB, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
	if (rc != SQLITE_OK) {
		CheckResult(rc);
		fprintf(stderr, "storage: database statement failed: %s\n", sqlite3_errmsg(fDB));
		return nullptr;
	}
	fStatements.emplace(sql, statement);
	return statement;
}

bool
Database::Exec(const char* sql)
{
	if (fDB == nullptr)
		return false;
	int rc = sqlite3_exec(fDB, sql, nullptr, nullptr, nullptr);
	CheckResult(rc);
	return rc == SQLITE_OK;
}

bool
Database::Begin()
{
	// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
	// not halfway through the transaction.
	return Exec("BEGIN IMMEDIATE");
}

bool
Database::Commit()
{
	if (Exec("COMMIT"))
		return true;
	// A failed COMMIT, for example a busy one, can leave the transaction open, and the next Begin
	// would then fail.
	Rollback();
	return false;
}

void
Database::Rollback()
{
	Exec("ROLLBACK");
}

Database::Batch::Batch(Database& database)
	: fDatabase(database)
{
	// Autocommit is on only outside a transaction. There the savepoint opens one, and releasing it
	// commits. Inside a transaction the batch does nothing and leaves the commit to the outer
	// code.
	if (database.fDB != nullptr && sqlite3_get_autocommit(database.fDB) != 0)
		fOwn = database.Exec("SAVEPOINT batch");
}

Database::Batch::~Batch()
{
	// Autocommit that is on again means the transaction has already ended, for example by a
	// rollback, so no savepoint is left to release.
	if (fOwn && fDatabase.fDB != nullptr && sqlite3_get_autocommit(fDatabase.fDB) == 0)
		fDatabase.Exec("RELEASE batch");
}

bool
Database::_MayHaveOverflow(int32 dev, int64 ino)
{
	// Another process's changes show in the data version; asking for it is
	// a read transaction of its own, too dear for every attribute write, so
	// it is asked again only after a moment.
	int64 version = fDataVersion;
	bigtime_t now = system_time();
	if (!fOverflowLoaded || now - fDataVersionChecked > kDataVersionAge) {
		// This number changes when another connection commits, not for writes made through this
		// one. That is why WriteOverflow and RemoveAllOverflow update fOverflowNodes themselves.
		sqlite3_stmt* s = Statement("PRAGMA data_version");
		// Without an answer, true is the careful choice: it costs a query, while false would hide
		// a stored value.
		if (s == nullptr)
			return true;
		version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -2;
		sqlite3_reset(s);
		fDataVersionChecked = now;
	}
	if (!fOverflowLoaded || version != fDataVersion) {
		fOverflowNodes.clear();
		sqlite3_stmt* s = Statement("SELECT DISTINCT dev, ino FROM overflow");
		if (s == nullptr)
			return true;
		while (sqlite3_step(s) == SQLITE_ROW)
			fOverflowNodes.insert({(int32)sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)});
		sqlite3_reset(s);
		fOverflowLoaded = true;
		fDataVersion = version;
	}
	// A hit only means that a query is worthwhile: RemoveOverflow deletes one name and leaves the
	// node in the set, as other names may remain.
	return fOverflowNodes.count({dev, ino}) != 0;
}

status_t
Database::ReadOverflow(int32 dev, int64 ino, const char* name, std::string* value)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Open() != B_OK || !_MayHaveOverflow(dev, ino))
		return B_ENTRY_NOT_FOUND;
	sqlite3_stmt* s = Statement("SELECT value FROM overflow WHERE dev=? AND ino=? AND name=?");
	if (s == nullptr)
		return B_ENTRY_NOT_FOUND;
	sqlite3_bind_int64(s, 1, dev);
	sqlite3_bind_int64(s, 2, ino);
	sqlite3_bind_text(s, 3, name, -1, SQLITE_TRANSIENT);
	int rc = sqlite3_step(s);
	CheckResult(rc);
	if (rc != SQLITE_ROW)
		return B_ENTRY_NOT_FOUND;
	const void* data = sqlite3_column_blob(s, 0);
	int size = sqlite3_column_bytes(s, 0);
	// The blob's memory belongs to the statement and is gone after the reset, so the copy has to
	// come first.
	value->assign(static_cast<const char*>(data), size);
	sqlite3_reset(s);
	return B_OK;
}

status_t
Database::WriteOverflow(int32 dev, int64 ino, bool inVolume, const char* name,
	const std::string& value)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	status_t status = Open();
	if (status != B_OK)
		return status;
	// A new row gets the table's highest seq plus one, and a rewritten row keeps its own: with
	// rows 1 to 3, a new name gets 4, while rewriting row 2 leaves it at 2. OverflowNames sorts by
	// seq and so lists a node's names in the order they were first stored.
	sqlite3_stmt* s = Statement(
		"INSERT INTO overflow(dev, ino, name, vol, value, seq) VALUES(?,?,?,?,?,"
		" coalesce((SELECT seq FROM overflow WHERE dev=?1 AND ino=?2 AND name=?3),"
		" (SELECT coalesce(max(seq), 0) + 1 FROM overflow)))"
		" ON CONFLICT(dev, ino, name) DO UPDATE SET value=excluded.value, vol=excluded.vol");
	if (s == nullptr)
		return B_IO_ERROR;
	sqlite3_bind_int64(s, 1, dev);
	sqlite3_bind_int64(s, 2, ino);
	sqlite3_bind_text(s, 3, name, -1, SQLITE_TRANSIENT);
	sqlite3_bind_int(s, 4, inVolume ? 1 : 0);
	// SQLITE_STATIC uses the caller's bytes without copying them. value outlives the step below,
	// and Statement clears the binding before the next use.
	sqlite3_bind_blob(s, 5, value.data(), (int)value.size(), SQLITE_STATIC);
	int rc = sqlite3_step(s);
	CheckResult(rc);
	sqlite3_reset(s);
	if (rc == SQLITE_DONE) {
		fOverflowNodes.insert({dev, ino});
		return B_OK;
	}
	return rc == SQLITE_FULL ? B_DEVICE_FULL : B_IO_ERROR;
}

bool
Database::RemoveOverflow(int32 dev, int64 ino, const char* name)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Open() != B_OK || !_MayHaveOverflow(dev, ino))
		return false;
	sqlite3_stmt* s = Statement("DELETE FROM overflow WHERE dev=? AND ino=? AND name=?");
	if (s == nullptr)
		return false;
	sqlite3_bind_int64(s, 1, dev);
	sqlite3_bind_int64(s, 2, ino);
	sqlite3_bind_text(s, 3, name, -1, SQLITE_TRANSIENT);
	int rc = sqlite3_step(s);
	CheckResult(rc);
	sqlite3_reset(s);
	// A DELETE that matches no row also ends in SQLITE_DONE, so the change count decides.
	// remove_attr_value relies on this to tell a removed value from an absent one.
	return rc == SQLITE_DONE && sqlite3_changes(fDB) > 0;
}

void
Database::RemoveAllOverflow(int32 dev, int64 ino)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Open() != B_OK || !_MayHaveOverflow(dev, ino))
		return;
	sqlite3_stmt* s = Statement("DELETE FROM overflow WHERE dev=? AND ino=?");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, dev);
	sqlite3_bind_int64(s, 2, ino);
	CheckResult(sqlite3_step(s));
	sqlite3_reset(s);
	fOverflowNodes.erase({dev, ino});
}

// Appends to names without clearing it, and adds nothing when the database cannot be opened.
void
Database::OverflowNames(int32 dev, int64 ino, std::vector<std::string>* names)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Open() != B_OK || !_MayHaveOverflow(dev, ino))
		return;
	sqlite3_stmt* s = Statement("SELECT name FROM overflow WHERE dev=? AND ino=? ORDER BY seq");
	if (s == nullptr)
		return;
	sqlite3_bind_int64(s, 1, dev);
	sqlite3_bind_int64(s, 2, ino);
	while (sqlite3_step(s) == SQLITE_ROW)
		names->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
	sqlite3_reset(s);
}

// 0 stands for an empty table and for a failed query alike.
int64
Database::CountOverflow()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (Open() != B_OK)
		return 0;
	sqlite3_stmt* s = Statement("SELECT count(*) FROM overflow");
	if (s == nullptr || sqlite3_step(s) != SQLITE_ROW)
		return 0;
	int64 count = sqlite3_column_int64(s, 0);
	sqlite3_reset(s);
	return count;
}

}  // namespace storage
}  // namespace BPrivate
