/*
 * Exercises the message container as a typed store and as a byte format. Round-trip tests build a
 * message, flatten it with Flat(), read it back from memory or a stream and compare the two with
 * HasSameData(). Hostile-input tests damage such bytes, or assemble them by hand with Bytes, and
 * unflatten them into a message preloaded by Sentinel(); ExpectSentinel() then shows that a
 * refused input changed nothing. The remaining tests pin down the status codes and defaults of the
 * find, add, replace, remove and rename calls.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DataIO.h"
#include "Message.h"

namespace {

// Sizes the buffer with FlattenedSize() and hands exactly that length to Flatten(), so each use
// also checks that the two agree. The check is an EXPECT because gtest's fatal ASSERT macros can
// only be used in functions returning void.
std::string
Flat(const BMessage& message)
{
	std::string bytes(message.FlattenedSize(), '\0');
	EXPECT_EQ(message.Flatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	return bytes;
}

// Its address is the pointer value put into messages. Being global, it is the same for each
// Sentinel() call, so two sentinels compare equal and the address outlives the message holding it.
int gPointee;

// A receiver with known contents, to show a failed Unflatten left it alone.
BMessage
Sentinel()
{
	BMessage message('sent');
	message.AddInt32("keep", 7);
	message.AddString("text", "still here");
	message.AddPointer("pointer", &gPointee);
	return message;
}

// The code is compared separately because HasSameData() does not look at the outer message's what.
// The arguments false and true demand the same field order and compare nested messages by content.
void
ExpectSentinel(const BMessage& message)
{
	EXPECT_EQ(message.what, (uint32)'sent');
	EXPECT_TRUE(message.HasSameData(Sentinel(), false, true));
}

// Builds flattened bytes by hand, to feed Unflatten what Flatten never writes.
class Bytes {
public:
	Bytes& U8(uint8 v) { fData.push_back((char)v); return *this; }
	// Low byte first, and U32() builds on this with the low half first: 'QBMF' is 0x51424D46 and
	// comes out as 46 4D 42 51, which reads "FMBQ".
	Bytes& U16(uint16 v) { return U8(v & 0xff).U8(v >> 8); }
	Bytes& U32(uint32 v) { return U16(v & 0xffff).U16(v >> 16); }
	Bytes& Raw(const void* data, size_t size)
	{
		fData.append((const char*)data, size);
		return *this;
	}
	Bytes& Str(const std::string& s) { fData += s; return *this; }

	// Header with the given field count; the size is filled in by Done().
	Bytes& Header(uint32 fields, uint32 what = 'test', uint16 flags = 0)
	{
		// Lays out 20 bytes: magic at 0, version at 4, flags at 6, total size at 8, what at 12 and
		// field count at 16. The count is written as given and not checked against the fields that
		// follow, so a test can make it disagree.
		return U32('QBMF').U16(1).U16(flags).U32(0).U32(what).U32(fields);
	}
	// A field with one value of its own size.
	Bytes& Field(type_code type, const std::string& name, const std::string& value)
	{
		// Layout: type, flag byte, name length, name, value count, then size and bytes of the
		// value. Flag 0 means each value carries its own size; flag 1 means one size for all of
		// them. An int32 named "a" takes 4 + 1 + 2 + 1 + 4 + 4 + 4 = 20 bytes.
		U32(type).U8(0).U16((uint16)name.size()).Str(name).U32(1);
		return U32((uint32)value.size()).Str(value);
	}
	// Works on a copy, leaving fData as it was. The size counts the whole buffer, header included,
	// and goes in low byte first: 40 bytes give 28 00 00 00 at offset 8.
	std::string Done()
	{
		std::string result = fData;
		uint32 size = (uint32)result.size();
		for (int i = 0; i < 4; i++)
			result[8 + i] = (char)(size >> (8 * i));
		return result;
	}

private:
	std::string fData;
};

// "name3"; snprintf rather than "name" + std::to_string(), on which GCC 12
// reports a false overlap at -O2.
std::string
Numbered(const char* prefix, int number)
{
	// Room for 63 characters and the NUL; snprintf cuts anything longer. The prefixes used here
	// are a few letters and the numbers stay below 500.
	char buffer[64];
	snprintf(buffer, sizeof(buffer), "%s%d", prefix, number);
	return buffer;
}

// Copies the value as it lies in memory, so in host byte order, whereas Bytes::U32() builds its
// bytes by shifting. The length is passed explicitly because most small integers contain zero
// bytes, which would otherwise end the string.
std::string
Int32Bytes(int32 value)
{
	return std::string((const char*)&value, 4);
}

// A common starting point for the damage tests: it has a name with two values, strings, fixed-size
// values, a ref and a nested message, so cuts and bit flips land in different kinds of data. It
// holds no pointers, as those are dropped on flattening and the result would no longer equal the
// original.
BMessage
SampleMessage()
{
	BMessage message('pref');
	message.AddInt32("FolderLevel", 1);
	message.AddInt32("FolderLevel", 2);
	message.AddString("Window Title", "Inbox: 3 new");
	message.AddBool("ListView_Expanded", true);
	message.AddRect("Window_Frame", BRect(10, 20, 400, 300));
	entry_ref ref(3, 1234, "Drafts");
	message.AddRef("DestRef", &ref);
	BMessage nested('9006');
	nested.AddFloat("CLV_COL_WIDTH", 120.5f);
	message.AddMessage("Quillbrook_MainWindow", &nested);
	return message;
}

}  // namespace


TEST(BMessage, EveryTypeRoundTripsThroughMemoryAndStream)
{
	entry_ref ref(5, 77, "Inbox");
	node_ref node(5, 99);
	uint8 raw[] = {0, 1, 2, 0xff};
	BMessage nested('nest');
	nested.AddString("inner", "value");

	BMessage message('type');
	ASSERT_EQ(message.AddInt8("int8", -8), B_OK);
	ASSERT_EQ(message.AddUInt8("uint8", 200), B_OK);
	ASSERT_EQ(message.AddInt16("int16", -16000), B_OK);
	ASSERT_EQ(message.AddUInt16("uint16", 60000), B_OK);
	ASSERT_EQ(message.AddInt32("int32", -32), B_OK);
	ASSERT_EQ(message.AddUInt32("uint32", 4000000000u), B_OK);
	ASSERT_EQ(message.AddInt64("int64", -64), B_OK);
	ASSERT_EQ(message.AddUInt64("uint64", UINT64_MAX), B_OK);
	ASSERT_EQ(message.AddBool("bool", true), B_OK);
	ASSERT_EQ(message.AddFloat("float", 1.5f), B_OK);
	ASSERT_EQ(message.AddDouble("double", -2.25), B_OK);
	ASSERT_EQ(message.AddString("string", "text"), B_OK);
	ASSERT_EQ(message.AddString("bstring", BString("other")), B_OK);
	ASSERT_EQ(message.AddRect("rect", BRect(1, 2, 3, 4)), B_OK);
	ASSERT_EQ(message.AddPoint("point", BPoint(5, 6)), B_OK);
	ASSERT_EQ(message.AddRef("ref", &ref), B_OK);
	ASSERT_EQ(message.AddNodeRef("node", &node), B_OK);
	ASSERT_EQ(message.AddMessage("message", &nested), B_OK);
	ASSERT_EQ(message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw)), B_OK);

	// Must name each field added above, because its length is compared with CountNames(). The
	// order does not matter here, since the entries are looked up by name. "string" and "bstring"
	// share one type: both AddString() forms store the same kind of field.
	const struct {
		const char* name;
		type_code type;
	} kTypes[] = {
		{"int8", B_INT8_TYPE}, {"uint8", B_UINT8_TYPE}, {"int16", B_INT16_TYPE},
		{"uint16", B_UINT16_TYPE}, {"int32", B_INT32_TYPE}, {"uint32", B_UINT32_TYPE},
		{"int64", B_INT64_TYPE}, {"uint64", B_UINT64_TYPE}, {"bool", B_BOOL_TYPE},
		{"float", B_FLOAT_TYPE}, {"double", B_DOUBLE_TYPE}, {"string", B_STRING_TYPE},
		{"bstring", B_STRING_TYPE}, {"rect", B_RECT_TYPE}, {"point", B_POINT_TYPE},
		{"ref", B_REF_TYPE}, {"node", B_NODE_REF_TYPE}, {"message", B_MESSAGE_TYPE},
		{"raw", B_RAW_TYPE},
	};

	// Run on each of the three copies below, so the ways of reading are held to the same result.
	// It captures ref, node and raw by reference to compare against the original values.
	auto check = [&](const BMessage& copy) {
		EXPECT_EQ(copy.what, (uint32)'type');
		EXPECT_EQ(copy.CountNames(B_ANY_TYPE), (int32)std::size(kTypes));
		for (const auto& entry : kTypes) {
			type_code type = 0;
			int32 count = 0;
			EXPECT_EQ(copy.GetInfo(entry.name, &type, &count), B_OK) << entry.name;
			EXPECT_EQ(type, entry.type) << entry.name;
			EXPECT_EQ(count, 1) << entry.name;
		}
		int8 i8;
		uint8 u8;
		int16 i16;
		uint16 u16;
		int32 i32;
		uint32 u32;
		int64 i64;
		uint64 u64;
		bool b;
		float f;
		double d;
		EXPECT_EQ(copy.FindInt8("int8", &i8), B_OK);
		EXPECT_EQ(i8, -8);
		EXPECT_EQ(copy.FindUInt8("uint8", &u8), B_OK);
		EXPECT_EQ(u8, 200);
		EXPECT_EQ(copy.FindInt16("int16", &i16), B_OK);
		EXPECT_EQ(i16, -16000);
		EXPECT_EQ(copy.FindUInt16("uint16", &u16), B_OK);
		EXPECT_EQ(u16, 60000);
		EXPECT_EQ(copy.FindInt32("int32", &i32), B_OK);
		EXPECT_EQ(i32, -32);
		EXPECT_EQ(copy.FindUInt32("uint32", &u32), B_OK);
		EXPECT_EQ(u32, 4000000000u);
		EXPECT_EQ(copy.FindInt64("int64", &i64), B_OK);
		EXPECT_EQ(i64, -64);
		EXPECT_EQ(copy.FindUInt64("uint64", &u64), B_OK);
		EXPECT_EQ(u64, UINT64_MAX);
		EXPECT_EQ(copy.FindBool("bool", &b), B_OK);
		EXPECT_TRUE(b);
		EXPECT_EQ(copy.FindFloat("float", &f), B_OK);
		EXPECT_EQ(f, 1.5f);
		EXPECT_EQ(copy.FindDouble("double", &d), B_OK);
		EXPECT_EQ(d, -2.25);
		EXPECT_STREQ(copy.FindString("string"), "text");
		BString bstring;
		EXPECT_EQ(copy.FindString("bstring", &bstring), B_OK);
		EXPECT_EQ(bstring, "other");
		EXPECT_EQ(copy.FindRect("rect"), BRect(1, 2, 3, 4));
		EXPECT_EQ(copy.FindPoint("point"), BPoint(5, 6));
		entry_ref foundRef;
		EXPECT_EQ(copy.FindRef("ref", &foundRef), B_OK);
		EXPECT_EQ(foundRef, ref);
		node_ref foundNode;
		EXPECT_EQ(copy.FindNodeRef("node", &foundNode), B_OK);
		EXPECT_EQ(foundNode, node);
		BMessage foundNested;
		EXPECT_EQ(copy.FindMessage("message", &foundNested), B_OK);
		EXPECT_EQ(foundNested.what, (uint32)'nest');
		EXPECT_STREQ(foundNested.FindString("inner"), "value");
		const void* data;
		ssize_t size;
		EXPECT_EQ(copy.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
		// Fatal, since memcmp() on a shorter value would read past its end. ASSERT is allowed
		// because the lambda returns void, and it leaves only the lambda, not the whole test.
		ASSERT_EQ(size, (ssize_t)sizeof(raw));
		EXPECT_EQ(memcmp(data, raw, sizeof(raw)), 0);
	};

	std::string bytes = Flat(message);
	EXPECT_EQ((ssize_t)bytes.size(), message.FlattenedSize());
	BMessage fromMemory;
	ASSERT_EQ(fromMemory.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	check(fromMemory);

	BMallocIO stream;
	// Preset to 0 so that a Flatten() that never reports its length fails the comparison with
	// bytes.size().
	ssize_t written = 0;
	ASSERT_EQ(message.Flatten(&stream, &written), B_OK);
	EXPECT_EQ(written, (ssize_t)bytes.size());
	EXPECT_EQ(std::string((const char*)stream.Buffer(), stream.BufferLength()), bytes);
	// Writing left the position at the end; without the rewind Unflatten() would find no bytes to
	// read.
	stream.Seek(0, SEEK_SET);
	BMessage fromStream;
	ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
	check(fromStream);

	BMessage fromTrustedBuffer;
	// This form is given no length, so the message's extent can come only from the size stored in
	// its header.
	ASSERT_EQ(fromTrustedBuffer.Unflatten(bytes.data()), B_OK);
	check(fromTrustedBuffer);
	EXPECT_TRUE(fromTrustedBuffer.HasSameData(message, false, true));
}

TEST(BMessage, FieldOrderAndValueOrderSurviveFlattening)
{
	BMessage message;
	// The first round creates the three fields and the later ones append to them. That
	// interleaving must not show in the result: each name keeps its five values in the order they
	// were added.
	for (int32 i = 0; i < 5; i++) {
		entry_ref ref(1, i, Numbered("folder", i).c_str());
		message.AddRef("DestRef", &ref);
		message.AddInt32("FolderLevel", i * 10);
		message.AddString("FolderName", Numbered("name", i).c_str());
	}
	// Added out of alphabetical order, so a container that sorts or hashes its names would fail
	// the index-by-index comparison with expectedNames.
	message.AddBool("zzz first alphabetically last", false);
	message.AddBool("aaa", true);

	BMessage copy;
	std::string bytes = Flat(message);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	const char* expectedNames[] = {"DestRef", "FolderLevel", "FolderName",
		"zzz first alphabetically last", "aaa"};
	for (int32 i = 0; i < (int32)std::size(expectedNames); i++) {
		const char* name = nullptr;
		type_code type;
		ASSERT_EQ(copy.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
		EXPECT_STREQ(name, expectedNames[i]);
	}
	for (int32 i = 0; i < 5; i++) {
		entry_ref ref;
		ASSERT_EQ(copy.FindRef("DestRef", i, &ref), B_OK);
		EXPECT_EQ(ref.directory, i);
		EXPECT_STREQ(ref.name, Numbered("folder", i).c_str());
		EXPECT_EQ(copy.FindInt32("FolderLevel", i), i * 10);
		EXPECT_EQ(std::string(copy.FindString("FolderName", i)), Numbered("name", i));
	}
	// The second argument is false, so this comparison also fails if the fields come back in
	// another order.
	EXPECT_TRUE(copy.HasSameData(message, false, false));
}

TEST(BMessage, NamesMayHoldAnyCharactersUpTo255Bytes)
{
	// These strings must stay alive as long as names, which holds only their c_str() pointers.
	// longest sits exactly on the limit and tooLong one byte above it.
	const std::string uidl70(70, 'U');
	const std::string longest(B_FIELD_NAME_LENGTH, 'n');
	const std::string tooLong(B_FIELD_NAME_LENGTH + 1, 'n');
	const char* names[] = {"attr:public_name", "from directory", "be:originator-data",
		uidl70.c_str(), longest.c_str(), "+-/*!@#$%^&()[]{}<>~`'\"\\|?.,;=_ \t"};

	BMessage message;
	for (const char* name : names)
		EXPECT_EQ(message.AddString(name, name), B_OK) << name;
	EXPECT_EQ(message.AddString(tooLong.c_str(), "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("", "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddInt32(nullptr, 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("ok", (const char*)nullptr), B_BAD_VALUE);

	BMessage copy;
	std::string bytes = Flat(message);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	// Six names were accepted. The four refused additions above must not have left an empty or
	// partial field behind, or this count would be higher.
	EXPECT_EQ(copy.CountNames(B_ANY_TYPE), (int32)std::size(names));
	for (const char* name : names)
		EXPECT_STREQ(copy.FindString(name), name);
}

TEST(BMessage, NestedMessagesRoundTripTwoLevelsDeep)
{
	BMessage inner('innr');
	inner.AddInt64("ViewID", 42);
	BMessage middle('midl');
	// The same message goes in twice, making one field with two values, so the test covers
	// repetition inside a nested message as well as depth.
	middle.AddMessage("IMAPItem", &inner);
	middle.AddMessage("IMAPItem", &inner);
	middle.AddString("label", "middle");
	BMessage outer('outr');
	outer.AddMessage("IMAPMsg", &middle);

	BMessage copy;
	std::string bytes = Flat(outer);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	BMessage foundMiddle;
	ASSERT_EQ(copy.FindMessage("IMAPMsg", &foundMiddle), B_OK);
	EXPECT_EQ(foundMiddle.what, (uint32)'midl');
	EXPECT_STREQ(foundMiddle.FindString("label"), "middle");
	int32 count = 0;
	type_code type;
	ASSERT_EQ(foundMiddle.GetInfo("IMAPItem", &type, &count), B_OK);
	EXPECT_EQ(count, 2);
	BMessage foundInner;
	// Index 1 is the second copy. Reaching it means the reader stepped over the first nested value
	// by exactly its own size.
	ASSERT_EQ(foundMiddle.FindMessage("IMAPItem", 1, &foundInner), B_OK);
	EXPECT_EQ(foundInner.what, (uint32)'innr');
	EXPECT_EQ(foundInner.FindInt64("ViewID"), 42);
	EXPECT_TRUE(copy.HasSameData(outer, true, true));
}

TEST(BMessage, FindMessageReplacesTheTargetsContents)
{
	BMessage nested('nest');
	nested.AddInt32("only", 1);
	BMessage message;
	message.AddMessage("m", &nested);

	// Given a different code and a field the nested message lacks, so that a find which merged
	// into the target instead of replacing it would be noticed.
	BMessage target('old ');
	target.AddString("stale", "x");
	ASSERT_EQ(message.FindMessage("m", &target), B_OK);
	EXPECT_EQ(target.what, (uint32)'nest');
	EXPECT_FALSE(target.HasString("stale"));
	EXPECT_EQ(target.FindInt32("only"), 1);

	// A message may read a nested value into itself.
	ASSERT_EQ(message.FindMessage("m", &message), B_OK);
	// The message has turned into its own former child, so "m" is gone. An implementation that
	// clears the target before it has finished reading the source would lose the value here.
	EXPECT_EQ(message.what, (uint32)'nest');
	EXPECT_EQ(message.FindInt32("only"), 1);
	EXPECT_FALSE(message.HasMessage("m"));
}

TEST(BMessage, DegenerateRectsAndExtremeIntegersRoundTrip)
{
	BMessage message;
	// Top and bottom are equal, and the default rect has its right edge left of its left edge.
	// Neither may be normalized on the way through. FLT_MIN is the smallest positive normal float,
	// not the most negative one, which is why -FLT_MAX is used for the left edge.
	message.AddRect("r", BRect(0, -1, 150, -1));
	message.AddRect("r", BRect());
	message.AddRect("r", BRect(-FLT_MAX, FLT_MIN, FLT_MAX, 0));
	message.AddInt64("i", INT64_MIN);
	message.AddInt64("i", INT64_MAX);
	message.AddInt64("i", 0);
	message.AddInt32("j", INT32_MIN);
	message.AddInt32("j", INT32_MAX);

	BMessage copy;
	std::string bytes = Flat(message);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	EXPECT_EQ(copy.FindRect("r", 0), BRect(0, -1, 150, -1));
	EXPECT_EQ(copy.FindRect("r", 1), BRect(0, 0, -1, -1));
	EXPECT_EQ(copy.FindRect("r", 2), BRect(-FLT_MAX, FLT_MIN, FLT_MAX, 0));
	EXPECT_EQ(copy.FindInt64("i", 0), INT64_MIN);
	EXPECT_EQ(copy.FindInt64("i", 1), INT64_MAX);
	EXPECT_EQ(copy.FindInt64("i", 2), 0);
	EXPECT_EQ(copy.FindInt32("j", 0), INT32_MIN);
	EXPECT_EQ(copy.FindInt32("j", 1), INT32_MAX);
}

TEST(BMessage, EntryRefsWithEmptyLongAndMissingNamesRoundTrip)
{
	// 255 characters, with a negative device and the largest directory number beside it, so a
	// reader that narrows or loses the sign of either number fails.
	const std::string longName(255, 'L');
	entry_ref empty(1, 2, "");
	entry_ref longRef(-7, INT64_MAX, longName.c_str());
	entry_ref unnamed(3, 4, nullptr);
	BMessage message;
	message.AddRef("refs", &empty);
	message.AddRef("refs", &longRef);
	message.AddRef("refs", &unnamed);
	EXPECT_EQ(message.AddRef("refs", nullptr), B_BAD_VALUE);

	BMessage copy;
	std::string bytes = Flat(message);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	// Reused for the three lookups, so each must fully replace the name left by the one before.
	// The last one has to turn 255 characters into an empty string.
	entry_ref found;
	ASSERT_EQ(copy.FindRef("refs", 0, &found), B_OK);
	EXPECT_EQ(found.device, 1);
	EXPECT_EQ(found.directory, 2);
	ASSERT_NE(found.name, nullptr);
	EXPECT_STREQ(found.name, "");
	ASSERT_EQ(copy.FindRef("refs", 1, &found), B_OK);
	EXPECT_EQ(found, longRef);
	ASSERT_EQ(copy.FindRef("refs", 2, &found), B_OK);
	EXPECT_EQ(found.device, 3);
	EXPECT_EQ(found.directory, 4);
	// The null name comes back as an empty one. The byte format requires a NUL after the 12 bytes
	// of device and directory, so it cannot tell a missing name from an empty name.
	EXPECT_STREQ(found.name, "");
}

TEST(BMessage, PointersAreCopiedButNeverFlattened)
{
	int target = 0;
	BMessage nested('nest');
	nested.AddPointer("Class", &target);
	nested.AddInt32("kept", 5);
	BMessage message('ptrs');
	message.AddPointer("source", &target);
	message.AddInt32("after", 1);
	message.AddMessage("nested", &nested);

	// Copying within the process keeps pointers, while flattening drops them, since an address
	// means nothing to whoever reads the bytes later. The test follows both paths, at the top
	// level and in the nested message.
	BMessage copy(message);
	void* pointer = nullptr;
	ASSERT_EQ(copy.FindPointer("source", &pointer), B_OK);
	EXPECT_EQ(pointer, &target);
	// Within the process a nested message keeps its pointers too.
	BMessage foundNested;
	ASSERT_EQ(copy.FindMessage("nested", &foundNested), B_OK);
	EXPECT_EQ(foundNested.FindPointer("Class", &pointer), B_OK);
	EXPECT_EQ(pointer, &target);

	std::string bytes = Flat(message);
	// pointer still holds &target from the lookup above. Searching for its raw bytes catches an
	// address that leaked into the output even if no field refers to it.
	EXPECT_EQ(bytes.find(std::string((const char*)&pointer, sizeof(pointer))), std::string::npos);
	BMessage unflattened;
	ASSERT_EQ(unflattened.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	EXPECT_FALSE(unflattened.HasPointer("source"));
	EXPECT_EQ(unflattened.FindInt32("after"), 1);
	ASSERT_EQ(unflattened.FindMessage("nested", &foundNested), B_OK);
	EXPECT_FALSE(foundNested.HasPointer("Class"));
	EXPECT_EQ(foundNested.FindInt32("kept"), 5);
	EXPECT_EQ(foundNested.what, (uint32)'nest');
	// The size must leave out pointer fields at each level, not just the outer one; otherwise a
	// buffer allocated from it would not match what is written.
	EXPECT_EQ(message.FlattenedSize(), (ssize_t)bytes.size());
	// Flattening again what came back gives the same bytes.
	EXPECT_EQ(Flat(unflattened), bytes);
}

TEST(BMessage, PointersDeepInsideNestedMessagesAreDroppedQuickly)
{
	// Each level holds a pointer, so every level needs a clean copy.
	BMessage message('leaf');
	message.AddPointer("p", &gPointee);
	// 60 stays under the reading limit of 64 tested further down. The depth is there for speed: if
	// each level prepared its child twice, once to measure and once to write, the work would
	// double per level and reach 2^60 steps.
	for (int i = 0; i < 60; i++) {
		BMessage outer('wrap');
		outer.AddPointer("p", &gPointee);
		outer.AddMessage("m", &message);
		message = outer;
	}
	std::string bytes = Flat(message);
	EXPECT_EQ(message.FlattenedSize(), (ssize_t)bytes.size());
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	BMessage level = copy;
	int depth = 0;
	// Source and target are the same object, so each pass replaces level with its child. At the
	// leaf there is no "m"; the call fails and leaves level holding the leaf, whose code is
	// checked after the loop.
	while (level.FindMessage("m", &level) == B_OK) {
		EXPECT_FALSE(level.HasPointer("p"));
		depth++;
	}
	EXPECT_EQ(depth, 60);
	EXPECT_EQ(level.what, (uint32)'leaf');
}

TEST(BMessage, TrailingBytesAfterAMessageAreIgnored)
{
	BMessage message = SampleMessage();
	std::string bytes = Flat(message);
	// The appended text is exactly 16 characters, matching the read at the end of the test. A
	// complete second message follows it, which must not be picked up either.
	std::string padded = bytes + "trailing garbage" + Flat(BMessage('next'));

	BMessage fromMemory;
	ASSERT_EQ(fromMemory.Unflatten(padded.data(), (ssize_t)padded.size()), B_OK);
	EXPECT_TRUE(fromMemory.HasSameData(message, false, true));
	BMessage fromTrusted;
	ASSERT_EQ(fromTrusted.Unflatten(padded.data()), B_OK);
	EXPECT_TRUE(fromTrusted.HasSameData(message, false, true));

	BMemoryIO stream(padded.data(), padded.size());
	BMessage fromStream;
	ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
	EXPECT_TRUE(fromStream.HasSameData(message, false, true));
	// The stream has to stop right after the message, not at the end of some read-ahead block.
	// Code that stores several things one after another in a stream depends on this position.
	EXPECT_EQ(stream.Position(), (off_t)bytes.size());
	char next[16];
	EXPECT_EQ(stream.Read(next, 16), 16);
	EXPECT_EQ(std::string(next, 16), "trailing garbage");
}

TEST(BMessage, ShorterMessageWrittenOverALongerOneReadsBackShorter)
{
	BMessage longer = SampleMessage();
	for (int i = 0; i < 20; i++)
		longer.AddString("padding", "a long string to make the first message the bigger one");
	BMessage shorter('shrt');
	shorter.AddInt32("only", 3);

	BMallocIO file;
	ASSERT_EQ(longer.Flatten(&file), B_OK);
	file.Seek(0, SEEK_SET);
	ASSERT_EQ(shorter.Flatten(&file), B_OK);
	// Overwriting does not shrink the buffer, so the tail of the longer message is still there
	// after the shorter one. Reading works because the header's size, not the stream's length,
	// marks the end.
	EXPECT_GT(file.BufferLength(), (size_t)shorter.FlattenedSize());

	file.Seek(0, SEEK_SET);
	BMessage read;
	ASSERT_EQ(read.Unflatten(&file), B_OK);
	EXPECT_EQ(read.what, (uint32)'shrt');
	EXPECT_TRUE(read.HasSameData(shorter));
}

TEST(BMessage, SuccessfulUnflattenReplacesCodeAndFields)
{
	// Starts with fields and a code of its own, including a pointer, all of which a successful
	// read must discard. Together with the failure tests this makes Unflatten() all or nothing.
	BMessage store = Sentinel();
	BMessage file('pref');
	file.AddFloat("Font_Size", 12);
	std::string bytes = Flat(file);
	ASSERT_EQ(store.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	EXPECT_EQ(store.what, (uint32)'pref');
	EXPECT_EQ(store.CountNames(B_ANY_TYPE), 1);
	EXPECT_EQ(store.FindFloat("Font_Size"), 12);
	EXPECT_FALSE(store.HasInt32("keep"));
}

TEST(BMessage, EmptyInputFailsAndLeavesTheMessageAlone)
{
	BMessage message = Sentinel();
	// A valid pointer with length 0 counts as data that is no message, whereas a null pointer is a
	// caller's mistake and gets B_BAD_VALUE below. The casts there select the overload, since a
	// bare nullptr would fit more than one.
	EXPECT_EQ(message.Unflatten("", 0), B_NOT_A_MESSAGE);
	ExpectSentinel(message);

	BMallocIO empty;
	EXPECT_EQ(message.Unflatten(&empty), B_NOT_A_MESSAGE);
	ExpectSentinel(message);

	EXPECT_EQ(message.Unflatten(nullptr, 10), B_BAD_VALUE);
	EXPECT_EQ(message.Unflatten((const char*)nullptr), B_BAD_VALUE);
	EXPECT_EQ(message.Unflatten((BDataIO*)nullptr), B_BAD_VALUE);
	ExpectSentinel(message);
}

TEST(BMessage, EveryTruncationFailsAndLeavesTheMessageAlone)
{
	std::string bytes = Flat(SampleMessage());
	// Stops one short of the full length, which would be a valid message. The error code depends
	// on where the cut falls, so the test only asks for a negative status.
	for (size_t length = 0; length < bytes.size(); length++) {
		std::string prefix = bytes.substr(0, length);
		BMessage message = Sentinel();
		EXPECT_LT(message.Unflatten(prefix.data(), (ssize_t)prefix.size()), B_OK) << length;
		ExpectSentinel(message);

		// Uses the same message object again, which works because the check above has just shown
		// it to be unchanged.
		BMemoryIO stream(prefix.data(), prefix.size());
		EXPECT_LT(message.Unflatten(&stream), B_OK) << length;
		ExpectSentinel(message);
	}
}

TEST(BMessage, BitFlipsAreEitherRefusedOrGiveAWellFormedMessage)
{
	std::string bytes = Flat(SampleMessage());
	int refused = 0;
	for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
		std::string flipped = bytes;
		// Flips one bit per round: bit 77 is in byte 77 / 8 = 9 with mask 1 << 5, so it changes
		// the second byte of the header's size. The data is never longer than before, only
		// different.
		flipped[bit / 8] ^= (char)(1 << (bit % 8));
		BMessage message = Sentinel();
		// Both outcomes are legal. A flip in the magic must be refused, but one in the what code,
		// from bit 96 on, just gives another valid message.
		if (message.Unflatten(flipped.data(), (ssize_t)flipped.size()) != B_OK) {
			refused++;
			ExpectSentinel(message);
			continue;
		}
		// Whatever is accepted flattens and reads back the same.
		std::string again = Flat(message);
		BMessage reread;
		ASSERT_EQ(reread.Unflatten(again.data(), (ssize_t)again.size()), B_OK) << bit;
		EXPECT_TRUE(reread.HasSameData(message, false, true)) << bit;
		EXPECT_EQ(reread.what, message.what);
	}
	// Guards the test itself: if Unflatten() accepted everything, the branch that checks the
	// sentinel would never run.
	EXPECT_GT(refused, 0);
}

TEST(BMessage, GarbageIsRefused)
{
	// The fixed seed makes a failure repeatable, as std::mt19937 gives the same sequence for a
	// given seed on each platform.
	std::mt19937 random(1234);
	for (int round = 0; round < 2000; round++) {
		std::string garbage(random() % 200, '\0');
		for (char& c : garbage)
			c = (char)random();
		// Half of the inputs get a believable header, so the fields are tried.
		if (round % 2 == 0 && garbage.size() >= 20) {
			// Done() fills in 20, the size of the bare header, so the real length of the garbage
			// is written over it. Magic, version, flags and size are then all valid, and with a
			// count of 0 to 7 the random bytes behind them are parsed as fields.
			Bytes header;
			header.Header((uint32)(random() % 8));
			std::string head = header.Done();
			uint32 size = (uint32)garbage.size();
			head.replace(8, 4, (const char*)&size, 4);
			garbage.replace(0, 20, head);
		}
		BMessage message = Sentinel();
		// Success is not an error here: 20 bytes of input with a field count of 0 form a valid
		// empty message. Only a refusal has something to verify.
		if (message.Unflatten(garbage.data(), (ssize_t)garbage.size()) != B_OK)
			ExpectSentinel(message);
	}
}

TEST(BMessage, MalformedInputIsRefused)
{
	std::string longName(256, 'n');
	// An empty message, valid on its own. The cases below use it whole, cut by one byte and with
	// one byte added, because a nested value must fill its declared size exactly.
	std::string nestedGood = Flat(BMessage('nest'));
	std::string nestedBad = nestedGood.substr(0, nestedGood.size() - 1);
	// Gives the "pointer field" case a value of the right size, so that the refusal is due to the
	// type and not to the length.
	void* pointer = nullptr;

	// Some counts are chosen for arithmetic. In "value count past the end" 0x40000000 values of 4
	// bytes make 2^32, which wraps to 0 in 32 bits and would pass a careless bounds check. In
	// "fixed size zero" 0xffffffff values take no room at all, so no bounds check can stop them
	// and the zero size itself has to be refused.
	const struct {
		// Printed with a failed expectation, since the loop runs all cases from the same two
		// lines.
		const char* what;
		std::string bytes;
		// B_NOT_A_MESSAGE is for input whose header is cut short or has the wrong magic;
		// B_BAD_DATA is for input that is recognized as a message but breaks a rule further in.
		status_t expected;
	} kCases[] = {
		{"wrong magic", Bytes().U32('XBMF').U16(1).U16(0).U32(20).U32(0).U32(0).Done(),
			B_NOT_A_MESSAGE},
		{"short header", Bytes().U32('QBMF').U16(1).Done(), B_NOT_A_MESSAGE},
		{"unknown version", Bytes().U32('QBMF').U16(2).U16(0).U32(20).U32(0).U32(0).Done(),
			B_BAD_DATA},
		{"size below header", Bytes().U32('QBMF').U16(1).U16(0).U32(19).U32(0).U32(0).Str("x")
			.Str(std::string(20, '\0')).Done(), B_BAD_DATA},
		{"unknown header flag", Bytes().Header(0, 'test', 2).Done(), B_BAD_DATA},
		{"process-local flag", Bytes().Header(0, 'test', 1).Done(), B_BAD_DATA},
		{"too many fields", Bytes().Header(1000).Field(B_INT32_TYPE, "a", Int32Bytes(1)).Done(),
			B_BAD_DATA},
		{"too few fields", Bytes().Header(0).Field(B_INT32_TYPE, "a", Int32Bytes(1)).Done(),
			B_BAD_DATA},
		{"empty name", Bytes().Header(1).Field(B_INT32_TYPE, "", Int32Bytes(1)).Done(),
			B_BAD_DATA},
		{"name over 255", Bytes().Header(1).Field(B_INT32_TYPE, longName, Int32Bytes(1)).Done(),
			B_BAD_DATA},
		{"name with a NUL", Bytes().Header(1).Field(B_INT32_TYPE, std::string("a\0b", 3),
			Int32Bytes(1)).Done(), B_BAD_DATA},
		{"same name twice", Bytes().Header(2).Field(B_INT32_TYPE, "a", Int32Bytes(1))
			.Field(B_STRING_TYPE, "a", std::string("x", 2)).Done(), B_BAD_DATA},
		{"same name and type twice", Bytes().Header(2).Field(B_INT32_TYPE, "a", Int32Bytes(1))
			.Field(B_INT32_TYPE, "a", Int32Bytes(2)).Done(), B_BAD_DATA},
		{"zero values", Bytes().Header(1).U32(B_INT32_TYPE).U8(0).U16(1).Str("a").U32(0)
			.Done(), B_BAD_DATA},
		{"value count past the end", Bytes().Header(1).U32(B_INT32_TYPE).U8(1).U16(1).Str("a")
			.U32(0x40000000).U32(4).Str(Int32Bytes(1)).Done(), B_BAD_DATA},
		{"variable count past the end", Bytes().Header(1).U32(B_RAW_TYPE).U8(0).U16(1).Str("a")
			.U32(0xffffffff).U32(0).Done(), B_BAD_DATA},
		{"value size past the end", Bytes().Header(1).U32(B_RAW_TYPE).U8(0).U16(1).Str("a")
			.U32(1).U32(0xfffffff0).Str("abc").Done(), B_BAD_DATA},
		{"fixed size zero", Bytes().Header(1).U32(B_RAW_TYPE).U8(1).U16(1).Str("a")
			.U32(0xffffffff).U32(0).Done(), B_BAD_DATA},
		{"unknown field flag", Bytes().Header(1).U32(B_INT32_TYPE).U8(2).U16(1).Str("a").U32(1)
			.U32(4).Str(Int32Bytes(1)).Done(), B_BAD_DATA},
		{"int32 of three bytes", Bytes().Header(1).Field(B_INT32_TYPE, "a", "abc").Done(),
			B_BAD_DATA},
		{"fixed int64 of four bytes", Bytes().Header(1).U32(B_INT64_TYPE).U8(1).U16(1).Str("a")
			.U32(1).U32(4).Str(Int32Bytes(1)).Done(), B_BAD_DATA},
		{"rect of three floats", Bytes().Header(1).Field(B_RECT_TYPE, "a", std::string(12, '\0'))
			.Done(), B_BAD_DATA},
		{"string without NUL", Bytes().Header(1).Field(B_STRING_TYPE, "a", "abc").Done(),
			B_BAD_DATA},
		{"empty string value", Bytes().Header(1).Field(B_STRING_TYPE, "a", "").Done(),
			B_BAD_DATA},
		{"ref without name", Bytes().Header(1).Field(B_REF_TYPE, "a", std::string(12, '\0'))
			.Done(), B_BAD_DATA},
		{"ref name without NUL", Bytes().Header(1).Field(B_REF_TYPE, "a",
			std::string(12, '\0') + "x").Done(), B_BAD_DATA},
		{"pointer field", Bytes().Header(1).Field(B_POINTER_TYPE, "a",
			std::string((const char*)&pointer, sizeof(pointer))).Done(), B_BAD_DATA},
		{"messenger field", Bytes().Header(1).Field(B_MESSENGER_TYPE, "a", "12345678").Done(),
			B_BAD_DATA},
		{"nested message cut short", Bytes().Header(1).Field(B_MESSAGE_TYPE, "a", nestedBad)
			.Done(), B_BAD_DATA},
		{"nested message with extra bytes", Bytes().Header(1).Field(B_MESSAGE_TYPE, "a",
			nestedGood + "x").Done(), B_BAD_DATA},
		{"nested garbage", Bytes().Header(1).Field(B_MESSAGE_TYPE, "a", "not a message at all!")
			.Done(), B_BAD_DATA},
		{"fixed-size nested messages", Bytes().Header(1).U32(B_MESSAGE_TYPE).U8(1).U16(1).Str("a")
			.U32(1).U32((uint32)nestedGood.size()).Str(nestedGood).Done(), B_BAD_DATA},
		{"bytes after the last field", Bytes().Header(1).Field(B_INT32_TYPE, "a", Int32Bytes(1))
			.Str("x").Done(), B_BAD_DATA},
	};
	// Each case goes through both memory and stream reading, and the two must agree on the exact
	// status. A new rule added to only one of the paths would show up here.
	for (const auto& entry : kCases) {
		BMessage message = Sentinel();
		EXPECT_EQ(message.Unflatten(entry.bytes.data(), (ssize_t)entry.bytes.size()),
			entry.expected) << entry.what;
		ExpectSentinel(message);
		BMemoryIO stream(entry.bytes.data(), entry.bytes.size());
		EXPECT_EQ(message.Unflatten(&stream), entry.expected) << entry.what;
		ExpectSentinel(message);
	}

	// The builder itself makes acceptable messages.
	std::string good = Bytes().Header(2).Field(B_INT32_TYPE, "a", Int32Bytes(9))
		.Field(B_MESSAGE_TYPE, "m", nestedGood).Done();
	// The counterpart to the table: valid fields from the same builder are accepted, so the
	// refusals above are not caused by a mistake in the builder's layout.
	BMessage message;
	ASSERT_EQ(message.Unflatten(good.data(), (ssize_t)good.size()), B_OK);
	EXPECT_EQ(message.FindInt32("a"), 9);
	EXPECT_TRUE(message.HasMessage("m"));
}

TEST(BMessage, DuplicateNamesFarApartAreRefused)
{
	// With repeat set, the header says 501 and 501 fields follow, leaving the second "f250" as the
	// only flaw. It comes 250 fields after the first, so comparing neighbours only would miss it.
	auto build = [](bool repeat) {
		Bytes bytes;
		bytes.Header(repeat ? 501 : 500);
		for (int i = 0; i < 500; i++)
			bytes.Field(B_INT32_TYPE, Numbered("f", i), Int32Bytes(i));
		if (repeat)
			bytes.Field(B_INT32_TYPE, "f250", Int32Bytes(0));
		return bytes.Done();
	};
	std::string unique = build(false);
	BMessage message;
	ASSERT_EQ(message.Unflatten(unique.data(), (ssize_t)unique.size()), B_OK);
	EXPECT_EQ(message.FindInt32("f499"), 499);
	std::string repeated = build(true);
	// Assigning the sentinel discards the 500 fields read above, so the next check starts from
	// known contents.
	message = Sentinel();
	EXPECT_EQ(message.Unflatten(repeated.data(), (ssize_t)repeated.size()), B_BAD_DATA);
	ExpectSentinel(message);
}

TEST(BMessage, SizeFieldLargerThanTheDataFails)
{
	std::string bytes = Flat(SampleMessage());
	uint32 bigger = (uint32)bytes.size() + 1;
	// Offset 8 is the size in the header. One more than the real length is the smallest lie, which
	// an off-by-one in the length check would let through.
	bytes.replace(8, 4, (const char*)&bigger, 4);
	BMessage message = Sentinel();
	EXPECT_EQ(message.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_BAD_DATA);
	ExpectSentinel(message);
	// A stream claiming 4 GB holds only what is there; no huge buffer up front.
	uint32 huge = UINT32_MAX;
	bytes.replace(8, 4, (const char*)&huge, 4);
	BMemoryIO stream(bytes.data(), bytes.size());
	EXPECT_EQ(message.Unflatten(&stream), B_BAD_DATA);
	ExpectSentinel(message);
}

TEST(BMessage, NestingDeeperThanTheLimitIsRefused)
{
	// Builds from the inside out: n levels give n + 1 messages, the leaf plus n wrappers. Flat()
	// expects success for 65 levels too, so the limit is applied when reading, not when writing.
	auto wrap = [](int levels) {
		BMessage message('leaf');
		for (int i = 0; i < levels; i++) {
			BMessage outer('wrap');
			outer.AddMessage("m", &message);
			message = outer;
		}
		return Flat(message);
	};
	// 64 and 65 sit on either side of the limit. Changing the limit in the reader means changing
	// both numbers here.
	std::string deepest = wrap(64);
	BMessage message;
	EXPECT_EQ(message.Unflatten(deepest.data(), (ssize_t)deepest.size()), B_OK);
	std::string tooDeep = wrap(65);
	message = Sentinel();
	EXPECT_EQ(message.Unflatten(tooDeep.data(), (ssize_t)tooDeep.size()), B_BAD_DATA);
	ExpectSentinel(message);
}

TEST(BMessage, FindReportsMissingNamesWrongTypesAndBadIndexes)
{
	BMessage message;
	message.AddInt32("count", 1);
	message.AddInt32("count", 2);
	int32 value = -1;
	EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
	// A null name is treated as a name that is not there. The add calls differ: they answer a null
	// name with B_BAD_VALUE.
	EXPECT_EQ(message.FindInt32(nullptr, &value), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.FindInt32("count", 2, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("count", -1, &value), B_BAD_INDEX);
	// Four failed lookups have passed over value by now. Callers may set a default beforehand and
	// ignore the status, which works only if a failure leaves the output untouched.
	EXPECT_EQ(value, -1);
	int64 wide;
	EXPECT_EQ(message.FindInt64("count", &wide), B_BAD_TYPE);
	const char* string = "untouched";
	EXPECT_EQ(message.FindString("count", &string), B_BAD_TYPE);
	EXPECT_STREQ(string, "untouched");
	BMessage nested;
	EXPECT_EQ(message.FindMessage("count", &nested), B_BAD_TYPE);
	const void* data;
	ssize_t size;
	// B_ANY_TYPE skips the type check, so the raw bytes of an int32 can be had without knowing its
	// type. Naming a wrong type still fails, as the B_STRING_TYPE lookup below shows.
	EXPECT_EQ(message.FindData("count", B_ANY_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(size, 4);
	const int32 two = 2;
	EXPECT_EQ(memcmp(data, &two, 4), 0);
	EXPECT_EQ(message.FindData("count", B_STRING_TYPE, &data, &size), B_BAD_TYPE);
	EXPECT_EQ(message.FindInt32("count", 1, &value), B_OK);
	EXPECT_EQ(value, 2);

	EXPECT_TRUE(message.HasInt32("count", 1));
	EXPECT_FALSE(message.HasInt32("count", 2));
	EXPECT_FALSE(message.HasInt64("count"));
	EXPECT_TRUE(message.HasData("count", B_ANY_TYPE));
	EXPECT_FALSE(message.HasString("missing"));
}

TEST(BMessage, ConvenienceFormsGiveDefaultsWhenAbsent)
{
	BMessage message;
	message.AddString("wrong type", "x");
	// A name that exists with another type must act just like one that is absent, both in the
	// forms that return a fixed default and in those that take one. GetString() is checked outside
	// the loop, because for it "wrong type" is the right type and yields "x".
	for (const char* name : {"absent", "wrong type"}) {
		EXPECT_EQ(message.FindRect(name), BRect(0, 0, -1, -1));
		EXPECT_EQ(message.FindPoint(name), BPoint(0, 0));
		EXPECT_EQ(message.FindInt8(name), 0);
		EXPECT_EQ(message.FindInt16(name), 0);
		EXPECT_EQ(message.FindInt32(name), 0);
		EXPECT_EQ(message.FindInt64(name), 0);
		EXPECT_FALSE(message.FindBool(name));
		EXPECT_EQ(message.FindFloat(name), 0);
		EXPECT_EQ(message.FindDouble(name), 0);
		EXPECT_EQ(message.GetInt32(name, 5), 5);
		EXPECT_EQ(message.GetInt64(name, -5), -5);
		EXPECT_TRUE(message.GetBool(name, true));
		EXPECT_EQ(message.GetFloat(name, 2.5f), 2.5f);
		EXPECT_EQ(message.GetRect(name, BRect(1, 1, 2, 2)), BRect(1, 1, 2, 2));
	}
	EXPECT_EQ(message.FindString("absent"), nullptr);
	EXPECT_STREQ(message.GetString("absent", "default"), "default");
	EXPECT_STREQ(message.GetString("wrong type", "default"), "x");
	// The name exists but holds a single value, so index 1 is out of range and gives null as well.
	EXPECT_EQ(message.FindString("wrong type", 1), nullptr);

	message.AddBool("flag", true);
	message.AddInt32("n", 9);
	EXPECT_TRUE(message.GetBool("flag"));
	EXPECT_EQ(message.GetInt32("n", 0), 9);
}

TEST(BMessage, AddingAnotherTypeOrSizeToANameFails)
{
	BMessage message;
	ASSERT_EQ(message.AddInt32("IMAPItem", 1), B_OK);
	// The first value added fixes the type for the whole name. Not even a wider integer is
	// converted; the call fails instead.
	EXPECT_EQ(message.AddBool("IMAPItem", true), B_BAD_TYPE);
	EXPECT_EQ(message.AddInt64("IMAPItem", 1), B_BAD_TYPE);
	EXPECT_EQ(message.AddData("IMAPItem", B_RAW_TYPE, "x", 1), B_BAD_TYPE);

	const char fourBytes[4] = {1, 2, 3, 4};
	ASSERT_EQ(message.AddData("fixed", B_RAW_TYPE, fourBytes, 4, true), B_OK);
	// For a fixed-size field the first value also sets the size, here 4 bytes, so 3 bytes are
	// refused. The "varying" field below takes 4, 2 and 0 bytes, as its values carry their own
	// sizes.
	EXPECT_EQ(message.AddData("fixed", B_RAW_TYPE, fourBytes, 3, true), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("fixed", B_RAW_TYPE, fourBytes, 4, true), B_OK);
	ASSERT_EQ(message.AddData("varying", B_RAW_TYPE, fourBytes, 4, false), B_OK);
	EXPECT_EQ(message.AddData("varying", B_RAW_TYPE, fourBytes, 2, false), B_OK);
	EXPECT_EQ(message.AddData("varying", B_RAW_TYPE, fourBytes, 0, false), B_OK);
	bool fixedSize = false;
	type_code type;
	EXPECT_EQ(message.GetInfo("fixed", &type, &fixedSize), B_OK);
	EXPECT_TRUE(fixedSize);
	EXPECT_EQ(message.GetInfo("varying", &type, &fixedSize), B_OK);
	EXPECT_FALSE(fixedSize);

	// Values that could not be read back are refused on the way in.
	EXPECT_EQ(message.AddData("n", B_INT32_TYPE, fourBytes, 3), B_BAD_VALUE);
	// The length 3 leaves out the terminating NUL, which a stored string must include.
	EXPECT_EQ(message.AddData("s", B_STRING_TYPE, "abc", 3, false), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("m", B_MESSAGE_TYPE, "junk", 4, false), B_BAD_VALUE);
	// Zero bytes are fine for a varying field but not for a fixed-size one, matching the "fixed
	// size zero" case that Unflatten() refuses.
	EXPECT_EQ(message.AddData("z", B_RAW_TYPE, fourBytes, 0, true), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("null", B_RAW_TYPE, nullptr, 4), B_BAD_VALUE);

	BMessage copy;
	std::string bytes = Flat(message);
	ASSERT_EQ(copy.Unflatten(bytes.data(), (ssize_t)bytes.size()), B_OK);
	EXPECT_TRUE(copy.HasSameData(message, false));
	int32 count = 0;
	EXPECT_EQ(copy.GetInfo("varying", &type, &count), B_OK);
	EXPECT_EQ(count, 3);
	const void* data;
	// Starts at -1 so that the expected 0 can only come from the call, proving that an empty value
	// is found and reported as empty.
	ssize_t size = -1;
	EXPECT_EQ(copy.FindData("varying", B_RAW_TYPE, 2, &data, &size), B_OK);
	EXPECT_EQ(size, 0);
}

TEST(BMessage, ReplaceChangesTheValueAtAnIndex)
{
	BMessage message;
	message.AddString("WindowName", "first");
	message.AddString("WindowName", "second");
	message.AddString("WindowName", "third");
	message.AddInt8("byte", 'a');
	message.AddRect("frame", BRect(0, 0, 10, 10));
	message.AddBool("flag", false);

	// The new text is far longer than the old, so the values around it may have to move. The
	// neighbours at 0 and 2 are checked for that reason.
	EXPECT_EQ(message.ReplaceString("WindowName", 1, "a much longer second name"), B_OK);
	EXPECT_STREQ(message.FindString("WindowName", 0), "first");
	EXPECT_STREQ(message.FindString("WindowName", 1), "a much longer second name");
	EXPECT_STREQ(message.FindString("WindowName", 2), "third");
	// Without an index the call applies to the first value, as the find calls do.
	EXPECT_EQ(message.ReplaceString("WindowName", BString("zero")), B_OK);
	EXPECT_STREQ(message.FindString("WindowName"), "zero");
	EXPECT_EQ(message.ReplaceInt8("byte", 0, '*'), B_OK);
	EXPECT_EQ(message.FindInt8("byte"), '*');
	EXPECT_EQ(message.ReplaceRect("frame", BRect(0, -1, 150, -1)), B_OK);
	EXPECT_EQ(message.FindRect("frame"), BRect(0, -1, 150, -1));
	EXPECT_EQ(message.ReplaceBool("flag", true), B_OK);
	EXPECT_TRUE(message.FindBool("flag"));

	// Index 3 equals the number of values. Replace does not append, so one past the end is an
	// error.
	EXPECT_EQ(message.ReplaceString("WindowName", 3, "x"), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceInt32("WindowName", 0, 1), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceInt32("absent", 1), B_NAME_NOT_FOUND);
	// Six bytes cover the letters but not the NUL, so the value is refused just as when adding,
	// and the next line shows that the old one stays.
	EXPECT_EQ(message.ReplaceData("WindowName", B_STRING_TYPE, 0, "no nul", 6), B_BAD_VALUE);
	EXPECT_STREQ(message.FindString("WindowName"), "zero");

	BMessage nested('one ');
	message.AddMessage("m", &nested);
	nested.what = 'two ';
	EXPECT_EQ(message.ReplaceMessage("m", &nested), B_OK);
	BMessage found;
	ASSERT_EQ(message.FindMessage("m", &found), B_OK);
	EXPECT_EQ(found.what, (uint32)'two ');
	entry_ref ref(1, 2, "a"), other(3, 4, "longer name");
	message.AddRef("ref", &ref);
	EXPECT_EQ(message.ReplaceRef("ref", &other), B_OK);
	entry_ref foundRef;
	ASSERT_EQ(message.FindRef("ref", &foundRef), B_OK);
	EXPECT_EQ(foundRef, other);
}

TEST(BMessage, RemoveDataInTheMiddleOfParallelArrays)
{
	BMessage list;
	// The two fields are parallel arrays: the ref at index i belongs to the level at index i.
	// Removing from one alone would shift its later values and break the pairing.
	for (int32 i = 0; i < 5; i++) {
		entry_ref ref(1, 100 + i, Numbered("f", i).c_str());
		list.AddRef("DestRef", &ref);
		list.AddInt32("FolderLevel", i);
	}
	// Removal closes the gap, so the values 3 and 4 move down to indexes 2 and 3, and index 4 no
	// longer exists.
	ASSERT_EQ(list.RemoveData("DestRef", 2), B_OK);
	ASSERT_EQ(list.RemoveData("FolderLevel", 2), B_OK);
	const int32 expected[] = {0, 1, 3, 4};
	for (int32 i = 0; i < 4; i++) {
		entry_ref ref;
		ASSERT_EQ(list.FindRef("DestRef", i, &ref), B_OK);
		EXPECT_EQ(ref.directory, 100 + expected[i]);
		EXPECT_EQ(list.FindInt32("FolderLevel", i), expected[i]);
	}
	EXPECT_EQ(list.RemoveData("DestRef", 4), B_BAD_INDEX);
	EXPECT_EQ(list.RemoveData("absent"), B_NAME_NOT_FOUND);

	// Removing index 0 until it fails empties the name and then the field.
	int removed = 0;
	// Removing the last value also removes the field, which makes the next call fail and ends the
	// loop. If an empty field stayed behind, the name would keep its old type and AddString()
	// below would be refused.
	while (list.RemoveData("DestRef", 0) == B_OK)
		removed++;
	EXPECT_EQ(removed, 4);
	EXPECT_FALSE(list.HasRef("DestRef"));
	EXPECT_EQ(list.CountNames(B_ANY_TYPE), 1);
	// With the field gone the name may take another type.
	EXPECT_EQ(list.AddString("DestRef", "now a string"), B_OK);
}

TEST(BMessage, RemoveNameAndMakeEmpty)
{
	BMessage message('keep');
	message.AddInt32("CLV_FIELD_NUM", 1);
	message.AddInt32("CLV_FIELD_NUM", 2);
	message.AddFloat("CLV_COL_WIDTH", 80);
	message.AddString("other", "x");
	EXPECT_EQ(message.RemoveName("CLV_FIELD_NUM"), B_OK);
	EXPECT_EQ(message.RemoveName("CLV_FIELD_NUM"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName(nullptr), B_NAME_NOT_FOUND);
	// Three names less one. The remaining fields move up, which is why "CLV_COL_WIDTH" is now
	// found at index 0.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 2);
	const char* name;
	type_code type;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &name, &type), B_OK);
	EXPECT_STREQ(name, "CLV_COL_WIDTH");

	EXPECT_EQ(message.MakeEmpty(), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	// Emptying removes the fields but keeps the code. The size check below then confirms that
	// nothing of the old fields remains in the flattened form.
	EXPECT_EQ(message.what, (uint32)'keep');
	EXPECT_EQ(message.FlattenedSize(), (ssize_t)Flat(BMessage('keep')).size());
}

TEST(BMessage, CopiesAndAssignmentsAreIndependent)
{
	BMessage original = SampleMessage();
	BMessage copy(original);
	EXPECT_EQ(copy.what, original.what);
	EXPECT_TRUE(copy.HasSameData(original, false, true));

	// Changes go to the copy first and the original is inspected; further down the original is
	// changed and the assigned message inspected. Storage shared between messages would fail in
	// one direction or the other.
	copy.what = '1420';
	copy.ReplaceInt32("FolderLevel", 1, 99);
	copy.AddString("extra", "x");
	EXPECT_EQ(original.what, (uint32)'pref');
	EXPECT_EQ(original.FindInt32("FolderLevel", 1), 2);
	EXPECT_FALSE(original.HasString("extra"));

	BMessage assigned('asgn');
	assigned.AddBool("gone", true);
	assigned = original;
	EXPECT_EQ(assigned.what, (uint32)'pref');
	EXPECT_FALSE(assigned.HasBool("gone"));
	original.RemoveName("DestRef");
	EXPECT_TRUE(assigned.HasRef("DestRef"));
	BMessage& alias = assigned;
	// Self-assignment: an operator that cleared the target before copying would wipe its own
	// source and lose "DestRef".
	assigned = alias;
	EXPECT_TRUE(assigned.HasRef("DestRef"));
}

TEST(BMessage, GetInfoEnumeratesFieldsOfAType)
{
	BMessage message;
	message.AddInt32("a", 1);
	message.AddString("b", "x");
	message.AddInt32("c", 2);
	message.AddInt32("c", 3);

	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 0, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "a");
	EXPECT_EQ(type, (type_code)B_INT32_TYPE);
	EXPECT_EQ(count, 1);
	// The index counts only fields of the requested type. "c" is the third field overall, but the
	// second int32 field, so it is found at index 1.
	ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "c");
	EXPECT_EQ(count, 2);
	// Where fields of the type exist, an index out of range gives B_BAD_INDEX. Where there are
	// none, as with B_RECT_TYPE below, the answer is B_BAD_TYPE.
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, 2, &name, &type, &count), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, -1, &name, &type, &count), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, &name, &type, &count), B_BAD_TYPE);
	char* mutableName = nullptr;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 1, &mutableName, &type, &count), B_OK);
	EXPECT_STREQ(mutableName, "b");
	EXPECT_EQ(type, (type_code)B_STRING_TYPE);
	EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 3, &name, &type), B_BAD_INDEX);

	EXPECT_EQ(message.CountNames(B_INT32_TYPE), 2);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 3);
	EXPECT_EQ(message.CountNames(B_RECT_TYPE), 0);
	EXPECT_EQ(message.GetInfo("missing", &type, &count), B_NAME_NOT_FOUND);
	// The count is set even though the call failed, so a loop bounded by it runs zero times for a
	// missing name.
	EXPECT_EQ(count, 0);
	// An empty message has no field of any type, so even B_ANY_TYPE with index 0 gives B_BAD_TYPE
	// and not B_BAD_INDEX.
	EXPECT_EQ(BMessage().GetInfo(B_ANY_TYPE, 0, &name, &type), B_BAD_TYPE);
}

TEST(BMessage, RenameKeepsThePosition)
{
	BMessage message;
	message.AddInt32("first", 1);
	message.AddInt32("second", 2);
	message.AddInt32("third", 3);
	EXPECT_EQ(message.Rename("second", "renamed:with space"), B_OK);
	const char* name;
	type_code type;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
	EXPECT_STREQ(name, "renamed:with space");
	EXPECT_EQ(message.FindInt32("renamed:with space"), 2);
	EXPECT_FALSE(message.HasInt32("second"));
	// Renaming onto another field would leave two fields with one name, which the format forbids.
	// Renaming a field to its own name, tested last, is allowed, so the search for a clash must
	// not count the field itself.
	EXPECT_EQ(message.Rename("first", "third"), B_NAME_IN_USE);
	EXPECT_EQ(message.Rename("absent", "new"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.Rename("first", ""), B_BAD_VALUE);
	EXPECT_EQ(message.Rename("first", "first"), B_OK);
}

TEST(BMessage, HasSameDataComparesFields)
{
	BMessage a('aaaa');
	a.AddInt32("x", 1);
	a.AddString("y", "s");
	BMessage b('bbbb');
	b.AddString("y", "s");
	b.AddInt32("x", 1);
	// The codes differ and the fields are in opposite order, yet the result is true: what is not
	// compared at this level and the second argument ignores field order.
	EXPECT_TRUE(a.HasSameData(b, true));
	EXPECT_FALSE(a.HasSameData(b, false));
	b.ReplaceInt32("x", 2);
	EXPECT_FALSE(a.HasSameData(b, true));

	// Nested messages compare by content when deep, byte for byte otherwise.
	BMessage inner1;
	inner1.AddInt32("p", 1);
	inner1.AddInt32("q", 2);
	BMessage inner2;
	inner2.AddInt32("q", 2);
	inner2.AddInt32("p", 1);
	BMessage outer1, outer2;
	outer1.AddMessage("m", &inner1);
	outer2.AddMessage("m", &inner2);
	EXPECT_FALSE(outer1.HasSameData(outer2, true, false));
	EXPECT_TRUE(outer1.HasSameData(outer2, true, true));
	// The second argument reaches into nested messages: with order significant, the swapped "p"
	// and "q" make them differ even in a deep comparison.
	EXPECT_FALSE(outer1.HasSameData(outer2, false, true));
	inner2.what = 'diff';
	outer2.ReplaceMessage("m", &inner2);
	// Unlike the outer code, the code of a nested message is part of its value and does count.
	EXPECT_FALSE(outer1.HasSameData(outer2, true, true));
}

TEST(BMessage, FlattenChecksTheBufferSize)
{
	BMessage message = SampleMessage();
	ssize_t size = message.FlattenedSize();
	// Filled with 'x' and 8 bytes longer than needed, so that a write past the end, or a partial
	// write before the size check, leaves a trace.
	std::string buffer(size + 8, 'x');
	EXPECT_EQ(message.Flatten(buffer.data(), size - 1), B_BAD_VALUE);
	EXPECT_EQ(buffer, std::string(size + 8, 'x'));
	EXPECT_EQ(message.Flatten(buffer.data(), size + 8), B_OK);
	EXPECT_EQ(buffer.substr(size), std::string(8, 'x'));
	EXPECT_EQ(message.Flatten((char*)nullptr, size), B_BAD_VALUE);
	EXPECT_EQ(message.Flatten((BDataIO*)nullptr), B_BAD_VALUE);

	// The header is little-endian, whatever the host.
	EXPECT_EQ(buffer.substr(0, 4), "FMBQ");
	// Reads the low two bytes of the size field, which is enough because the sample message is far
	// smaller than 65536 bytes.
	EXPECT_EQ((uint8)buffer[8] | ((uint8)buffer[9] << 8), size);
	EXPECT_EQ(buffer.substr(12, 4), "ferp");
}

TEST(BMessage, FlattenReportsAStreamThatFails)
{
	// Eight bytes cannot hold even the 20-byte header, so the write must fail and the error has to
	// reach the caller.
	char storage[8];
	BMemoryIO small(storage, sizeof(storage));
	ssize_t size = 0;
	EXPECT_LT(SampleMessage().Flatten(&small, &size), B_OK);
}

TEST(BMessage, PrintToStreamShowsTheFields)
{
	BMessage message = SampleMessage();
	// Pointers are left out when flattening but not in memory, so printing meets one here, and a
	// null one at that.
	message.AddPointer("ptr", nullptr);
	message.AddData("raw", B_RAW_TYPE, "abc", 3);
	// Output goes to the captured stdout until GetCapturedStdout() ends the capture and returns
	// the text, so the two calls must stay paired.
	testing::internal::CaptureStdout();
	message.PrintToStream();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(output.find("'pref'"), std::string::npos) << output;
	// A name with several values is printed with the index in brackets; a single value, like the
	// nested "CLV_COL_WIDTH" below, has none.
	EXPECT_NE(output.find("FolderLevel[1] = int32 2"), std::string::npos) << output;
	EXPECT_NE(output.find("\"Inbox: 3 new\""), std::string::npos) << output;
	EXPECT_NE(output.find("\"Drafts\""), std::string::npos) << output;
	EXPECT_NE(output.find("'9006'"), std::string::npos) << output;
	EXPECT_NE(output.find("CLV_COL_WIDTH = float 120.5"), std::string::npos) << output;
}
