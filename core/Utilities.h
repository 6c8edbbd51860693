#pragma once

#include <ctime>

#include "Directory.h"
#include "EntryRef.h"
#include "Rect.h"
#include "String.h"
#include "SupportDefs.h"

class BBitmap;

// Message file attributes. A file that cannot be opened has no attributes:
// empty text, -1 for integers.

// The attribute's bytes, of whatever type, as text up to the first NUL.
void ReadStrAttribute(entry_ref ref, const char* name, BString* out);
// The same in a new[] array that the caller deletes with delete[].
char* ReadStringAttribute(entry_ref ref, const char* name);
// The first 4 bytes of the attribute in host order, whatever its type; -1 when
// the file or the attribute is missing or holds fewer than 4 bytes.
int32 ReadInt32Attribute(entry_ref ref, const char* name);
// True when the file's MIME type is exactly "text/x-email".
bool IsEmailEntry(entry_ref ref);

// The sixteen row texts of a message list (status letter, priority,
// attachment mark, flag, name, from, to, cc, reply-to, size, when, subject,
// account, folder, file name, created), the empty ones left to the row. A
// message without "MAIL:has_attachment" is looked at once and the attribute
// written, so that the next call trusts it.
void ReadEmailAttributes(entry_ref ref, BString* texts);

// The letter of the status column for a status word (compared without regard
// to case), or null when the word has none.
const char* StatusLetter(const char* status);
// The sender's display name ("MAIL:name") of a From text.
void ExtractDisplayName(const char* from, BString* name);

// Creates "< System Account >" in the mail accounts folder when it can.
void CreateSystemAccount();

// Header and body encoding.

// The MIME charset name of each conversion constant 0 to 20 ("" for 19).
extern const char* const kCHARSETS[21];
// The standard base64 alphabet.
extern const char basis_64[65];

// The value with its RFC 2047 encoded words decoded to UTF-8. Never fails:
// what cannot be decoded becomes the substitute character.
void ConvertHeaderToUtf8(const char* value, BString* out);
// A UTF-8 header value of *length bytes encoded for the charset of the
// conversion constant: unchanged when it stays ASCII, else one encoded word.
// The result is malloc'd, NUL-terminated, and *length is set to its length.
char* utf8_to_rfc2047(int32 conversion, const char* utf8, int32* length);
// Quoted-printable decoding of *length bytes; malloc'd, NUL-terminated,
// *length set to the decoded length.
char* unqp(const char* src, int32* length);
// Base64 without line breaks, NUL-terminated; out holds 4 * ceil(length / 3)
// + 1 bytes. Returns the characters written.
int32 b64_encode(char* out, const char* data, int32 length);
bool needs_qp_encode(uchar c, bool inHeader);
// A MIME boundary text; buf holds 65 bytes.
void CreateBoundary(char* buf);
// Copies the line at buffer + *position, LF included, stopping at a NUL or
// after max characters, into line (max + 1 bytes, always terminated); returns
// the characters copied and advances *position by as many (0 at the end).
int32 GetLine(const char* buffer, char* line, int32 max, int64* position);

// Dates and names.

// The longest date text narrower than width in the plain font.
void DateToString(float width, BString* out, time_t when);
// "Today, ..." or the weekday for the last seven days, else DateToString.
void CalculateRelativeTime(float width, BString* out, time_t when);
// The first name "base 1", "base 2", ... that dir does not hold, in a new[]
// array of 256 bytes. A base too long for the number is cut.
char* GetNewUniqueName(BDirectory dir, const char* base);
BRect CenteredScreenRect(float width, float height);
// Copies the source's B_CMAP8 bits into the target, each colour but the
// transparent index tinted.
void TintIcon(const BBitmap* source, BBitmap* target, float tint);
// Ascent plus descent of the plain font.
float GetBePlainFontHeight();

// Strings. The comparisons map both sides with toupper and answer -1, 0, 1.
int32 strincmp(const char* a, const char* b, int32 n);
int32 stricmp(const char* a, const char* b);
char* stristr(const char* text, const char* find);
// Replaces every occurrence of find, ignoring case, in place. A replacement
// longer than find would not fit and is not made.
char* SearchReplace(char* text, const char* find, const char* replacement);
char* Trim(char* text);
// A new[] copy without spaces, except between "[" or "{" and the next "]" or "}".
char* StripWhiteSpace(const char* text);
// False for the characters that end a link in message text.
bool ValidURLCharacter(char c);
