/*
 * Runs the string, tokenizer and unique-name helpers over small tables of inputs and expected
 * results. The string tests work in memory alone, while the last one needs a temporary volume
 * because it creates real entries. Helpers that edit in place get a std::string copy, since the
 * literals in the tables must not be written to. Results that come back as new arrays are freed
 * here with delete[].
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CToken.h"
#include "CoreTestSupport.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

TEST(StringCompare, IgnoresCaseAndStopsAtTheFirstDifference)
{
	struct Case {
		const char* a;
		const char* b;
		// Limits the comparison: with 2, "abc" and "abd" are equal because they differ at index 2.
		// Zero or less compares nothing and gives 0.
		int32 n;
		int32 result;
	} cases[] = {
		{"mailto:", "MAILTO:x", 7, 0},
		{"abc", "ABD", 3, -1},
		{"abd", "ABC", 3, 1},
		{"abc", "abd", 2, 0},
		{"ab", "abc", 3, -1},
		{"abc", "ab", 3, 1},
		{"abc", "abc", 10, 0},
		{"x", "y", 0, 0},
		{"x", "y", -1, 0},
		{"[", "{", 1, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
		EXPECT_EQ(c.result, strincmp(c.a, c.b, c.n));
	}
	EXPECT_EQ(0, stricmp("Subject:", "SUBJECT:"));
	EXPECT_EQ(-1, stricmp("subject", "subjects"));
	EXPECT_EQ(1, stricmp("subjects", "subject"));
}

TEST(StringSearch, FindsIgnoringCase)
{
	const char* text = "From: a\r\nContent-TYPE: text/plain";
	// "From: a\r\n" is 6 + 1 + 2 = 9 characters long, so the match starts at offset 9.
	EXPECT_EQ(text + 9, stristr(text, "content-type:"));
	EXPECT_EQ(nullptr, stristr(text, "Subject:"));
	EXPECT_EQ(text, stristr(text, ""));
	EXPECT_EQ(nullptr, stristr("", "a"));
}

TEST(StringReplace, ReplacesEveryOccurrenceInPlace)
{
	struct Case {
		const char* text;
		const char* find;
		const char* replacement;
		// Replaced text is not searched again: ",,," becomes "," plus the comma left over. A
		// replacement longer than the search text, or an empty search text, leaves the buffer as
		// it was.
		const char* result;
	} cases[] = {
		{"a\r\n b\r\n\tc", "\r\n ", " ", "a b\r\n\tc"},
		{"x,,y,,,z", ",,", ",", "x,y,,z"},
		{"ABCabc", "b", "", "ACac"},
		{"aaaa", "aa", "a", "aa"},
		{"none here", "zz", "z", "none here"},
		{"short", "o", "longer", "short"},
		{"empty find", "", "x", "empty find"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		std::string text = c.text;
		EXPECT_EQ(text.data(), SearchReplace(text.data(), c.find, c.replacement));
		// The shortened text ends at a NUL inside the buffer while text.size() keeps the old
		// length, hence c_str().
		EXPECT_STREQ(c.result, text.c_str());
	}
}

TEST(StringTrim, RemovesSurroundingWhiteSpace)
{
	struct Case {
		const char* text;
		const char* result;
	} cases[] = {
		{"  Work \t\r\n", "Work"}, {"Work", "Work"}, {"   ", ""}, {"", ""}, {" a b ", "a b"},
	};
	for (const Case& c : cases) {
		std::string text = c.text;
		EXPECT_STREQ(c.result, Trim(text.data()));
	}
}

TEST(StripWhiteSpace, KeepsSpacesInsideBrackets)
{
	struct Case {
		const char* text;
		// Only spaces go, the tab stays. A bracket that is never closed keeps the spaces up to the
		// end.
		const char* result;
	} cases[] = {
		{"ann@a.org , bob@b.org,  [My Friends] , {Old Pals}", "ann@a.org,bob@b.org,[My Friends],{Old Pals}"},
		{"a b\tc", "ab\tc"},
		{"[a b] c [d e", "[a b]c[d e"},
		{"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		char* result = StripWhiteSpace(c.text);
		EXPECT_STREQ(c.result, result);
		delete[] result;
	}
}

TEST(ValidURLCharacter, EndsLinksAtTheUsualCharacters)
{
	// The length 16 takes in the literal's terminating NUL after its 15 characters.
	for (char c : std::string("\t\n \"()<>[\\]`{|}", 16))
		EXPECT_FALSE(ValidURLCharacter(c)) << (int)c;
	EXPECT_FALSE(ValidURLCharacter('\0'));
	for (char c : std::string("aZ09:/?#@!$&'*+,;=%-._~"))
		EXPECT_TRUE(ValidURLCharacter(c)) << c;
}

TEST(Tokenizer, SplitsAtEverySeparator)
{
	struct Case {
		const char* text;
		// A separator ends a token, so "a," holds one token and "a,," two, the second empty.
		std::vector<std::string> tokens;
	} cases[] = {
		{"a,b", {"a", "b"}},
		{"a,,b", {"a", "", "b"}},
		{",a", {"", "a"}},
		{"a,", {"a"}},
		{"a,,", {"a", ""}},
		{"", {}},
		{",", {""}},
		{"Friends,Family,Work", {"Friends", "Family", "Work"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		CToken token(c.text, ',');
		std::vector<std::string> tokens;
		// An empty token is a pointer to "", not null, so it does not end the loop.
		while (const char* t = token.NextToken())
			tokens.push_back(t);
		EXPECT_EQ(c.tokens, tokens);
		EXPECT_EQ(nullptr, token.NextToken());
		token.Reset();
		if (!c.tokens.empty()) {
			EXPECT_EQ(c.tokens[0], token.NextToken());
		}
	}
}

TEST(UniqueName, TakesTheFirstFreeNumber)
{
	TemporaryVolume volume;
	ASSERT_EQ(B_OK, create_directory(PREF_FILTERS_PATH, 0755));
	BDirectory folder(PREF_FILTERS_PATH);

	char* name = GetNewUniqueName(folder, "Untitled");
	EXPECT_STREQ("Untitled 1", name);
	// Takes the name, so the next call has to move on to 2.
	MakeFile(PREF_FILTERS_PATH, name, nullptr);
	delete[] name;
	name = GetNewUniqueName(folder, "Untitled");
	EXPECT_STREQ("Untitled 2", name);
	delete[] name;

	MakeFile(PREF_FILTERS_PATH, "Work", nullptr);
	name = GetNewUniqueName(folder, "Work");
	EXPECT_STREQ("Work 1", name);
	delete[] name;

	// A folder of that name counts too, and a long base is cut to fit.
	ASSERT_EQ(B_OK, create_directory((std::string(PREF_FILTERS_PATH) + "/Work 1").c_str(), 0755));
	name = GetNewUniqueName(folder, "Work");
	EXPECT_STREQ("Work 2", name);
	delete[] name;

	// The cut falls inside the "é" at bytes 252 and 253: it goes whole.
	std::string longBase(300, 'x');
	longBase.replace(252, 2, "é");
	name = GetNewUniqueName(folder, longBase.c_str());
	// 252 + 2 = 254 bytes. Keeping byte 252 as well would leave half a UTF-8 character.
	EXPECT_EQ(std::string(252, 'x') + " 1", name);
	MakeFile(PREF_FILTERS_PATH, name, nullptr);
	delete[] name;
}
