#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

// Base64 of RFC 2045.

// The number of characters encode_base64 writes for length bytes.
ssize_t base64_encoded_length(off_t length, bool headerMode = false);

// Encodes length bytes of in into out, the last group padded with "=".
// Outside header mode the output is broken into lines of 76 characters
// separated by CRLF (none after the last line), as message bodies need; in
// header mode it is one line. out must hold base64_encoded_length bytes and
// is not NUL-terminated. Returns the number of characters written.
ssize_t encode_base64(char* out, const char* in, off_t length, bool headerMode = false);

// Decodes length characters of base64 at in into out and returns the number
// of bytes decoded. White space and other characters outside the alphabet
// are skipped; the first "=" ends the data; a last group without its padding
// still gives its bytes. With replaceCR, every CR that precedes an LF is
// dropped, so CRLF line ends become LF. out may be in: the decoding then
// happens in place. out needs at most length * 3 / 4 bytes and is not
// NUL-terminated. Negative for bad arguments.
ssize_t decode_base64(char* out, const char* in, off_t length, bool replaceCR = false);
