/*
 * Checks how the attributes and headers of mail files turn into type tests, status letters,
 * display names and the texts of a list row. Most cases write a file on a temporary volume and
 * read it back through Row(), which hands sixteen text slots to ReadEmailAttributes. That read can
 * also write: when MAIL:has_attachment is missing, the header is examined and the answer stored in
 * the file, so the order of reads and writes within a case matters. Status letters and display
 * names are plain text functions and need no volume. The last cases cover the system account file.
 */
#include <gtest/gtest.h>

#include <string>

#include "CoreTestSupport.h"
#include "NodeInfo.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

namespace {

class MailAttributes : public testing::Test {
protected:
	void SetUp() override { MakeFixedFolders(); }

	entry_ref Message(const char* name, const std::string& contents = "")
	{
		return MakeFile(MAIL_IN_DIR_PATH, name, kEMail_MIME, contents);
	}

	TemporaryVolume fVolume;
};

// ReadEmailAttributes gets a bare array, so the number of slots has to match what it fills; the
// struct lets Row() return them by value.
struct RowTexts {
	BString texts[16];
};

RowTexts
Row(const entry_ref& ref)
{
	RowTexts row;
	ReadEmailAttributes(ref, row.texts);
	return row;
}

}  // namespace

TEST_F(MailAttributes, MessageFileIsExactlyOfTheMailType)
{
	// The near misses are one letter too long, one too short and one in another case, so neither a
	// prefix match nor a match that ignores case would pass.
	struct Case {
		const char* type;
		bool isMail;
	} cases[] = {
		{"text/x-email", true},
		{"text/x-emails", false},
		{"text/x-emai", false},
		{"text/X-email", false},
		{"text/plain", false},
		{nullptr, false},
	};
	int n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type != nullptr ? c.type : "(no type)");
		// The counter gives every case a file of its own, m0 to m5, so no type is left over from
		// the case before.
		entry_ref ref = MakeFile(MAIL_IN_DIR_PATH, ("m" + std::to_string(n++)).c_str(), c.type);
		EXPECT_EQ(c.isMail, IsEmailEntry(ref));
	}
	EXPECT_FALSE(IsEmailEntry(entry_ref(-1, -1, "missing")));
	EXPECT_FALSE(IsEmailEntry(NULL_REF));
}

TEST_F(MailAttributes, AttributeReadersTreatMissingAsEmpty)
{
	entry_ref ref = Message("mail");
	WriteString(ref, "MAIL:subject", "Hello");
	WriteInt32(ref, "MAIL:has_attachment", 0);
	BNode node(&ref);
	// Text without its NUL, text with one inside, and 8 and 2 byte integers.
	node.WriteAttr("raw", B_RAW_TYPE, 0, "abc", 3);
	// The six bytes are a, b, NUL, c, d and the closing NUL. The reader stops at the first NUL and
	// gives "ab".
	node.WriteAttr("inner", B_STRING_TYPE, 0, "ab\0cd", 6);
	// The low half is 5 and the high half 7, so reading 5 as an int32 shows that only the low half
	// is taken.
	int64 wide = 0x0000000700000005LL;
	node.WriteAttr("wide", B_INT64_TYPE, 0, &wide, sizeof(wide));
	// Two bytes are too few for an int32, so this one reads as -1, the same as a missing
	// attribute.
	int16 narrow = 9;
	node.WriteAttr("narrow", B_INT16_TYPE, 0, &narrow, sizeof(narrow));
	node.WriteAttr("empty", B_STRING_TYPE, 0, "", 0);

	BString text("left over");
	ReadStrAttribute(ref, "MAIL:subject", &text);
	EXPECT_EQ("Hello", text);
	ReadStrAttribute(ref, "raw", &text);
	EXPECT_EQ("abc", text);
	ReadStrAttribute(ref, "inner", &text);
	EXPECT_EQ("ab", text);
	ReadStrAttribute(ref, "empty", &text);
	EXPECT_EQ("", text);
	ReadStrAttribute(ref, "MAIL:missing", &text);
	EXPECT_EQ("", text);
	ReadStrAttribute(entry_ref(-1, -1, "gone"), "MAIL:subject", &text);
	EXPECT_EQ("", text);

	// The caller owns the returned array and frees it with delete[]. A missing attribute gives an
	// empty string, not null, and that has to be freed as well.
	char* copy = ReadStringAttribute(ref, "MAIL:subject");
	EXPECT_STREQ("Hello", copy);
	delete[] copy;
	copy = ReadStringAttribute(ref, "MAIL:missing");
	EXPECT_STREQ("", copy);
	delete[] copy;

	EXPECT_EQ(0, ReadInt32Attribute(ref, "MAIL:has_attachment"));
	EXPECT_EQ(-1, ReadInt32Attribute(ref, "MAIL:missing"));
	EXPECT_EQ(5, ReadInt32Attribute(ref, "wide"));
	EXPECT_EQ(-1, ReadInt32Attribute(ref, "narrow"));
	EXPECT_EQ(-1, ReadInt32Attribute(entry_ref(-1, -1, "gone"), "MAIL:has_attachment"));
}

TEST(StatusLetters, FollowTheStatusWordIgnoringCase)
{
	// The whole word has to match: "Reading" and "Ne" get no letter. "Read" maps to "-", since R
	// belongs to "Replied".
	struct Case {
		const char* status;
		const char* letter;  // null: no letter
	} cases[] = {
		{"New", "N"}, {"new", "N"}, {"Pending", "P"}, {"Sent", "S"}, {"Error", "E"},
		{"Read", "-"}, {"READ", "-"}, {"Replied", "R"}, {"Draft", "D"}, {"saved", nullptr},
		{"Saved", nullptr}, {"", nullptr}, {"Reading", nullptr}, {"Ne", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.status);
		const char* letter = StatusLetter(c.status);
		if (c.letter == nullptr)
			EXPECT_EQ(nullptr, letter);
		else
			EXPECT_STREQ(c.letter, letter);
	}
}

TEST(DisplayName, ComesFromTheFromText)
{
	struct Case {
		const char* from;
		const char* name;
	} cases[] = {
		{"\"Ann Lee\" <ann@example.org>", "Ann Lee"},
		{"<ann@example.org>", "ann@example.org"},
		{"Ann Lee <ann@example.org>", "Ann Lee "},
		{"ann@example.org", "ann@example.org"},
		{"", ""},
		{"\"Ann \\\"Al\\\" Lee\" <ann@example.org>", "Ann \\\"Al\\\" Lee"},
		{"\"Ann Lee <ann@example.org>", "Ann Lee <ann@example.org>"},
		{"<ann@example.org", "ann@example.org"},
		{"Ann \"Al\" Lee", "Ann "},
		{"\"\" <x@y>", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.from);
		BString name("left over");
		ExtractDisplayName(c.from, &name);
		EXPECT_EQ(c.name, name);
	}
}

TEST_F(MailAttributes, RowTextsComeFromTheAttributes)
{
	entry_ref ref = Message("full");
	WriteString(ref, "MAIL:status", "Replied");
	WriteString(ref, "MAIL:priority", "High");
	WriteInt32(ref, "MAIL:has_attachment", 1);
	WriteString(ref, "MAIL:name", "Ann Lee");
	WriteString(ref, "MAIL:from", "Ann Lee <ann@example.org>");
	WriteString(ref, "MAIL:to", "bob@example.org");
	WriteString(ref, "MAIL:cc", "carl@example.org");
	WriteString(ref, "MAIL:reply", "ann@work.example.org");
	WriteString(ref, "MAIL:subject", "Lunch");
	WriteString(ref, "MAIL:account", "Work");

	RowTexts row = Row(ref);
	// The position in this array is the slot number: 0 is the status letter, 2 the attachment
	// mark, 4 the name, 11 the subject and 12 the account.
	const char* expected[16] = {"R", "High", "*", "-", "Ann Lee", "Ann Lee <ann@example.org>",
		"bob@example.org", "carl@example.org", "ann@work.example.org", "", "", "Lunch", "Work",
		"", "", ""};
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(expected[i], row.texts[i]) << "text " << i;
}

TEST_F(MailAttributes, EmptyNameShowsTheFromText)
{
	entry_ref ref = Message("noname");
	// The attribute exists but is empty, and that is enough for slot 4 to fall back to the From
	// text.
	WriteString(ref, "MAIL:name", "");
	WriteString(ref, "MAIL:from", "ann@example.org");
	WriteString(ref, "MAIL:status", "saved");
	RowTexts row = Row(ref);
	EXPECT_EQ("ann@example.org", row.texts[4]);
	EXPECT_EQ("", row.texts[0]);
}

TEST_F(MailAttributes, FoldedMultipartTypeIsDetectedOnceThenTrusted)
{
	// The header name is in lower case and the value is folded. The Content-Type behind the blank
	// line belongs to the body and must not turn the answer into text/plain.
	std::string message = "From: ann@example.org\r\n"
		"Subject: parts\r\n"
		"content-type: Multipart/Mixed;\r\n"
		"\tboundary=\"__Boundary_ZRV_1_2_3__\"\r\n"
		"\r\n"
		"Content-Type: text/plain\r\n";
	entry_ref ref = Message("multipart", message);
	ASSERT_FALSE(HasAttribute(ref, "MAIL:has_attachment"));

	// This read finds the mark in the header and stores 1 in the attribute as well, which the next
	// line checks.
	EXPECT_EQ("*", Row(ref).texts[2]);
	EXPECT_EQ(1, ReadInt32Attribute(ref, "MAIL:has_attachment"));

	// The attribute answers from now on, whatever the file holds.
	MakeFile(MAIL_IN_DIR_PATH, "multipart", kEMail_MIME, "Content-Type: text/plain\r\n\r\n");
	EXPECT_EQ("*", Row(ref).texts[2]);

	// A stored 0 is trusted too, a missing attribute (-1) looked at again.
	WriteInt32(ref, "MAIL:has_attachment", 0);
	EXPECT_EQ("", Row(ref).texts[2]);
	BNode(&ref).RemoveAttr("MAIL:has_attachment");
	EXPECT_EQ("", Row(ref).texts[2]);
	// With the attribute removed, the header is read again. The file was rewritten as text/plain
	// above, so the stored answer is now 0.
	EXPECT_EQ(0, ReadInt32Attribute(ref, "MAIL:has_attachment"));
}

TEST_F(MailAttributes, TypeIsTakenFromTheHeaderOnly)
{
	// A header without Content-Type stores nothing, so the attribute still reads -1 and the next
	// read looks again. Any other type stores 0, and so does "multi", which is only the beginning
	// of "multipart".
	struct Case {
		const char* name;
		const char* contents;
		const char* mark;
		int32 attribute;
	} cases[] = {
		{"plain", "Content-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n", "", 0},
		{"spaces", "Content-Type:   \t multipart/alternative\r\n\r\n", "*", 1},
		{"no type", "Subject: hi\r\n\r\nContent-Type: multipart/mixed\r\n", "", -1},
		{"folded name", "Subject: a\r\n b\r\nContent-Type:\r\n multipart/related\r\n\r\n", "*",
			1},
		{"empty file", "", "", -1},
		{"multi", "Content-Type: multi\r\n\r\n", "", 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		entry_ref ref = Message(c.name, c.contents);
		EXPECT_EQ(c.mark, Row(ref).texts[2]);
		EXPECT_EQ(c.attribute, ReadInt32Attribute(ref, "MAIL:has_attachment"));
	}
}

TEST_F(MailAttributes, UnopenableFileFillsNothing)
{
	RowTexts row;
	row.texts[0] = "kept";
	ReadEmailAttributes(entry_ref(-1, -1, "gone"), row.texts);
	// The function gives up before it touches the slots, so text already there stays.
	EXPECT_EQ("kept", row.texts[0]);
	EXPECT_EQ("", row.texts[3]);
}

TEST_F(MailAttributes, SystemAccountEntryHasItsNineAttributes)
{
	CreateSystemAccount();
	entry_ref ref;
	ASSERT_EQ(B_OK, get_ref_for_path(
		(std::string(PREF_MAIL_ACCOUNT_PATH) + "/< System Account >").c_str(), &ref));
	BNode node(&ref);
	ASSERT_EQ(B_OK, node.InitCheck());
	char type[B_MIME_TYPE_LENGTH];
	BNodeInfo info(&node);
	ASSERT_EQ(B_OK, info.GetType(type));
	EXPECT_STREQ("application/x-vnd.Quillbrook.mailAccount", type);

	BString text;
	ReadStrAttribute(ref, "META:server_port", &text);
	EXPECT_EQ("110", text);
	attr_info attribute;
	ASSERT_EQ(B_OK, node.GetAttrInfo("META:signature_path", &attribute));
	EXPECT_EQ(B_STRING_TYPE, attribute.type);
	// One byte is just the closing NUL: the attribute exists and holds an empty string. The names
	// in the last loop must not exist at all.
	EXPECT_EQ(1, attribute.size);
	EXPECT_EQ(1, ReadInt32Attribute(ref, "META:check_on_manual"));
	EXPECT_EQ(0, ReadInt32Attribute(ref, "META:do_interval_check"));
	EXPECT_EQ(0, ReadInt32Attribute(ref, "META:delete_from_server"));
	EXPECT_EQ(0, ReadInt32Attribute(ref, "META:do_skip_size"));
	EXPECT_EQ(0, ReadInt32Attribute(ref, "META:server_type"));
	for (const char* name : {"META:check_mail_interval", "META:skip_size_size"}) {
		ASSERT_EQ(B_OK, node.GetAttrInfo(name, &attribute)) << name;
		EXPECT_EQ(1, attribute.size) << name;
	}
	for (const char* name : {"META:user_name", "META:mail_host", "META:password"})
		EXPECT_FALSE(HasAttribute(ref, name)) << name;
}

TEST(SystemAccount, MissingFolderMakesNothing)
{
	// The fixed folders are not made here, and creating the account must not make its folder
	// either.
	TemporaryVolume volume;
	CreateSystemAccount();
	EXPECT_FALSE(BEntry((std::string(PREF_MAIL_ACCOUNT_PATH) + "/< System Account >").c_str())
		.Exists());
}
