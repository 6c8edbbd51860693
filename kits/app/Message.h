/*
 * Defines a message as a code, a list of named fields whose values are kept as raw bytes, and a
 * shared record of its delivery. The field methods work on fFields, while the delivery queries and
 * SendReply() work on fDelivery, which stays null until MessageAccess installs a record. The
 * messenger methods show how a typed value travels: it is packed into a small struct and passed
 * with its type code to AddData(), FindData() or ReplaceData(). A message has to be delivered
 * before it can be answered, and its delivery record allows one reply.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataIO.h"
#include "EntryRef.h"
#include "NodeRef.h"
#include "Point.h"
#include "Rect.h"
#include "String.h"
#include "SupportDefs.h"
#include "TypeConstants.h"

class BHandler;
// A forward declaration is enough although BMessenger is passed and returned by value, because no
// such function is defined here. Code that calls one needs the full class.
class BMessenger;

namespace BPrivate {
// May stay incomplete here: std::shared_ptr fixes its deleter where the object is created, so code
// that uses BMessage need not see the record.
struct MessageDelivery;
class MessageAccess;
}

#define B_FIELD_NAME_LENGTH 255

// A 32-bit code and named fields. Each name holds one or more values of one
// type; field order and value order are kept. Pointers are carried but never
// flattened.
class BMessage {
public:
	uint32 what = 0;

	BMessage();
	// Not explicit, so a bare code converts to a message wherever a BMessage is expected.
	BMessage(uint32 what);
	// A copy holds the code and the fields, not the delivery state of the
	// original (its reply obligation stays with the original).
	BMessage(const BMessage& other);
	// Virtual so that deleting a subclass through a BMessage pointer destroys all of it. If this
	// releases the last reference to a delivery record whose sender still waits unanswered, that
	// sender receives B_NO_REPLY.
	virtual ~BMessage();
	BMessage& operator=(const BMessage& other);

	// Fields
	status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	// Both forms are needed because a char** does not convert to const char**; they differ only in
	// the constness of the name.
	status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
		type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	// The type of the last argument picks this form over the count form. A literal nullptr there
	// would be ambiguous, so leave the argument out to get the type alone.
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	// Looks at the fields alone: a message with a nonzero code, or a delivered one, is still empty
	// when it has no fields.
	bool IsEmpty() const { return fFields.empty(); }
	bool HasSameData(const BMessage& other, bool ignoreFieldOrder = true, bool deep = false) const;
	status_t Rename(const char* oldName, const char* newName);
	void PrintToStream() const;

	// Delivery
	bool WasDelivered() const;
	// Turns false once a reply has been sent, though WasDelivered() stays true.
	bool IsSourceWaiting() const;
	// Constant because messages stay within the process. BMessageFilter::Matches() follows the
	// same rule and rejects filters that ask for remote sources.
	bool IsSourceRemote() const { return false; }
	bool IsReply() const;
	// The result belongs to the delivery record, so it must not be deleted or used after that
	// record is gone. For a reply to a synchronous sender it is a copy of the message being
	// answered.
	const BMessage* Previous() const;
	BMessenger ReturnAddress() const;
	bool WasDropped() const;
	// The drop point and the grab offset in screen coordinates.
	BPoint DropPoint(BPoint* offset = nullptr) const;

	// Replies go to the synchronous sender, else to the reply target given at
	// sending, else to the application. One reply per message.
	status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
	// A literal nullptr as the second argument fits both BHandler* and BMessage*, so it has to be
	// cast or left out.
	status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT);
	// The reply stays the caller's and may live on the stack, as it does in the forms that take a
	// command. A waiting sender is given a heap copy.
	status_t SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout = B_INFINITE_TIMEOUT);
	status_t SendReply(uint32 command, BMessage* replyToReply);
	// Waits for an answer to the reply. If the original sender is itself waiting, no answer can
	// come, so replyToReply is set to B_NO_REPLY when the send succeeds. Unlike the forms above,
	// this one does not fall back to the application: an invalid reply target gives B_BAD_REPLY.
	status_t SendReply(BMessage* reply, BMessage* replyToReply,
		bigtime_t sendTimeout = B_INFINITE_TIMEOUT, bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

	// Flattening, in our own self-delimiting format: a reader stops at the end
	// of the message and ignores what follows. A failed Unflatten leaves the
	// message unchanged; a successful one replaces code and fields.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	status_t Unflatten(const char* flatBuffer);  // trusts the size in the buffer's header
	// Takes the length from the caller, for buffers whose real extent is known apart from the
	// header.
	status_t Unflatten(const char* flatBuffer, ssize_t size);
	status_t Unflatten(BDataIO* stream);

	// Adding
	status_t AddRect(const char* name, BRect rect);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	// Such a field does not survive Flatten() followed by Unflatten(), so it is of use only while
	// the message stays in memory.
	status_t AddPointer(const char* name, const void* pointer);
	// Stores the port and token, which mean something only within this process.
	status_t AddMessenger(const char* name, BMessenger messenger);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddNodeRef(const char* name, const node_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	// The general form behind typed adders such as AddMessenger(), which passes the address of a
	// local struct. The bytes therefore have to be copied before this returns.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);

	// Removing
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);
	status_t MakeEmpty();

	// Finding: B_NAME_NOT_FOUND when the name is absent, B_BAD_TYPE when it
	// holds another type, B_BAD_INDEX past its last value.
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessenger(const char* name, BMessenger* messenger) const;
	// Besides the errors above, gives B_BAD_VALUE for a null messenger and B_BAD_DATA when the
	// stored bytes are not exactly one port and token. The output is written only on success.
	status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindNodeRef(const char* name, node_ref* ref) const;
	status_t FindNodeRef(const char* name, int32 index, node_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	// Gives out a pointer to bytes the message holds, not a copy to free. Copy them out, as
	// FindMessenger() does, before changing the field or destroying the message.
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;

	// Convenience forms that give a default when the value is absent: the
	// empty rect, (0, 0), null, 0, false.
	BRect FindRect(const char* name, int32 index = 0) const;
	BPoint FindPoint(const char* name, int32 index = 0) const;
	const char* FindString(const char* name, int32 index = 0) const;
	int8 FindInt8(const char* name, int32 index = 0) const;
	int16 FindInt16(const char* name, int32 index = 0) const;
	// A stored 0 and a missing value look the same here. Where that matters, use the form that
	// returns a status, or HasInt32().
	int32 FindInt32(const char* name, int32 index = 0) const;
	int64 FindInt64(const char* name, int32 index = 0) const;
	bool FindBool(const char* name, int32 index = 0) const;
	float FindFloat(const char* name, int32 index = 0) const;
	double FindDouble(const char* name, int32 index = 0) const;

	// The Get methods take no index, and the caller chooses the fallback, which can be a value
	// that real data never has, such as -1 for a count.
	bool GetBool(const char* name, bool defaultValue = false) const;
	int32 GetInt32(const char* name, int32 defaultValue) const;
	int64 GetInt64(const char* name, int64 defaultValue) const;
	float GetFloat(const char* name, float defaultValue) const;
	// Can return defaultValue itself, so that string must live as long as the result is used.
	const char* GetString(const char* name, const char* defaultValue = nullptr) const;
	BRect GetRect(const char* name, const BRect& defaultValue) const;

	// Replacing the value at an index (0 unless given); the name must already
	// hold a value of that type there.
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceRect(const char* name, int32 index, BRect rect);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplacePoint(const char* name, int32 index, BPoint point);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, const BString& string);
	status_t ReplaceString(const char* name, int32 index, const BString& string);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceUInt32(const char* name, uint32 value);
	status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceMessenger(const char* name, BMessenger messenger);
	status_t ReplaceMessenger(const char* name, int32 index, BMessenger messenger);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);

	// Whether the name holds a value of that type at the index.
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasMessenger(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	// The general check, which HasMessenger() calls with its own type code. False does not tell a
	// missing name from another type or an index past the end; the status of FindData() does.
	bool HasData(const char* name, type_code type, int32 index = 0) const;

private:
	// Lets the delivery code install and fill fDelivery without public setters that any holder of
	// a message could call.
	friend class BPrivate::MessageAccess;

	// One name with its values. The type and the fixed-size flag belong to the field, so values
	// under one name cannot differ in them. Indexes count from 0: with three values, 2 is the last
	// and 3 gives B_BAD_INDEX.
	struct Field {
		std::string name;
		type_code type = 0;
		bool fixedSize = true;
		// std::string serves as a byte buffer with its own length, so zero bytes inside a value do
		// not end it. Growing the vector or assigning a value can move the bytes and invalidate
		// pointers to them.
		std::vector<std::string> values;  // the bytes of each value
	};

	// Points into fFields, so the result goes stale when a field is added or removed.
	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	// Hands back a pointer to the stored value rather than a copy; it lasts only until that field
	// or the field list changes.
	status_t _FindValue(const char* name, type_code type, int32 index, const std::string** value) const;
	// The size is unsigned, while AddData() takes a signed count. A negative count would turn into
	// a huge size here, so it has to be ruled out before the call.
	status_t _AddValue(const char* name, type_code type, const void* data, size_t size, bool fixedSize);
	status_t _ReplaceValue(const char* name, type_code type, int32 index, const void* data, size_t size);

	// A vector rather than a map, because the order of the fields is part of the message.
	std::vector<Field> fFields;
	// Who sent it and where replies go; set by the app kit on delivery.
	std::shared_ptr<BPrivate::MessageDelivery> fDelivery;
};
