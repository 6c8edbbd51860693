/*
 * Finds the files that match a predicate tree by turning it into one SQL statement over the index.
 * SqlBuilder gives a driver, which picks a small set of inodes to start from, and a condition,
 * which tests the rest of the tree. Attributes that are not indexed cannot be tested in SQL, so
 * the statement may then return too many files, and run_query checks each candidate against the
 * file itself through file_matches. Both ways have to agree on what a comparison means, so a
 * change to compare_term or glob_match usually needs one in the SQL too.
 */
#include "QueryEngine.h"

#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unordered_map>

#include "AttributeIO.h"
#include "Context.h"
#include "StorageRoot.h"

namespace BPrivate {
namespace storage {

namespace {

// A value for one "?" of the statement. Parameters are bound by position, so values must be pushed
// in the order in which their marks appear in the SQL text.
struct Bind {
	enum Kind { kInt, kReal, kText } kind;
	int64 integer = 0;
	double real = 0;
	std::string text;
};

const char*
_SqlOp(CompareOp op)
{
	switch (op) {
		case CompareOp::kEqual: return "=";
		case CompareOp::kNotEqual: return "<>";
		case CompareOp::kLess: return "<";
		case CompareOp::kGreater: return ">";
		case CompareOp::kLessOrEqual: return "<=";
		case CompareOp::kGreaterOrEqual: return ">=";
	}
	return "=";
}

enum Pseudo { kNotPseudo, kName, kSize, kModified };

Pseudo
_PseudoOf(const std::string& attribute)
{
	if (attribute == "name")
		return kName;
	if (attribute == "size")
		return kSize;
	if (attribute == "last_modified")
		return kModified;
	return kNotPseudo;
}

// Translates predicate trees into SQL over "files f" and "attrs".
class SqlBuilder {
public:
	SqlBuilder(VolumeIndex& index) : fIndex(index) {}

	// Whether Condition selects precisely the matches. One term on an attribute without an index
	// is enough to make the whole tree inexact.
	bool Exact(const PredicateNode& node)
	{
		switch (node.kind) {
			case PredicateNode::kCompare:
				return _PseudoOf(node.attribute) != kNotPseudo
					|| fIndex.IsIndexed(node.attribute.c_str());
			case PredicateNode::kNot:
				return Exact(*node.left);
			default:
				return Exact(*node.left) && Exact(*node.right);
		}
	}

	// A condition on f that holds for every match (exactly when Exact()).
	std::string Condition(const PredicateNode& node, std::vector<Bind>* binds)
	{
		switch (node.kind) {
			case PredicateNode::kAnd:
			case PredicateNode::kOr:
			{
				std::string left = Condition(*node.left, binds);
				std::string right = Condition(*node.right, binds);
				return "(" + left + (node.kind == PredicateNode::kAnd ? " AND " : " OR ")
					+ right + ")";
			}
			case PredicateNode::kNot:
				// The child's condition may let through too many files, so its negation could drop
				// real matches. "1" keeps them all for the later check.
				if (!Exact(*node.left))
					return "1";
				return "(NOT " + Condition(*node.left, binds) + ")";
			case PredicateNode::kCompare:
				break;
		}
		const PredicateValue& value = node.value;
		bool isString = value.kind == PredicateValue::kString;
		Pseudo pseudo = _PseudoOf(node.attribute);
		// A name is text and never equals a number, so the term is false for every file, as in
		// compare_term. The same holds below for a size or time against a string.
		if (pseudo == kName)
			return isString ? _StringTest(node, "f.name", binds) : "0";
		if (pseudo != kNotPseudo) {
			if (isString)
				return "0";
			_Number(value, binds);
			return std::string("(") + (pseudo == kSize ? "f.size " : "f.mtime ")
				+ _SqlOp(node.op) + " ?)";
		}
		// Nothing is known here about the attribute, so every file stays a candidate.
		if (!fIndex.IsIndexed(node.attribute.c_str()))
			return "1";
		// The name is pushed before the value, as a.name=? stands before the test in the SQL.
		binds->push_back(_Text(node.attribute));
		std::string test;
		if (isString)
			test = _StringTest(node, "a.sval", binds);
		else {
			_Number(value, binds);
			test = std::string("a.num ") + _SqlOp(node.op) + " ?";
		}
		// A file without the attribute gives no row, so the term is false. A NULL column has the
		// same effect, because a NULL comparison selects no row.
		return "EXISTS(SELECT 1 FROM attrs a WHERE a.ino=f.ino AND a.name=? AND " + test + ")";
	}

	// A query for the inodes that may match, or "" when it would be all of them.
	std::string Driver(const PredicateNode& node, std::vector<Bind>* binds, int* score)
	{
		switch (node.kind) {
			case PredicateNode::kAnd:
			{
				// Each side collects its own values, because those of the side not taken must not
				// reach the statement.
				std::vector<Bind> leftBinds, rightBinds;
				int leftScore = 0, rightScore = 0;
				std::string left = Driver(*node.left, &leftBinds, &leftScore);
				std::string right = Driver(*node.right, &rightBinds, &rightScore);
				// A match has to satisfy both sides, so one is enough to start from: for a=="x" &&
				// b>3, both indexed, the scores are 1 and 5 and the left side drives. Condition
				// still tests both.
				bool takeLeft = !left.empty() && (right.empty() || leftScore <= rightScore);
				if (takeLeft) {
					binds->insert(binds->end(), leftBinds.begin(), leftBinds.end());
					*score = leftScore;
					return left;
				}
				if (!right.empty()) {
					binds->insert(binds->end(), rightBinds.begin(), rightBinds.end());
					*score = rightScore;
				}
				return right;
			}
			case PredicateNode::kOr:
			{
				std::vector<Bind> leftBinds, rightBinds;
				int leftScore = 0, rightScore = 0;
				std::string left = Driver(*node.left, &leftBinds, &leftScore);
				std::string right = Driver(*node.right, &rightBinds, &rightScore);
				// A match may come from either side, so without a driver for one of them the other
				// would miss files.
				if (left.empty() || right.empty())
					return std::string();
				binds->insert(binds->end(), leftBinds.begin(), leftBinds.end());
				binds->insert(binds->end(), rightBinds.begin(), rightBinds.end());
				*score = leftScore + rightScore;
				return left + " UNION " + right;
			}
			case PredicateNode::kNot:
				// Files that lack the attribute altogether can match a negation, and attrs has no
				// rows to find them by.
				return std::string();
			case PredicateNode::kCompare:
				break;
		}
		const PredicateValue& value = node.value;
		bool isString = value.kind == PredicateValue::kString;
		Pseudo pseudo = _PseudoOf(node.attribute);
		if (pseudo == kModified && !isString) {
			_Number(value, binds);
			*score = node.op == CompareOp::kEqual ? 2 : 6;
			return std::string("SELECT ino FROM files WHERE mtime ") + _SqlOp(node.op) + " ?";
		}
		if (pseudo != kNotPseudo || !fIndex.IsIndexed(node.attribute.c_str()))
			return std::string();
		binds->push_back(_Text(node.attribute));
		if (!isString) {
			_Number(value, binds);
			*score = node.op == CompareOp::kEqual ? 3 : 5;
			return std::string("SELECT ino FROM attrs WHERE name=? AND num IS NOT NULL AND num ")
				+ _SqlOp(node.op) + " ?";
		}
		if (node.op == CompareOp::kEqual) {
			if (!has_wildcards(value.text)) {
				binds->push_back(_Text(unescape_pattern(value.text)));
				*score = 1;
				return "SELECT ino FROM attrs WHERE name=? AND sval=?";
			}
			std::string prefix = literal_prefix(value.text);
			// The fixed start of the pattern becomes a range: "ab*" searches from "ab" up to, but
			// not including, "ac". The last byte must be below 0xff to be raised by one. qb_glob
			// still checks the rest of the pattern within the range.
			if (!prefix.empty() && (uint8)prefix.back() < 0xff) {
				std::string upper = prefix;
				upper.back() = (char)((uint8)upper.back() + 1);
				binds->push_back(_Text(prefix));
				binds->push_back(_Text(upper));
				binds->push_back(_Text(value.text));
				*score = 2;
				return "SELECT ino FROM attrs WHERE name=? AND sval>=? AND sval<? "
					"AND qb_glob(?, sval)";
			}
			binds->push_back(_Text(value.text));
			*score = 5;
			return "SELECT ino FROM attrs WHERE name=? AND sval IS NOT NULL AND qb_glob(?, sval)";
		}
		*score = 6;
		return "SELECT ino FROM attrs WHERE name=? AND sval IS NOT NULL AND "
			+ _StringTest(node, "sval", binds);
	}

private:
	static Bind _Text(const std::string& text)
	{
		Bind bind;
		bind.kind = Bind::kText;
		bind.text = text;
		return bind;
	}

	static void _Number(const PredicateValue& value, std::vector<Bind>* binds)
	{
		Bind bind;
		if (value.kind == PredicateValue::kInt) {
			bind.kind = Bind::kInt;
			bind.integer = value.integer;
		} else {
			bind.kind = Bind::kReal;
			bind.real = value.real;
		}
		binds->push_back(bind);
	}

	std::string _StringTest(const PredicateNode& node, const char* column, std::vector<Bind>* binds)
	{
		const std::string& text = node.value.text;
		std::string c = column;
		switch (node.op) {
			case CompareOp::kEqual:
				// Without wildcards a plain comparison does, and it needs the unescaped text.
				// qb_glob gets the written pattern, because it interprets the escapes itself.
				if (!has_wildcards(text)) {
					binds->push_back(_Text(unescape_pattern(text)));
					return c + " = ?";
				}
				binds->push_back(_Text(text));
				return "qb_glob(?, " + c + ")";
			case CompareOp::kNotEqual:
				binds->push_back(_Text(text));
				// qb_glob answers 0 for NULL, so without the IS NOT NULL test a value with no text
				// would pass as different.
				return "(" + c + " IS NOT NULL AND NOT qb_glob(?, " + c + "))";
			default:
				// Wildcards have no meaning in an ordering, just as in compare_term.
				binds->push_back(_Text(unescape_pattern(text)));
				return c + " " + _SqlOp(node.op) + " ?";
		}
	}

	VolumeIndex& fIndex;
};

void
_Glob(sqlite3_context* context, int, sqlite3_value** values)
{
	if (sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
		sqlite3_result_int(context, 0);
		return;
	}
	// The text is fetched before its length, since sqlite3_value_text may convert the value and so
	// change the byte count.
	const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
	int patternLength = sqlite3_value_bytes(values[0]);
	const char* value = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
	int valueLength = sqlite3_value_bytes(values[1]);
	sqlite3_result_int(context, glob_match(std::string_view(pattern, patternLength),
		std::string_view(value, valueLength)) ? 1 : 0);
}

// The values of one file, read once each.
class FileValues {
public:
	FileValues(const std::string& realPath, int32 device, int64 node)
		: fPath(realPath), fDevice(device), fNode(node)
	{
	}

	const QueryValue& Value(const std::string& attribute)
	{
		auto found = fValues.find(attribute);
		if (found != fValues.end())
			return found->second;
		// The entry is made before anything is read, so a failed read is remembered as "not
		// present" and not tried again. References into an unordered_map stay valid when others
		// are added.
		QueryValue& value = fValues[attribute];
		Pseudo pseudo = _PseudoOf(attribute);
		if (pseudo != kNotPseudo) {
			if (pseudo == kName) {
				// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
				size_t slash = fPath.rfind('/');
				value.present = true;
				value.text = fPath.substr(slash + 1);
				return value;
			}
			struct stat st;
			// lstat describes a symbolic link itself and not its target.
			if (lstat(fPath.c_str(), &st) != 0)
				return value;
			value.present = true;
			value.numeric = true;
			value.isInteger = true;
			value.integer = pseudo == kSize ? (int64)st.st_size : (int64)st.st_mtime;
			value.real = (double)value.integer;
			return value;
		}
		AttrNode node;
		node.realPath = fPath;
		node.device = fDevice;
		node.inode = fNode;
		std::string raw;
		if (read_attr_value(node, attribute.c_str(), &raw) != B_OK)
			return value;
		type_code type;
		const char* data;
		size_t size;
		split_attr_value(raw, &type, &data, &size);
		// query_value copies what it keeps, so the result does not depend on raw.
		value = query_value(type, data, size);
		return value;
	}

private:
	std::string fPath;
	int32 fDevice;
	int64 fNode;
	std::unordered_map<std::string, QueryValue> fValues;
};

bool
_Evaluate(const PredicateNode& node, FileValues& values)
{
	switch (node.kind) {
		case PredicateNode::kAnd:
			// Stops at the first side that decides, which also saves reading the attributes of the
			// other.
			return _Evaluate(*node.left, values) && _Evaluate(*node.right, values);
		case PredicateNode::kOr:
			return _Evaluate(*node.left, values) || _Evaluate(*node.right, values);
		case PredicateNode::kNot:
			return !_Evaluate(*node.left, values);
		case PredicateNode::kCompare:
			return compare_term(node, values.Value(node.attribute));
	}
	return false;
}

}  // namespace

// Functions belong to one SQLite connection, so this has to run on a connection before a statement
// with qb_glob is prepared there.
void
register_query_functions(sqlite3* db)
{
	sqlite3_create_function(db, "qb_glob", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, _Glob,
		nullptr, nullptr);
}

bool
file_matches(const PredicateNode& tree, const std::string& realPath, int32 device, int64 node)
{
	FileValues values(realPath, device, node);
	return _Evaluate(tree, values);
}

// The results are cleared first and filled only at the end, so they are empty after an error.
status_t
run_query(Context& context, const PredicateNode& tree, std::vector<QueryResult>* results)
{
	results->clear();
	status_t status = context.index.Ready();
	if (status != B_OK)
		return status;
	std::vector<QueryResult> candidates;
	bool exact;
	{
		std::lock_guard<std::recursive_mutex> lock(context.database.Lock());
		SqlBuilder builder(context.index);
		exact = builder.Exact(tree);
		std::vector<Bind> binds;
		int score = 0;
		// The driver comes before the condition, here and in the SQL text below; swapping only one
		// of the two would bind values to the wrong marks.
		std::string driver = builder.Driver(tree, &binds, &score);
		std::string condition = builder.Condition(tree, &binds);
		std::string sql = "SELECT f.ino, f.dir, f.name FROM files f WHERE ";
		if (!driver.empty())
			sql += "f.ino IN (" + driver + ") AND ";
		sql += condition;
		sqlite3* db = context.database.Handle();
		sqlite3_stmt* statement = nullptr;
		int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
		if (rc != SQLITE_OK) {
			context.database.CheckResult(rc);
			return B_ERROR;
		}
		for (size_t i = 0; i < binds.size(); i++) {
			const Bind& bind = binds[i];
			// SQLite numbers its parameters from 1.
			int index = (int)i + 1;
			if (bind.kind == Bind::kInt)
				sqlite3_bind_int64(statement, index, bind.integer);
			else if (bind.kind == Bind::kReal)
				sqlite3_bind_double(statement, index, bind.real);
			else
				sqlite3_bind_text(statement, index, bind.text.data(), (int)bind.text.size(),
					SQLITE_TRANSIENT);
		}
		while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
			QueryResult result;
			result.node = sqlite3_column_int64(statement, 0);
			result.directory = sqlite3_column_int64(statement, 1);
			const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
			result.name.assign(name, sqlite3_column_bytes(statement, 2));
			candidates.push_back(std::move(result));
		}
		context.database.CheckResult(rc);
		sqlite3_finalize(statement);
		// The loop ends on an error as well as at the last row. Rows read before an error are
		// dropped, not returned as a partial answer.
		if (rc != SQLITE_DONE)
			return B_ERROR;
	}
	if (exact) {
		*results = std::move(candidates);
		return B_OK;
	}
	// The database lock is released by now, so reading many files does not hold up its other
	// users.
	int32 device = volume_device();
	for (QueryResult& candidate : candidates) {
		std::string directory;
		// A folder the registry cannot name gives no path to check, so its candidate is left out.
		if (!context.registry.Path(device, candidate.directory, &directory))
			continue;
		std::string path = to_real(directory) + "/" + candidate.name;
		checkpoint();
		if (file_matches(tree, path, device, candidate.node))
			results->push_back(std::move(candidate));
	}
	return B_OK;
}

}  // namespace storage
}  // namespace BPrivate
