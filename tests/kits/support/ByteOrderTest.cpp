/*
 * Checks in-place byte swapping of typed buffers. Converted values are inspected through a byte
 * pointer and swapped back, and types that are not numbers must be refused with their data
 * untouched. The expected values hold on a little-endian host.
 */
#include <gtest/gtest.h>

#include "ByteOrder.h"

TEST(ByteOrder, SwapsNumericValuesToBigEndian)
{
	int32 values[2] = {0x01020304, 0x0A0B0C0D};
	ASSERT_EQ(swap_data(B_INT32_TYPE, values, sizeof(values), B_SWAP_HOST_TO_BENDIAN), B_OK);
	const uint8* bytes = (const uint8*)values;
	EXPECT_EQ(bytes[0], 0x01);
	EXPECT_EQ(bytes[3], 0x04);
	EXPECT_EQ(bytes[4], 0x0A);
	ASSERT_EQ(swap_data(B_INT32_TYPE, values, sizeof(values), B_SWAP_BENDIAN_TO_HOST), B_OK);
	EXPECT_EQ(values[0], 0x01020304);

	int64 big = 0x0102030405060708LL;
	// An unconditional swap reverses all eight bytes, so 01..08 becomes 08..01 whatever the host
	// order.
	swap_data(B_INT64_TYPE, &big, 8, B_SWAP_ALWAYS);
	EXPECT_EQ((uint64)big, 0x0807060504030201ULL);
	// Little-endian conversions are no-ops on this host.
	int16 small = 0x0102;
	swap_data(B_INT16_TYPE, &small, 2, B_SWAP_HOST_TO_LENDIAN);
	EXPECT_EQ(small, 0x0102);
	EXPECT_EQ(B_BENDIAN_TO_HOST_INT32(B_HOST_TO_BENDIAN_INT32(77u)), 77u);
}

TEST(ByteOrder, RefusesTypesThatAreNotNumbers)
{
	char text[] = "abc";
	EXPECT_EQ(swap_data(B_STRING_TYPE, text, 3, B_SWAP_ALWAYS), B_BAD_VALUE);
	EXPECT_STREQ(text, "abc");
	EXPECT_FALSE(is_type_swapped(B_RAW_TYPE));
	EXPECT_TRUE(is_type_swapped(B_TIME_TYPE));
}
