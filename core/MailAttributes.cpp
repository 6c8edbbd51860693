// The message file's attributes, the status letters and the display name.

#include <cstring>
#include <string>
#include <vector>

#include "Constants.h"
#include "Directory.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Utilities.h"

namespace {

// Attributes this large are not text a row shows.
const off_t kMaxAttributeSize = 16 * 1024 * 1024;
// Attachment detection reads no more of a message than this.
const off_t kMaxDetectionBytes = 1000000;
// The most GetLine copies at once; the line buffer has one byte more for the NUL. A longer line
// comes back in pieces over several calls.
const int32 kMaxLine = 8191;

// True means the attribute exists with an acceptable size, not that reading worked: a failed or
// empty read gives true with empty text. On false out keeps its old value, so a caller that needs
// an empty result has to clear it first.
bool
read_attribute_text(const BNode& node, const char* name, BString* out)
{
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK || info.size < 0 || info.size > kMaxAttributeSize)
		return false;
	std::vector<char> buffer(info.size + 1, '\0');
	ssize_t bytes = node.ReadAttr(name, info.type, 0, buffer.data(), info.size);
	// The text ends at the first NUL or after the bytes read, so "New" stored with or without its
	// NUL gives three characters.
	if (bytes > 0)
		out->SetTo(buffer.data(), strnlen(buffer.data(), bytes));
	else
		out->SetTo("");
	return true;
}

// The NUL is stored with the text, so an empty value still writes one byte. A negative byte count
// is passed on as the error code.
status_t
write_string(BNode* node, const char* name, const char* value)
{
	ssize_t bytes = node->WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
	return bytes < 0 ? (status_t)bytes : B_OK;
}

status_t
write_int32(BNode* node, const char* name, int32 value)
{
	ssize_t bytes = node->WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value));
	return bytes < 0 ? (status_t)bytes : B_OK;
}

// Whether the header of the message names a multipart Content-Type: 1 or 0,
// or -1 when there is no Content-Type field at all.
int32
detect_multipart(BFile* file)
{
	off_t size = 0;
	if (file->GetSize(&size) != B_OK || size <= 0)
		return -1;
	if (size > kMaxDetectionBytes)
		size = kMaxDetectionBytes;
	std::vector<char> data(size + 1, '\0');
	ssize_t bytes = file->ReadAt(0, data.data(), size);
	if (bytes <= 0)
		return -1;
	// The read may return fewer bytes than asked for; GetLine needs the NUL right after the last
	// one.
	data[bytes] = '\0';

	// The header ends at the first empty line, or with the data.
	std::vector<char> line(kMaxLine + 1);
	// GetLine moves position on, so after the loop it stands just past the empty line. Cutting the
	// text there keeps the Content-Type fields of the body parts out of the search.
	int64 position = 0;
	while (GetLine(data.data(), line.data(), kMaxLine, &position) > 0) {
		if (strcmp(line.data(), "\r\n") == 0)
			break;
	}
	std::string header(data.data(), position);
	// Unfolds continued fields, so that a type on the line after "Content-Type:" is found too.
	// SearchReplace shortens the characters in place without the string knowing, hence a resize to
	// the new NUL after each pass.
	SearchReplace(header.data(), "\r\n ", " ");
	header.resize(strlen(header.c_str()));
	SearchReplace(header.data(), "\r\n\t", " ");
	header.resize(strlen(header.c_str()));

	const char* field = stristr(header.c_str(), "Content-Type:");
	if (field == nullptr)
		return -1;
	const char* type = field + strlen("Content-Type:");
	while (*type == ' ' || *type == '\t')
		type++;
	// The type ends at a semicolon, a space or the line end: "multipart/mixed; boundary=x" gives
	// the 15 characters "multipart/mixed".
	size_t length = strcspn(type, "; \r");
	if (length > (size_t)kMaxLine)
		length = kMaxLine;
	return length >= 9 && strincmp(type, "multipart", 9) == 0 ? 1 : 0;
}

}  // namespace

void
ReadStrAttribute(entry_ref ref, const char* name, BString* out)
{
	// Cleared first because read_attribute_text leaves out alone when the attribute is missing.
	out->SetTo("");
	BNode node(&ref);
	if (node.InitCheck() == B_OK)
		read_attribute_text(node, name, out);
}

char*
ReadStringAttribute(entry_ref ref, const char* name)
{
	BString text;
	ReadStrAttribute(ref, name, &text);
	// A missing attribute still gives an array, one byte long and holding the NUL, so the caller
	// has something to delete in either case.
	char* result = new char[text.Length() + 1];
	memcpy(result, text.String(), text.Length() + 1);
	return result;
}

int32
ReadInt32Attribute(entry_ref ref, const char* name)
{
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return -1;
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK)
		return -1;
	// A stored -1 cannot be told from a missing attribute; ReadEmailAttributes takes both as "not
	// yet examined".
	int32 value = -1;
	if (node.ReadAttr(name, info.type, 0, &value, sizeof(value)) != (ssize_t)sizeof(value))
		return -1;
	return value;
}

bool
IsEmailEntry(entry_ref ref)
{
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return false;
	BNodeInfo info(&node);
	char type[B_MIME_TYPE_LENGTH];
	if (info.InitCheck() != B_OK || info.GetType(type) != B_OK)
		return false;
	return strcmp(type, kEMail_MIME) == 0;
}

const char*
StatusLetter(const char* status)
{
	// The letters are string literals: the caller may keep the pointer and must not free it.
	static const struct {
		const char* word;
		const char* letter;
	} kLetters[] = {
		{"New", "N"}, {"Pending", "P"}, {"Sent", "S"}, {"Error", "E"},
		{"Read", "-"}, {"Replied", "R"}, {"Draft", "D"},
	};
	if (status == nullptr)
		return nullptr;
	for (const auto& entry : kLetters) {
		if (stricmp(status, entry.word) == 0)
			return entry.letter;
	}
	return nullptr;
}

// Three forms: a quoted name gives the text between the quotes, a leading "<" gives the text up to
// ">", and otherwise the name runs to the first "<" or quote. Spaces stay, so "Ann <id>" gives
// "Ann " with its trailing space.
void
ExtractDisplayName(const char* from, BString* name)
{
	name->SetTo("");
	if (from == nullptr || from[0] == '\0')
		return;
	if (from[0] == '"') {
		// An escaped quote is kept as both characters and does not end the name.
		const char* end = from + 1;
		// Looking one character back stays inside the text, since the opening quote comes before
		// the first one examined. Without a closing quote the name runs to the end.
		while (*end != '\0' && !(*end == '"' && end[-1] != '\\'))
			end++;
		name->SetTo(from + 1, end - from - 1);
	} else if (from[0] == '<') {
		name->SetTo(from + 1, strcspn(from + 1, ">"));
	} else
		name->SetTo(from, strcspn(from, "<\""));
}

// texts must hold sixteen strings. When the file cannot be opened none is touched; a slot whose
// attribute is missing keeps what the caller had in it.
void
ReadEmailAttributes(entry_ref ref, BString* texts)
{
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return;

	BString value;
	if (read_attribute_text(node, "MAIL:status", &value)) {
		if (const char* letter = StatusLetter(value.String()))
			texts[0] = letter;
	}
	if (read_attribute_text(node, "MAIL:priority", &value))
		texts[1] = value;

	BFile file(&ref, B_READ_ONLY);
	if (file.InitCheck() == B_OK) {
		// 1 and 0 settle the mark; with another value, or -1 for a missing attribute, the message
		// itself is examined.
		int32 attachment = ReadInt32Attribute(ref, "MAIL:has_attachment");
		if (attachment == 1)
			texts[2] = "*";
		else if (attachment == 0)
			texts[2] = "";
		else {
			int32 found = detect_multipart(&file);
			// Without a Content-Type nothing is written, so the next call examines the message
			// again.
			if (found >= 0) {
				write_int32(&node, "MAIL:has_attachment", found);
				texts[2] = found == 1 ? "*" : "";
			}
		}
	}

	texts[3] = "-";
	if (read_attribute_text(node, "MAIL:name", &value))
		texts[4] = value;
	if (read_attribute_text(node, "MAIL:from", &value)) {
		texts[5] = value;
		// The name falls back to the whole From text, not shortened by ExtractDisplayName.
		if (texts[4].IsEmpty())
			texts[4] = value;
	}
	if (read_attribute_text(node, "MAIL:to", &value))
		texts[6] = value;
	if (read_attribute_text(node, "MAIL:cc", &value))
		texts[7] = value;
	if (read_attribute_text(node, "MAIL:reply", &value))
		texts[8] = value;
	texts[9] = "";
	texts[10] = "";
	if (read_attribute_text(node, "MAIL:subject", &value))
		texts[11] = value;
	if (read_attribute_text(node, "MAIL:account", &value))
		texts[12] = value;
	texts[13] = "";
	texts[14] = "";
	texts[15] = "";
}

void
CreateSystemAccount()
{
	BDirectory folder(PREF_MAIL_ACCOUNT_PATH);
	if (folder.InitCheck() != B_OK)
		return;
	// Without B_FAIL_IF_EXISTS an account file already there is opened too, and the values below
	// replace its attributes of the same names.
	BFile file(&folder, kSYSTEM_ACCOUNT_NAME, B_READ_WRITE | B_CREATE_FILE);
	if (file.InitCheck() != B_OK)
		return;
	BNodeInfo info(&file);
	info.SetType("application/x-vnd.Quillbrook.mailAccount");
	write_string(&file, "META:signature_path", "");
	write_int32(&file, "META:check_on_manual", 1);
	write_int32(&file, "META:do_interval_check", 0);
	// Interval, size and port are stored as text, the switches and the server type as int32; a
	// reader has to ask for the same kinds.
	write_string(&file, "META:check_mail_interval", "");
	write_int32(&file, "META:delete_from_server", 0);
	write_int32(&file, "META:do_skip_size", 0);
	write_string(&file, "META:skip_size_size", "");
	write_int32(&file, "META:server_type", 0);
	write_string(&file, "META:server_port", "110");
}
