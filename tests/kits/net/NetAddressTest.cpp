/*
 * Checks that BNetAddress accepts a numeric host, a name or a socket address and gives it back as
 * text and port through GetAddr. A failed SetTo must leave the object without an address, whatever
 * it held before.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "NetAddress.h"

TEST(BNetAddress, NumericHostsResolveToThemselves)
{
	// Both families are covered, and the text must come back exactly as it went in.
	for (const char* host : {"127.0.0.1", "::1", "192.0.2.7"}) {
		BNetAddress address;
		ASSERT_EQ(B_OK, address.SetTo(host, 995)) << host;
		EXPECT_EQ(1, address.CountAddresses());
		char text[B_NET_ADDRESS_TEXT_LENGTH];
		uint16 port = 0;
		ASSERT_EQ(B_OK, address.GetAddr(text, &port));
		EXPECT_STREQ(host, text);
		EXPECT_EQ(995, port);
	}
}

TEST(BNetAddress, LocalhostHasALoopbackAddress)
{
	BNetAddress address("localhost", 25);
	ASSERT_EQ(B_OK, address.InitCheck());
	ASSERT_GE(address.CountAddresses(), 1);
	char text[B_NET_ADDRESS_TEXT_LENGTH];
	uint16 port;
	ASSERT_EQ(B_OK, address.GetAddr(text, &port));
	// Either family will do, as the resolver decides which address comes first.
	EXPECT_TRUE(strcmp(text, "127.0.0.1") == 0 || strcmp(text, "::1") == 0) << text;
	EXPECT_EQ(25, port);
}

TEST(BNetAddress, EmptyOrMissingHostFails)
{
	BNetAddress address;
	EXPECT_EQ(B_NO_INIT, address.InitCheck());
	EXPECT_EQ(B_BAD_VALUE, address.SetTo("", 25));
	EXPECT_EQ(B_BAD_VALUE, address.SetTo(nullptr, 25));
	EXPECT_NE(B_OK, address.InitCheck());
	EXPECT_NE(B_OK, address.GetAddr(nullptr, nullptr));

	// A good address followed by a failed SetTo is no longer usable.
	ASSERT_EQ(B_OK, address.SetTo("127.0.0.1", 25));
	EXPECT_NE(B_OK, address.SetTo("", 25));
	// The address from the earlier SetTo must not survive the failure.
	EXPECT_EQ(0, address.CountAddresses());
}

TEST(BNetAddress, NameThatCannotExistFails)
{
	// Underscores and a trailing hyphen are not a host name; nothing is asked.
	BNetAddress address;
	EXPECT_EQ(B_NAME_LOOKUP_FAILED, address.SetTo("no_such host-", 25));
}

TEST(BNetAddress, TakesASocketAddress)
{
	sockaddr_in6 in6 = {};
	in6.sin6_family = AF_INET6;
	// The port goes in in network byte order; GetAddr gives it back in host order, as 143.
	in6.sin6_port = htons(143);
	inet_pton(AF_INET6, "2001:db8::1", &in6.sin6_addr);
	BNetAddress address;
	ASSERT_EQ(B_OK, address.SetTo((const sockaddr*)&in6));
	char text[B_NET_ADDRESS_TEXT_LENGTH];
	uint16 port;
	ASSERT_EQ(B_OK, address.GetAddr(text, &port));
	EXPECT_STREQ("2001:db8::1", text);
	EXPECT_EQ(143, port);

	sockaddr unix = {};
	unix.sa_family = AF_UNIX;
	// Only the family is set here, and one that is neither IPv4 nor IPv6 is refused.
	EXPECT_EQ(B_BAD_VALUE, address.SetTo(&unix));
	EXPECT_EQ(B_BAD_VALUE, address.SetTo((const sockaddr*)nullptr));
}
