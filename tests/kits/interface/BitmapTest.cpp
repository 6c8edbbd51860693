/*
 * Exercises BBitmap from construction to archiving: row padding, rejected arguments, copying and
 * converting pixels, and rebuilding a bitmap from a message. Most tests write known bytes, then
 * compare the raw bits directly or after a round trip through another colour space or an archive.
 * A shared pattern of palette indices, including the transparent one, serves as the icon data.
 * Palette conversions are checked against the colours BScreen reports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Message.h"
#include "Screen.h"

namespace {

// Builds size by size palette indices with no row padding, so the width must be a multiple of 4 to
// match a bitmap's rows. Every seventh entry is transparent. The others are taken modulo 255 and
// stay within 0 to 254: entry 20 gives 260 % 255 = 5.
std::vector<uint8>
icon_bits(int32 size)
{
	std::vector<uint8> bits(size * size);
	for (int32 i = 0; i < size * size; i++)
		bits[i] = (uint8)(i % 7 == 0 ? B_TRANSPARENT_MAGIC_CMAP8 : (i * 13) % 255);
	return bits;
}

}  // namespace

TEST(BBitmap, RowLengths)
{
	struct Case {
		BRect bounds;
		color_space space;
		int32 bytesPerRow;
		int32 bitsLength;
	};
	// Rows are padded to a multiple of 4 bytes: 10 one-byte pixels take 12, and 3 such rows take
	// 36. Four-byte pixels need no padding, so 34 of them take 136. The last case shows that the
	// size counts and the origin does not.
	const Case cases[] = {
		{BRect(0, 0, 15, 15), B_CMAP8, 16, 256},
		{BRect(0, 0, 31, 31), B_CMAP8, 32, 1024},
		{BRect(0, 0, 11, 6), B_CMAP8, 12, 84},
		{BRect(0, 0, 9, 2), B_CMAP8, 12, 36},
		{BRect(0, 0, 9, 2), B_GRAY8, 12, 36},
		{BRect(0, 0, 33, 17), B_RGB32, 136, 136 * 18},
		{BRect(0, 0, 0, 0), B_RGBA32, 4, 4},
		{BRect(10, 20, 25, 35), B_CMAP8, 16, 256},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
		EXPECT_EQ(bitmap.BitsLength(), c.bitsLength);
		EXPECT_EQ(bitmap.Bounds(), c.bounds);
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
		const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
		for (int32 i = 0; i < bitmap.BitsLength(); i++)
			ASSERT_EQ(bits[i], 0) << "new bitmaps are cleared";
	}
}

TEST(BBitmap, BadBoundsOrSpaceFail)
{
	// A default BRect is empty, its right edge lying left of its left edge.
	EXPECT_NE(BBitmap(BRect(), B_RGB32).InitCheck(), B_OK);
	EXPECT_NE(BBitmap(BRect(0, 0, 1e9f, 10), B_RGB32).InitCheck(), B_OK);
	EXPECT_NE(BBitmap(BRect(0, 0, 10, 10), B_NO_COLOR_SPACE).InitCheck(), B_OK);
	// Eleven 4-byte pixels need 44 bytes, so a row length of 8 is too short.
	EXPECT_NE(BBitmap(BRect(0, 0, 10, 10), 0, B_RGB32, 8).InitCheck(), B_OK);
	BBitmap bad(BRect(), B_CMAP8);
	EXPECT_FALSE(bad.IsValid());
	EXPECT_EQ(bad.Bits(), nullptr);
	uint8 byte = 0;
	// Nothing to compare here: the call must simply return although there are no bits to write to.
	bad.SetBits(&byte, 1, 0, B_CMAP8);
}

TEST(BBitmap, FlagsAndClearToWhite)
{
	BBitmap views(BRect(0, 0, 3, 3), B_RGB32, true);
	EXPECT_NE(views.Flags() & B_BITMAP_ACCEPTS_VIEWS, 0u);
	BBitmap white(BRect(0, 0, 3, 3), B_BITMAP_CLEAR_TO_WHITE, B_CMAP8);
	BScreen screen;
	const uint8* bits = static_cast<const uint8*>(white.Bits());
	EXPECT_EQ(screen.ColorForIndex(bits[0]), make_color(255, 255, 255));
	// Index 15 is the last pixel of the 4 by 4 bitmap, so both ends of the bits are checked.
	EXPECT_EQ(screen.ColorForIndex(bits[15]), make_color(255, 255, 255));
}

TEST(BBitmap, SetBitsCopiesIconArrays)
{
	std::vector<uint8> icon = icon_bits(16);
	BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
	bitmap.SetBits(icon.data(), (int32)icon.size(), 0, B_CMAP8);
	EXPECT_EQ(memcmp(bitmap.Bits(), icon.data(), icon.size()), 0);
	// Too much data stops at the end of the bits.
	std::vector<uint8> big(1000, 7);
	// Offset 200 leaves room for 56 of the 1000 bytes. Byte 199 must keep its icon value and byte
	// 255, the last one, must be overwritten.
	bitmap.SetBits(big.data(), (int32)big.size(), 200, B_CMAP8);
	EXPECT_EQ(static_cast<uint8*>(bitmap.Bits())[199], icon[199]);
	EXPECT_EQ(static_cast<uint8*>(bitmap.Bits())[255], 7);
}

TEST(BBitmap, SetBitsConvertsPaletteIndicesToRGB32)
{
	std::vector<uint8> icon = icon_bits(16);
	BScreen screen;
	for (color_space space : {B_RGB32, B_RGBA32}) {
		BBitmap bitmap(BRect(0, 0, 15, 15), space);
		bitmap.SetBits(icon.data(), (int32)icon.size(), 0, B_CMAP8);
		const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
		for (int32 i = 0; i < 256; i++) {
			const uint8* p = bits + 4 * i;
			rgb_color expected = icon[i] == B_TRANSPARENT_MAGIC_CMAP8
				? B_TRANSPARENT_32_BIT : screen.ColorForIndex(icon[i]);
			// Pixels lie in memory as blue, green, red, alpha, so the bytes are picked in the
			// order 2, 1, 0, 3.
			ASSERT_EQ(make_color(p[2], p[1], p[0], p[3]), expected) << i;
		}
		// And back: every index survives, 255 included.
		BBitmap back(BRect(0, 0, 15, 15), B_CMAP8);
		ASSERT_EQ(back.ImportBits(&bitmap), B_OK);
		EXPECT_EQ(memcmp(back.Bits(), icon.data(), 256), 0);
	}
}

TEST(BBitmap, ImportBitsChecksItsArguments)
{
	BBitmap bitmap(BRect(0, 0, 3, 1), B_RGB32);
	// Two rows of four gray pixels. The values differ, so a pixel taken from the wrong place shows
	// up.
	uint8 gray[8] = {0, 64, 128, 255, 1, 2, 3, 4};
	EXPECT_EQ(bitmap.ImportBits(gray, 8, 4, 0, B_GRAY8), B_OK);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	// Byte 2 of pixel 2 is its red, which equals the gray value. The next check reads byte 3 of
	// pixel 3, the alpha, and the one after it reads the first pixel of the second row.
	EXPECT_EQ(bits[4 * 2 + 2], 128);
	EXPECT_EQ(bits[4 * 3 + 3], 255);
	EXPECT_EQ(bits[4 * 4], 1);
	EXPECT_EQ(bitmap.ImportBits(nullptr, 8, 4, 0, B_GRAY8), B_BAD_VALUE);
	// Two bytes per row can't hold four one-byte pixels. The offset of 1000 below lies beyond the
	// bitmap's 32 bytes.
	EXPECT_EQ(bitmap.ImportBits(gray, 8, 2, 0, B_GRAY8), B_BAD_VALUE);
	EXPECT_EQ(bitmap.ImportBits(gray, 8, 4, 1000, B_GRAY8), B_BAD_VALUE);
	BBitmap other(BRect(0, 0, 4, 1), B_RGB32);
	// Five pixels wide against four: the bounds of the two bitmaps must agree.
	EXPECT_EQ(bitmap.ImportBits(&other), B_BAD_VALUE);
	// Short data converts what is there.
	EXPECT_EQ(bitmap.ImportBits(gray, 2, 4, 0, B_GRAY8), B_OK);
	// Two bytes cover pixels 0 and 1, so pixel 2 keeps the 128 from the first import.
	EXPECT_EQ(bits[4 * 2 + 2], 128);
}

TEST(BBitmap, ArchiveRoundTrip)
{
	std::vector<uint8> icon = icon_bits(32);
	BBitmap bitmap(BRect(0, 0, 31, 31), B_CMAP8);
	bitmap.SetBits(icon.data(), (int32)icon.size(), 0, B_CMAP8);
	BMessage archive;
	ASSERT_EQ(bitmap.Archive(&archive), B_OK);
	const char* className = nullptr;
	ASSERT_EQ(archive.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, "BBitmap");
	BRect frame;
	EXPECT_EQ(archive.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(0, 0, 31, 31));
	int32 value;
	EXPECT_EQ(archive.FindInt32("_cspace", &value), B_OK);
	EXPECT_EQ(value, (int32)B_CMAP8);
	EXPECT_EQ(archive.FindInt32("_rowbytes", &value), B_OK);
	EXPECT_EQ(value, 32);
	EXPECT_EQ(archive.FindInt32("_bmflags", &value), B_OK);
	const void* data;
	ssize_t size;
	ASSERT_EQ(archive.FindData("_data", B_RAW_TYPE, &data, &size), B_OK);
	EXPECT_EQ(size, 1024);

	// Through a flattened message, as resources store it.
	ssize_t flatSize = archive.FlattenedSize();
	std::vector<char> flat(flatSize);
	ASSERT_EQ(archive.Flatten(flat.data(), flatSize), B_OK);
	BMessage restored;
	ASSERT_EQ(restored.Unflatten(flat.data(), flatSize), B_OK);
	// instantiate_object() picks the class by the archive's "class" string, so this also tests
	// that BBitmap can be found by name.
	std::unique_ptr<BArchivable> object(instantiate_object(&restored));
	BBitmap* copy = dynamic_cast<BBitmap*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->Bounds(), bitmap.Bounds());
	EXPECT_EQ(copy->ColorSpace(), B_CMAP8);
	EXPECT_EQ(copy->BytesPerRow(), 32);
	EXPECT_EQ(memcmp(copy->Bits(), icon.data(), 1024), 0);
}

TEST(BBitmap, ArchiveOfRGB32KeepsAlpha)
{
	BBitmap bitmap(BRect(0, 0, 2, 1), B_RGB32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	// Fills 24 bytes with distinct values up to 207. The alpha bytes, such as 27 and 63, are
	// neither 0 nor 255, so an archive that dropped or forced alpha would fail the comparison.
	for (int32 i = 0; i < bitmap.BitsLength(); i++)
		bits[i] = (uint8)(i * 9);
	BMessage archive;
	ASSERT_EQ(bitmap.Archive(&archive), B_OK);
	std::unique_ptr<BArchivable> object(BBitmap::Instantiate(&archive));
	BBitmap* copy = dynamic_cast<BBitmap*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(memcmp(copy->Bits(), bits, bitmap.BitsLength()), 0);
}

TEST(BBitmap, DamagedArchivesGiveNoBitmap)
{
	BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
	BMessage good;
	ASSERT_EQ(bitmap.Archive(&good), B_OK);

	// Each damaged archive starts as a copy of the good one and has one field spoiled, so a
	// refusal can be traced to that field.
	BMessage shortData(good);
	shortData.RemoveName("_data");
	uint8 few[10] = {};
	shortData.AddData("_data", B_RAW_TYPE, few, sizeof(few));
	EXPECT_EQ(BBitmap::Instantiate(&shortData), nullptr);
	// The constructor can't return null, so it reports the same damage through InitCheck(). Ten
	// bytes are offered where the frame needs 256.
	EXPECT_EQ(BBitmap(&shortData).InitCheck(), B_BAD_DATA);

	BMessage badSpace(good);
	badSpace.ReplaceInt32("_cspace", 0x7777);
	EXPECT_EQ(BBitmap::Instantiate(&badSpace), nullptr);

	BMessage badRows(good);
	// Sixteen one-byte pixels do not fit in a row of 3 bytes.
	badRows.ReplaceInt32("_rowbytes", 3);
	EXPECT_EQ(BBitmap::Instantiate(&badRows), nullptr);

	BMessage hugeFrame(good);
	// A frame this large would need about 10^16 bytes, far beyond what a 32-bit length can
	// express.
	hugeFrame.ReplaceRect("_frame", BRect(0, 0, 1e8f, 1e8f));
	EXPECT_EQ(BBitmap::Instantiate(&hugeFrame), nullptr);

	BMessage noFrame(good);
	noFrame.RemoveName("_frame");
	EXPECT_EQ(BBitmap::Instantiate(&noFrame), nullptr);

	BMessage other;
	// An archive that names another class is refused, as is a null message.
	other.AddString("class", "BView");
	EXPECT_EQ(BBitmap::Instantiate(&other), nullptr);
	EXPECT_EQ(BBitmap::Instantiate(nullptr), nullptr);
}
