/*
 * Runs the helpers for virtual folders, filters, groups, people, signatures and accounts on a
 * temporary volume and checks the attributes and bytes they leave there. Criteria rows are the
 * common thread: they hold menu positions and a value, are turned into a predicate or stored in a
 * file, and the predicate is then run by a real BQuery whose file names are compared. Where the
 * exact query matters, the text is compared with one built by hand. The menu tables and the group
 * lists need no files and are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "EntryFiles.h"
#include "Query.h"
#include "TemporaryVolume.h"
#include "Utilities.h"
#include "parsedate.h"

namespace {

class EntryFiles : public testing::Test {
protected:
	// The volume is a member, so it exists before SetUp runs and the folders land inside it. If a
	// folder cannot be made, the fatal failure keeps the test body from running.
	void SetUp() override { MakeFixedFolders(); }

	// The names of the files a query text finds on the volume.
	static std::set<std::string> Found(const char* predicate)
	{
		BQuery query;
		EXPECT_EQ(B_OK, query.SetPredicate(predicate));
		EXPECT_EQ(B_OK, query.Fetch()) << predicate;
		// A set makes the order of the results irrelevant. Only the leaf name is kept, so files
		// that a test wants to tell apart need different names even in different folders.
		std::set<std::string> names;
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK)
			names.insert(ref.name);
		return names;
	}

	static entry_ref Mail(const char* name, const char* subject, const char* from)
	{
		// The contents are 14 bytes, which the size rows rely on. The subject in them is a fixed
		// x, so a query for another subject can only match through the attribute written below.
		entry_ref ref = MakeFile(MAIL_IN_DIR_PATH, name, kEMail_MIME, "Subject: x\r\n\r\n");
		WriteString(ref, "MAIL:subject", subject);
		WriteString(ref, "MAIL:from", from);
		return ref;
	}

	// The attribute and criteria are positions in the editor's menus. andOr joins a row to the one
	// after it: 0 is And, 1 is Or.
	static CriteriaRow Row(int32 attribute, int32 criteria, const char* value, int32 andOr = 0)
	{
		CriteriaRow row;
		row.attribute = attribute;
		row.criteria = criteria;
		row.value = value;
		row.andOr = andOr;
		return row;
	}

	TemporaryVolume fVolume;
};

// Positions in the operator menu. The gaps at 5 and 9 are separators, which have no operator but
// still take up a number.
enum {
	kContains = 0, kIs = 1, kIsNot = 2, kStartsWith = 3, kEndsWith = 4,
	kGreaterThan = 6, kLessThan = 7, kSizeIs = 8, kBefore = 10, kAfter = 11,
};
// Positions in the mail attribute menu. The person menu gives some of the same numbers another
// meaning, so these go with MAIL_CRITERIA.
enum { kMailName = 4, kSubject = 5, kTo = 6, kFrom = 8, kStatus = 10, kWhen = 12 };
enum { kFileName = 0, kSize = 1, kModified = 2 };

}  // namespace

TEST_F(EntryFiles, NewEntriesAreNumberedUntitled)
{
	BDirectory folder(PREF_VIRTUAL_FOLDERS_PATH);
	for (const char* expected : {"Untitled 1", "Untitled 2"}) {
		char* name = GetNewUniqueName(folder, kNEW_ENTRY_BASE);
		EXPECT_STREQ(expected, name);
		entry_ref ref;
		// The file has to exist before the next round, since that is what makes the next free name
		// "Untitled 2".
		ASSERT_EQ(B_OK, CreateQueryEntryFile(&folder, name, kVIRTUAL_FOLDER_MIME, &ref));
		EXPECT_STREQ(expected, ref.name);
		EXPECT_TRUE(IsEntryOfType(ref, kVIRTUAL_FOLDER_MIME));
		// The string starts as "x" so that an empty result can only come from the read.
		BString predicate("x");
		ReadStrAttribute(ref, "META:predicate", &predicate);
		EXPECT_EQ("", predicate);
		// The name comes back as an array that the caller has to free.
		delete[] name;
	}
	// A name already in use is refused, so an existing query is not overwritten.
	EXPECT_EQ(B_FILE_EXISTS, CreateQueryEntryFile(&folder, "Untitled 1", kVIRTUAL_FOLDER_MIME,
		nullptr));
}

TEST_F(EntryFiles, VirtualFolderRowsBecomeAQueryTheKitRuns)
{
	Mail("match", "Project x report", "yves@example.org");
	Mail("subject only", "Project x", "zoe@example.org");
	Mail("from only", "Holidays", "Yann <yann@example.org>");
	Mail("case", "PROJECT X", "YVES@EXAMPLE.ORG");
	// This person has both attributes with fitting values but the wrong file type. It must stay
	// out of the results of the And query and of the Or query alike.
	entry_ref person = MakeFile(PEOPLE_DIR_PATH, "x y", kPeople_MIME);
	WriteString(person, "MAIL:subject", "x");
	WriteString(person, "MAIL:from", "y");

	BDirectory folder(PREF_VIRTUAL_FOLDERS_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreateQueryEntryFile(&folder, "Project", kVIRTUAL_FOLDER_MIME, &ref));
	// Both rows must hold: "subject only" has no y in its sender and "from only" has no x in its
	// subject. "case" is found because the comparison ignores case.
	std::vector<CriteriaRow> rows = {Row(kSubject, kContains, "x", 0), Row(kFrom, kContains, "y")};
	ASSERT_EQ(B_OK, WriteQueryEntry(ref, MAIL_CRITERIA, rows));

	std::vector<CriteriaRow> back;
	BMessage criteria;
	ASSERT_EQ(B_OK, ReadQueryEntry(ref, &back, &criteria));
	EXPECT_EQ(0u, criteria.what);
	EXPECT_EQ(2, criteria.FindInt32("COUNT"));
	ASSERT_EQ(2u, back.size());
	EXPECT_EQ(kFrom, back[1].attribute);
	EXPECT_EQ("y", back[1].value);

	BString predicate;
	ReadStrAttribute(ref, "META:predicate", &predicate);
	EXPECT_NE(std::string::npos, predicate.FindFirst("MAIL:subject"));
	EXPECT_NE(std::string::npos, predicate.FindFirst("&&"));
	EXPECT_NE(std::string::npos, predicate.FindFirst("text/x-email"));
	EXPECT_EQ((std::set<std::string>{"match", "case"}), Found(predicate.String()));

	// Or instead of And: either comparison will do.
	rows[0].andOr = 1;
	ASSERT_EQ(B_OK, WriteQueryEntry(ref, MAIL_CRITERIA, rows));
	ReadStrAttribute(ref, "META:predicate", &predicate);
	// The type test has to enclose the whole Or. If it were joined to the last comparison only,
	// the person file would come in through its subject.
	EXPECT_EQ((std::set<std::string>{"match", "case", "subject only", "from only"}),
		Found(predicate.String()));
}

TEST_F(EntryFiles, EachOperatorFindsItsFiles)
{
	Mail("a", "alpha beta", "ann");
	Mail("b", "beta", "bob");
	Mail("c", "Gamma Beta", "carl");
	// Each row is run alone. For example "a beta" at the end fits "alpha beta" and, ignoring case,
	// "Gamma Beta", but not plain "beta", which has no "a " before it.
	struct Case {
		CriteriaRow row;
		std::set<std::string> found;
	} cases[] = {
		{Row(kSubject, kContains, "beta"), {"a", "b", "c"}},
		{Row(kSubject, kIs, "BETA"), {"b"}},
		{Row(kSubject, kIsNot, "beta"), {"a", "c"}},
		{Row(kSubject, kStartsWith, "gamma"), {"c"}},
		{Row(kSubject, kEndsWith, "a beta"), {"a", "c"}},
		{Row(kFileName, kIs, "b"), {"b"}},
		// Wildcards typed into a value are taken literally.
		{Row(kFrom, kContains, "*"), {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.row.criteria << " " << c.row.value.String());
		BString predicate;
		ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, {c.row}, &predicate));
		EXPECT_EQ(c.found, Found(predicate.String())) << predicate.String();
	}
}

TEST_F(EntryFiles, SizeAndDateRowsCompareNumbers)
{
	entry_ref old = Mail("old", "s", "f");
	entry_ref recent = Mail("recent", "s", "f");
	WriteInt32(old, "MAIL:when", (int32)parsedate("2001-01-01 10:00", -1));
	WriteInt32(recent, "MAIL:when", (int32)parsedate("2025-06-01 10:00", -1));
	// This file is 5000 bytes against 14 for the other two. It has no MAIL:when, so neither date
	// row may find it.
	MakeFile(MAIL_IN_DIR_PATH, "big", kEMail_MIME, std::string(5000, 'x'));

	// The size texts show what is tolerated around a number: a leading blank, a plus sign and
	// trailing words. " 1000 bytes" and "+1000" both count as 1000.
	struct Case {
		CriteriaRow row;
		std::set<std::string> found;
	} cases[] = {
		{Row(kWhen, kBefore, "2010-01-01"), {"old"}},
		{Row(kWhen, kAfter, "2010-01-01"), {"recent"}},
		{Row(kSize, kGreaterThan, " 1000 bytes"), {"big"}},
		{Row(kSize, kLessThan, "+1000"), {"old", "recent"}},
		{Row(kSize, kSizeIs, "5000"), {"big"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.row.value.String());
		BString predicate;
		ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, {c.row}, &predicate));
		EXPECT_EQ(c.found, Found(predicate.String())) << predicate.String();
	}
}

TEST_F(EntryFiles, UnreadableNumbersPushZeroAndMinusOne)
{
	EXPECT_EQ(0, CriteriaSizeValue("abc"));
	// Reading stops at the first character that is not part of the number, so the k does not
	// multiply: the value is -12, not -12000.
	EXPECT_EQ(-12, CriteriaSizeValue("  -12k"));
	EXPECT_EQ(-1, CriteriaDateValue("not a date at all"));

	BString fromText, expected;
	ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, {Row(kSize, kGreaterThan, "abc")}, &fromText));
	// The expected query is pushed in postfix order, operands before their operator. The row comes
	// first, then the type test, then the And that joins them. The comparison is by text, so a
	// change in the order of pushes fails here even if the query means the same.
	BQuery query;
	query.PushAttr("size");
	query.PushInt32(0);
	query.PushOp(B_GT);
	query.PushAttr("BEOS:TYPE");
	query.PushString("text/x-email");
	query.PushOp(B_EQ);
	query.PushOp(B_AND);
	ASSERT_EQ(B_OK, query.GetPredicate(&expected));
	EXPECT_EQ(expected, fromText);

	ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, {Row(kWhen, kBefore, "soon-ish?")}, &fromText));
	BQuery dates;
	dates.PushAttr("MAIL:when");
	// An unreadable date is still compared, as -1, instead of the row being dropped.
	dates.PushInt32(-1);
	dates.PushOp(B_LT);
	dates.PushAttr("BEOS:TYPE");
	dates.PushString("text/x-email");
	dates.PushOp(B_EQ);
	dates.PushOp(B_AND);
	ASSERT_EQ(B_OK, dates.GetPredicate(&expected));
	EXPECT_EQ(expected, fromText);
}

TEST_F(EntryFiles, VirtualGroupRowsFindPeople)
{
	entry_ref ann = MakeFile(PEOPLE_DIR_PATH, "Ann", kPeople_MIME);
	WriteString(ann, "META:email", "ann@work.example.org");
	WriteString(ann, "META:company", "Acme");
	entry_ref bob = MakeFile(PEOPLE_DIR_PATH, "Bob", kPeople_MIME);
	WriteString(bob, "META:email", "bob@home.example.org");
	WriteString(bob, "META:company", "Acme");
	// The mail carries a matching META:email, so only the type test keeps it out of the group.
	entry_ref mail = Mail("mail", "work", "ann@work.example.org");
	WriteString(mail, "META:email", "ann@work.example.org");

	// The 1 joins the rows with Or. Nobody fits the second row, so Ann is found through her
	// address alone; joined with And the rows would find no one.
	std::vector<CriteriaRow> rows
		= {Row(kNEW_PERSON_ROW_ATTRIBUTE, kEndsWith, "@WORK.example.org", 1), Row(6, kIs, "nobody")};
	EXPECT_STREQ("META:email", CriteriaAttributeName(PERSON_CRITERIA, kNEW_PERSON_ROW_ATTRIBUTE));
	BString predicate;
	ASSERT_EQ(B_OK, BuildPredicate(PERSON_CRITERIA, rows, &predicate));
	EXPECT_NE(std::string::npos, predicate.FindFirst("application/x-person"));
	EXPECT_EQ((std::set<std::string>{"Ann"}), Found(predicate.String()));

	ASSERT_EQ(B_OK, BuildPredicate(PERSON_CRITERIA, {Row(6, kIs, "acme")}, &predicate));
	EXPECT_EQ((std::set<std::string>{"Ann", "Bob"}), Found(predicate.String()));
}

TEST_F(EntryFiles, NoRowsGiveCountZeroAndAnEmptyPredicate)
{
	BDirectory folder(PREF_VIRTUAL_GROUPS_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreateQueryEntryFile(&folder, "Nobody", kVIRTUAL_GROUP_MIME, &ref));
	// A predicate left from earlier rows must be emptied when the rows go, or the group would
	// still find its former members.
	WriteString(ref, "META:predicate", "stale");
	ASSERT_EQ(B_OK, WriteQueryEntry(ref, PERSON_CRITERIA, {}));
	BMessage criteria;
	std::vector<CriteriaRow> rows;
	ASSERT_EQ(B_OK, ReadQueryEntry(ref, &rows, &criteria));
	EXPECT_TRUE(rows.empty());
	EXPECT_EQ(0, criteria.FindInt32("COUNT"));
	BString predicate("x");
	ReadStrAttribute(ref, "META:predicate", &predicate);
	EXPECT_EQ("", predicate);
}

TEST_F(EntryFiles, CriteriaMessageKeepsTheFieldOrderAndTheFilterAction)
{
	std::vector<CriteriaRow> rows = {Row(kStatus, kIs, "New", 1), Row(kTo, kContains, "me")};
	// The action of a filter travels in the same message as its rows, and its fields follow COUNT.
	BMessage action;
	action.AddInt32("ACTION_MENU", 2);
	action.AddString("ACTION_VALUE", "/boot/home/mail/work");
	BDirectory folder(PREF_FILTERS_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreateQueryEntryFile(&folder, "Work", kFILTER_MIME, &ref));
	ASSERT_EQ(B_OK, WriteQueryEntry(ref, MAIL_CRITERIA, rows, &action));

	BMessage criteria;
	std::vector<CriteriaRow> back;
	ASSERT_EQ(B_OK, ReadQueryEntry(ref, &back, &criteria));
	const char* expected[] = {"ATTRIBUTE_MENU", "CRITERIA_MENU", "VALUE", "AND_OR_MENU", "COUNT",
		"ACTION_MENU", "ACTION_VALUE"};
	const char* name;
	type_code type;
	int32 count;
	// GetInfo counts field names, not values. The two rows add second values to the same four
	// names, so the total is 4 + COUNT + 2 action fields = 7.
	for (int32 i = 0; i < 7; i++) {
		ASSERT_EQ(B_OK, criteria.GetInfo(B_ANY_TYPE, i, &name, &type, &count));
		EXPECT_STREQ(expected[i], name);
	}
	EXPECT_STREQ("/boot/home/mail/work", criteria.FindString("ACTION_VALUE"));
	ASSERT_EQ(2u, back.size());
	EXPECT_EQ(1, back[0].andOr);
	EXPECT_EQ("New", back[0].value);

	// A shorter criteria message replaces a longer one whole.
	ASSERT_EQ(B_OK, WriteQueryEntry(ref, MAIL_CRITERIA, {rows[1]}));
	ASSERT_EQ(B_OK, ReadQueryEntry(ref, &back, &criteria));
	EXPECT_EQ(1u, back.size());
	EXPECT_FALSE(criteria.HasData("ACTION_MENU", B_INT32_TYPE));
}

TEST_F(EntryFiles, BadDataOrIndicesLoseNoOtherRow)
{
	entry_ref garbage = MakeFile(PREF_FILTERS_PATH, "garbage", kFILTER_MIME, "not a message");
	// The vector starts with one row to show that a failed read empties it, so a caller never sees
	// the rows of another file.
	std::vector<CriteriaRow> rows = {Row(1, 1, "x")};
	EXPECT_EQ(B_BAD_DATA, ReadQueryEntry(garbage, &rows));
	EXPECT_TRUE(rows.empty());
	entry_ref empty = MakeFile(PREF_FILTERS_PATH, "empty", kFILTER_MIME);
	EXPECT_NE(B_OK, ReadQueryEntry(empty, &rows));
	EXPECT_TRUE(rows.empty());

	// A COUNT larger than the rows stored gives the rows there are.
	BMessage criteria;
	BuildCriteriaMessage({Row(kSubject, kIs, "a"), Row(kFrom, kIs, "b")}, &criteria);
	// COUNT says 9 but each field has two values. The reader has to stop at the values that exist
	// and not make up seven blank rows.
	criteria.ReplaceInt32("COUNT", 9);
	ReadCriteriaRows(criteria, &rows);
	EXPECT_EQ(2u, rows.size());

	// Indices outside the menus are left out of the query, not the others.
	Mail("kept", "kept subject", "f");
	// Attribute 3 and operator 5 are separators; 99, 42 and -1 lie outside the menus. The bad rows
	// stand before and after the good one, so dropping them must not leave a joining operator
	// without an operand.
	std::vector<CriteriaRow> odd = {Row(3, kIs, "separator"), Row(99, kIs, "x"),
		Row(kSubject, 5, "separator op"), Row(kSubject, 42, "x"), Row(kSubject, kContains, "kept"),
		Row(-1, -1, "x")};
	BString predicate;
	ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, odd, &predicate));
	EXPECT_EQ((std::set<std::string>{"kept"}), Found(predicate.String()));
	// With no usable row left the predicate is empty. The type test alone would be a query that
	// finds all mail.
	ASSERT_EQ(B_OK, BuildPredicate(MAIL_CRITERIA, {Row(99, 99, "x")}, &predicate));
	EXPECT_EQ("", predicate);
}

// Saved queries store menu positions, so inserting or moving an entry changes what existing files
// mean. These checks pin the positions.
TEST(CriteriaMenus, TablesMatchTheEditors)
{
	EXPECT_EQ(17, CountCriteriaAttributes(PERSON_CRITERIA));
	EXPECT_EQ(14, CountCriteriaAttributes(MAIL_CRITERIA));
	EXPECT_EQ(nullptr, CriteriaAttributeName(MAIL_CRITERIA, 3));
	EXPECT_STREQ("MAIL:subject", CriteriaAttributeName(MAIL_CRITERIA, kNEW_MAIL_ROW_ATTRIBUTE));
	EXPECT_STREQ("Subject", CriteriaAttributeLabel(MAIL_CRITERIA, 5));
	EXPECT_STREQ("URL", CriteriaAttributeLabel(PERSON_CRITERIA, 16));
	// The kind depends on the menu as well as the position: 12 is a date for mail and text for
	// people.
	EXPECT_EQ(CRITERIA_DATE, CriteriaValueKind(MAIL_CRITERIA, 12));
	EXPECT_EQ(CRITERIA_TEXT, CriteriaValueKind(PERSON_CRITERIA, 12));
	EXPECT_EQ(CRITERIA_SIZE, CriteriaValueKind(PERSON_CRITERIA, 1));
	// The person menu has 17 entries, 0 to 16, so 17 is the first position past its end.
	EXPECT_EQ(CRITERIA_NO_VALUE, CriteriaValueKind(PERSON_CRITERIA, 17));
	EXPECT_EQ(12, CountCriteriaOperators());
	EXPECT_EQ(B_INVALID_OP, CriteriaOperator(5));
	EXPECT_EQ(B_INVALID_OP, CriteriaOperator(9));
	// Before is a plain less-than, as an earlier date is the smaller number.
	EXPECT_EQ(B_LT, CriteriaOperator(10));
	EXPECT_STREQ("Ends With", CriteriaOperatorLabel(4));
	// Position 8 is offered for sizes but not for text.
	EXPECT_TRUE(CriteriaOperatorOffered(8, CRITERIA_SIZE));
	EXPECT_FALSE(CriteriaOperatorOffered(8, CRITERIA_TEXT));
	EXPECT_TRUE(CriteriaOperatorOffered(11, CRITERIA_DATE));
}

TEST(GroupLists, AddAndRemoveKeepTheItemsExact)
{
	// Adding puts in a comma only when the list does not already end with one, and does not look
	// for duplicates, so "Work" becomes "Work,Work". Removing takes out every exact match and
	// writes a comma after each item it keeps: "Family,Friends,Work" without Family is
	// "Friends,Work,". Case counts, so "work" stays when "Work" is removed, and an empty first
	// item is kept.
	struct Case {
		const char* groups;
		const char* group;
		const char* added;
		const char* removed;
	} cases[] = {
		{"Friends,Family,", "Work", "Friends,Family,Work", "Friends,Family,"},
		{"", "Work", "Work", ""},
		{"Work", "Work", "Work,Work", ""},
		{"Family,Friends,Work", "Family", "Family,Friends,Work,Family", "Friends,Work,"},
		{"work,Home", "Work", "work,Home,Work", "work,Home,"},
		{",Home", "Work", ",Home,Work", ",Home,"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.groups);
		BString result;
		AddGroupToList(c.groups, c.group, &result);
		EXPECT_EQ(c.added, result);
		RemoveGroupFromList(c.groups, c.group, &result);
		EXPECT_EQ(c.removed, result);
	}
	// With true as the last argument, case and the blanks around an item are ignored; with false
	// the item must match exactly. Either way whole items are compared, so "Homework" does not
	// contain "Work".
	EXPECT_TRUE(GroupListContains("work,Home", "Work", true));
	EXPECT_FALSE(GroupListContains("work,Home", "Work", false));
	EXPECT_TRUE(GroupListContains("Home, Work ,", "Work", true));
	EXPECT_FALSE(GroupListContains("Home, Work ,", "Work", false));
	EXPECT_TRUE(GroupListContains("Home,Work", "Work", false));
	EXPECT_FALSE(GroupListContains("Homework", "Work", true));
	EXPECT_FALSE(GroupListContains("", "Work", true));
}

TEST_F(EntryFiles, PersonFilesCarryTheirGroups)
{
	BDirectory people(PEOPLE_DIR_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreatePersonFile(&people, "Ann Lee", &ref));
	BString text;
	ReadStrAttribute(ref, "META:name", &text);
	EXPECT_EQ("Ann Lee", text);
	// The file gets all the attributes at once, empty ones included; only the name has text.
	for (const person_attribute& attribute : kPERSON_ATTRIBUTES) {
		EXPECT_TRUE(HasAttribute(ref, attribute.attribute)) << attribute.attribute;
		if (strcmp(attribute.attribute, "META:name") != 0) {
			ReadStrAttribute(ref, attribute.attribute, &text);
			EXPECT_EQ("", text) << attribute.attribute;
		}
	}
	EXPECT_STREQ("Groups:", kPERSON_ATTRIBUTES[14].label);

	ASSERT_EQ(B_OK, AddPersonToGroup(ref, "Friends"));
	ASSERT_EQ(B_OK, AddPersonToGroup(ref, "Work"));
	ReadStrAttribute(ref, "META:group", &text);
	EXPECT_EQ("Friends,Work", text);
	ASSERT_EQ(B_OK, RemovePersonFromGroup(ref, "Friends"));
	ReadStrAttribute(ref, "META:group", &text);
	// The trailing comma is what removal leaves behind. A later add takes it as the separator, so
	// no empty item appears between the groups.
	EXPECT_EQ("Work,", text);

	BDirectory groups(PREF_GROUPS_PATH);
	entry_ref group;
	ASSERT_EQ(B_OK, CreateGroupFile(&groups, "Work", &group));
	EXPECT_TRUE(IsEntryOfType(group, kMAIL_GROUP_MIME));
	EXPECT_TRUE(HasAttribute(group, "META:group_name"));
}

TEST_F(EntryFiles, SignatureIsItsTextAndOneNul)
{
	BDirectory folder(PREF_SIGNATURE_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreateSignatureFile(&folder, "Short", &ref));
	EXPECT_TRUE(IsEntryOfType(ref, "text/plain"));
	BString text("x");
	ReadSignature(ref, &text);
	EXPECT_EQ("", text);

	// The longer text goes first so that the second write has something to cut off. Without
	// truncation the rest of it would follow "Hi" in the file.
	ASSERT_EQ(B_OK, WriteSignature(ref, "A much longer signature"));
	ASSERT_EQ(B_OK, WriteSignature(ref, "Hi"));
	std::string path = std::string(PREF_SIGNATURE_PATH) + "/Short";
	// The length 3 is given because a string made from the literal alone would end before the NUL.
	EXPECT_EQ(std::string("Hi\0", 3), FileContents(path.c_str()));
	ReadSignature(ref, &text);
	EXPECT_EQ("Hi", text);

	// Edited elsewhere, without the NUL.
	entry_ref edited = MakeFile(PREF_SIGNATURE_PATH, "Edited", "text/plain", "Bye\nAnn");
	// With no NUL at the end the last character must be kept, so the reader may not simply drop
	// the final byte.
	ReadSignature(edited, &text);
	EXPECT_EQ("Bye\nAnn", text);
}

TEST_F(EntryFiles, NewAccountHasDefaultsAndNoPassword)
{
	// This comes before the account is made, so that neither creating it nor reading its password
	// can reach the desktop's real key store.
	CutOffTheSecretService();
	BDirectory folder(PREF_MAIL_ACCOUNT_PATH);
	entry_ref ref;
	ASSERT_EQ(B_OK, CreateAccountFile(&folder, "Work", &ref));
	EXPECT_TRUE(IsEntryOfType(ref, kMAIL_ACCOUNT_MIME));
	BString text;
	ReadStrAttribute(ref, "META:server_port", &text);
	// The port is stored as text, unlike the integer settings checked after it.
	EXPECT_EQ("110", text);
	EXPECT_EQ(1, ReadInt32Attribute(ref, "META:check_on_manual"));
	EXPECT_EQ(0, ReadInt32Attribute(ref, "META:server_type"));
	for (const char* name : {"META:user_name", "META:mail_host", "META:smtp_host",
			"META:real_name", "META:reply_to", "META:signature_path", "META:check_mail_interval",
			"META:skip_size_size"}) {
		EXPECT_TRUE(HasAttribute(ref, name)) << name;
	}
	// A new account has neither a password in the file nor an id for one kept elsewhere, so
	// reading the password gives an empty string.
	EXPECT_FALSE(HasAttribute(ref, "META:password"));
	EXPECT_FALSE(HasAttribute(ref, "META:credential_id"));
	BString password("x");
	ReadAccountPassword(ref, &password);
	EXPECT_EQ("", password);
}
