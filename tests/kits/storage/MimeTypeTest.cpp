#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "MimeType.h"
#include "Path.h"
#include "Resources.h"
#include "Roster.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"

namespace {

// Each field is added once per attribute, so the same index in every field describes one
// attribute: index 1 pairs "E-mail" with "META:email". Leaving a field out for one attribute would
// shift the later ones.
BMessage
PersonAttrInfo()
{
	BMessage info;
	const char* names[] = {"META:name", "META:email", "META:group"};
	const char* labels[] = {"Contact Name", "E-mail", "Group"};
	for (int i = 0; i < 3; i++) {
		info.AddString("attr:public_name", labels[i]);
		info.AddString("attr:name", names[i]);
		info.AddInt32("attr:type", B_STRING_TYPE);
		info.AddBool("attr:viewable", true);
		info.AddBool("attr:editable", true);
		info.AddInt32("attr:width", 120);
		info.AddInt32("attr:alignment", 0);
		info.AddBool("attr:extra", false);
	}
	return info;
}

}  // namespace

TEST(StorageMimeType, InstalledTypesPersistWithTheirAttributeInfo)
{
	TemporaryVolume volume;
	BMimeType person("application/x-person");
	ASSERT_EQ(person.InitCheck(), B_OK);
	EXPECT_STREQ(person.Type(), "application/x-person");
	EXPECT_FALSE(person.IsInstalled());
	ASSERT_EQ(person.Install(), B_OK);
	// Installing twice is reported as an error and leaves the type installed.
	EXPECT_EQ(person.Install(), B_FILE_EXISTS);
	EXPECT_TRUE(person.IsInstalled());
	BMessage info = PersonAttrInfo();
	ASSERT_EQ(person.SetAttrInfo(&info), B_OK);
	ASSERT_EQ(person.SetShortDescription("Person"), B_OK);
	ASSERT_EQ(person.SetLongDescription("Contact information for a person."), B_OK);
	ASSERT_EQ(person.SetPreferredApp("application/x-vnd.ZRV-Quillbrook", B_OPEN), B_OK);
	// Icons take one byte per pixel: 1024 for the large one and 256 for the mini one. The large
	// pattern counts up and the mini one is constant, so mixing them up would show.
	uint8 large[32 * 32], mini[16 * 16];
	for (int i = 0; i < 32 * 32; i++)
		large[i] = (uint8)i;
	memset(mini, 7, sizeof(mini));
	ASSERT_EQ(person.SetIconData(large, sizeof(large), B_LARGE_ICON), B_OK);
	ASSERT_EQ(person.SetIconData(mini, sizeof(mini), B_MINI_ICON), B_OK);
	// 256 bytes are too few for a large icon. The refused call must not harm the one already
	// stored, which is compared after the restart.
	EXPECT_EQ(person.SetIconData(mini, sizeof(mini), B_LARGE_ICON), B_BAD_VALUE);

	// Another run of the program finds it all.
	BPrivate::shutdown_storage();
	// Spelled with capitals to show that types are matched without regard to case.
	BMimeType again("Application/X-Person");
	EXPECT_TRUE(again.IsInstalled());
	EXPECT_TRUE(again == person);
	BMessage read;
	ASSERT_EQ(again.GetAttrInfo(&read), B_OK);
	EXPECT_TRUE(read.HasSameData(info, false));
	EXPECT_STREQ(read.FindString("attr:name", 0), "META:name");
	char text[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(again.GetShortDescription(text), B_OK);
	EXPECT_STREQ(text, "Person");
	ASSERT_EQ(again.GetLongDescription(text), B_OK);
	EXPECT_STREQ(text, "Contact information for a person.");
	char app[B_PATH_NAME_LENGTH];
	ASSERT_EQ(again.GetPreferredApp(app), B_OK);
	EXPECT_STREQ(app, "application/x-vnd.ZRV-Quillbrook");
	uint8 icon[32 * 32];
	ASSERT_EQ(again.GetIconData(icon, sizeof(icon), B_LARGE_ICON), B_OK);
	EXPECT_EQ(memcmp(icon, large, sizeof(large)), 0);
	// The buffer is larger than a mini icon, so only the first 256 bytes are compared.
	ASSERT_EQ(again.GetIconData(icon, sizeof(icon), B_MINI_ICON), B_OK);
	EXPECT_EQ(memcmp(icon, mini, sizeof(mini)), 0);
	BMimeType super;
	ASSERT_EQ(again.GetSupertype(&super), B_OK);
	EXPECT_TRUE(super == "application");
	// Nobody installed "application" here; installing the subtype brought it in.
	EXPECT_TRUE(super.IsInstalled());
	EXPECT_TRUE(super.Contains(&again));

	// Not among the volume's own folders.
	BEntry home("/boot/home");
	// Nothing in this test makes "/boot/home", so it would exist only if storing the types had
	// created it.
	EXPECT_FALSE(home.Exists());

	ASSERT_EQ(again.Delete(), B_OK);
	// Deleted through one object and seen through the other: the installed state belongs to the
	// database, not to the object.
	EXPECT_FALSE(person.IsInstalled());
	EXPECT_EQ(again.GetAttrInfo(&read), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(again.Delete(), B_ENTRY_NOT_FOUND);
}

TEST(StorageMimeType, ValidityAndExtensions)
{
	TemporaryVolume volume;
	// A supertype alone is valid. The invalid strings have an empty part, a second slash, a space
	// or a semicolon; null must be refused as well.
	const char* valid[] = {"text/x-email", "application/x-vnd.Be-Bookmark", "text", "a/b.c+d"};
	const char* invalid[] = {"", "text/", "/plain", "a/b/c", "text plain", "text/pl;ain", nullptr};
	for (const char* type : valid)
		EXPECT_TRUE(BMimeType::IsValid(type)) << type;
	for (const char* type : invalid)
		EXPECT_FALSE(BMimeType::IsValid(type)) << (type ? type : "null");
	// The constructor can't return an error, so a bad type shows in InitCheck.
	EXPECT_EQ(BMimeType("bad type").InitCheck(), B_BAD_VALUE);
	EXPECT_FALSE(BMimeType("bad type").IsValid());

	BMimeType email("text/x-email");
	BMessage extensions;
	extensions.AddString("extensions", "eml");
	ASSERT_EQ(email.SetFileExtensions(&extensions), B_OK);
	EXPECT_TRUE(email.IsInstalled());  // setting installs
	BMessage read;
	ASSERT_EQ(email.GetFileExtensions(&read), B_OK);
	EXPECT_STREQ(read.FindString("extensions", 0), "eml");
}

TEST(StorageResources, RegisteredResourcesLoadByIdAndName)
{
	TemporaryVolume volume;
	static const char kBitmap[] = "bitmap bytes";
	// The bytes after the first three are zero; the third is looked up again when the icon is read
	// through BAppFileInfo.
	static const uint8 kIcon[16 * 16] = {1, 2, 3};
	// The second entry shares the bytes of the first but ends after "bitmap", so its size of 6
	// must come from the table and not from the text.
	static const resource_entry kTable[] = {
		{'RAWT', 110, "CheckMail_Normal_Small", kBitmap, sizeof(kBitmap)},
		{'RAWT', 111, "CheckMail_Over_Small", kBitmap, 6},
		{'MICN', 101, "BEOS:M:STD_ICON", kIcon, sizeof(kIcon)},
	};
	BPrivate::register_resources(kTable, 3);

	entry_ref appRef;
	ASSERT_EQ(BPrivate::app_stand_in_ref("application/x-vnd.ZRV-Quillbrook", &appRef), B_OK);
	BFile app(&appRef, B_READ_WRITE);
	ASSERT_EQ(app.InitCheck(), B_OK);
	BResources resources(&app);
	ASSERT_EQ(resources.InitCheck(), B_OK);
	size_t size = 0;
	const void* data = resources.LoadResource('RAWT', 110, &size);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(size, sizeof(kBitmap));
	EXPECT_STREQ(static_cast<const char*>(data), kBitmap);
	EXPECT_EQ(resources.LoadResource('RAWT', 112, &size), nullptr);
	// This compares addresses, not text: LoadResource hands out the registered bytes themselves.
	// They must therefore outlive the registration, which static storage ensures.
	EXPECT_EQ(resources.LoadResource('RAWT', "CheckMail_Over_Small", &size), kBitmap);
	EXPECT_EQ(size, 6u);
	EXPECT_TRUE(resources.HasResource('RAWT', 111));
	EXPECT_FALSE(resources.HasResource('ABCD', 111));
	int32 id;
	EXPECT_TRUE(resources.GetResourceInfo('RAWT', "CheckMail_Normal_Small", &id, &size));
	EXPECT_EQ(id, 110);
	const char* name;
	// The number is an index here, not an id. Counting from zero, 1 is the second 'RAWT' entry,
	// whose id is 111.
	EXPECT_TRUE(resources.GetResourceInfo('RAWT', 1, &id, &name, &size));
	EXPECT_STREQ(name, "CheckMail_Over_Small");
	// Unlike LoadResource, this gives the caller a copy of its own, to be released with free.
	void* copy = resources.FindResource('RAWT', 111, &size);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(memcmp(copy, kBitmap, 6), 0);
	free(copy);
	char part[4] = {};
	// Three bytes from offset 2: "bitmap" without "bi" starts with "tma".
	EXPECT_EQ(resources.ReadResource('RAWT', 110, part, 2, 3), B_OK);
	EXPECT_EQ(memcmp(part, "tma", 3), 0);

	// The program's own attributes live on its stand-in file.
	BAppFileInfo info(&app);
	ASSERT_EQ(info.InitCheck(), B_OK);
	char signature[B_MIME_TYPE_LENGTH];
	// The signature was not set here; it is on the file because app_stand_in_ref was asked for
	// that application.
	ASSERT_EQ(info.GetSignature(signature), B_OK);
	EXPECT_STREQ(signature, "application/x-vnd.ZRV-Quillbrook");
	BMessage types;
	types.AddString("types", "text/x-email");
	types.AddString("types", "application/x-person");
	ASSERT_EQ(info.SetSupportedTypes(&types), B_OK);
	BMessage read;
	ASSERT_EQ(info.GetSupportedTypes(&read), B_OK);
	EXPECT_STREQ(read.FindString("types", 0), "text/x-email");
	EXPECT_STREQ(read.FindString("types", 1), "application/x-person");
	EXPECT_TRUE(info.IsSupportedType("text/x-email"));
	EXPECT_FALSE(info.IsSupportedType("image/png"));
	ASSERT_EQ(info.SetAppFlags(0x5), B_OK);
	uint32 flags = 0;
	ASSERT_EQ(info.GetAppFlags(&flags), B_OK);
	EXPECT_EQ(flags, 0x5u);
	int32 counter = 3;
	// A plain attribute written past BAppFileInfo, to be looked for after the restart.
	EXPECT_EQ(app.WriteAttr("SentCount", B_INT32_TYPE, 0, &counter, 4), 4);
	uint8 icon[16 * 16];
	ASSERT_EQ(info.GetIconData(icon, sizeof(icon), B_MINI_ICON), B_OK);  // from the resources
	EXPECT_EQ(icon[2], 3);

	// The same file next time, with what was written on it; and the roster knows it.
	BPrivate::shutdown_storage();
	entry_ref again;
	ASSERT_EQ(BPrivate::app_stand_in_ref("application/x-vnd.ZRV-Quillbrook", &again), B_OK);
	// Equal refs mean the same folder and name, so the restart found the old file and didn't make
	// a second one.
	EXPECT_EQ(again, appRef);
	BFile reopened(&again, B_READ_ONLY);
	counter = 0;
	EXPECT_EQ(reopened.ReadAttr("SentCount", B_INT32_TYPE, 0, &counter, 4), 4);
	EXPECT_EQ(counter, 3);
	BPath path(&again);
	// Only the prefix is checked: the file must lie in the volume, but where is left open.
	EXPECT_EQ(strncmp(path.Path(), "/boot/", 6), 0) << path.Path();
}
