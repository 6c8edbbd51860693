// The data half of BMessage: fields, values and the flattened form. Delivery
// and replies live in MessageDelivery.cpp.
//
// Flattened form, version 1. Every integer is little-endian.
//
//   header, 20 bytes
//     uint32  magic 'QBMF'
//     uint16  format version, 1
//     uint16  flags: bit 0 = holds process-local fields (see below); other bits 0
//     uint32  total size in bytes, header included
//     uint32  what
//     uint32  field count
//   then each field
//     uint32  type code
//     uint8   flags: bit 0 = all values have one size; other bits 0
//     uint16  name length, 1 to 255, then the name bytes without a NUL
//     uint32  value count, at least 1
//     one size:   uint32 value size (at least 1), then count * size bytes
//     otherwise:  count times { uint32 size, then that many bytes }
//
// The total size makes the form self-delimiting: a reader stops there and
// ignores whatever follows. A name appears once and holds one type.
//
// Value bytes are those kept in memory: numbers in host order, which is
// little-endian (the support kit refuses other hosts); a string with its NUL;
// BRect four floats; BPoint two; entry_ref int32 device, int64 directory and
// the name with its NUL; node_ref int32 device and int64 node; a nested message
// its own flattened form.
//
// Pointer and messenger fields mean nothing outside this process and are left
// out of the flattened form. A nested message kept in memory does keep them,
// so a pointer survives AddMessage/FindMessage; its header then has flag bit 0,
// and flattening the outer message writes a clean copy of it instead. Input
// from outside with that flag, or with such fields, is refused.

#include "Message.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// With GCC and Clang this constant is 0x51424d46. Put32 writes the low byte first, so a flattened
// message starts with the bytes F, M, B, Q.
const uint32 kMagic = 'QBMF';
const uint16 kFormatVersion = 1;
// WriteMessage sets this only for the in-memory form, HasLocalFields tests it, and ParseMessage
// accepts it only when its caller allows local fields.
const uint16 kHeaderLocalFields = 0x0001;
const uint8 kFieldFixedSize = 0x01;

// The header is 4 + 2 + 2 + 4 + 4 + 4 bytes. Its parts start at 0, 4, 6, 8, 12 and 16; PeekHeader,
// ParseMessage and WriteMessage use several of these offsets as plain numbers, so a change of
// layout must reach all three.
const size_t kHeaderSize = 20;
const size_t kFlagsOffset = 6;
// type, flags, name length, value count
const size_t kFieldHeadSize = 4 + 1 + 2 + 4;
// The smallest field: a one-byte name and one empty value of its own size.
const size_t kMinFieldSize = kFieldHeadSize + 1 + 4;
// The device and the directory come first in a flattened ref, so its name starts at byte 12.
const size_t kRefHeadSize = 4 + 8;
const size_t kNodeRefSize = 4 + 8;
// Deeper nesting than any real message; it bounds the recursion on hostile input.
const int kMaxNesting = 64;
// Reads from a stream grow the buffer by at most this much at a time, so a
// lying size field costs no more memory than the bytes really there.
const size_t kStreamChunk = 64 * 1024;

// The Put functions take the write position by reference and move it past what they wrote. They do
// no bounds check: the room must have been worked out by FlatSize beforehand.
inline void
Put8(uint8*& out, uint8 value)
{
	*out++ = value;
}

inline void
Put16(uint8*& out, uint16 value)
{
	out[0] = (uint8)value;
	out[1] = (uint8)(value >> 8);
	out += 2;
}

// Low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
inline void
Put32(uint8*& out, uint32 value)
{
	out[0] = (uint8)value;
	out[1] = (uint8)(value >> 8);
	out[2] = (uint8)(value >> 16);
	out[3] = (uint8)(value >> 24);
	out += 4;
}

inline void
PutBytes(uint8*& out, const void* data, size_t size)
{
	// An empty value may come with a null pointer, which memcpy must not be given even for zero
	// bytes.
	if (size > 0)
		memcpy(out, data, size);
	out += size;
}

inline uint16
Get16(const uint8* in)
{
	return (uint16)(in[0] | (in[1] << 8));
}

// Each byte is widened to uint32 before the shift. As a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32
Get32(const uint8* in)
{
	return (uint32)in[0] | ((uint32)in[1] << 8) | ((uint32)in[2] << 16) | ((uint32)in[3] << 24);
}

// Bounds-checked reading of untrusted bytes.
class Reader {
public:
	Reader(const uint8* data, size_t size) : fPos(data), fEnd(data + size) {}

	// The position never passes the end, so the difference is never negative. The read methods
	// compare sizes with this instead of adding to the pointer, which could run past the buffer
	// for a large size.
	size_t Left() const { return (size_t)(fEnd - fPos); }

	// Like the other reads, it either succeeds and moves on, or returns false with both the
	// position and the output unchanged.
	bool Read8(uint8* value)
	{
		if (Left() < 1)
			return false;
		*value = *fPos++;
		return true;
	}

	bool Read16(uint16* value)
	{
		if (Left() < 2)
			return false;
		*value = Get16(fPos);
		fPos += 2;
		return true;
	}

	bool Read32(uint32* value)
	{
		if (Left() < 4)
			return false;
		*value = Get32(fPos);
		fPos += 4;
		return true;
	}

	// Gives a pointer into the input, not a copy, so the result lives only as long as the buffer
	// being parsed.
	bool ReadBytes(size_t size, const uint8** bytes)
	{
		if (Left() < size)
			return false;
		*bytes = fPos;
		fPos += size;
		return true;
	}

private:
	const uint8* fPos;
	const uint8* fEnd;
};

// The size every value of the type must have, or 0 when it varies.
size_t
FixedSizeOf(type_code type)
{
	switch (type) {
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE:
			return 8;
		// These follow the width of size_t in this build, so a field written where it has 4 bytes
		// is refused where it has 8.
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
			return sizeof(size_t);
		case B_POINT_TYPE:
			return sizeof(float) * 2;
		case B_RECT_TYPE:
			return sizeof(float) * 4;
		case B_NODE_REF_TYPE:
			return kNodeRefSize;
		case B_POINTER_TYPE:
			return sizeof(void*);
		// Strings, refs, nested messages, messengers and unknown codes end here. IsValidValue then
		// looks at the structure of those it knows.
		default:
			return 0;
	}
}

// These values mean something only inside this process, so they are dropped when a message is
// flattened for the outside.
inline bool
IsLocalType(type_code type)
{
	return type == B_POINTER_TYPE || type == B_MESSENGER_TYPE;
}

// Whether a nested message kept in memory holds pointers or messengers.
inline bool
HasLocalFields(const std::string& nested)
{
	// Reads just the flag word instead of parsing. That is enough because ContainsLocal also looks
	// at the flags of nested messages, so a pointer several levels down marks each level above it.
	return nested.size() >= kHeaderSize
		&& (Get16((const uint8*)nested.data() + kFlagsOffset) & kHeaderLocalFields) != 0;
}

// The length of a usable field name, or 0 when there is none.
size_t
NameLength(const char* name)
{
	if (name == nullptr)
		return 0;
	// Looks one byte past the limit, so a name of exactly the allowed length can be told from a
	// longer one. Too long, empty and null all give 0, and callers refuse them alike.
	size_t length = strnlen(name, B_FIELD_NAME_LENGTH + 1);
	return length <= B_FIELD_NAME_LENGTH ? length : 0;
}

// Catches a name that appears twice in flattened input. Sorting keeps the
// worst case at n log n, where a hash table could be made to collide.
class NameList {
public:
	// The list stores views into the input, not copies, so the parsed buffer must outlive it.
	explicit NameList(size_t expected) { fNames.reserve(expected); }

	void Add(const uint8* name, size_t length)
	{
		fNames.emplace_back((const char*)name, length);
	}

	// Sorting brings equal names next to each other, so one pass over neighbours finds them. The
	// order of the fields is lost here, which does not matter because the sink has its own record.
	bool HasDuplicates()
	{
		std::sort(fNames.begin(), fNames.end());
		return std::adjacent_find(fNames.begin(), fNames.end()) != fNames.end();
	}

private:
	std::vector<std::string_view> fNames;
};

// Receives the fields of a message being parsed.
class FieldSink {
public:
	virtual ~FieldSink() = default;
	// The count is checked against the bytes there before this is called.
	virtual void Begin(uint32 fieldCount) = 0;
	// Each call is followed by exactly count calls of AddValue, unless parsing fails midway. A
	// sink may therefore be left with part of a message, and its owner must throw that away when
	// ParseMessage reports an error.
	virtual void BeginField(const uint8* name, size_t nameLength, type_code type, bool fixedSize,
		uint32 count) = 0;
	virtual void AddValue(const uint8* data, size_t size) = 0;
};

// Builds BMessage's field list from the parser's calls, copying names and values out of the input
// buffer.
template <typename Fields>
class FieldsSink : public FieldSink {
public:
	explicit FieldsSink(Fields& fields) : fFields(fields) {}

	void Begin(uint32 fieldCount) override { fFields.reserve(fieldCount); }

	void BeginField(const uint8* name, size_t nameLength, type_code type, bool fixedSize,
		uint32 count) override
	{
		auto& field = fFields.emplace_back();
		field.name.assign((const char*)name, nameLength);
		field.type = type;
		field.fixedSize = fixedSize;
		field.values.reserve(count);
		// Points into the element just added. Adding the next field may move the elements, but
		// this pointer is set again then, before any value arrives.
		fValues = &field.values;
	}

	void AddValue(const uint8* data, size_t size) override
	{
		fValues->emplace_back((const char*)data, size);
	}

private:
	Fields& fFields;
	std::vector<std::string>* fValues = nullptr;
};

// Declared ahead because the two functions call each other: a message is checked value by value,
// and a value may be a message.
status_t ParseMessage(const uint8* data, size_t size, int depth, bool allowLocal, uint32* what,
	FieldSink* sink);

// Whether the bytes are a well-formed value of the type.
bool
IsValidValue(type_code type, const uint8* data, size_t size, int depth, bool allowLocal)
{
	// For types of known size the size is the whole check, since any bit pattern is accepted.
	// FindBool copes with bytes other than 0 and 1 for this reason.
	size_t fixedSize = FixedSizeOf(type);
	if (fixedSize != 0)
		return size == fixedSize;
	switch (type) {
		case B_STRING_TYPE:
			// An empty string still takes one byte, its NUL. The last byte must be NUL because
			// PrintMessage prints the stored bytes as a C string.
			return size >= 1 && data[size - 1] == '\0';
		case B_REF_TYPE:
			// The smallest ref is 13 bytes: 12 for the head and the NUL of an empty name.
			return size > kRefHeadSize && data[size - 1] == '\0';
		case B_MESSAGE_TYPE:
			// The outermost message has depth 0 and each nested one is parsed one deeper, so a
			// message at depth 64 may not hold another. With no sink given, the nested message is
			// only checked and nothing is stored.
			return depth < kMaxNesting
				&& ParseMessage(data, size, depth + 1, allowLocal, nullptr, nullptr) == B_OK;
		// Other types are opaque bytes, taken at any size, including zero.
		default:
			return true;
	}
}

// Reads the header far enough to learn the total size.
status_t
PeekHeader(const uint8* data, size_t available, uint32* totalSize)
{
	// Too short or with the wrong magic means it is no message at all; a wrong version or an
	// impossible size means a damaged or unknown one. The total is not compared with the bytes
	// available, which is left to the callers.
	if (available < kHeaderSize || Get32(data) != kMagic)
		return B_NOT_A_MESSAGE;
	if (Get16(data + 4) != kFormatVersion)
		return B_BAD_DATA;
	uint32 total = Get32(data + 8);
	if (total < kHeaderSize)
		return B_BAD_DATA;
	*totalSize = total;
	return B_OK;
}

// Checks a whole flattened message of exactly `size` bytes and hands its fields
// to the sink, if any. Every length is checked against the bytes left before
// it is used, and nothing is reserved beyond what those bytes can hold.
status_t
ParseMessage(const uint8* data, size_t size, int depth, bool allowLocal, uint32* what,
	FieldSink* sink)
{
	uint32 total;
	status_t status = PeekHeader(data, size, &total);
	if (status != B_OK)
		return status;
	// A nested message has its size stored twice, as the length of the value and in its own
	// header, and the two must agree.
	if (total != size)
		return B_BAD_DATA;
	uint16 headerFlags = Get16(data + kFlagsOffset);
	// Unknown bits are refused in every case, the local bit only when the caller does not allow
	// it: 0x0002 always fails, 0x0001 passes for a nested message held in memory.
	if ((headerFlags & ~kHeaderLocalFields) != 0
		|| ((headerFlags & kHeaderLocalFields) != 0 && !allowLocal)) {
		return B_BAD_DATA;
	}
	uint32 fieldCount = Get32(data + 16);

	Reader reader(data + kHeaderSize, size - kHeaderSize);
	// The smallest field takes 11 + 1 + 4 = 16 bytes. With 100 bytes after the header at most 6
	// fields fit, so a claimed count of 7 fails here, before the sink or the name list reserves
	// memory for it.
	if (fieldCount > reader.Left() / kMinFieldSize)
		return B_BAD_DATA;
	if (sink != nullptr)
		sink->Begin(fieldCount);
	NameList names(fieldCount);

	for (uint32 i = 0; i < fieldCount; i++) {
		uint32 type;
		uint8 flags;
		uint16 nameLength;
		const uint8* name;
		uint32 count;
		// The order matters, as each read starts where the last one stopped, and the name length
		// is checked before it is used. A NUL inside a name is refused because names are handed
		// out and looked up as C strings. A field without values is refused because later code
		// takes the first value for granted.
		if (!reader.Read32(&type) || !reader.Read8(&flags) || !reader.Read16(&nameLength)
			|| nameLength == 0 || nameLength > B_FIELD_NAME_LENGTH
			|| !reader.ReadBytes(nameLength, &name) || memchr(name, '\0', nameLength) != nullptr
			|| !reader.Read32(&count) || count == 0) {
			return B_BAD_DATA;
		}
		bool fixedSize = (flags & kFieldFixedSize) != 0;
		if ((flags & ~kFieldFixedSize) != 0 || (IsLocalType(type) && !allowLocal))
			return B_BAD_DATA;
		names.Add(name, nameLength);

		if (fixedSize) {
			uint32 valueSize;
			// The count is compared by division, since a product could wrap in 32 bits: 0x40000000
			// values of 8 bytes would come out as 0. The zero test must come first to keep that
			// division valid. Nested messages never use this form, because AppendValue stores them
			// with a size for each value.
			if (!reader.Read32(&valueSize) || valueSize == 0 || type == B_MESSAGE_TYPE
				|| count > reader.Left() / valueSize) {
				return B_BAD_DATA;
			}
			// Known sizes are checked once for the field, the rest per value.
			size_t knownSize = FixedSizeOf(type);
			if (knownSize != 0 && valueSize != knownSize)
				return B_BAD_DATA;
			const uint8* value = nullptr;
			// Takes all the values in one step; the loop below then walks through them with its
			// own pointer.
			if (!reader.ReadBytes((size_t)count * valueSize, &value))
				return B_BAD_DATA;
			if (sink != nullptr)
				sink->BeginField(name, nameLength, type, true, count);
			for (uint32 j = 0; j < count; j++, value += valueSize) {
				// Runs only for types without a known size, such as strings of equal length that
				// were added as fixed-size data.
				if (knownSize == 0 && !IsValidValue(type, value, valueSize, depth, allowLocal))
					return B_BAD_DATA;
				if (sink != nullptr)
					sink->AddValue(value, valueSize);
			}
		} else {
			// Each value here has at least its 4-byte size in front, so 40 bytes left can hold 10
			// values at most. This also limits what the sink reserves.
			if (count > reader.Left() / 4)
				return B_BAD_DATA;
			if (sink != nullptr)
				sink->BeginField(name, nameLength, type, false, count);
			for (uint32 j = 0; j < count; j++) {
				uint32 valueSize;
				const uint8* value;
				// A size of zero gets through the reads; whether an empty value is acceptable
				// depends on the type.
				if (!reader.Read32(&valueSize) || !reader.ReadBytes(valueSize, &value)
					|| !IsValidValue(type, value, valueSize, depth, allowLocal)) {
					return B_BAD_DATA;
				}
				if (sink != nullptr)
					sink->AddValue(value, valueSize);
			}
		}
	}
	// Bytes left over mean that the field count and the total size disagree. Duplicates are looked
	// for once all names are known, so the list is sorted a single time.
	if (reader.Left() != 0 || names.HasDuplicates())
		return B_BAD_DATA;
	if (what != nullptr)
		*what = Get32(data + 12);
	return B_OK;
}

// Starts at depth 0 and appends to the given fields, which may hold part of the message after a
// failure. Callers pass an empty list of their own and swap it in only on success.
template <typename Fields>
status_t
ParseInto(const uint8* data, size_t size, bool allowLocal, uint32* what, Fields* fields)
{
	FieldsSink<Fields> sink(*fields);
	return ParseMessage(data, size, 0, allowLocal, what, &sink);
}

// Declared ahead because cleaning, sizing and writing call one another for nested messages.
template <typename Fields>
uint64 FlatSize(const Fields& fields, bool keepLocal);
template <typename Fields>
uint8* WriteMessage(uint8* out, uint32 what, const Fields& fields, bool keepLocal, uint64 total);

// The outside form of a nested message that holds process-local fields.
template <typename Fields>
std::string
CleanNested(const std::string& nested)
{
	Fields fields;
	uint32 what = 0;
	// Bytes that do not parse are returned unchanged, so sizing and writing still see one and the
	// same value.
	if (ParseInto((const uint8*)nested.data(), nested.size(), true, &what, &fields) != B_OK)
		return nested;
	// Clean the inner levels once here, so that sizing and writing this level
	// do not clean them again: twice per level would grow with 2^depth.
	for (auto& field : fields) {
		if (field.type != B_MESSAGE_TYPE)
			continue;
		for (std::string& value : field.values) {
			if (HasLocalFields(value))
				value = CleanNested<Fields>(value);
		}
	}
	// The inner messages are clean by now, so this size and the write below agree, with pointer
	// and messenger fields left out of both.
	uint64 size = FlatSize(fields, false);
	std::string clean(size, '\0');
	WriteMessage((uint8*)clean.data(), what, fields, false, size);
	return clean;
}

// Looks one level down at most: a nested message already carries the answer for everything inside
// it in its header flag.
template <typename Fields>
bool
ContainsLocal(const Fields& fields)
{
	for (const auto& field : fields) {
		if (IsLocalType(field.type))
			return true;
		if (field.type == B_MESSAGE_TYPE) {
			for (const std::string& value : field.values) {
				if (HasLocalFields(value))
					return true;
			}
		}
	}
	return false;
}

// Must count exactly what WriteMessage writes with the same keepLocal. A message with a single
// int32 named "id" takes 20 for the header, 11 + 2 for the head and name, 4 for the value size and
// 4 for the value, 41 in all; an empty message takes 20. The sum is 64 bits wide, so callers can
// compare it with the 32-bit limit of the format without it wrapping first.
template <typename Fields>
uint64
FlatSize(const Fields& fields, bool keepLocal)
{
	uint64 size = kHeaderSize;
	for (const auto& field : fields) {
		if (!keepLocal && IsLocalType(field.type))
			continue;
		size += kFieldHeadSize + field.name.size();
		if (field.fixedSize) {
			// Relies on two rules: a field has at least one value, and all values of a fixed-size
			// field are as long as the first.
			size += 4 + (uint64)field.values.size() * field.values.front().size();
			continue;
		}
		for (const std::string& value : field.values) {
			size += 4;
			// The cleaned copy is made just for its length here and made again when writing. Both
			// runs give the same bytes, which keeps the two functions in agreement.
			if (!keepLocal && field.type == B_MESSAGE_TYPE && HasLocalFields(value))
				size += CleanNested<Fields>(value).size();
			else
				size += value.size();
		}
	}
	return size;
}

// Writes the message into `total` bytes at out, which FlatSize gave.
template <typename Fields>
uint8*
WriteMessage(uint8* out, uint32 what, const Fields& fields, bool keepLocal, uint64 total)
{
	// The place of the field count is remembered and filled in at the end, because skipped local
	// fields must not be counted.
	uint8* countAt = out + 16;
	Put32(out, kMagic);
	Put16(out, kFormatVersion);
	// The flag is set only when something local is really there, so a nested message without
	// pointers looks the same in memory as outside, and HasLocalFields spares it the cleaning.
	Put16(out, keepLocal && ContainsLocal(fields) ? kHeaderLocalFields : 0);
	Put32(out, (uint32)total);
	Put32(out, what);
	out += 4;  // the field count, once known

	uint32 count = 0;
	for (const auto& field : fields) {
		// The same test as in FlatSize; if one of them changes without the other, the bytes
		// written no longer match the size allotted.
		if (!keepLocal && IsLocalType(field.type))
			continue;
		count++;
		Put32(out, field.type);
		Put8(out, field.fixedSize ? kFieldFixedSize : 0);
		Put16(out, (uint16)field.name.size());
		PutBytes(out, field.name.data(), field.name.size());
		Put32(out, (uint32)field.values.size());
		if (field.fixedSize) {
			// One size for the whole field, followed by the values with nothing between them.
			// Three int32 values take 4 + 12 bytes here, against 24 with a size for each.
			Put32(out, (uint32)field.values.front().size());
			for (const std::string& value : field.values)
				PutBytes(out, value.data(), value.size());
			continue;
		}
		for (const std::string& value : field.values) {
			if (!keepLocal && field.type == B_MESSAGE_TYPE && HasLocalFields(value)) {
				std::string clean = CleanNested<Fields>(value);
				Put32(out, (uint32)clean.size());
				PutBytes(out, clean.data(), clean.size());
			} else {
				Put32(out, (uint32)value.size());
				PutBytes(out, value.data(), value.size());
			}
		}
	}
	Put32(countAt, count);
	return out;
}

// Everything, pointers included, for a nested message kept in memory.
template <typename Fields>
status_t
FlattenForNesting(uint32 what, const Fields& fields, std::string* bytes)
{
	uint64 size = FlatSize(fields, true);
	// The format keeps its total size in 32 bits, so a larger message cannot be nested.
	if (size > UINT32_MAX)
		return B_BAD_VALUE;
	bytes->resize(size);
	WriteMessage((uint8*)bytes->data(), what, fields, true, size);
	return B_OK;
}

// Packs device, directory and name without gaps. A ref named "a" gives 12 + 1 + 1 = 14 bytes, the
// last one being the NUL left by the zero fill. A null name is stored as an empty one.
std::string
EncodeRef(const entry_ref& ref)
{
	const char* name = ref.name != nullptr ? ref.name : "";
	size_t nameLength = strlen(name);
	std::string bytes(kRefHeadSize + nameLength + 1, '\0');
	memcpy(bytes.data(), &ref.device, 4);
	memcpy(bytes.data() + 4, &ref.directory, 8);
	memcpy(bytes.data() + kRefHeadSize, name, nameLength);
	return bytes;
}

// Replacing never creates anything: the field, its type and the index must already match. The
// errors come in that order, so a wrong type is reported before a wrong index.
template <typename Field>
status_t
CheckReplace(const Field* field, type_code type, int32 index, size_t size)
{
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || (size_t)index >= field->values.size())
		return B_BAD_INDEX;
	// Applies to a field with a single value too, since the shared size is part of how the field
	// was made.
	if (field->fixedSize && size != field->values.front().size())
		return B_BAD_VALUE;
	return B_OK;
}

// Adds a value to the named field, making the field when it is new.
template <typename Fields, typename Field>
status_t
AppendValue(Fields& fields, Field* field, const char* name, size_t nameLength, type_code type,
	std::string&& value, bool fixedSize)
{
	// For a field that exists its own kind of sizing counts and the fixedSize argument is ignored.
	// A value of another length is then refused, because the flattened form has room for just one
	// size.
	if (field != nullptr) {
		if (field->type != type)
			return B_BAD_TYPE;
		if (field->fixedSize && value.size() != field->values.front().size())
			return B_BAD_VALUE;
		field->values.push_back(std::move(value));
		return B_OK;
	}
	// One flattened size per field cannot describe zero-byte values, and a
	// nested message's size changes when it is cleaned of pointers.
	if (value.empty() || type == B_MESSAGE_TYPE)
		fixedSize = false;
	// May move the other fields in memory, so a Field pointer obtained before this call must not
	// be used after it.
	auto& added = fields.emplace_back();
	added.name.assign(name, nameLength);
	added.type = type;
	added.fixedSize = fixedSize;
	added.values.push_back(std::move(value));
	return B_OK;
}

// Reads a value whose stored bytes are exactly a T. The output is written only on success, and the
// Get methods with a default value depend on that.
template <typename T>
status_t
FindFixed(const BMessage* message, const char* name, type_code type, int32 index, T* value)
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message->FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size != (ssize_t)sizeof(T))
		return B_BAD_DATA;
	// Copied rather than cast, since the stored bytes need not be aligned for T.
	memcpy(value, data, sizeof(T));
	return B_OK;
}

// Takes the high byte first, so a code reads as it is written in source: 0x51424d46 prints as
// 'QBMF'. One byte outside 0x20 to 0x7e is enough to switch to hexadecimal.
void
PrintCode(uint32 code)
{
	char chars[4] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code};
	bool printable = true;
	for (char c : chars)
		printable = printable && c >= 0x20 && c < 0x7f;
	if (printable)
		printf("'%.4s'", chars);
	else
		printf("0x%08" PRIx32, code);
}

void
PrintMessage(const BMessage& message, int indent)
{
	printf("BMessage(");
	PrintCode(message.what);
	printf(") {\n");
	const char* name;
	type_code type;
	int32 count;
	// Goes through the fields by index until GetInfo reports an error, which is how the end shows;
	// an empty message fails at once and prints just the braces.
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			if (message.FindData(name, type, j, &data, &size) != B_OK)
				continue;
			const uint8* bytes = (const uint8*)data;
			// The width given with the empty string produces the indent, 4 columns deeper than the
			// enclosing brace.
			printf("%*s%s", indent + 4, "", name);
			// The index is shown only for a field with several values.
			if (count > 1)
				printf("[%" PRId32 "]", j);
			printf(" = ");
			switch (type) {
				case B_INT8_TYPE:
					printf("int8 %d\n", (int)*(const int8*)bytes);
					break;
				case B_UINT8_TYPE:
					printf("uint8 %u\n", (unsigned)*bytes);
					break;
				case B_BOOL_TYPE:
					printf("bool %s\n", *bytes != 0 ? "true" : "false");
					break;
				case B_INT16_TYPE: {
					// Copied out before printing, here and for the wider types below, because the
					// bytes may be unaligned.
					int16 v;
					memcpy(&v, bytes, 2);
					printf("int16 %d\n", (int)v);
					break;
				}
				case B_UINT16_TYPE: {
					uint16 v;
					memcpy(&v, bytes, 2);
					printf("uint16 %u\n", (unsigned)v);
					break;
				}
				case B_INT32_TYPE: {
					int32 v;
					memcpy(&v, bytes, 4);
					printf("int32 %" PRId32 "\n", v);
					break;
				}
				case B_UINT32_TYPE: {
					uint32 v;
					memcpy(&v, bytes, 4);
					printf("uint32 %" PRIu32 "\n", v);
					break;
				}
				case B_INT64_TYPE: {
					int64 v;
					memcpy(&v, bytes, 8);
					printf("int64 %" PRId64 "\n", v);
					break;
				}
				case B_UINT64_TYPE: {
					uint64 v;
					memcpy(&v, bytes, 8);
					printf("uint64 %" PRIu64 "\n", v);
					break;
				}
				case B_FLOAT_TYPE: {
					float v;
					memcpy(&v, bytes, 4);
					printf("float %g\n", (double)v);
					break;
				}
				case B_DOUBLE_TYPE: {
					double v;
					memcpy(&v, bytes, 8);
					printf("double %g\n", v);
					break;
				}
				case B_STRING_TYPE:
					printf("string \"%s\"\n", (const char*)bytes);
					break;
				case B_RECT_TYPE: {
					float v[4];
					// Same order as AddRect stores them: left, top, right, bottom.
					memcpy(v, bytes, sizeof(v));
					printf("BRect(%g, %g, %g, %g)\n", (double)v[0], (double)v[1], (double)v[2],
						(double)v[3]);
					break;
				}
				case B_POINT_TYPE: {
					float v[2];
					memcpy(v, bytes, sizeof(v));
					printf("BPoint(%g, %g)\n", (double)v[0], (double)v[1]);
					break;
				}
				case B_REF_TYPE: {
					int32 device;
					int64 directory;
					memcpy(&device, bytes, 4);
					memcpy(&directory, bytes + 4, 8);
					// The name follows the 12-byte head and brings its own NUL, which IsValidValue
					// requires for input and EncodeRef provides.
					printf("entry_ref(%" PRId32 ", %" PRId64 ", \"%s\")\n", device, directory,
						(const char*)bytes + kRefHeadSize);
					break;
				}
				case B_NODE_REF_TYPE: {
					int32 device;
					int64 node;
					memcpy(&device, bytes, 4);
					memcpy(&node, bytes + 4, 8);
					printf("node_ref(%" PRId32 ", %" PRId64 ")\n", device, node);
					break;
				}
				case B_POINTER_TYPE: {
					void* v;
					memcpy(&v, bytes, sizeof(v));
					printf("pointer %p\n", v);
					break;
				}
				case B_MESSAGE_TYPE: {
					BMessage nested;
					// Unpacked into a message of its own and printed by recursion, so its closing
					// brace lines up under its field name.
					if (message.FindMessage(name, j, &nested) == B_OK) {
						PrintMessage(nested, indent + 4);
					} else
						printf("bad message\n");
					break;
				}
				default:
					PrintCode(type);
					printf(", %zd bytes\n", size);
					break;
			}
		}
	}
	printf("%*s}\n", indent, "");
}

}  // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 code)
	: what(code)
{
}

// Copies all values. A pointer field is copied as an address, so both messages then refer to the
// same object.
BMessage::BMessage(const BMessage& other)
	: what(other.what), fFields(other.fFields)
{
}

BMessage::~BMessage() = default;

BMessage&
BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		what = other.what;
		fFields = other.fFields;
	}
	return *this;
}

// #pragma mark - Fields

status_t
BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	const char* name = nullptr;
	status_t status = GetInfo(typeRequested, index, &name, typeFound, countFound);
	// The name still belongs to the message; the cast only suits callers with a plain char
	// pointer, and they must not write through it.
	if (status == B_OK && nameFound != nullptr)
		*nameFound = const_cast<char*>(name);
	return status;
}

status_t
BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	// The index counts only the fields of the requested type. With int32 "a", string "b" and int32
	// "c", index 1 for B_INT32_TYPE gives "c".
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
		if (nameFound != nullptr)
			*nameFound = field.name.c_str();
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = (int32)field.values.size();
		return B_OK;
	}
	// No match at all means the type is not there, which includes an empty message asked for any
	// type. Otherwise the index was out of range, as a negative one always is.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t
BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	const Field* field = _FindField(name);
	if (field == nullptr) {
		// The count is set to 0 even on failure, so callers may loop over it without looking at
		// the status.
		if (countFound != nullptr)
			*countFound = 0;
		return B_NAME_NOT_FOUND;
	}
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = (int32)field->values.size();
	return B_OK;
}

status_t
BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

int32
BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return (int32)fFields.size();
	int32 count = 0;
	for (const Field& field : fFields) {
		if (field.type == type)
			count++;
	}
	return count;
}

// Compares fields only; the what of the two messages themselves is ignored, while that of nested
// messages counts when deep is set.
bool
BMessage::HasSameData(const BMessage& other, bool ignoreFieldOrder, bool deep) const
{
	// With equal counts and names that appear once, it is enough to look up each of our fields in
	// the other message, and not the reverse.
	if (fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& field = fFields[i];
		const Field* otherField = ignoreFieldOrder ? other._FindField(field.name.c_str())
			: &other.fFields[i];
		if (otherField == nullptr || otherField->name != field.name
			|| otherField->type != field.type
			|| otherField->values.size() != field.values.size()) {
			return false;
		}
		// A shallow comparison takes nested messages as raw bytes, so a different field order
		// inside them counts as a difference even with ignoreFieldOrder.
		if (!deep || field.type != B_MESSAGE_TYPE) {
			if (otherField->values != field.values)
				return false;
			continue;
		}
		// Nested messages are unpacked and compared by the same rules, which lets ignoreFieldOrder
		// reach inside them.
		for (size_t j = 0; j < field.values.size(); j++) {
			BMessage mine;
			BMessage theirs;
			if (FindMessage(field.name.c_str(), (int32)j, &mine) != B_OK
				|| other.FindMessage(field.name.c_str(), (int32)j, &theirs) != B_OK
				|| mine.what != theirs.what || !mine.HasSameData(theirs, ignoreFieldOrder, true)) {
				return false;
			}
		}
	}
	return true;
}

status_t
BMessage::Rename(const char* oldName, const char* newName)
{
	size_t newLength = NameLength(newName);
	if (newLength == 0)
		return B_BAD_VALUE;
	Field* field = _FindField(oldName);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Must come before the search for the new name, which would find this very field and report
	// the name as in use.
	if (field->name == newName)
		return B_OK;
	if (_FindField(newName) != nullptr)
		return B_NAME_IN_USE;
	field->name.assign(newName, newLength);
	return B_OK;
}

void
BMessage::PrintToStream() const
{
	PrintMessage(*this, 0);
	fflush(stdout);
}

// #pragma mark - Flattening

ssize_t
BMessage::FlattenedSize() const
{
	// The size of the outside form, without pointer and messenger fields, and so the room that
	// Flatten needs.
	return (ssize_t)FlatSize(fFields, false);
}

status_t
BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	uint64 needed = FlatSize(fFields, false);
	// A larger buffer is fine; only the needed bytes are written. With too small a one nothing is
	// written at all.
	if (needed > UINT32_MAX || (uint64)size < needed)
		return B_BAD_VALUE;
	WriteMessage((uint8*)buffer, what, fFields, false, needed);
	return B_OK;
}

status_t
BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	uint64 needed = FlatSize(fFields, false);
	if (needed > UINT32_MAX)
		return B_BAD_VALUE;
	// The buffer is not cleared first, since WriteMessage fills every byte that FlatSize counted.
	auto buffer = std::make_unique_for_overwrite<uint8[]>(needed);
	WriteMessage(buffer.get(), what, fFields, false, needed);
	status_t status = stream->WriteExactly(buffer.get(), needed);
	if (status != B_OK)
		return status;
	if (size != nullptr)
		*size = (ssize_t)needed;
	return B_OK;
}

// For callers that pass no length. The buffer must hold the 20 header bytes and then as many as
// the total size in the header says, since there is nothing to compare that size with.
status_t
BMessage::Unflatten(const char* flatBuffer)
{
	if (flatBuffer == nullptr)
		return B_BAD_VALUE;
	const uint8* data = (const uint8*)flatBuffer;
	uint32 total;
	status_t status = PeekHeader(data, kHeaderSize, &total);
	if (status != B_OK)
		return status;
	return Unflatten(flatBuffer, (ssize_t)total);
}

status_t
BMessage::Unflatten(const char* flatBuffer, ssize_t size)
{
	if (flatBuffer == nullptr || size < 0)
		return B_BAD_VALUE;
	const uint8* data = (const uint8*)flatBuffer;
	uint32 total;
	status_t status = PeekHeader(data, (size_t)size, &total);
	if (status != B_OK)
		return status;
	// Bytes after the message are allowed: with a size of 50 and a total of 41, the first 41 are
	// parsed and the other 9 ignored.
	if (total > (size_t)size)
		return B_BAD_DATA;

	// Parsed into a separate list and swapped in at the end, so on failure the message keeps its
	// old what and fields.
	decltype(fFields) fields;
	uint32 newWhat;
	status = ParseInto(data, total, false, &newWhat, &fields);
	if (status != B_OK)
		return status;
	what = newWhat;
	fFields.swap(fields);
	return B_OK;
}

status_t
BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	uint8 header[kHeaderSize];
	status_t status = stream->ReadExactly(header, sizeof(header));
	// A stream that ends inside the header holds no message, while one that ends later holds a cut
	// one, reported as B_BAD_DATA below.
	if (status == B_PARTIAL_READ)
		return B_NOT_A_MESSAGE;
	if (status != B_OK)
		return status;
	uint32 total;
	status = PeekHeader(header, sizeof(header), &total);
	if (status != B_OK)
		return status;

	// Read exactly the rest of this message, and no further.
	std::string buffer((const char*)header, sizeof(header));
	// For a total of 150000 the buffer grows from 20 to 65556, then 131092, then 150000. A message
	// that is only a header skips the loop. Stopping at the total leaves the stream at the first
	// byte after this message.
	while (buffer.size() < total) {
		size_t have = buffer.size();
		size_t chunk = min_c((size_t)total - have, kStreamChunk);
		buffer.resize(have + chunk);
		status = stream->ReadExactly(buffer.data() + have, chunk);
		if (status == B_PARTIAL_READ)
			return B_BAD_DATA;
		if (status != B_OK)
			return status;
	}

	decltype(fFields) fields;
	uint32 newWhat;
	status = ParseInto((const uint8*)buffer.data(), buffer.size(), false, &newWhat, &fields);
	if (status != B_OK)
		return status;
	what = newWhat;
	fFields.swap(fields);
	return B_OK;
}

// #pragma mark - Adding

status_t
BMessage::AddRect(const char* name, BRect rect)
{
	// This order is part of the stored form; finding, replacing and printing a rect all read it
	// back the same way.
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return _AddValue(name, B_RECT_TYPE, values, sizeof(values), true);
}

status_t
BMessage::AddPoint(const char* name, BPoint point)
{
	float values[2] = {point.x, point.y};
	return _AddValue(name, B_POINT_TYPE, values, sizeof(values), true);
}

status_t
BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The NUL is stored with the text, so "abc" takes 4 bytes. The field is not fixed-size, so the
	// next string under this name may have another length.
	return _AddValue(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t
BMessage::AddString(const char* name, const BString& string)
{
	return _AddValue(name, B_STRING_TYPE, string.String(), (size_t)string.Length() + 1, false);
}

status_t
BMessage::AddInt8(const char* name, int8 value)
{
	return _AddValue(name, B_INT8_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddUInt8(const char* name, uint8 value)
{
	return _AddValue(name, B_UINT8_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddInt16(const char* name, int16 value)
{
	return _AddValue(name, B_INT16_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddUInt16(const char* name, uint16 value)
{
	return _AddValue(name, B_UINT16_TYPE, &value, sizeof(value), true);
}

// As with the other Add methods, a second value under the same name is appended to the field, so
// calling this three times gives indexes 0 to 2. Using the name with another type fails with
// B_BAD_TYPE.
status_t
BMessage::AddInt32(const char* name, int32 value)
{
	return _AddValue(name, B_INT32_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddUInt32(const char* name, uint32 value)
{
	return _AddValue(name, B_UINT32_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddInt64(const char* name, int64 value)
{
	return _AddValue(name, B_INT64_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddUInt64(const char* name, uint64 value)
{
	return _AddValue(name, B_UINT64_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte of 0 or 1, whatever size a bool has in memory.
	uint8 byte = value ? 1 : 0;
	return _AddValue(name, B_BOOL_TYPE, &byte, sizeof(byte), true);
}

status_t
BMessage::AddFloat(const char* name, float value)
{
	return _AddValue(name, B_FLOAT_TYPE, &value, sizeof(value), true);
}

status_t
BMessage::AddDouble(const char* name, double value)
{
	return _AddValue(name, B_DOUBLE_TYPE, &value, sizeof(value), true);
}

// Stores the address itself, not what it points to, and takes no ownership. The field is dropped
// when the message is flattened for the outside.
status_t
BMessage::AddPointer(const char* name, const void* pointer)
{
	return _AddValue(name, B_POINTER_TYPE, &pointer, sizeof(pointer), true);
}

status_t
BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	size_t nameLength = NameLength(name);
	if (nameLength == 0)
		return B_BAD_VALUE;
	// Goes straight to AppendValue: EncodeRef already gives a well-formed value, and this way it
	// is moved in without another copy.
	return AppendValue(fFields, _FindField(name), name, nameLength, B_REF_TYPE, EncodeRef(*ref),
		false);
}

status_t
BMessage::AddNodeRef(const char* name, const node_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// Packed by hand into 12 bytes, because a struct of a 4-byte and an 8-byte member may have
	// padding between them.
	uint8 bytes[kNodeRefSize];
	memcpy(bytes, &ref->device, 4);
	memcpy(bytes + 4, &ref->node, 8);
	return _AddValue(name, B_NODE_REF_TYPE, bytes, sizeof(bytes), true);
}

status_t
BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	size_t nameLength = NameLength(name);
	if (nameLength == 0)
		return B_BAD_VALUE;
	// The message is stored as a snapshot, so later changes to it do not show here. As the
	// snapshot is complete before this message is touched, a message can even be added to itself.
	std::string bytes;
	status_t status = FlattenForNesting(message->what, message->fFields, &bytes);
	if (status != B_OK)
		return status;
	return AppendValue(fFields, _FindField(name), name, nameLength, B_MESSAGE_TYPE,
		std::move(bytes), false);
}

status_t
BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 /*count*/)
{
	if (data == nullptr || numBytes < 0 || (uint64)numBytes > UINT32_MAX)
		return B_BAD_VALUE;
	// Empty data is accepted only as variable-size, since the one-size form cannot express a size
	// of 0.
	if (numBytes == 0 && isFixedSize)
		return B_BAD_VALUE;
	return _AddValue(name, type, data, (size_t)numBytes, isFixedSize);
}

// #pragma mark - Removing

status_t
BMessage::RemoveData(const char* name, int32 index)
{
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (index < 0 || (size_t)index >= field->values.size())
		return B_BAD_INDEX;
	// Values behind the removed one move down by one index. The field goes with its last value,
	// which keeps the rule that a field is never empty; sizing and writing read its first value
	// without looking.
	field->values.erase(field->values.begin() + index);
	if (field->values.empty())
		fFields.erase(fFields.begin() + (field - fFields.data()));
	return B_OK;
}

status_t
BMessage::RemoveName(const char* name)
{
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	fFields.erase(fFields.begin() + (field - fFields.data()));
	return B_OK;
}

status_t
BMessage::MakeEmpty()
{
	// The what stays as it was.
	fFields.clear();
	return B_OK;
}

// #pragma mark - Finding

status_t
BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}

status_t
BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	float values[4];
	// A missing rect argument is reported only after the lookup, and then takes the place of
	// whatever status that gave.
	status_t status = FindFixed(this, name, B_RECT_TYPE, index, &values);
	if (status == B_OK && rect != nullptr)
		rect->Set(values[0], values[1], values[2], values[3]);
	return rect != nullptr ? status : B_BAD_VALUE;
}

status_t
BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}

status_t
BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	float values[2];
	status_t status = FindFixed(this, name, B_POINT_TYPE, index, &values);
	if (status == B_OK && point != nullptr)
		point->Set(values[0], values[1]);
	return point != nullptr ? status : B_BAD_VALUE;
}

status_t
BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

// The string returned lies inside the message, so it is valid only until the field is changed or
// removed or the message goes away. The BString form below makes a copy.
status_t
BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_STRING_TYPE, index, &value);
	if (status == B_OK)
		*string = value->c_str();
	return status;
}

status_t
BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t
BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_STRING_TYPE, index, &value);
	if (status == B_OK)
		string->SetTo(value->c_str());
	return status;
}

status_t
BMessage::FindInt8(const char* name, int8* value) const
{
	return FindFixed(this, name, B_INT8_TYPE, 0, value);
}

status_t
BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return FindFixed(this, name, B_INT8_TYPE, index, value);
}

status_t
BMessage::FindUInt8(const char* name, uint8* value) const
{
	return FindFixed(this, name, B_UINT8_TYPE, 0, value);
}

status_t
BMessage::FindUInt8(const char* name, int32 index, uint8* value) const
{
	return FindFixed(this, name, B_UINT8_TYPE, index, value);
}

status_t
BMessage::FindInt16(const char* name, int16* value) const
{
	return FindFixed(this, name, B_INT16_TYPE, 0, value);
}

status_t
BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return FindFixed(this, name, B_INT16_TYPE, index, value);
}

status_t
BMessage::FindUInt16(const char* name, uint16* value) const
{
	return FindFixed(this, name, B_UINT16_TYPE, 0, value);
}

status_t
BMessage::FindUInt16(const char* name, int32 index, uint16* value) const
{
	return FindFixed(this, name, B_UINT16_TYPE, index, value);
}

// The type must match exactly and nothing is converted: a value added with AddInt64 or AddUInt32
// gives B_BAD_TYPE here.
status_t
BMessage::FindInt32(const char* name, int32* value) const
{
	return FindFixed(this, name, B_INT32_TYPE, 0, value);
}

status_t
BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return FindFixed(this, name, B_INT32_TYPE, index, value);
}

status_t
BMessage::FindUInt32(const char* name, uint32* value) const
{
	return FindFixed(this, name, B_UINT32_TYPE, 0, value);
}

status_t
BMessage::FindUInt32(const char* name, int32 index, uint32* value) const
{
	return FindFixed(this, name, B_UINT32_TYPE, index, value);
}

status_t
BMessage::FindInt64(const char* name, int64* value) const
{
	return FindFixed(this, name, B_INT64_TYPE, 0, value);
}

status_t
BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return FindFixed(this, name, B_INT64_TYPE, index, value);
}

status_t
BMessage::FindUInt64(const char* name, uint64* value) const
{
	return FindFixed(this, name, B_UINT64_TYPE, 0, value);
}

status_t
BMessage::FindUInt64(const char* name, int32 index, uint64* value) const
{
	return FindFixed(this, name, B_UINT64_TYPE, index, value);
}

status_t
BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t
BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	// Read as a byte: a stored value other than 0 and 1 is still true, never
	// an invalid bool.
	uint8 byte;
	status_t status = FindFixed(this, name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK && value != nullptr)
		*value = byte != 0;
	return value != nullptr ? status : B_BAD_VALUE;
}

status_t
BMessage::FindFloat(const char* name, float* value) const
{
	return FindFixed(this, name, B_FLOAT_TYPE, 0, value);
}

status_t
BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return FindFixed(this, name, B_FLOAT_TYPE, index, value);
}

status_t
BMessage::FindDouble(const char* name, double* value) const
{
	return FindFixed(this, name, B_DOUBLE_TYPE, 0, value);
}

status_t
BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return FindFixed(this, name, B_DOUBLE_TYPE, index, value);
}

status_t
BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindFixed(this, name, B_POINTER_TYPE, 0, pointer);
}

status_t
BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	return FindFixed(this, name, B_POINTER_TYPE, index, pointer);
}

status_t
BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t
BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_REF_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// The value was checked on the way in: the head, a name and its NUL.
	status = ref->set_name(value->c_str() + kRefHeadSize);
	// The name is the one step that can fail, so it is set first; device and directory keep their
	// old values if it does.
	if (status != B_OK)
		return status;
	memcpy(&ref->device, value->data(), 4);
	memcpy(&ref->directory, value->data() + 4, 8);
	return B_OK;
}

status_t
BMessage::FindNodeRef(const char* name, node_ref* ref) const
{
	return FindNodeRef(name, 0, ref);
}

status_t
BMessage::FindNodeRef(const char* name, int32 index, node_ref* ref) const
{
	uint8 bytes[kNodeRefSize];
	status_t status = FindFixed(this, name, B_NODE_REF_TYPE, index, &bytes);
	if (status == B_OK && ref != nullptr) {
		memcpy(&ref->device, bytes, 4);
		memcpy(&ref->node, bytes + 4, 8);
	}
	return ref != nullptr ? status : B_BAD_VALUE;
}

status_t
BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t
BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_MESSAGE_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// Parsed aside first: the value may belong to the target itself.
	decltype(fFields) fields;
	uint32 nestedWhat;
	status = ParseInto((const uint8*)value->data(), value->size(), true, &nestedWhat, &fields);
	// Whatever the parser found wrong, the caller gets one error, which means that the field was
	// there but its content was not usable.
	if (status != B_OK)
		return B_BAD_DATA;
	message->what = nestedWhat;
	message->fFields.swap(fields);
	return B_OK;
}

status_t
BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

// Gives a pointer to the stored bytes, not a copy, so any change to the field may invalidate it.
// B_ANY_TYPE takes the value whatever its type.
status_t
BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (data == nullptr || numBytes == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, type, index, &value);
	if (status != B_OK)
		return status;
	*data = value->data();
	*numBytes = (ssize_t)value->size();
	return B_OK;
}

// #pragma mark - Convenience finding

BRect
BMessage::FindRect(const char* name, int32 index) const
{
	// The status is dropped in this group: a missing value gives the initial one, so the result
	// alone does not tell a missing field from one that holds the same value.
	BRect rect;
	FindRect(name, index, &rect);
	return rect;
}

BPoint
BMessage::FindPoint(const char* name, int32 index) const
{
	BPoint point;
	FindPoint(name, index, &point);
	return point;
}

const char*
BMessage::FindString(const char* name, int32 index) const
{
	// Null means not found, unlike the numeric forms, where zero may also be a stored value.
	const char* string = nullptr;
	FindString(name, index, &string);
	return string;
}

int8
BMessage::FindInt8(const char* name, int32 index) const
{
	int8 value = 0;
	FindInt8(name, index, &value);
	return value;
}

int16
BMessage::FindInt16(const char* name, int32 index) const
{
	int16 value = 0;
	FindInt16(name, index, &value);
	return value;
}

int32
BMessage::FindInt32(const char* name, int32 index) const
{
	int32 value = 0;
	FindInt32(name, index, &value);
	return value;
}

int64
BMessage::FindInt64(const char* name, int32 index) const
{
	int64 value = 0;
	FindInt64(name, index, &value);
	return value;
}

bool
BMessage::FindBool(const char* name, int32 index) const
{
	bool value = false;
	FindBool(name, index, &value);
	return value;
}

float
BMessage::FindFloat(const char* name, int32 index) const
{
	float value = 0;
	FindFloat(name, index, &value);
	return value;
}

double
BMessage::FindDouble(const char* name, int32 index) const
{
	double value = 0;
	FindDouble(name, index, &value);
	return value;
}

bool
BMessage::GetBool(const char* name, bool defaultValue) const
{
	// The default is put in first and survives because the Find methods leave the output alone on
	// failure. A field of the wrong type gives the default as well.
	bool value = defaultValue;
	FindBool(name, 0, &value);
	return value;
}

int32
BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	int32 value = defaultValue;
	FindInt32(name, 0, &value);
	return value;
}

int64
BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value = defaultValue;
	FindInt64(name, 0, &value);
	return value;
}

float
BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value = defaultValue;
	FindFloat(name, 0, &value);
	return value;
}

const char*
BMessage::GetString(const char* name, const char* defaultValue) const
{
	// The result is either a pointer into the message or the caller's own default, so how long it
	// is valid depends on which one came back.
	const char* value = defaultValue;
	FindString(name, 0, &value);
	return value;
}

BRect
BMessage::GetRect(const char* name, const BRect& defaultValue) const
{
	BRect value = defaultValue;
	FindRect(name, 0, &value);
	return value;
}

// #pragma mark - Replacing

status_t
BMessage::ReplaceRect(const char* name, BRect rect)
{
	return ReplaceRect(name, 0, rect);
}

status_t
BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return _ReplaceValue(name, B_RECT_TYPE, index, values, sizeof(values));
}

status_t
BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplacePoint(name, 0, point);
}

status_t
BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	float values[2] = {point.x, point.y};
	return _ReplaceValue(name, B_POINT_TYPE, index, values, sizeof(values));
}

status_t
BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t
BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The new text may have another length, unless the field was made with fixed-size data; then a
	// different length gives B_BAD_VALUE.
	return _ReplaceValue(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t
BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string);
}

status_t
BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return _ReplaceValue(name, B_STRING_TYPE, index, string.String(), (size_t)string.Length() + 1);
}

status_t
BMessage::ReplaceInt8(const char* name, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt8(const char* name, int32 index, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt16(const char* name, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt16(const char* name, int32 index, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt32(const char* name, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceUInt32(const char* name, uint32 value)
{
	return _ReplaceValue(name, B_UINT32_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceUInt32(const char* name, int32 index, uint32 value)
{
	return _ReplaceValue(name, B_UINT32_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt64(const char* name, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceInt64(const char* name, int32 index, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t
BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	// The same one-byte form as in AddBool, so the size check against the existing values holds.
	uint8 byte = value ? 1 : 0;
	return _ReplaceValue(name, B_BOOL_TYPE, index, &byte, sizeof(byte));
}

status_t
BMessage::ReplaceFloat(const char* name, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceFloat(const char* name, int32 index, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, index, &value, sizeof(value));
}

status_t
BMessage::ReplaceDouble(const char* name, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, 0, &value, sizeof(value));
}

status_t
BMessage::ReplaceDouble(const char* name, int32 index, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, index, &value, sizeof(value));
}

// Only the stored address changes; the object behind the old one is not freed.
status_t
BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, 0, &pointer, sizeof(pointer));
}

status_t
BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

status_t
BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t
BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// Encoded first because the size check needs the final length, name included.
	std::string bytes = EncodeRef(*ref);
	Field* field = _FindField(name);
	status_t status = CheckReplace(field, B_REF_TYPE, index, bytes.size());
	if (status == B_OK)
		field->values[index] = std::move(bytes);
	return status;
}

status_t
BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t
BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// Flattened before the field is touched, so the replacement may be this very message, and a
	// failure leaves the old value in place.
	std::string bytes;
	status_t status = FlattenForNesting(message->what, message->fFields, &bytes);
	if (status != B_OK)
		return status;
	Field* field = _FindField(name);
	status = CheckReplace(field, B_MESSAGE_TYPE, index, bytes.size());
	if (status == B_OK)
		field->values[index] = std::move(bytes);
	return status;
}

status_t
BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t
BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (data == nullptr || numBytes < 0 || (uint64)numBytes > UINT32_MAX)
		return B_BAD_VALUE;
	return _ReplaceValue(name, type, index, data, (size_t)numBytes);
}

// #pragma mark - Testing

bool
BMessage::HasRect(const char* name, int32 index) const
{
	// The Has methods ask for a value at one index, not just for the name: with two rects stored,
	// index 2 gives false.
	return HasData(name, B_RECT_TYPE, index);
}

bool
BMessage::HasPoint(const char* name, int32 index) const
{
	return HasData(name, B_POINT_TYPE, index);
}

bool
BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

bool
BMessage::HasInt8(const char* name, int32 index) const
{
	return HasData(name, B_INT8_TYPE, index);
}

bool
BMessage::HasInt16(const char* name, int32 index) const
{
	return HasData(name, B_INT16_TYPE, index);
}

bool
BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}

bool
BMessage::HasInt64(const char* name, int32 index) const
{
	return HasData(name, B_INT64_TYPE, index);
}

bool
BMessage::HasBool(const char* name, int32 index) const
{
	return HasData(name, B_BOOL_TYPE, index);
}

bool
BMessage::HasFloat(const char* name, int32 index) const
{
	return HasData(name, B_FLOAT_TYPE, index);
}

bool
BMessage::HasDouble(const char* name, int32 index) const
{
	return HasData(name, B_DOUBLE_TYPE, index);
}

bool
BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}

bool
BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

bool
BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

bool
BMessage::HasData(const char* name, type_code type, int32 index) const
{
	// The same lookup as for finding, with the value thrown away. With B_ANY_TYPE it asks only
	// whether the name has a value at that index.
	const std::string* value;
	return _FindValue(name, type, index, &value) == B_OK;
}

// #pragma mark - Private

BMessage::Field*
BMessage::_FindField(const char* name)
{
	// Shares the const search. Casting the result is allowed because this message itself is not
	// const.
	return const_cast<Field*>(static_cast<const BMessage*>(this)->_FindField(name));
}

const BMessage::Field*
BMessage::_FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// A plain scan, with lengths compared first so that most mismatches cost no byte comparison.
	// The pointer returned is valid only until a field is added or removed.
	size_t length = strlen(name);
	for (const Field& field : fFields) {
		if (field.name.size() == length && memcmp(field.name.data(), name, length) == 0)
			return &field;
	}
	return nullptr;
}

status_t
BMessage::_FindValue(const char* name, type_code type, int32 index,
	const std::string** value) const
{
	// The errors tell the cases apart: no such name, then another type, then an index out of
	// range. The value pointer is set only on success.
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || (size_t)index >= field->values.size())
		return B_BAD_INDEX;
	*value = &field->values[index];
	return B_OK;
}

status_t
BMessage::_AddValue(const char* name, type_code type, const void* data, size_t size,
	bool fixedSize)
{
	// B_ANY_TYPE is refused as a stored type because lookups use it to mean any type.
	size_t nameLength = NameLength(name);
	if (nameLength == 0 || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	// Whatever Flatten writes, Unflatten must take back.
	if (!IsValidValue(type, (const uint8*)data, size, 0, false))
		return B_BAD_VALUE;
	// The bytes are copied, so the caller may free or reuse the data afterwards.
	return AppendValue(fFields, _FindField(name), name, nameLength, type,
		std::string((const char*)data, size), fixedSize);
}

status_t
BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const void* data,
	size_t size)
{
	Field* field = _FindField(name);
	// Finds a missing field as well, so the pointer is used only after this has passed. The value
	// is checked next, and the old one stays until both checks are done.
	status_t status = CheckReplace(field, type, index, size);
	if (status != B_OK)
		return status;
	if (!IsValidValue(type, (const uint8*)data, size, 0, false))
		return B_BAD_VALUE;
	// A fresh string rather than assign(): GCC 12 reports a false overlap there.
	field->values[index] = std::string((const char*)data, size);
	return B_OK;
}
