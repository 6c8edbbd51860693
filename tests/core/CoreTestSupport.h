#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Path.h"

// Helpers that put files with attributes into a test's volume.

inline void
MakeFixedFolders()
{
	for (const char* path : {MAIL_DIR_PATH, MAIL_IN_DIR_PATH, MAIL_OUT_DIR_PATH, PEOPLE_DIR_PATH,
			TRASH_DIR_PATH, PREFERENCES_DIR_PATH, PREF_MAIL_ACCOUNT_PATH, PREF_SIGNATURE_PATH,
			PREF_GROUPS_PATH, PREF_VIRTUAL_GROUPS_PATH, PREF_FILTERS_PATH,
			PREF_VIRTUAL_FOLDERS_PATH}) {
		ASSERT_EQ(B_OK, create_directory(path, 0755)) << path;
	}
}

// A file in folder with the given contents and, unless type is null, that type.
inline entry_ref
MakeFile(const char* folder, const char* name, const char* type, const std::string& contents = "")
{
	std::string path = std::string(folder) + "/" + name;
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	EXPECT_EQ(B_OK, file.InitCheck()) << path;
	if (!contents.empty()) {
		EXPECT_EQ((ssize_t)contents.size(), file.WriteAt(0, contents.data(), contents.size()));
	}
	// The type attribute as the node information writes it.
	if (type != nullptr) {
		EXPECT_EQ((ssize_t)strlen(type) + 1,
			file.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, type, strlen(type) + 1));
	}
	entry_ref ref;
	EXPECT_EQ(B_OK, get_ref_for_path(path.c_str(), &ref));
	return ref;
}

inline void
WriteString(const entry_ref& ref, const char* name, const char* value)
{
	BNode node(&ref);
	ASSERT_EQ(B_OK, node.InitCheck());
	ASSERT_EQ((ssize_t)strlen(value) + 1,
		node.WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1));
}

inline void
WriteInt32(const entry_ref& ref, const char* name, int32 value)
{
	BNode node(&ref);
	ASSERT_EQ(B_OK, node.InitCheck());
	ASSERT_EQ((ssize_t)sizeof(value), node.WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value)));
}

inline bool
HasAttribute(const entry_ref& ref, const char* name)
{
	BNode node(&ref);
	attr_info info;
	return node.InitCheck() == B_OK && node.GetAttrInfo(name, &info) == B_OK;
}

// The file's bytes, read through the kit.
inline std::string
FileContents(const char* path)
{
	BFile file(path, B_READ_ONLY);
	off_t size = 0;
	if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK)
		return std::string();
	std::string data(size, '\0');
	ssize_t bytes = file.ReadAt(0, data.data(), size);
	data.resize(bytes > 0 ? bytes : 0);
	return data;
}

// Points the session bus at nothing, so that no Secret Service can answer.
inline void
CutOffTheSecretService()
{
	setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillbrook-test-bus", 1);
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
}
