// Unflattens the input both ways; whatever is accepted must flatten again and
// read back as the same message, and whatever is refused must leave the
// receiver as it was.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "DataIO.h"
#include "Message.h"

namespace {

// Aborts instead of returning an error, because the fuzzer only counts a crash as a finding.
void
Check(bool condition)
{
	if (!condition)
		abort();
}

// Both receivers start as 'seed' with one field of 42, so a refused read that cleared, added or
// changed something fails here.
bool
IsUntouched(const BMessage& message)
{
	return message.what == 'seed' && message.CountNames(B_ANY_TYPE) == 1
		&& message.FindInt32("untouched") == 42;
}

std::string
Flat(const BMessage& message)
{
	// The buffer has exactly the announced size, so FlattenedSize and Flatten must agree.
	ssize_t size = message.FlattenedSize();
	Check(size >= 0);
	std::string bytes((size_t)size, '\0');
	Check(message.Flatten(bytes.data(), size) == B_OK);
	return bytes;
}

// Reads every value through the typed calls, nested messages included.
void
Walk(const BMessage& message, int depth)
{
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		// A name that GetInfo lists must hold at least one value.
		Check(count > 0);
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			Check(message.FindData(name, type, j, &data, &size) == B_OK);
			if (type == B_STRING_TYPE) {
				BString string;
				Check(message.FindString(name, j, &string) == B_OK);
			} else if (type == B_REF_TYPE) {
				entry_ref ref;
				Check(message.FindRef(name, j, &ref) == B_OK);
				Check(ref.name != nullptr);
			} else if (type == B_MESSAGE_TYPE) {
				BMessage nested;
				Check(message.FindMessage(name, j, &nested) == B_OK);
				// Levels 0 to 4 are walked. A message nested in level 4 is still read but not
				// entered, which bounds the recursion.
				if (depth < 4)
					Walk(nested, depth + 1);
			} else if (type == B_BOOL_TYPE) {
				bool value;
				Check(message.FindBool(name, j, &value) == B_OK);
			} else if (type == B_RECT_TYPE) {
				BRect rect;
				Check(message.FindRect(name, j, &rect) == B_OK);
			}
		}
	}
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message('seed');
	message.AddInt32("untouched", 42);
	status_t sized = message.Unflatten((const char*)data, (ssize_t)size);
	if (sized != B_OK)
		Check(IsUntouched(message));

	BMemoryIO stream(data, size);
	BMessage streamed('seed');
	streamed.AddInt32("untouched", 42);
	// The two ways must return the same status, not merely both fail.
	Check(streamed.Unflatten(&stream) == sized);
	if (sized != B_OK) {
		Check(IsUntouched(streamed));
		return 0;
	}

	// The stream stops at the end of the message.
	uint32 total = (uint32)data[8] | ((uint32)data[9] << 8) | ((uint32)data[10] << 16)
		| ((uint32)data[11] << 24);
	// The total is little-endian: bytes 40 01 00 00 (hex) give 320, where the stream must then
	// stand.
	Check(stream.Position() == (off_t)total);
	Check(streamed.what == message.what && streamed.HasSameData(message, false, false));
	BMessage trusted;
	// This call is given no size, so it runs only once the sized read has accepted the same bytes.
	Check(trusted.Unflatten((const char*)data) == B_OK);
	Check(trusted.what == message.what && trusted.HasSameData(message, false, false));

	std::string flat = Flat(message);
	BMessage again;
	Check(again.Unflatten(flat.data(), (ssize_t)flat.size()) == B_OK);
	Check(again.what == message.what);
	Check(again.HasSameData(message, false, false));
	Check(again.HasSameData(message, true, true));
	// Comparing bytes also catches a change that a comparison of fields could miss.
	Check(Flat(again) == flat);

	Walk(message, 0);
	// The copy constructor must carry over whatever the input held.
	BMessage copy(message);
	Check(copy.HasSameData(message, false, false));
	return 0;
}
