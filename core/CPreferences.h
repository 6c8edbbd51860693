#pragma once

#include <utility>

#include "Autolock.h"
#include "Locker.h"
#include "Message.h"
#include "Path.h"

// The settings store: one message, written through to its file by every
// setter. Lookups go through the Find and Has forms below, which hold the
// store's lock, so that no thread reads while another changes or writes the
// message. A caller that combines several plain BMessage operations (the
// "Open_Folder_Window" refs) holds Lock() around them.
class CPreferences : public BMessage {
public:
	CPreferences();
	~CPreferences() override;  // writes the file once more

	// Binds the store to its file and loads it; a missing file is created
	// with the defaults, an unreadable one gives an empty store.
	status_t SetPath(const char* path);

	status_t SetPoint(const char* name, BPoint value);
	status_t SetRect(const char* name, BRect value);
	status_t SetRef(const char* name, const entry_ref* value);
	status_t SetMessage(const char* name, const BMessage* value);
	status_t SetString(const char* name, const char* value);
	status_t SetDouble(const char* name, double value);
	status_t SetFloat(const char* name, float value);
	status_t SetInt64(const char* name, int64 value);
	status_t SetInt32(const char* name, int32 value);
	status_t SetInt16(const char* name, int16 value);
	status_t SetInt8(const char* name, int8 value);
	status_t SetBool(const char* name, bool value);

	// Writes the whole store to its file.
	status_t Flush();

	bool Lock() { return fLock.Lock(); }
	void Unlock() { fLock.Unlock(); }

	// Locked forms of the BMessage lookups. A const char* that FindString
	// hands out stays valid only until that key is set again.
	template <typename... Args> auto FindRect(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindRect(std::forward<Args>(args)...); }
	template <typename... Args> auto FindPoint(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindPoint(std::forward<Args>(args)...); }
	template <typename... Args> auto FindString(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindString(std::forward<Args>(args)...); }
	template <typename... Args> auto FindInt8(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindInt8(std::forward<Args>(args)...); }
	template <typename... Args> auto FindInt16(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindInt16(std::forward<Args>(args)...); }
	template <typename... Args> auto FindInt32(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindInt32(std::forward<Args>(args)...); }
	template <typename... Args> auto FindInt64(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindInt64(std::forward<Args>(args)...); }
	template <typename... Args> auto FindBool(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindBool(std::forward<Args>(args)...); }
	template <typename... Args> auto FindFloat(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindFloat(std::forward<Args>(args)...); }
	template <typename... Args> auto FindDouble(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindDouble(std::forward<Args>(args)...); }
	template <typename... Args> auto FindRef(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindRef(std::forward<Args>(args)...); }
	template <typename... Args> auto FindMessage(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::FindMessage(std::forward<Args>(args)...); }
	template <typename... Args> auto GetInfo(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::GetInfo(std::forward<Args>(args)...); }
	template <typename... Args> auto HasData(Args&&... args) const
	{ BAutolock lock(fLock); return BMessage::HasData(std::forward<Args>(args)...); }

	// The plain additions and removals of "Open_Folder_Window"; they reach
	// the file with the next setter.
	status_t AddRef(const char* name, const entry_ref* ref)
	{ BAutolock lock(fLock); return BMessage::AddRef(name, ref); }
	status_t RemoveData(const char* name, int32 index = 0)
	{ BAutolock lock(fLock); return BMessage::RemoveData(name, index); }

private:
	// Adds or replaces value 0 of the name, then rewrites the file; the value
	// stays in memory when the file cannot be written.
	template <typename Add, typename Replace>
	status_t _Set(const char* name, type_code type, Add add, Replace replace);
	void _LoadDefaults();
	status_t _WriteFile();  // with fLock held

	mutable BLocker fLock{"CPreferences"};  // guards the message and the file
	BPath fPath;
	status_t fOpenStatus = B_NO_INIT;  // of the file when it was bound
};

// The one store of the program, made at start-up and never deleted.
extern CPreferences* gPreferences;
