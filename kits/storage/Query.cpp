/*
 * Turns a predicate, given as text or as pushed terms, into a one-time snapshot of matching files.
 * Both forms go through _Text, whose output Fetch parses into a tree and runs, so a pushed query
 * meets the same parser as a written one. Fetch closes the query to further changes until Clear,
 * even if it fails. GetNextRef, GetNextEntry and GetNextDirents share one cursor over the
 * snapshot, so calls to them can be mixed without repeating a result.
 */
#include "Query.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Entry.h"
#include "Volume.h"
#include "private/Context.h"
#include "private/LiveQueries.h"
#include "private/Predicate.h"
#include "private/QueryEngine.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

namespace {

// Builds a pattern that matches either case by replacing each ASCII letter with a class: "Ab"
// becomes "[aA][bB]". Other bytes are escaped one at a time, so letters outside ASCII still match
// only as written.
std::string
_CaseClasses(const char* value)
{
	std::string result;
	for (const char* p = value; *p != '\0'; p++) {
		unsigned char c = (unsigned char)*p;
		if (c < 0x80 && isalpha(c)) {
			result += '[';
			result += (char)tolower(c);
			result += (char)toupper(c);
			result += ']';
		} else
			result += escape_literal(std::string_view(p, 1));
	}
	return result;
}

// The three substring operators map to equality because _Text puts their meaning into wildcards
// around the value. A false result tells _Text that the operator is not a comparison.
bool
_CompareOp(query_op op, CompareOp* compare)
{
	switch (op) {
		case B_EQ:
		case B_CONTAINS:
		case B_BEGINS_WITH:
		case B_ENDS_WITH:
			*compare = CompareOp::kEqual;
			return true;
		case B_NE: *compare = CompareOp::kNotEqual; return true;
		case B_GT: *compare = CompareOp::kGreater; return true;
		case B_GE: *compare = CompareOp::kGreaterOrEqual; return true;
		case B_LT: *compare = CompareOp::kLess; return true;
		case B_LE: *compare = CompareOp::kLessOrEqual; return true;
		default: return false;
	}
}

}  // namespace

BQuery::BQuery() = default;

BQuery::~BQuery()
{
	Clear();
}

status_t
BQuery::Clear()
{
	// An id of -1 means nothing is registered. The registration has to end before the id is
	// overwritten, or it could no longer be reached.
	if (fLiveId >= 0)
		LiveQueries::Default().Unregister(fLiveId);
	fLiveId = -1;
	fStack.clear();
	fStackBroken = false;
	fHasText = false;
	fText.clear();
	fDevice = -1;
	fVolumeSet = false;
	fTarget = BMessenger();
	fLive = false;
	fFetched = false;
	fResults.clear();
	fNodes.clear();
	fNext = 0;
	return B_OK;
}

status_t
BQuery::_Push(const Item& item)
{
	if (fFetched)
		return B_NOT_ALLOWED;
	fStack.push_back(item);
	return B_OK;
}

status_t
BQuery::PushAttr(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Item item{Item::kAttr, name};
	// The bad name is still pushed and the call can return B_OK; the error appears when _Text
	// finds the stack marked broken. Only Clear removes the mark.
	if (!valid_attribute_name(name))
		fStackBroken = true;
	return _Push(item);
}

status_t
BQuery::PushOp(query_op op)
{
	Item item{Item::kOp, std::string()};
	item.op = op;
	return _Push(item);
}

status_t
BQuery::PushUInt32(uint32 value)
{
	return PushInt64(value);
}

status_t
BQuery::PushInt32(int32 value)
{
	return PushInt64(value);
}

status_t
BQuery::PushUInt64(uint64 value)
{
	// Values are kept as int64, so anything from 2^63 up cannot be represented. Marking the stack
	// broken makes the whole predicate fail, even if the caller ignores this result and goes on
	// pushing.
	if (value > (uint64)INT64_MAX) {
		fStackBroken = true;
		return B_BAD_VALUE;
	}
	return PushInt64((int64)value);
}

status_t
BQuery::PushInt64(int64 value)
{
	Item item{Item::kValue, std::string()};
	item.kindOfValue = PredicateValue::kInt;
	item.integer = value;
	return _Push(item);
}

status_t
BQuery::PushFloat(float value)
{
	return PushDouble(value);
}

status_t
BQuery::PushDouble(double value)
{
	// NaN and the infinities are refused, and they break the stack in the same way as an oversized
	// integer.
	if (!std::isfinite(value)) {
		fStackBroken = true;
		return B_BAD_VALUE;
	}
	Item item{Item::kValue, std::string()};
	item.kindOfValue = PredicateValue::kFloat;
	item.real = value;
	return _Push(item);
}

status_t
BQuery::PushString(const char* value, bool caseInsensitive)
{
	if (value == nullptr)
		return B_BAD_VALUE;
	Item item{Item::kValue, value};
	item.kindOfValue = PredicateValue::kString;
	item.caseInsensitive = caseInsensitive;
	return _Push(item);
}

status_t
BQuery::SetVolume(const BVolume* volume)
{
	if (fFetched)
		return B_NOT_ALLOWED;
	if (volume == nullptr || volume->InitCheck() != B_OK)
		return B_BAD_VALUE;
	fDevice = volume->Device();
	fVolumeSet = true;
	return B_OK;
}

status_t
BQuery::SetPredicate(const char* expression)
{
	if (fFetched)
		return B_NOT_ALLOWED;
	if (expression == nullptr)
		return B_BAD_VALUE;
	// Text takes precedence over pushed terms, whatever the order of the calls; the stack is kept
	// but not consulted.
	fText = expression;
	fHasText = true;
	return B_OK;
}

status_t
BQuery::SetTarget(BMessenger messenger)
{
	if (fFetched)
		return B_NOT_ALLOWED;
	if (!messenger.IsValid())
		return B_BAD_VALUE;
	fTarget = messenger;
	fLive = true;
	return B_OK;
}

bool
BQuery::IsLive() const
{
	return fLive;
}

// The stack, evaluated in reverse Polish order and rendered.
status_t
BQuery::_Text(std::string* text)
{
	text->clear();
	if (fHasText) {
		*text = fText;
		return text->empty() ? B_NO_INIT : B_OK;
	}
	if (fStack.empty())
		return B_NO_INIT;
	if (fStackBroken)
		return B_BAD_VALUE;
	// One of the two members is set: item for a raw term, node for a completed comparison or
	// logical expression. The item pointers refer into fStack, which must not change while the
	// loop runs.
	struct Operand {
		const Item* item = nullptr;                  // an attribute or a value
		std::unique_ptr<PredicateNode> node;         // a finished expression
	};
	std::vector<Operand> operands;
	for (const Item& item : fStack) {
		if (item.kind != Item::kOp) {
			Operand operand;
			operand.item = &item;
			operands.push_back(std::move(operand));
			continue;
		}
		CompareOp compare;
		if (_CompareOp(item.op, &compare)) {
			if (operands.size() < 2)
				return B_BAD_VALUE;
			// The value was pushed last, so it comes off first. For "size", 5, B_GT the stack
			// holds size and 5; both are replaced by one node for size > 5.
			Operand value = std::move(operands.back());
			operands.pop_back();
			Operand attribute = std::move(operands.back());
			operands.pop_back();
			if (value.item == nullptr || value.item->kind != Item::kValue
				|| attribute.item == nullptr || attribute.item->kind != Item::kAttr)
				return B_BAD_VALUE;
			auto node = std::make_unique<PredicateNode>();
			node->kind = PredicateNode::kCompare;
			node->attribute = attribute.item->text;
			node->op = compare;
			const Item& v = *value.item;
			node->value.kind = (PredicateValue::Kind)v.kindOfValue;
			node->value.integer = v.integer;
			node->value.real = v.real;
			if (v.kindOfValue == PredicateValue::kString) {
				// The caller's text is escaped before any star is added, so only the stars added
				// here act as wildcards. With "ab", contains gives "*ab*", begins-with "ab*" and
				// ends-with "*ab".
				std::string written = v.caseInsensitive ? _CaseClasses(v.text.c_str())
					: escape_literal(v.text);
				if (item.op == B_CONTAINS)
					written = "*" + written + "*";
				else if (item.op == B_BEGINS_WITH)
					written += "*";
				else if (item.op == B_ENDS_WITH)
					written = "*" + written;
				node->value.text = written;
			} else if (item.op == B_CONTAINS || item.op == B_BEGINS_WITH
				|| item.op == B_ENDS_WITH)
				return B_BAD_VALUE;
			Operand result;
			result.node = std::move(node);
			operands.push_back(std::move(result));
			continue;
		}
		if (item.op == B_NOT) {
			// Negation needs a finished expression, not a bare attribute or value. It wraps the
			// top operand in place, so the stack depth stays the same.
			if (operands.empty() || !operands.back().node)
				return B_BAD_VALUE;
			auto node = std::make_unique<PredicateNode>();
			node->kind = PredicateNode::kNot;
			node->left = std::move(operands.back().node);
			operands.back().node = std::move(node);
			continue;
		}
		if (item.op != B_AND && item.op != B_OR)
			return B_BAD_VALUE;
		if (operands.size() < 2)
			return B_BAD_VALUE;
		// The right side is on top; taking it first keeps the terms in the order they were pushed
		// when rendered.
		Operand right = std::move(operands.back());
		operands.pop_back();
		Operand left = std::move(operands.back());
		operands.pop_back();
		if (!left.node || !right.node)
			return B_BAD_VALUE;
		auto node = std::make_unique<PredicateNode>();
		node->kind = item.op == B_AND ? PredicateNode::kAnd : PredicateNode::kOr;
		node->left = std::move(left.node);
		node->right = std::move(right.node);
		Operand result;
		result.node = std::move(node);
		operands.push_back(std::move(result));
	}
	// Exactly one finished expression must remain. Two comparisons without a B_AND or B_OR leave
	// two operands and fail, as does a lone attribute.
	if (operands.size() != 1 || !operands.back().node)
		return B_BAD_VALUE;
	render_predicate(*operands.back().node, text);
	return B_OK;
}

status_t
BQuery::GetPredicate(char* buffer, size_t length)
{
	if (buffer == nullptr || length == 0)
		return B_BAD_VALUE;
	std::string text;
	status_t status = _Text(&text);
	// The buffer is emptied before the status is checked, so it holds a valid string on failure
	// too.
	buffer[0] = '\0';
	if (status != B_OK)
		return status;
	if (text.size() + 1 > length)
		return B_BAD_VALUE;
	memcpy(buffer, text.c_str(), text.size() + 1);
	return B_OK;
}

status_t
BQuery::GetPredicate(BString* predicate)
{
	if (predicate == nullptr)
		return B_BAD_VALUE;
	std::string text;
	status_t status = _Text(&text);
	predicate->SetTo(status == B_OK ? text.c_str() : "");
	return status;
}

size_t
BQuery::PredicateLength()
{
	std::string text;
	if (_Text(&text) != B_OK)
		return 0;
	// Counts the terminating null, so the result can be used directly as the buffer length for
	// GetPredicate; 0 means there is no usable predicate.
	return text.size() + 1;
}

status_t
BQuery::Fetch()
{
	if (fFetched)
		return B_NOT_ALLOWED;
	// Set before anything can fail, so after an error the query counts as fetched with no results,
	// and needs Clear before another try.
	fFetched = true;
	fResults.clear();
	fNodes.clear();
	fNext = 0;
	std::string text;
	status_t status = _Text(&text);
	if (status != B_OK)
		return B_BAD_VALUE;
	std::unique_ptr<PredicateNode> parsed;
	if (parse_predicate(text.c_str(), &parsed) != B_OK)
		return B_BAD_VALUE;
	// Shared ownership lets the same tree be handed to the live query registry as well as used for
	// this search.
	std::shared_ptr<const PredicateNode> tree(std::move(parsed));
	status = volume_status();
	if (status != B_OK)
		return status;
	if (!fVolumeSet)
		fDevice = volume_device();
	if (fDevice != volume_device())
		return B_OK;  // only the boot volume has files to find
	Context* c = context();
	if (c == nullptr)
		return B_NO_INIT;
	std::vector<QueryResult> results;
	if (fLive) {
		// The lock spans the sync, the search and the registration, so change processing that
		// takes it cannot run between the snapshot and the start of live updates. Registering
		// after releasing it could lose a change in that gap.
		std::lock_guard<std::recursive_mutex> lock(c->watcher.ProcessLock());
		c->watcher.Sync();
		status = run_query(*c, *tree, &results);
		if (status == B_OK)
			fLiveId = LiveQueries::Default().Register(tree, fTarget, results);
	} else {
		c->watcher.Sync();
		status = run_query(*c, *tree, &results);
	}
	if (status != B_OK)
		return status;
	// fResults and fNodes are filled in step: the same index in both describes one file, which
	// GetNextDirents relies on.
	for (const QueryResult& result : results) {
		fResults.emplace_back(fDevice, result.directory, result.name.c_str());
		fNodes.push_back(result.node);
	}
	return B_OK;
}

status_t
BQuery::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (!fFetched)
		return B_NO_INIT;
	if (fNext >= fResults.size())
		return B_ENTRY_NOT_FOUND;
	*ref = fResults[fNext++];
	return B_OK;
}

status_t
BQuery::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK) {
		// At the end or on an error the caller's entry is unset, so it does not keep pointing at
		// the previous result.
		entry->Unset();
		return status;
	}
	return entry->SetTo(&ref, traverse);
}

int32
BQuery::GetNextDirents(node_dirent* buffer, size_t length, int32 count)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (!fFetched)
		return B_NO_INIT;
	char* out = reinterpret_cast<char*>(buffer);
	size_t used = 0;
	int32 written = 0;
	while (written < count && fNext < fResults.size()) {
		const entry_ref& ref = fResults[fNext];
		size_t nameLength = strlen(ref.name);
		// Record sizes are rounded up to a multiple of 8 so that the next record starts aligned:
		// 30 bytes including the terminator become 32, and 32 stays 32. A reader moves on by
		// d_reclen.
		size_t size = (offsetof(node_dirent, d_name) + nameLength + 1 + 7) & ~(size_t)7;
		if (used + size > length)
			break;
		node_dirent* entry = reinterpret_cast<node_dirent*>(out + used);
		entry->d_dev = ref.device;
		entry->d_pdev = ref.device;
		entry->d_ino = fNodes[fNext];
		entry->d_pino = ref.directory;
		entry->d_reclen = (uint16)size;
		memcpy(entry->d_name, ref.name, nameLength + 1);
		used += size;
		written++;
		fNext++;
	}
	// Nothing was written though results remain, for instance because the next record does not
	// fit. Reporting an error keeps 0 as the sign that the results are used up.
	if (written == 0 && fNext < fResults.size())
		return B_BAD_VALUE;
	return written;
}

status_t
BQuery::Rewind()
{
	if (!fFetched)
		return B_NO_INIT;
	// Only the cursor moves; the search is not run again, so the same snapshot is replayed.
	fNext = 0;
	return B_OK;
}

int32
BQuery::CountEntries()
{
	return fFetched ? (int32)fResults.size() : B_NO_INIT;
}

namespace BPrivate {

status_t
canonical_predicate(const char* text, BString* canonical)
{
	// The output string is left untouched when the arguments are bad or the text does not parse.
	if (text == nullptr || canonical == nullptr)
		return B_BAD_VALUE;
	std::unique_ptr<PredicateNode> tree;
	status_t status = parse_predicate(text, &tree);
	if (status != B_OK)
		return status;
	std::string rendered;
	render_predicate(*tree, &rendered);
	canonical->SetTo(rendered.c_str());
	return B_OK;
}

}  // namespace BPrivate
