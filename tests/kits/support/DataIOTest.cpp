/*
 * Exercises the stream classes over memory: one that grows as it is written, one bound to a fixed
 * buffer, and the read-exactly helper on top. Reads and writes return the byte count moved, which
 * may be short.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "DataIO.h"

TEST(BMallocIO, GrowsAndReadsBack)
{
	BMallocIO io;
	EXPECT_EQ(io.Write("hello", 5), 5);
	EXPECT_EQ(io.WriteAt(10, "x", 1), 1);
	off_t size;
	io.GetSize(&size);
	EXPECT_EQ(size, 11);
	char buffer[16] = {};
	EXPECT_EQ(io.ReadAt(0, buffer, sizeof(buffer)), 11);
	// This compare ends after five characters only because the gap at offsets 5 to 9, left by the
	// write at 10, reads back as zeros.
	EXPECT_STREQ(buffer, "hello");
	EXPECT_EQ(io.Seek(-1, SEEK_END), 10);
	EXPECT_EQ(io.Read(buffer, 4), 1);
	EXPECT_EQ(buffer[0], 'x');
	EXPECT_EQ(io.Read(buffer, 4), 0);
	io.SetSize(2);
	EXPECT_EQ(io.BufferLength(), 2u);
}

TEST(BMemoryIO, StaysWithinItsBuffer)
{
	char storage[4] = {};
	BMemoryIO io(storage, sizeof(storage));
	EXPECT_EQ(io.Write("abcdef", 6), 4);
	EXPECT_EQ(memcmp(storage, "abcd", 4), 0);
	const char text[] = "ro";
	BMemoryIO readOnly((const void*)text, 2);
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	char out[3] = {};
	EXPECT_EQ(readOnly.Read(out, 2), 2);
	EXPECT_STREQ(out, "ro");
}

TEST(BDataIO, ReadExactlyReportsAShortStream)
{
	BMallocIO io;
	io.Write("abc", 3);
	io.Seek(0, SEEK_SET);
	char buffer[8];
	size_t got = 0;
	EXPECT_EQ(io.ReadExactly(buffer, 5, &got), B_PARTIAL_READ);
	EXPECT_EQ(got, 3u);
}
