/*
 * Translates in two independent steps: errno values become status codes, and status codes become
 * English text. Both are plain switches without state, so they can be called from any thread and
 * in any order. A value without a case falls to the default instead of failing.
 */
#include "Errors.h"

#include <cerrno>

// Expects the positive errno value itself; a negated one matches no case and comes back as
// B_ERROR. Several errno values share a status, so the mapping cannot be reversed: EMFILE and
// ENFILE both give B_NO_MORE_FDS.
int32_t
errno_to_status(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		case EACCES:
		case EPERM: return B_PERMISSION_DENIED;
		case EINVAL: return B_BAD_VALUE;
		case ETIMEDOUT: return B_TIMED_OUT;
		case EINTR: return B_INTERRUPTED;
		// On Linux EWOULDBLOCK is the same number as EAGAIN, so adding a case for it would be a
		// duplicate and not compile.
		case EAGAIN: return B_WOULD_BLOCK;
		case EBUSY: return B_BUSY;
		case ECANCELED: return B_CANCELED;
		case EFAULT: return B_BAD_ADDRESS;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC:
		case EDQUOT: return B_DEVICE_FULL;
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		case EMFILE:
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		// EOPNOTSUPP has the same number on Linux and is handled by this case too.
		case ENOTSUP: return B_UNSUPPORTED;
		// Linux reports a missing extended attribute as ENODATA, so a failed attribute lookup
		// reads like a missing file.
		case ENODATA: return B_ENTRY_NOT_FOUND;
		case EBADF: return B_FILE_ERROR;
		case E2BIG:
		case ERANGE: return B_RESULT_NOT_REPRESENTABLE;
		case ENETDOWN:
		case ENETUNREACH: return B_NETWORK_DOWN;
		case ECONNREFUSED: return B_CONNECTION_REFUSED;
		case EHOSTUNREACH: return B_HOST_UNREACHABLE;
		case ECONNRESET:
		case ECONNABORTED: return B_CONNECTION_RESET;
		case ENOSYS: return B_UNSUPPORTED;
		default: return B_ERROR;
	}
}

// Returns string literals, so the result is never null, needs no freeing and stays valid for the
// whole run. It takes a status code, not an errno; convert with errno_to_status first.
const char*
strerror_status(int32_t status)
{
	switch (status) {
		case B_OK: return "No error";
		case B_ERROR: return "General error";
		case B_NO_MEMORY: return "Out of memory";
		case B_IO_ERROR: return "I/O error";
		case B_PERMISSION_DENIED: return "Permission denied";
		case B_BAD_INDEX: return "Index not in range";
		case B_BAD_TYPE: return "Bad argument type";
		case B_BAD_VALUE: return "Bad value";
		case B_MISMATCHED_VALUES: return "Mismatched values";
		case B_NAME_NOT_FOUND: return "Name not found";
		case B_NAME_IN_USE: return "Name in use";
		case B_TIMED_OUT: return "Operation timed out";
		case B_INTERRUPTED: return "Interrupted";
		case B_WOULD_BLOCK: return "Operation would block";
		case B_CANCELED: return "Operation canceled";
		case B_NO_INIT: return "Initialization failed";
		case B_BUSY: return "Device or resource busy";
		case B_NOT_ALLOWED: return "Operation not allowed";
		case B_BAD_DATA: return "Bad data";
		case B_UNSUPPORTED: return "Not supported";
		case B_BAD_SEM_ID: return "Bad semaphore ID";
		case B_BAD_THREAD_ID: return "No such thread";
		case B_BAD_PORT_ID: return "Bad port ID";
		case B_BAD_REPLY: return "Bad reply";
		case B_BAD_HANDLER: return "Bad handler";
		case B_MESSAGE_TO_SELF: return "Message to self";
		case B_NOT_A_MESSAGE: return "Not a message";
		case B_LAUNCH_FAILED: return "Launch failed";
		case B_FILE_ERROR: return "Bad file descriptor";
		case B_FILE_EXISTS: return "File or directory already exists";
		case B_ENTRY_NOT_FOUND: return "No such file or directory";
		case B_NAME_TOO_LONG: return "File or directory name too long";
		case B_NOT_A_DIRECTORY: return "Not a directory";
		case B_DIRECTORY_NOT_EMPTY: return "Directory not empty";
		case B_DEVICE_FULL: return "No space left on device";
		case B_READ_ONLY_DEVICE: return "Read-only file system";
		case B_IS_A_DIRECTORY: return "Is a directory";
		case B_NO_MORE_FDS: return "Too many open files";
		case B_CROSS_DEVICE_LINK: return "Cross-device link";
		case B_LINK_LIMIT: return "Too many symbolic links";
		case B_BUSTED_PIPE: return "Broken pipe";
		case B_NETWORK_DOWN: return "Network is down";
		case B_CONNECTION_REFUSED: return "Connection refused";
		case B_HOST_UNREACHABLE: return "No route to host";
		case B_CONNECTION_RESET: return "Connection reset";
		case B_NAME_LOOKUP_FAILED: return "Host name lookup failed";
		default: return "Unknown error";
	}
}
