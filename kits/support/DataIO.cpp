/*
 * Implements byte streams in layers. BDataIO supplies refusing defaults and loops that repeat Read
 * or Write until a request is complete. BPositionIO builds those sequential calls from ReadAt or
 * WriteAt plus a Seek, so a subclass supplies positioned access and a cursor. BMallocIO does this
 * over a vector that grows, BMemoryIO over a caller's buffer of fixed capacity.
 */
#include "DataIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ssize_t
BDataIO::Read(void*, size_t)
{
	return B_NOT_SUPPORTED;
}

ssize_t
BDataIO::Write(const void*, size_t)
{
	return B_NOT_SUPPORTED;
}

status_t
BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	uint8* out = static_cast<uint8*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	// Short reads are normal: a request for 10 bytes may arrive as 4 and then 6. A size of 0 makes
	// no call and returns B_OK.
	while (done < size) {
		ssize_t n = Read(out + done, size - done);
		if (n < 0) {
			result = (status_t)n;
			break;
		}
		if (n == 0) {
			result = B_PARTIAL_READ;
			break;
		}
		done += (size_t)n;
	}
	// The count is stored on failure too, so the caller knows how much of the buffer was filled.
	if (bytesRead)
		*bytesRead = done;
	return result;
}

status_t
BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	const uint8* in = static_cast<const uint8*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	while (done < size) {
		ssize_t n = Write(in + done, size - done);
		if (n < 0) {
			result = (status_t)n;
			break;
		}
		if (n == 0) {
			result = B_PARTIAL_WRITE;
			break;
		}
		done += (size_t)n;
	}
	if (bytesWritten)
		*bytesWritten = done;
	return result;
}

ssize_t
BPositionIO::Read(void* buffer, size_t size)
{
	off_t at = Position();
	ssize_t n = ReadAt(at, buffer, size);
	// The cursor advances by the bytes actually moved, and stays put on an error or at the end.
	if (n > 0)
		Seek(at + n, SEEK_SET);
	return n;
}

ssize_t
BPositionIO::Write(const void* buffer, size_t size)
{
	off_t at = Position();
	ssize_t n = WriteAt(at, buffer, size);
	if (n > 0)
		Seek(at + n, SEEK_SET);
	return n;
}

status_t
BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

status_t
BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Measuring moves the cursor to the end and back, hence the cast away from const. Subclasses
	// that know their length override this.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t at = self->Position();
	*size = self->Seek(0, SEEK_END);
	self->Seek(at, SEEK_SET);
	return *size < 0 ? (status_t)*size : B_OK;
}

// An unknown mode returns B_BAD_VALUE, which is negative, so the callers' check for a negative
// position catches it too. With length 100, SEEK_END and -10 give 90.
static off_t
_NewPosition(off_t current, off_t length, off_t position, uint32 mode)
{
	switch (mode) {
		case SEEK_SET: return position;
		case SEEK_CUR: return current + position;
		case SEEK_END: return length + position;
		default: return B_BAD_VALUE;
	}
}

ssize_t
BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((size_t)position >= fData.size())
		return 0;
	size_t n = std::min(size, fData.size() - (size_t)position);
	memcpy(buffer, fData.data() + position, n);
	return (ssize_t)n;
}

ssize_t
BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	// Writing past the end fills the gap with zeros: with 4 bytes held, 2 bytes written at
	// position 6 make the size 8 and bytes 4 and 5 zero.
	if ((size_t)position + size > fData.size())
		fData.resize((size_t)position + size);
	memcpy(fData.data() + position, buffer, size);
	return (ssize_t)size;
}

off_t
BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t next = _NewPosition(fPosition, (off_t)fData.size(), position, seekMode);
	if (next < 0)
		return B_BAD_VALUE;
	fPosition = next;
	return fPosition;
}

status_t
BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	// The cursor is not moved when the data shrinks; a read from beyond the new end returns 0.
	fData.resize((size_t)size);
	return B_OK;
}

status_t
BMallocIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = (off_t)fData.size();
	return B_OK;
}

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fData(static_cast<uint8*>(data)), fLength(length), fCapacity(length), fReadOnly(false)
{
}

// Dropping const here relies on fReadOnly, which makes WriteAt and SetSize refuse before they
// change anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fData(static_cast<uint8*>(const_cast<void*>(data))), fLength(length), fCapacity(length),
	  fReadOnly(true)
{
}

ssize_t
BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((size_t)position >= fLength)
		return 0;
	size_t n = std::min(size, fLength - (size_t)position);
	memcpy(buffer, fData + position, n);
	return (ssize_t)n;
}

ssize_t
BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((size_t)position >= fCapacity)
		return 0;
	// With capacity 10, writing 5 bytes at position 8 stores 2. WriteExactly then gets 0 on its
	// next call and reports B_PARTIAL_WRITE.
	size_t n = std::min(size, fCapacity - (size_t)position);
	memcpy(fData + position, buffer, n);
	fLength = std::max(fLength, (size_t)position + n);
	return (ssize_t)n;
}

off_t
BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t next = _NewPosition(fPosition, (off_t)fLength, position, seekMode);
	// There is no upper limit: a position beyond the buffer is accepted, and reads or writes there
	// return 0.
	if (next < 0)
		return B_BAD_VALUE;
	fPosition = next;
	return fPosition;
}

status_t
BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || (size_t)size > fCapacity)
		return B_ERROR;
	// Growing within the capacity exposes whatever bytes the buffer already holds, without
	// clearing them.
	fLength = (size_t)size;
	return B_OK;
}

status_t
BMemoryIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = (off_t)fLength;
	return B_OK;
}
