/*
 * Keeps people, groups, mail accounts, signatures and saved searches as one file per entry, with
 * values in attributes and longer content in the file data. The creators make and fill a new file,
 * and the other functions open it again through its entry_ref, so no state is held between calls.
 * Criteria rows are saved twice: as a flattened message, from which ReadQueryEntry restores them,
 * and as query text in "META:predicate", derived from the same rows by BuildPredicate. The rows
 * hold indexes into the fixed tables below, which ties saved files to the order of those tables.
 * Account passwords go to the credential store, and the account file carries only the id that
 * leads to them.
 */
#include "EntryFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/random.h>

#include "CToken.h"
#include "CredentialStore.h"
#include "Entry.h"
#include "File.h"
#include "NodeInfo.h"
#include "Utilities.h"
#include "parsedate.h"

namespace {

// Criteria data this large is not ours.
const off_t kMaxCriteriaSize = 16 * 1024 * 1024;

// One item of the attribute menu. A separator has null pointers but still takes up a slot, so that
// a menu index is also the array index.
struct criteria_attribute {
	const char* label;
	const char* attribute;
	criteria_value_kind kind;
};

// Saved rows refer to these items by position, so new items belong at the end: one inserted at
// index 4 would turn a saved 12 ("E-Mail") into "Country".
const criteria_attribute kPersonAttributes[] = {
	{"File Name", "name", CRITERIA_TEXT},
	{"Size", "size", CRITERIA_SIZE},
	{"Modified", "last_modified", CRITERIA_DATE},
	{nullptr, nullptr, CRITERIA_NO_VALUE},
	{"Contact Name", "META:name", CRITERIA_TEXT},
	{"Nickname", "META:nickname", CRITERIA_TEXT},
	{"Company", "META:company", CRITERIA_TEXT},
	{"Address", "META:address", CRITERIA_TEXT},
	{"City", "META:city", CRITERIA_TEXT},
	{"State", "META:state", CRITERIA_TEXT},
	{"Zip", "META:zip", CRITERIA_TEXT},
	{"Country", "META:country", CRITERIA_TEXT},
	{"E-Mail", "META:email", CRITERIA_TEXT},
	{"Home Phone", "META:hphone", CRITERIA_TEXT},
	{"Work Phone", "META:wphone", CRITERIA_TEXT},
	{"Fax", "META:fax", CRITERIA_TEXT},
	{"URL", "META:url", CRITERIA_TEXT},
};

// Positions are saved in files here as well. Index 5 has to stay "Subject" for
// kNEW_MAIL_ROW_ATTRIBUTE, just as index 12 above has to stay "E-Mail" for
// kNEW_PERSON_ROW_ATTRIBUTE.
const criteria_attribute kMailAttributes[] = {
	{"File Name", "name", CRITERIA_TEXT},
	{"Size", "size", CRITERIA_SIZE},
	{"Modified", "last_modified", CRITERIA_DATE},
	{nullptr, nullptr, CRITERIA_NO_VALUE},
	{"Name", "MAIL:name", CRITERIA_TEXT},
	{"Subject", "MAIL:subject", CRITERIA_TEXT},
	{"To", "MAIL:to", CRITERIA_TEXT},
	{"Cc", "MAIL:cc", CRITERIA_TEXT},
	{"From", "MAIL:from", CRITERIA_TEXT},
	{"Reply To", "MAIL:reply", CRITERIA_TEXT},
	{"Status", "MAIL:status", CRITERIA_TEXT},
	{"Priority", "MAIL:priority", CRITERIA_TEXT},
	{"When", "MAIL:when", CRITERIA_DATE},
	{"Account", "MAIL:account", CRITERIA_TEXT},
};

// One list serves all kinds of value, and kind says which of them an item is offered for. That is
// why "Is" appears twice, at 1 for text and at 8 for sizes, with the same B_EQ. Saved rows hold
// these positions too.
const struct {
	const char* label;
	query_op op;
	criteria_value_kind kind;
} kOperators[] = {
	{"Contains", B_CONTAINS, CRITERIA_TEXT},
	{"Is", B_EQ, CRITERIA_TEXT},
	{"Is Not", B_NE, CRITERIA_TEXT},
	{"Starts With", B_BEGINS_WITH, CRITERIA_TEXT},
	{"Ends With", B_ENDS_WITH, CRITERIA_TEXT},
	{nullptr, B_INVALID_OP, CRITERIA_NO_VALUE},
	{"Greater Than", B_GT, CRITERIA_SIZE},
	{"Less Than", B_LT, CRITERIA_SIZE},
	{"Is", B_EQ, CRITERIA_SIZE},
	{nullptr, B_INVALID_OP, CRITERIA_NO_VALUE},
	{"Before", B_LT, CRITERIA_DATE},
	{"After", B_GT, CRITERIA_DATE},
};

const criteria_attribute*
criteria_attribute_at(criteria_kind kind, int32 index)
{
	// The range is checked before an element address is formed, since indexes can come straight
	// from a saved message.
	if (index < 0 || index >= CountCriteriaAttributes(kind))
		return nullptr;
	const criteria_attribute* entry
		= kind == PERSON_CRITERIA ? &kPersonAttributes[index] : &kMailAttributes[index];
	// Separators come back as null too, so the callers need one test for both a separator and a
	// bad index.
	return entry->attribute != nullptr ? entry : nullptr;
}

// Common start of all creators. The file is left open in the caller's BFile, so attributes can be
// written to it without opening it by name again.
status_t
create_entry(BDirectory* dir, const char* name, const char* type, BFile* file, entry_ref* ref)
{
	if (dir == nullptr || name == nullptr)
		return B_BAD_VALUE;
	// The last argument makes the call fail when the name exists, so an existing entry is never
	// overwritten.
	status_t status = dir->CreateFile(name, file, true);
	if (status != B_OK)
		return status;
	BNodeInfo info(file);
	if ((status = info.SetType(type)) != B_OK)
		return status;
	if (ref != nullptr) {
		BEntry entry(dir, name);
		status = entry.GetRef(ref);
	}
	return status;
}

// Writes data at the start of the file and cuts it there. Criteria and
// signatures are read up to their own end, so a reader never takes what is
// left of a longer old text for part of the new one.
status_t
write_data(entry_ref ref, const void* data, size_t size)
{
	BFile file(&ref, B_READ_WRITE);
	status_t status = file.InitCheck();
	if (status != B_OK)
		return status;
	ssize_t written = file.WriteAt(0, data, size);
	// A short write counts as a failure and returns before the file is cut to its new size.
	if (written != (ssize_t)size)
		return written < 0 ? (status_t)written : B_PARTIAL_WRITE;
	// Replacing 900 bytes by 400 would otherwise leave the last 500 old bytes in place.
	return file.SetSize(size);
}

// "META:credential_id": a random id and the node it was made for.
const char* kCredentialAttribute = "META:credential_id";
const char* kLegacyPasswordAttribute = "META:password";

// Makes 32 lowercase hex digits from 16 random bytes, the exact form trusted_credential_id
// accepts. Returns "" when no random bytes can be had, which the caller must treat as a failure.
std::string
new_credential_id()
{
	unsigned char bytes[16];
	size_t filled = 0;
	// getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
	// filled.
	while (filled < sizeof(bytes)) {
		ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
		if (got <= 0)
			return std::string();
		filled += got;
	}
	static const char kHex[] = "0123456789abcdef";
	std::string id;
	for (unsigned char byte : bytes) {
		// The high half of the byte comes first: 0x3f gives "3f".
		id += kHex[byte >> 4];
		id += kHex[byte & 15];
	}
	return id;
}

// The node number stays the same when a file is renamed, while a copy gets its own. -1 means it
// could not be read.
int64
node_of(const BNode& node)
{
	node_ref nodeRef;
	if (node.GetNodeRef(&nodeRef) != B_OK)
		return -1;
	return nodeRef.node;
}

// The id recorded for this very file, or "" when there is none or it was
// recorded for another node (the file is a copy).
std::string
trusted_credential_id(const BNode& node)
{
	BString recorded;
	if (node.ReadAttrString(kCredentialAttribute, &recorded) != B_OK)
		return std::string();
	std::string text(recorded.String());
	size_t colon = text.find(':');
	// Accepts only 32 hex digits followed directly by the colon. A text without a colon fails as
	// well, because npos is not 32.
	if (colon != 32 || text.find_first_not_of("0123456789abcdef") != colon)
		return std::string();
	char* end = nullptr;
	long long recordedNode = strtoll(text.c_str() + colon + 1, &end, 10);
	// The first test catches a missing number, the second anything left after it, so "12x" is
	// refused as a whole rather than read as 12.
	if (end == text.c_str() + colon + 1 || *end != '\0')
		return std::string();
	int64 currentNode = node_of(node);
	// Without the first test, a failed lookup (-1) would match a recorded "-1".
	if (currentNode < 0 || recordedNode != currentNode)
		return std::string();
	return text.substr(0, colon);
}

}  // namespace

// CreatePersonFile has its own list of the same fifteen names in a slightly different order, so an
// attribute added here has to be added there too. "META:comments" and "META:group" have no item in
// the criteria menu.
const person_attribute kPERSON_ATTRIBUTES[15] = {
	{"META:name", "Name:"},
	{"META:email", "E-mail:"},
	{"META:nickname", "Nickname:"},
	{"META:company", "Company:"},
	{"META:address", "Address:"},
	{"META:city", "City:"},
	{"META:state", "State:"},
	{"META:zip", "Zip:"},
	{"META:country", "Country:"},
	{"META:hphone", "Home Phone:"},
	{"META:wphone", "Work Phone:"},
	{"META:fax", "Fax:"},
	{"META:url", "URL:"},
	{"META:comments", "Comments:"},
	{"META:group", "Groups:"},
};

// A null value is stored as an empty string, so the attribute then exists and holds a single NUL
// byte.
status_t
WriteStringAttribute(BNode* node, const char* name, const char* value)
{
	if (value == nullptr)
		value = "";
	ssize_t bytes = node->WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
	return bytes < 0 ? (status_t)bytes : B_OK;
}

status_t
WriteInt32Attribute(BNode* node, const char* name, int32 value)
{
	ssize_t bytes = node->WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value));
	return bytes < 0 ? (status_t)bytes : B_OK;
}

// The comparison is case-sensitive. A file that cannot be opened or has no type gives false, so
// the caller cannot tell these cases from a different type.
bool
IsEntryOfType(entry_ref ref, const char* type)
{
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return false;
	BNodeInfo info(&node);
	char found[B_MIME_TYPE_LENGTH];
	return info.InitCheck() == B_OK && info.GetType(found) == B_OK && strcmp(found, type) == 0;
}

status_t
CreatePersonFile(BDirectory* dir, const char* name, entry_ref* ref)
{
	BFile file;
	status_t status = create_entry(dir, name, "application/x-person", &file, ref);
	if (status != B_OK)
		return status;
	static const char* const kCreationOrder[] = {
		"META:name", "META:nickname", "META:email", "META:company", "META:address", "META:city",
		"META:state", "META:zip", "META:country", "META:hphone", "META:wphone", "META:fax",
		"META:url", "META:comments", "META:group",
	};
	for (const char* attribute : kCreationOrder) {
		status = WriteStringAttribute(&file, attribute,
			strcmp(attribute, "META:name") == 0 ? name : "");
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t
CreateGroupFile(BDirectory* dir, const char* name, entry_ref* ref)
{
	BFile file;
	status_t status = create_entry(dir, name, kMAIL_GROUP_MIME, &file, ref);
	if (status != B_OK)
		return status;
	return WriteStringAttribute(&file, "META:group_name", "");
}

status_t
CreateAccountFile(BDirectory* dir, const char* name, entry_ref* ref)
{
	BFile file;
	status_t status = create_entry(dir, name, kMAIL_ACCOUNT_MIME, &file, ref);
	if (status != B_OK)
		return status;
	// A null text selects the integer form. The interval and the size limit are text, unlike the
	// flags beside them, so readers must use the matching attribute type.
	const struct {
		const char* name;
		const char* text;  // null for an integer
		int32 number;
	} kAttributes[] = {
		{"META:user_name", "", 0},
		{"META:mail_host", "", 0},
		{"META:smtp_host", "", 0},
		{"META:real_name", "", 0},
		{"META:reply_to", "", 0},
		{"META:signature_path", "", 0},
		{"META:check_on_manual", nullptr, 1},
		{"META:do_interval_check", nullptr, 0},
		{"META:check_mail_interval", "", 0},
		{"META:delete_from_server", nullptr, 0},
		{"META:do_skip_size", nullptr, 0},
		{"META:skip_size_size", "", 0},
		{"META:server_type", nullptr, 0},
		{"META:server_port", "110", 0},
	};
	for (const auto& attribute : kAttributes) {
		status = attribute.text != nullptr
			? WriteStringAttribute(&file, attribute.name, attribute.text)
			: WriteInt32Attribute(&file, attribute.name, attribute.number);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t
CreateSignatureFile(BDirectory* dir, const char* name, entry_ref* ref)
{
	BFile file;
	return create_entry(dir, name, kSIGNATURE_MIME, &file, ref);
}

status_t
CreateQueryEntryFile(BDirectory* dir, const char* name, const char* type, entry_ref* ref)
{
	BFile file;
	status_t status = create_entry(dir, name, type, &file, ref);
	if (status != B_OK)
		return status;
	return WriteStringAttribute(&file, "META:predicate", "");
}

// The folding is needed because RemoveGroupFromList leaves a trailing comma: "Friends," plus
// "Work" first becomes "Friends,,Work", then "Friends,Work". Membership is not checked, so a group
// already in the list is added again.
void
AddGroupToList(const char* groups, const char* group, BString* result)
{
	std::string list(groups != nullptr ? groups : "");
	if (!list.empty())
		list += ",";
	list += group;
	SearchReplace(list.data(), ",,", ",");
	// The folding works inside the string's buffer and does not change its recorded length, so the
	// result is taken up to the NUL through c_str().
	result->SetTo(list.c_str());
}

// Removing "Work" from "Friends,Work,Family" gives "Friends,Family,", and a group listed twice
// loses both places. groups must not point into result, which is emptied before groups is read.
void
RemoveGroupFromList(const char* groups, const char* group, BString* result)
{
	result->SetTo("");
	if (groups == nullptr || groups[0] == '\0')
		return;
	std::string list;
	CToken tokens(groups, ',');
	while (const char* item = tokens.NextToken()) {
		if (strcmp(item, group) != 0) {
			list += item;
			list += ",";
		}
	}
	SearchReplace(list.data(), ",,", ",");
	result->SetTo(list.c_str());
}

bool
GroupListContains(const char* groups, const char* group, bool ignoreCase)
{
	if (groups == nullptr || group == nullptr)
		return false;
	CToken tokens(groups, ',');
	while (const char* item = tokens.NextToken()) {
		if (!ignoreCase) {
			if (strcmp(item, group) == 0)
				return true;
			continue;
		}
		// Trimming changes the text, so it is done on a copy of the item. group itself is not
		// trimmed; the caller has to pass it without outer blanks.
		std::string trimmed(item);
		Trim(trimmed.data());
		if (stricmp(trimmed.c_str(), group) == 0)
			return true;
	}
	return false;
}

status_t
AddPersonToGroup(entry_ref person, const char* group)
{
	BNode node(&person);
	status_t status = node.InitCheck();
	if (status != B_OK)
		return status;
	BString groups, result;
	ReadStrAttribute(person, "META:group", &groups);
	AddGroupToList(groups.String(), group, &result);
	return WriteStringAttribute(&node, "META:group", result.String());
}

status_t
RemovePersonFromGroup(entry_ref person, const char* group)
{
	BNode node(&person);
	status_t status = node.InitCheck();
	if (status != B_OK)
		return status;
	BString groups, result;
	ReadStrAttribute(person, "META:group", &groups);
	// With no groups there is nothing to remove, and the attribute is left unwritten.
	if (groups.IsEmpty())
		return B_OK;
	RemoveGroupFromList(groups.String(), group, &result);
	return WriteStringAttribute(&node, "META:group", result.String());
}

int32
CountCriteriaAttributes(criteria_kind kind)
{
	return kind == PERSON_CRITERIA ? sizeof(kPersonAttributes) / sizeof(kPersonAttributes[0])
		: sizeof(kMailAttributes) / sizeof(kMailAttributes[0]);
}

const char*
CriteriaAttributeName(criteria_kind kind, int32 index)
{
	const criteria_attribute* entry = criteria_attribute_at(kind, index);
	return entry != nullptr ? entry->attribute : nullptr;
}

const char*
CriteriaAttributeLabel(criteria_kind kind, int32 index)
{
	const criteria_attribute* entry = criteria_attribute_at(kind, index);
	return entry != nullptr ? entry->label : nullptr;
}

criteria_value_kind
CriteriaValueKind(criteria_kind kind, int32 index)
{
	const criteria_attribute* entry = criteria_attribute_at(kind, index);
	return entry != nullptr ? entry->kind : CRITERIA_NO_VALUE;
}

int32
CountCriteriaOperators()
{
	return sizeof(kOperators) / sizeof(kOperators[0]);
}

query_op
CriteriaOperator(int32 index)
{
	return index >= 0 && index < CountCriteriaOperators() ? kOperators[index].op : B_INVALID_OP;
}

const char*
CriteriaOperatorLabel(int32 index)
{
	return index >= 0 && index < CountCriteriaOperators() ? kOperators[index].label : nullptr;
}

// Separators carry CRITERIA_NO_VALUE themselves, so without the test on kind they would be offered
// for an attribute that has no value.
bool
CriteriaOperatorOffered(int32 index, criteria_value_kind kind)
{
	return index >= 0 && index < CountCriteriaOperators() && kind != CRITERIA_NO_VALUE
		&& kOperators[index].kind == kind;
}

// Limits the number to the int32 range instead of letting the cast wrap: "3000000000" gives
// 2147483647. Text after the digits is ignored, so "12 KB" gives 12.
int32
CriteriaSizeValue(const char* text)
{
	if (text == nullptr)
		return 0;
	long long value = strtoll(text, nullptr, 10);
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return (int32)value;
}

int32
CriteriaDateValue(const char* text)
{
	if (text == nullptr)
		return -1;
	return (int32)parsedate(text, -1);
}

// Adding a field again under the same name appends to it, so the value at index i belongs to row
// i. Every row must therefore add all four fields, even an empty "VALUE", or later rows would pick
// up their neighbours' values.
void
BuildCriteriaMessage(const std::vector<CriteriaRow>& rows, BMessage* criteria)
{
	criteria->MakeEmpty();
	criteria->what = 0;
	for (const CriteriaRow& row : rows) {
		criteria->AddInt32("ATTRIBUTE_MENU", row.attribute);
		criteria->AddInt32("CRITERIA_MENU", row.criteria);
		criteria->AddString("VALUE", row.value);
		criteria->AddInt32("AND_OR_MENU", row.andOr);
	}
	criteria->AddInt32("COUNT", (int32)rows.size());
}

void
ReadCriteriaRows(const BMessage& criteria, std::vector<CriteriaRow>* rows)
{
	rows->clear();
	int32 count = 0;
	if (criteria.FindInt32("COUNT", &count) != B_OK)
		return;
	for (int32 i = 0; i < count; i++) {
		CriteriaRow row;
		// A row cannot exist without its attribute, so reading ends here even if "COUNT" promises
		// more: a count of 5 with two attributes gives two rows. The other fields fall back to
		// defaults.
		if (criteria.FindInt32("ATTRIBUTE_MENU", i, &row.attribute) != B_OK)
			break;
		if (criteria.FindInt32("CRITERIA_MENU", i, &row.criteria) != B_OK)
			row.criteria = 0;
		if (criteria.FindInt32("AND_OR_MENU", i, &row.andOr) != B_OK)
			row.andOr = 0;
		if (criteria.FindString("VALUE", i, &row.value) != B_OK)
			row.value = "";
		rows->push_back(row);
	}
}

// The query is built in postfix order: each row pushes attribute, value and operator, then is
// joined to everything before it. Rows A (Or), B (And), C give A, B, OR, C, AND, which means (A or
// B) and C; And does not bind tighter than Or.
status_t
BuildPredicate(criteria_kind kind, const std::vector<CriteriaRow>& rows, BString* predicate)
{
	predicate->SetTo("");
	BQuery query;
	bool pushed = false;
	int32 join = 0;
	for (const CriteriaRow& row : rows) {
		const char* attribute = CriteriaAttributeName(kind, row.attribute);
		query_op op = CriteriaOperator(row.criteria);
		if (attribute == nullptr || op == B_INVALID_OP)
			continue;
		query.PushAttr(attribute);
		// The value is converted by the attribute's kind, not the operator's, so it fits the type
		// of the attribute being compared.
		switch (CriteriaValueKind(kind, row.attribute)) {
			case CRITERIA_SIZE:
				query.PushInt32(CriteriaSizeValue(row.value.String()));
				break;
			case CRITERIA_DATE:
				query.PushInt32(CriteriaDateValue(row.value.String()));
				break;
			default:
				// The second argument makes the text match regardless of case.
				query.PushString(row.value.String(), true);
				break;
		}
		query.PushOp(op);
		if (pushed)
			query.PushOp(join == 1 ? B_OR : B_AND);
		pushed = true;
		// The link to the next row is remembered only from rows that are kept. If A (Or) is
		// followed by a skipped row and then B, the result is A or B. The last row's link is never
		// used.
		join = row.andOr;
	}
	// The type clause alone would match every person or mail, so no usable rows means no query at
	// all.
	if (!pushed)
		return B_OK;
	query.PushAttr("BEOS:TYPE");
	query.PushString(kind == PERSON_CRITERIA ? "application/x-person" : "text/x-email");
	query.PushOp(B_EQ);
	query.PushOp(B_AND);
	return query.GetPredicate(predicate);
}

// The message and the predicate are both completed in memory first, so a failure there leaves the
// file as it was.
status_t
WriteQueryEntry(entry_ref ref, criteria_kind kind, const std::vector<CriteriaRow>& rows,
	const BMessage* extra)
{
	BMessage criteria;
	BuildCriteriaMessage(rows, &criteria);
	if (extra != nullptr) {
		char* name;
		type_code type;
		int32 count;
		for (int32 i = 0; extra->GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
			for (int32 j = 0; j < count; j++) {
				const void* data;
				ssize_t size;
				// Fields are copied as raw data with their type. The false marks them as not fixed
				// in size, so that strings of different lengths can share one name.
				if (extra->FindData(name, type, j, &data, &size) == B_OK)
					criteria.AddData(name, type, data, size, false);
			}
		}
	}
	BString predicate;
	status_t status = BuildPredicate(kind, rows, &predicate);
	if (status != B_OK)
		return status;

	ssize_t size = criteria.FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::string data(size, '\0');
	if ((status = criteria.Flatten(data.data(), size)) != B_OK)
		return status;
	if ((status = write_data(ref, data.data(), data.size())) != B_OK)
		return status;
	BNode node(&ref);
	if ((status = node.InitCheck()) != B_OK)
		return status;
	return WriteStringAttribute(&node, "META:predicate", predicate.String());
}

// Each step runs only if the one before it succeeded, instead of returning early, so that criteria
// is assigned in every case. An entry fresh from CreateQueryEntryFile has no data and gives
// B_BAD_DATA until it is first written.
status_t
ReadQueryEntry(entry_ref ref, std::vector<CriteriaRow>* rows, BMessage* criteria)
{
	rows->clear();
	BMessage message;
	BFile file(&ref, B_READ_ONLY);
	status_t status = file.InitCheck();
	off_t size = 0;
	if (status == B_OK)
		status = file.GetSize(&size);
	// The size is checked before it decides how much memory is allocated.
	if (status == B_OK && (size <= 0 || size > kMaxCriteriaSize))
		status = B_BAD_DATA;
	if (status == B_OK) {
		std::string data(size, '\0');
		ssize_t bytes = file.ReadAt(0, data.data(), size);
		status = bytes > 0 && message.Unflatten(data.data(), bytes) == B_OK ? B_OK : B_BAD_DATA;
	}
	if (status == B_OK)
		ReadCriteriaRows(message, rows);
	if (criteria != nullptr)
		*criteria = message;
	return status;
}

// "Hi" takes 3 bytes, and an empty or null text takes 1.
status_t
WriteSignature(entry_ref ref, const char* text)
{
	if (text == nullptr)
		text = "";
	return write_data(ref, text, strlen(text) + 1);
}

void
ReadSignature(entry_ref ref, BString* text)
{
	text->SetTo("");
	BFile file(&ref, B_READ_ONLY);
	off_t size = 0;
	if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || size <= 0
		|| size > kMaxCriteriaSize) {
		return;
	}
	std::string data(size, '\0');
	ssize_t bytes = file.ReadAt(0, data.data(), size);
	// strnlen stops at the bytes actually read, because a file written elsewhere may hold no NUL.
	if (bytes > 0)
		text->SetTo(data.data(), strnlen(data.data(), bytes));
}

// An entry that already has a valid id keeps it, so a changed password is stored under the same
// id.
status_t
StoreAccountPassword(entry_ref ref, const char* password)
{
	if (password == nullptr)
		return B_BAD_VALUE;
	BNode node(&ref);
	status_t status = node.InitCheck();
	if (status != B_OK)
		return status;

	std::string id = trusted_credential_id(node);
	if (password[0] == '\0') {
		// The stored credential goes first. If that fails, the error is returned while the id
		// still leads to it.
		if (!id.empty()) {
			status = remove_credential(id.c_str());
			if (status != B_OK)
				return status;
		}
		node.RemoveAttr(kLegacyPasswordAttribute);
		return B_OK;
	}

	bool fresh = id.empty();
	if (fresh && (id = new_credential_id()).empty())
		return B_ERROR;
	BString label("Quillbrook mail account: ");
	label << (ref.name != nullptr ? ref.name : "");
	status = store_credential(id.c_str(), label.String(), password);
	if (status != B_OK)
		return status;
	// The id is recorded only once the credential exists, so a recorded id does not point to a
	// password that failed to store. The text needs at most 54 bytes: 32 digits, the colon, 20
	// characters of number and the NUL.
	if (fresh) {
		char recorded[64];
		snprintf(recorded, sizeof(recorded), "%s:%lld", id.c_str(), (long long)node_of(node));
		status = WriteStringAttribute(&node, kCredentialAttribute, recorded);
		if (status != B_OK) {
			// Without the recorded id nothing could find this credential again, so it is taken
			// back out.
			remove_credential(id.c_str());
			return status;
		}
	}
	// The plain password is dropped last, so after any earlier failure it can still be read.
	node.RemoveAttr(kLegacyPasswordAttribute);
	return B_OK;
}

void
ReadAccountPassword(entry_ref ref, BString* password)
{
	password->SetTo("");
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return;
	std::string id = trusted_credential_id(node);
	if (!id.empty() && find_credential(id.c_str(), password) == B_OK)
		return;
	// Clears whatever a failed lookup may have left before the plain attribute is tried.
	password->SetTo("");
	ReadStrAttribute(ref, kLegacyPasswordAttribute, password);
}
