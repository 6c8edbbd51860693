#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Directory.h"
#include "EntryRef.h"
#include "Messenger.h"
#include "String.h"
#include "SupportDefs.h"

class BEntry;
class BVolume;

enum query_op {
	B_INVALID_OP = 0,
	B_EQ,
	B_GT,
	B_GE,
	B_LT,
	B_LE,
	B_NE,
	B_CONTAINS,
	B_BEGINS_WITH,
	B_ENDS_WITH,
	B_AND = 0x101,
	B_OR,
	B_NOT,
};

namespace BPrivate {
namespace storage {
struct PredicateNode;
}
}

// A search of a volume's files by their attributes, from predicate text or
// from pushed terms in reverse Polish order (attribute, value, operator). The
// text language: (attr op value) terms with ==, =, !=, <, >, <=, >=, joined by
// &&, || and !, strings in double quotes with *, ? and [..] wildcards, numbers
// bare; "name", "size" and "last_modified" are the file's own. A live query
// (SetTarget) then sends B_QUERY_UPDATE messages as files enter and leave the
// result.
class BQuery {
public:
	BQuery();
	virtual ~BQuery();

	// Back to a fresh query; a live query stops.
	status_t Clear();

	status_t PushAttr(const char* name);
	status_t PushOp(query_op op);
	status_t PushUInt32(uint32 value);
	status_t PushInt32(int32 value);
	status_t PushUInt64(uint64 value);
	status_t PushInt64(int64 value);
	status_t PushFloat(float value);
	status_t PushDouble(double value);
	// A case-insensitive string is written with [xX] classes for its letters.
	status_t PushString(const char* value, bool caseInsensitive = false);

	status_t SetVolume(const BVolume* volume);
	status_t SetPredicate(const char* expression);
	status_t SetTarget(BMessenger messenger);
	bool IsLive() const;

	// The text set, or the pushed terms rendered; "" and B_NO_INIT when empty.
	status_t GetPredicate(char* buffer, size_t length);
	status_t GetPredicate(BString* predicate);
	size_t PredicateLength();

	int32 TargetDevice() const { return fDevice; }

	// B_BAD_VALUE for an empty or malformed predicate: the query then has no
	// results. B_NOT_ALLOWED when fetched already.
	status_t Fetch();

	// B_ENTRY_NOT_FOUND after the last result.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t GetNextRef(entry_ref* ref);
	int32 GetNextDirents(node_dirent* buffer, size_t length, int32 count = INT32_MAX);
	status_t Rewind();
	int32 CountEntries();

private:
	struct Item {
		enum Kind { kAttr, kValue, kOp } kind;
		std::string text;
		int kindOfValue = 0;  // PredicateValue::Kind
		int64 integer = 0;
		double real = 0;
		bool caseInsensitive = false;
		query_op op = B_INVALID_OP;
	};

	status_t _Text(std::string* text);
	status_t _Push(const Item& item);

	std::vector<Item> fStack;
	bool fStackBroken = false;
	bool fHasText = false;
	std::string fText;
	int32 fDevice = -1;
	bool fVolumeSet = false;
	BMessenger fTarget;
	bool fLive = false;
	bool fFetched = false;
	int64 fLiveId = -1;
	std::vector<entry_ref> fResults;
	std::vector<int64> fNodes;
	size_t fNext = 0;
};

namespace BPrivate {

// Parses a predicate and renders it back in the canonical form the kit writes
// for pushed terms; B_BAD_VALUE when it does not parse.
status_t canonical_predicate(const char* text, BString* canonical);

}  // namespace BPrivate
