#pragma once

#include <vector>

#include "Directory.h"
#include "EntryRef.h"
#include "Message.h"
#include "Node.h"
#include "Query.h"
#include "String.h"
#include "SupportDefs.h"

// The settings entry files: people, groups, virtual groups, virtual folders,
// filters, mail accounts and signatures. Each is a file named after the entry
// whose MIME type says its kind and whose values are "META:" attributes
// (strings with their NUL, integers as 4 bytes).

constexpr const char* kMAIL_ACCOUNT_MIME = "application/x-vnd.Quillbrook.mailAccount";
constexpr const char* kMAIL_GROUP_MIME = "application/x-vnd.Quillbrook.mailGroup";
constexpr const char* kVIRTUAL_GROUP_MIME = "application/x-vnd.Quillbrook.virtualGroup";
constexpr const char* kVIRTUAL_FOLDER_MIME = "application/x-vnd.Quillbrook.virtualFolder";
constexpr const char* kFILTER_MIME = "application/x-vnd.Quillbrook.filter";
constexpr const char* kSIGNATURE_MIME = "text/plain";

// The base of the names of new entries ("Untitled 1", ...).
constexpr const char* kNEW_ENTRY_BASE = "Untitled";

status_t WriteStringAttribute(BNode* node, const char* name, const char* value);
status_t WriteInt32Attribute(BNode* node, const char* name, int32 value);
// True when the file's MIME type is exactly type.
bool IsEntryOfType(entry_ref ref, const char* type);

// Each creator makes a new file (failing when the name is taken), sets its
// type and writes the attributes of a new entry; ref (may be null) gets the
// file's ref.

struct person_attribute {
	const char* attribute;
	const char* label;
};
// The fifteen attributes of a person, in the order of the person form.
extern const person_attribute kPERSON_ATTRIBUTES[15];

// "META:name" is the file name, every other attribute "".
status_t CreatePersonFile(BDirectory* dir, const char* name, entry_ref* ref);
// "META:group_name" "".
status_t CreateGroupFile(BDirectory* dir, const char* name, entry_ref* ref);
// The account attributes of a new entry, "META:server_port" "110"; no password.
status_t CreateAccountFile(BDirectory* dir, const char* name, entry_ref* ref);
// An empty signature.
status_t CreateSignatureFile(BDirectory* dir, const char* name, entry_ref* ref);
// A virtual group, virtual folder or filter (by its type) without rows: no
// data and an empty "META:predicate".
status_t CreateQueryEntryFile(BDirectory* dir, const char* name, const char* type,
	entry_ref* ref);

// Group membership: the comma-separated group names in a person's
// "META:group".

// Appends the group ("," first unless the list is empty) and folds ",," to ",".
void AddGroupToList(const char* groups, const char* group, BString* result);
// Keeps every item that differs from group exactly, each followed by ",".
void RemoveGroupFromList(const char* groups, const char* group, BString* result);
// With ignoreCase (the group editor's test) items are trimmed and compared
// without regard to case; without it (the message builder's) exactly.
bool GroupListContains(const char* groups, const char* group, bool ignoreCase);
status_t AddPersonToGroup(entry_ref person, const char* group);
status_t RemovePersonFromGroup(entry_ref person, const char* group);

// Criteria: the rows of a virtual group, virtual folder or filter, kept as a
// flattened message in the file and as the query text "META:predicate".

enum criteria_kind {
	PERSON_CRITERIA = 0,  // virtual groups
	MAIL_CRITERIA,        // virtual folders and filters
};

enum criteria_value_kind {
	CRITERIA_NO_VALUE = -1,  // a separator, or no such index
	CRITERIA_TEXT = 0,
	CRITERIA_SIZE,
	CRITERIA_DATE,
};

struct CriteriaRow {
	int32 attribute = 0;  // "ATTRIBUTE_MENU"
	int32 criteria = 0;   // "CRITERIA_MENU"
	BString value;        // "VALUE"
	int32 andOr = 0;      // "AND_OR_MENU": 0 And, 1 Or, with the next row
};

// The first attribute of a new row.
constexpr int32 kNEW_PERSON_ROW_ATTRIBUTE = 12;  // "E-Mail"
constexpr int32 kNEW_MAIL_ROW_ATTRIBUTE = 5;     // "Subject"

// The attribute menu: 17 person items or 14 mail items, index 3 a separator.
int32 CountCriteriaAttributes(criteria_kind kind);
// Null for a separator or an index outside the menu.
const char* CriteriaAttributeName(criteria_kind kind, int32 index);
const char* CriteriaAttributeLabel(criteria_kind kind, int32 index);
criteria_value_kind CriteriaValueKind(criteria_kind kind, int32 index);

// The operator menu: 12 items, 5 and 9 separators.
int32 CountCriteriaOperators();
// B_INVALID_OP and null for a separator or an index outside the menu.
query_op CriteriaOperator(int32 index);
const char* CriteriaOperatorLabel(int32 index);
// Whether the operator menu offers the item for that kind of value.
bool CriteriaOperatorOffered(int32 index, criteria_value_kind kind);

// The numbers a size or date row compares with: the decimal number at the
// start of the text (0 if none), and the date parser's seconds (-1 if none).
int32 CriteriaSizeValue(const char* text);
int32 CriteriaDateValue(const char* text);

// The criteria message (what 0) of the rows: the four fields row by row, then
// "COUNT". The filter's action fields are added after it by its editor.
void BuildCriteriaMessage(const std::vector<CriteriaRow>& rows, BMessage* criteria);
// The rows of a criteria message, at most "COUNT" of them.
void ReadCriteriaRows(const BMessage& criteria, std::vector<CriteriaRow>* rows);
// The query text of the rows, joined left to right, with the type clause;
// empty without rows. Rows whose attribute or operator index is not in its
// menu are left out, the others kept.
status_t BuildPredicate(criteria_kind kind, const std::vector<CriteriaRow>& rows,
	BString* predicate);

// Writes the rows (and the fields of extra after "COUNT") as the file's data
// and their query text as "META:predicate".
status_t WriteQueryEntry(entry_ref ref, criteria_kind kind, const std::vector<CriteriaRow>& rows,
	const BMessage* extra = nullptr);
// The rows back; criteria (may be null) gets the whole message. Data that
// does not unflatten gives no rows and B_BAD_DATA.
status_t ReadQueryEntry(entry_ref ref, std::vector<CriteriaRow>* rows,
	BMessage* criteria = nullptr);

// Signatures: the text and one NUL byte.
status_t WriteSignature(entry_ref ref, const char* text);
// The text up to the first NUL or the end.
void ReadSignature(entry_ref ref, BString* text);

// Account passwords, in the credential store under an id the account file
// carries in "META:credential_id" with the file's node at the time. A rename
// keeps both; a copy of the file (a duplicate copies every attribute) has
// another node and so no password until one is stored for it, which gives it
// an id of its own. Files of older versions with a plain "META:password" are
// still read, and the next store moves the password into the credential
// store. An empty password removes the stored one.
status_t StoreAccountPassword(entry_ref ref, const char* password);
// "" when the entry has none, or the store cannot be reached.
void ReadAccountPassword(entry_ref ref, BString* password);
