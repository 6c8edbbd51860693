/*
 * Checks that find_net_setting returns the caller's buffer once it is filled, and null when the
 * setting is unknown or does not fit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "net_settings.h"

// Each test runs in a process of its own, so the cached domain is fresh.

TEST(FindNetSetting, DnsDomainComesFromTheResolver)
{
	// The resolver takes its search list from LOCALDOMAIN. The first of the two names is given,
	// without its final dot.
	setenv("LOCALDOMAIN", "example.org. other.net", 1);
	char value[128] = "";
	EXPECT_EQ(value, find_net_setting(nullptr, "GLOBAL", "DNS_DOMAIN", value, sizeof(value)));
	EXPECT_STREQ("example.org", value);
}

TEST(FindNetSetting, ValueThatDoesNotFitIsNotGiven)
{
	setenv("LOCALDOMAIN", "example.org", 1);
	char value[8] = "";
	EXPECT_EQ(nullptr, find_net_setting(nullptr, "GLOBAL", "DNS_DOMAIN", value, sizeof(value)));
	// Exactly enough: 11 characters and the NUL.
	char exact[12];
	EXPECT_EQ(exact, find_net_setting(nullptr, "GLOBAL", "DNS_DOMAIN", exact, sizeof(exact)));
}

TEST(FindNetSetting, UnknownSettingsAreNotSet)
{
	setenv("LOCALDOMAIN", "example.org", 1);
	char value[128];
	EXPECT_EQ(nullptr, find_net_setting(nullptr, "GLOBAL", "HOSTNAME", value, sizeof(value)));
	// The section counts as well as the name: DNS_DOMAIN is found under GLOBAL only.
	EXPECT_EQ(nullptr, find_net_setting(nullptr, "INTERFACE", "DNS_DOMAIN", value, sizeof(value)));
	EXPECT_EQ(nullptr, find_net_setting(nullptr, nullptr, "DNS_DOMAIN", value, sizeof(value)));
}
