/*
 * Keeps the settings in memory as one BMessage and rewrites the whole file after every setter
 * call. SetPath binds the store to a path and loads it, or fills in the defaults when the file is
 * missing. The typed setters differ only in the type they pass to _Set, and _Set, Flush and
 * _LoadDefaults all end in _WriteFile, which needs a bound path. One lock covers the message and
 * the file; a BLocker may be taken again by the thread that holds it, so these methods can call
 * each other while locked.
 */
#include "CPreferences.h"

#include <string>

#include "Constants.h"
#include "File.h"
#include "SafeFile.h"
#include "Utilities.h"

CPreferences* gPreferences = nullptr;

namespace {

// A settings file larger than this is not ours.
const off_t kMaxSettingsSize = 64 * 1024 * 1024;

}  // namespace

CPreferences::CPreferences()
	: BMessage(MSG_PREFERENCES)
{
}

CPreferences::~CPreferences()
{
	// Picks up what AddRef and RemoveData changed since the last setter, since those two leave the
	// file alone.
	Flush();
}

status_t
CPreferences::SetPath(const char* path)
{
	BAutolock lock(fLock);
	status_t status = fPath.SetTo(path);
	if (status != B_OK)
		return status;

	BFile file(path, B_READ_ONLY);
	fOpenStatus = file.InitCheck();
	// The defaults are loaded only when the file could be created. Otherwise the store stays empty
	// and the result is still B_OK, so B_OK does not prove that there is a file.
	if (fOpenStatus == B_ENTRY_NOT_FOUND) {
		BFile created(path, B_WRITE_ONLY | B_CREATE_FILE);
		if (created.InitCheck() == B_OK) {
			// Closes the new, empty file before _LoadDefaults writes to the same path.
			created.Unset();
			_LoadDefaults();
		}
		return B_OK;
	}
	if (fOpenStatus != B_OK)
		return fOpenStatus;

	// A file that cannot be read or does not unflatten leaves the store as it
	// is: empty, each reader falling back on its own default.
	off_t size = 0;
	if (file.GetSize(&size) != B_OK || size <= 0 || size > kMaxSettingsSize)
		return B_OK;
	std::string data(size, '\0');
	ssize_t bytes = file.ReadAt(0, data.data(), size);
	// Only the bytes really read are unflattened. Unflatten also takes over the what code stored
	// in the file, so the store's own code is set again afterwards.
	if (bytes > 0 && BMessage::Unflatten(data.data(), bytes) == B_OK)
		what = MSG_PREFERENCES;
	return B_OK;
}

// The type takes part in the lookup: a name already held with another type counts as absent, and
// the add then fails because a BMessage name has a single type. The result is that of the change
// in memory; a failed write is not reported here, only by Flush.
template <typename Add, typename Replace>
status_t
CPreferences::_Set(const char* name, type_code type, Add add, Replace replace)
{
	BAutolock lock(fLock);
	status_t status = BMessage::HasData(name, type, 0) ? replace() : add();
	_WriteFile();
	return status;
}

status_t
CPreferences::SetPoint(const char* name, BPoint value)
{
	return _Set(name, B_POINT_TYPE, [&] { return AddPoint(name, value); },
		[&] { return ReplacePoint(name, value); });
}

status_t
CPreferences::SetRect(const char* name, BRect value)
{
	return _Set(name, B_RECT_TYPE, [&] { return AddRect(name, value); },
		[&] { return ReplaceRect(name, value); });
}

status_t
CPreferences::SetRef(const char* name, const entry_ref* value)
{
	return _Set(name, B_REF_TYPE, [&] { return BMessage::AddRef(name, value); },
		[&] { return ReplaceRef(name, value); });
}

status_t
CPreferences::SetMessage(const char* name, const BMessage* value)
{
	return _Set(name, B_MESSAGE_TYPE, [&] { return AddMessage(name, value); },
		[&] { return ReplaceMessage(name, value); });
}

status_t
CPreferences::SetString(const char* name, const char* value)
{
	return _Set(name, B_STRING_TYPE, [&] { return AddString(name, value); },
		[&] { return ReplaceString(name, value); });
}

status_t
CPreferences::SetDouble(const char* name, double value)
{
	return _Set(name, B_DOUBLE_TYPE, [&] { return AddDouble(name, value); },
		[&] { return ReplaceDouble(name, value); });
}

status_t
CPreferences::SetFloat(const char* name, float value)
{
	return _Set(name, B_FLOAT_TYPE, [&] { return AddFloat(name, value); },
		[&] { return ReplaceFloat(name, value); });
}

status_t
CPreferences::SetInt64(const char* name, int64 value)
{
	return _Set(name, B_INT64_TYPE, [&] { return AddInt64(name, value); },
		[&] { return ReplaceInt64(name, value); });
}

status_t
CPreferences::SetInt32(const char* name, int32 value)
{
	return _Set(name, B_INT32_TYPE, [&] { return AddInt32(name, value); },
		[&] { return ReplaceInt32(name, value); });
}

status_t
CPreferences::SetInt16(const char* name, int16 value)
{
	return _Set(name, B_INT16_TYPE, [&] { return AddInt16(name, value); },
		[&] { return ReplaceInt16(name, value); });
}

status_t
CPreferences::SetInt8(const char* name, int8 value)
{
	return _Set(name, B_INT8_TYPE, [&] { return AddInt8(name, value); },
		[&] { return ReplaceInt8(name, value); });
}

status_t
CPreferences::SetBool(const char* name, bool value)
{
	return _Set(name, B_BOOL_TYPE, [&] { return AddBool(name, value); },
		[&] { return ReplaceBool(name, value); });
}

status_t
CPreferences::Flush()
{
	BAutolock lock(fLock);
	return _WriteFile();
}

void
CPreferences::_LoadDefaults()
{
	BAutolock lock(fLock);
	// These helpers change memory only. Replace fails for a name that is not there yet, and Add
	// then creates it, so a key ends up with one value either way.
	auto rect = [this](const char* name, BRect value) {
		if (ReplaceRect(name, value) != B_OK)
			AddRect(name, value);
	};
	auto boolean = [this](const char* name, bool value) {
		if (ReplaceBool(name, value) != B_OK)
			AddBool(name, value);
	};
	auto int32Value = [this](const char* name, int32 value) {
		if (ReplaceInt32(name, value) != B_OK)
			AddInt32(name, value);
	};
	auto string = [this](const char* name, const char* value) {
		if (ReplaceString(name, value) != B_OK)
			AddString(name, value);
	};
	auto floatValue = [this](const char* name, float value) {
		if (ReplaceFloat(name, value) != B_OK)
			AddFloat(name, value);
	};

	// In the order of the file's documentation. The file is written once at
	// the end, which leaves the same bytes as writing after each key.
	rect(PREF_WINDOW_FRAME, CenteredScreenRect(600, 450));
	rect(PREF_FOLDER_VIEW_RECT, BRect(0, -1, 150, -1));
	boolean(PREF_STATUS_COLLAPSED, true);
	boolean(PREF_DELETE_MSG, false);
	boolean(PREF_MANUAL_CHECK, true);
	int32Value(PREF_SKIP_SIZE, 999999999);
	boolean(PREF_LIST_VIEW_EXPANDED, false);
	string(PREF_TEXT_FONT_FAMILY, "Swis721 BT");
	string(PREF_TEXT_FONT_STYLE, "Roman");
	floatValue(PREF_TEXT_FONT_SIZE, 10.0f);
	boolean(PREF_TEXT_WORD_WRAP, false);
	boolean(PREF_SHOW_HEADER_VIEW, true);
	int32Value(PREF_DEFAULT_ENCODING, 0);
	boolean(PREF_TEXT_WRAP, true);
	string(PREF_HOME_URL, kQUILLBROOK_HOME_URL);
	boolean(PREF_ONLY_VIRTUAL_FOLDERS, false);
	int32Value(PREF_TOOLBAR_MODE, 3);
	boolean(PREF_USE_RELATIVE_DATES, true);
	boolean(PREF_SELECT_FIRST_MESSAGE, true);
	boolean(PREF_USE_24_HOUR_FORMAT, false);
	boolean(PREF_MARK_MAIL_READ_DELETED, false);
	_WriteFile();
}

status_t
CPreferences::_WriteFile()
{
	// Until SetPath has bound a path, changes stay in memory and Flush returns B_NO_INIT.
	if (fPath.InitCheck() != B_OK)
		return B_NO_INIT;
	ssize_t size = FlattenedSize();
	if (size < 0)
		return (status_t)size;
	// The buffer must have the full flattened size, as Flatten fails when it is too small. The
	// message must not change between the two calls, hence the lock the caller holds.
	std::string data(size, '\0');
	status_t status = Flatten(data.data(), size);
	if (status != B_OK)
		return status;
	return WriteFileSafely(fPath.Path(), data.data(), data.size());
}
