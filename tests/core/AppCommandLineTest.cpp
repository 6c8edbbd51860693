/*
 * Checks how words on the command line become the fields of a new message or a request to open
 * mail files. Two tests build a B_ARGV_RECEIVED message with Arguments and send it to an
 * application running on a temporary volume; a third sets the process's own launch arguments
 * before the application is made. The last sends typed files as refs and follows where each one
 * goes. Fields and OpenedRefs flatten recorded messages into plain lists, so one comparison covers
 * content, order and number. The volume is declared before the application and so outlives it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "CoreTestSupport.h"
#include "EntryFiles.h"
#include "TemporaryVolume.h"

namespace {

// Pairs in a vector and not a map, because a name may occur several times and the order of its
// values is part of what is compared.
typedef std::vector<std::pair<std::string, std::string>> FieldList;

// The command line as the application gets it, program name first.
BMessage
Arguments(const std::vector<std::string>& words, const std::string& cwd)
{
	BMessage message(B_ARGV_RECEIVED);
	// The count includes the program name added below: two words give 3, the number of "argv"
	// strings.
	message.AddInt32("argc", (int32)words.size() + 1);
	message.AddString("argv", "quillbrook");
	for (const std::string& word : words)
		message.AddString("argv", word.c_str());
	message.AddString("cwd", cwd.c_str());
	return message;
}

// Every string field of a message, field by field, values in order.
FieldList
Fields(const BMessage& message)
{
	FieldList fields;
	const char* name;
	type_code type;
	int32 count;
	// Both loops end at the first index with nothing behind it. A message keeps the values of one
	// name together, so mailto a, subject s, mailto b comes out as mailto a, mailto b, subject s.
	for (int32 i = 0; message.GetInfo(B_STRING_TYPE, i, &name, &type, &count) == B_OK; i++) {
		const char* value;
		for (int32 j = 0; message.FindString(name, j, &value) == B_OK; j++)
			fields.emplace_back(name, value);
	}
	return fields;
}

// Gives one ref for each recorded message with this code, so the length of the list is also the
// number of messages sent.
std::vector<entry_ref>
OpenedRefs(const AppRecord& record, uint32 what)
{
	std::vector<entry_ref> refs;
	for (const BMessage& message : record.Received(what))
		refs.push_back(RefOf(message, "refs"));
	return refs;
}

}  // namespace

TEST(QuillbrookApp, CommandLineWordsBecomeTheFieldsOfANewMessage)
{
	struct Case {
		std::vector<std::string> words;
		FieldList fields;  // empty: no new message
	} const cases[] = {
		{{"mailto:", "jo", "subject:Hi", "body:", "text", "enclosure:/tmp/x"},
			{{"mailto", "jo"}, {"subject", "Hi"}, {"body", "text"}, {"attachment", "/tmp/x"}}},
		{{"MAILTO:jo@example.org", "Subject:", "Two words"},
			{{"mailto", "jo@example.org"}, {"subject", "Two words"}}},
		{{"-mailto", "a@x", "-mailto", "b@x", "mailto:c@x"},
			{{"mailto", "a@x"}, {"mailto", "b@x"}, {"mailto", "c@x"}}},
		{{"ccto:", "c@x", "ccto:d@x", "-bccto", "e@x", "BCCTO:f@x"},
			{{"ccto", "c@x"}, {"ccto", "d@x"}, {"bccto", "e@x"}, {"bccto", "f@x"}}},
		{{"-body", "hello", "-subject", "s"}, {{"body", "hello"}, {"subject", "s"}}},
		{{"-enclosure", "a", "attach:", "b", "-attachment", "c", "enclosure:d", "attach:e",
			 "Attachment:f"},
			{{"attachment", "a"}, {"attachment", "b"}, {"attachment", "c"}, {"attachment", "d"},
				{"attachment", "e"}, {"attachment", "f"}}},
		// A last keyword without its word: an empty field, but no attachment.
		{{"-subject"}, {{"subject", ""}}},
		{{"mailto:"}, {{"mailto", ""}}},
		{{"body:"}, {{"body", ""}}},
		{{"-attach"}, {}},
		{{"attachment:"}, {}},
		// "body:" has no form with its text attached: a file name, and no such file.
		{{"body:text"}, {}},
		{{"somefile"}, {}},
	};
	TemporaryVolume volume;
	AppRun run;
	for (const Case& c : cases) {
		std::string words;
		for (const std::string& word : c.words)
			words += "[" + word + "] ";
		SCOPED_TRACE(words);
		// One application serves all the cases and its record keeps growing, so each case is
		// judged by what it adds to the count so far.
		size_t before = run.Record().Received(MSG_COMPOSE_FROM_FIELDS).size();
		run.Send(Arguments(c.words, volume.Root()));
		std::vector<BMessage> composed = run.Record().Received(MSG_COMPOSE_FROM_FIELDS);
		if (c.fields.empty()) {
			EXPECT_EQ(before, composed.size());
			continue;
		}
		ASSERT_EQ(before + 1, composed.size());
		FieldList fields = Fields(composed.back());
		// Fields grouped by name, each name's values in the order given.
		FieldList expected = c.fields;
		// Sorts by where a name first occurs in the case: mailto, subject, mailto rank 0, 1, 0,
		// which moves the second mailto before subject. The sort must be stable, or two values of
		// one name could change places.
		std::stable_sort(expected.begin(), expected.end(),
			[&](const auto& a, const auto& b) {
				// Looks the name up in c.fields and not in expected, whose elements are moving
				// while the sort runs.
				auto rank = [&](const std::string& name) {
					for (size_t i = 0; i < c.fields.size(); i++) {
						if (c.fields[i].first == name)
							return i;
					}
					return c.fields.size();
				};
				return rank(a.first) < rank(b.first);
			});
		EXPECT_EQ(expected, fields);
		// Fields reads strings only, so a file passed on as a ref would go unnoticed without this
		// check.
		EXPECT_EQ(0, composed.back().CountNames(B_REF_TYPE));
	}
	// Words such as "somefile" are taken as file names, but the volume's root has no such files,
	// so nothing may have been opened.
	EXPECT_TRUE(run.Record().Received(MSG_OPEN_MESSAGES).empty());
}

TEST(QuillbrookApp, FileNamesOnTheCommandLineOpenThoseMessages)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	entry_ref first = MakeFile(MAIL_IN_DIR_PATH, "first", kEMail_MIME, "Subject: 1\r\n\r\n");
	entry_ref second = MakeFile(MAIL_IN_DIR_PATH, "second", kEMail_MIME, "Subject: 2\r\n\r\n");
	entry_ref other = MakeFile(MAIL_OUT_DIR_PATH, "other", kEMail_MIME, "Subject: 3\r\n\r\n");
	AppRun run;

	// Names are taken from where the program was started, as the shell gives it.
	run.Send(Arguments({"first", "missing", "../out/other", "second"},
		volume.Real(MAIL_IN_DIR_PATH)));
	// "missing" drops out without stopping the names after it, and the rest keep the order of the
	// words. The relative "../out/other" has to give the same ref as the file made in the out
	// folder.
	EXPECT_EQ((std::vector<entry_ref>{first, other, second}),
		OpenedRefs(run.Record(), MSG_OPEN_MESSAGES));
	// Only names: no new message.
	EXPECT_TRUE(run.Record().Received(MSG_COMPOSE_FROM_FIELDS).empty());
}

TEST(QuillbrookApp, TheProgramsOwnCommandLineIsReadAtStart)
{
	TemporaryVolume volume;
	const char* const argv[] = {"quillbrook", "mailto:jo@example.org", "-subject", "Hi"};
	// Has to come before AppRun, since the application reads these as it starts. The 4 counts the
	// program name.
	BPrivate::set_launch_arguments(4, argv);
	AppRun run;
	// Cleared again so that a later application in this process does not start with them.
	BPrivate::set_launch_arguments(0, nullptr);
	std::vector<BMessage> composed = run.Record().Received(MSG_COMPOSE_FROM_FIELDS);
	ASSERT_EQ(1u, composed.size());
	EXPECT_EQ((FieldList{{"mailto", "jo@example.org"}, {"subject", "Hi"}}),
		Fields(composed[0]));
}

TEST(QuillbrookApp, OpenedFilesAreRoutedByTheirType)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	struct Case {
		const char* name;
		const char* type;  // null: no type
		uint32 code;       // 0: ignored
	} const cases[] = {
		{"account", kMAIL_ACCOUNT_MIME, MSG_SETTINGS_ACCOUNTS},
		{"group", kMAIL_GROUP_MIME, MSG_SETTINGS_GROUPS},
		{"virtual group", kVIRTUAL_GROUP_MIME, MSG_SETTINGS_VIRTUAL_GROUPS},
		{"virtual folder", kVIRTUAL_FOLDER_MIME, MSG_SETTINGS_VIRTUAL_FOLDERS},
		{"filter", kFILTER_MIME, MSG_SETTINGS_FILTERS},
		{"message", kEMail_MIME, MSG_OPEN_MESSAGES},
		{"person", kPeople_MIME, MSG_NEW_MESSAGE},
		{"text", "text/plain", 0},
		{"untyped", nullptr, 0},
		{"filter lookalike", "application/x-vnd.Quillbrook.filterX", 0},
	};
	BMessage refs(B_REFS_RECEIVED);
	for (const Case& c : cases) {
		// The files share one folder, so only their type can decide where each one goes.
		entry_ref ref = MakeFile(PEOPLE_DIR_PATH, c.name, c.type);
		refs.AddRef("refs", &ref);
	}
	entry_ref missing;
	// A ref can be made for a name with no file behind it; the real files sent along with it must
	// still be routed.
	ASSERT_EQ(B_OK, get_ref_for_path("/boot/home/people/missing", &missing));
	refs.AddRef("refs", &missing);

	AppRun run;
	run.Send(refs);
	std::vector<BMessage> received = run.Record().Received();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		entry_ref ref;
		ASSERT_EQ(B_OK, get_ref_for_path((std::string(PEOPLE_DIR_PATH) + "/" + c.name).c_str(),
			&ref));
		std::vector<BMessage> routed;
		for (const BMessage& message : received) {
			// The B_REFS_RECEIVED message is in the record too and carries these same refs, so it
			// must not count as a routed one.
			if (message.what != B_REFS_RECEIVED && RefOf(message, "refs") == ref)
				routed.push_back(message);
		}
		if (c.code == 0) {
			EXPECT_TRUE(routed.empty());
			continue;
		}
		ASSERT_EQ(1u, routed.size());
		EXPECT_EQ(c.code, routed[0].what);
		// A person is the recipient of the new message.
		EXPECT_EQ(c.code == MSG_NEW_MESSAGE ? ref : NULL_REF, RefOf(routed[0], "Recipient"));
	}
}
