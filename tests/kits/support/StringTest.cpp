/*
 * Exercises the string class: building, searching, replacing, trimming, direct buffer access and
 * UTF-8 counting. Many steps edit the same object in turn, so an expected value depends on the
 * edits before it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "String.h"

TEST(BString, BuildsAndCompares)
{
	BString s("Hello");
	s << ", " << "world" << ' ' << 42;
	EXPECT_STREQ(s.String(), "Hello, world 42");
	EXPECT_EQ(s.Length(), 15);
	EXPECT_TRUE(s == "Hello, world 42");
	EXPECT_LT(s.ICompare("HELLO, WORLD 43"), 0);
	EXPECT_STREQ(BString().String(), "");
	EXPECT_STREQ(BString((const char*)nullptr).String(), "");
	EXPECT_STREQ(BString("abcdef", 3).String(), "abc");
}

TEST(BString, FindsWithAndWithoutCase)
{
	BString s("Re: re: RE: subject");
	EXPECT_EQ(s.FindFirst("re:"), 4);
	// Starting at 1 skips the "Re:" at 0, so the next match in either case is at 4.
	EXPECT_EQ(s.IFindFirst("RE:", 1), 4);
	EXPECT_EQ(s.IFindLast("re:"), 8);
	EXPECT_EQ(s.FindFirst("nothing"), B_ERROR);
	EXPECT_EQ(s.FindLast('e'), 16);
	EXPECT_TRUE(s.IStartsWith("re:"));
	EXPECT_TRUE(s.EndsWith("ject"));
}

TEST(BString, ReplacesAndRemoves)
{
	BString s("a-b-c-d");
	s.ReplaceFirst("-", "+");
	EXPECT_STREQ(s.String(), "a+b-c-d");
	// Inserted text must not be searched again, or each new "--" would match once more.
	s.ReplaceAll("-", "--");
	EXPECT_STREQ(s.String(), "a+b--c--d");
	s.RemoveAll("--");
	EXPECT_STREQ(s.String(), "a+bcd");
	s.IReplaceAll("BC", "x");
	EXPECT_STREQ(s.String(), "a+xd");
	s.Remove(1, 2);
	EXPECT_STREQ(s.String(), "ad");
	s.Insert("bc", 1);
	EXPECT_STREQ(s.String(), "abcd");
	s.Truncate(2);
	EXPECT_STREQ(s.String(), "ab");
}

TEST(BString, CopyIntoAndTrim)
{
	BString s("  padded text \t\n");
	s.Trim();
	EXPECT_STREQ(s.String(), "padded text");
	BString part;
	s.CopyInto(part, 7, 4);
	EXPECT_STREQ(part.String(), "text");
	char buffer[8];
	s.CopyInto(buffer, 0, 6);
	// The buffer starts uninitialized, so this holds only if the copy also writes a terminator
	// after the six bytes.
	EXPECT_STREQ(buffer, "padded");
}

TEST(BString, LockBufferWritesInPlace)
{
	BString s;
	char* buffer = s.LockBuffer(32);
	strcpy(buffer, "written");
	// No length is passed, so the new length of 7 has to come from the terminator and not from the
	// 32 bytes requested.
	s.UnlockBuffer();
	EXPECT_EQ(s.Length(), 7);
	EXPECT_STREQ(s.String(), "written");
}

TEST(BString, CountsUtf8Characters)
{
	BString s("Gr\xC3\xBC\xC3\x9F" "e");
	EXPECT_EQ(s.Length(), 7);
	EXPECT_EQ(s.CountChars(), 5);
}
