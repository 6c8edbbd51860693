#pragma once

#include <memory>
#include <string>

#include "Looper.h"
#include "Messenger.h"
#include "NetAddress.h"
#include "NetEndpoint.h"
#include "String.h"
#include "SupportDefs.h"

class BHandler;

// The common base of the mail protocol clients: a looper that owns one TCP
// connection, sends command lines, reads replies line by line and judges them
// by the rules of its protocol kind, shows the failures the user must see,
// and reports progress to its status target (a job row) with the job status
// protocol. The protocol work runs on a worker thread of the client (or the
// caller's); the looper thread only dispatches messages. One command is in
// flight at a time, so the buffers need no lock.
class CNetworkConnection : public BLooper {
public:
	// The looper runs when the constructor returns. The status target may be
	// null; it must be attached to a looper for status messages to reach it.
	CNetworkConnection(const char* name, BHandler* statusTarget);
	~CNetworkConnection() override;

	void MessageReceived(BMessage* message) override;
	void Quit() override;
	bool QuitRequested() override;

	// The job status protocol (TransportDefs.h). Each waits until the message
	// is queued; nothing is sent without a valid target. An empty status text
	// is left out of MSG_JOB_PROGRESS.
	virtual void UpdateStatus(const char* status, float amount, int32 count);
	virtual void InitStatus(const char* status, float maxValue, int32 totalCount);
	virtual void SetStatusMax(const char* status, float size);
	virtual BHandler* StatusTarget();
	// A hook for clients that look at raw chunks; does nothing here.
	virtual void BufferReceived(char* data, int64 length);

	int32 CloseNetworkConnection();

	// The status line of the last reply, with its line end.
	const BString& Reply() const { return fReply; }

	// The longest reply or listing line taken; a longer one fails the step.
	static const size_t kMaxLineLength = 65536;

protected:
	// Resolves fHost and fPort, connects and reads the greeting: 0, or -1 for
	// any failure or a greeting the protocol does not accept.
	int32 _OpenConnection();
	// Sends the whole command (which carries its own CRLF), reads the status
	// line of the reply into fReply and judges it: 0 good, -1 otherwise
	// (also when the connection failed or closed).
	virtual int32 _SendString(const char* command, const char* expected);
	// Sends length bytes (-1: up to the NUL); returns how many went out.
	virtual int32 _SendNoRecv(const char* data, int32 length);
	virtual int32 _StatusOk(const char* reply, const char* expected);
	// A modal stop alert titled "alert" with "Ok"; the calling thread waits.
	virtual void _Error(const char* text);
	// The same with the icon of the given alert_type.
	void _Alert(const char* text, int32 alertType);

	// Line reading over the receive buffer. A line ends at LF (a CRLF line
	// keeps both bytes). B_OK with the line, B_BAD_DATA when it grows past
	// maxLength without ending, another error when the connection closed or
	// failed.
	status_t _ReadLine(BString* line, size_t maxLength = kMaxLineLength);
	// The bytes received but not taken yet, receiving one more chunk when
	// there are none: their count, 0 when the peer closed, or an error.
	// _Consume takes them.
	ssize_t _Peek(const char** data);
	void _Consume(size_t length);
	// Forgets the bytes received but not taken.
	void _DiscardInput();
	bool _IsConnected() const { return !fClosed; }
	// The status target's address (invalid without one).
	const BMessenger& _StatusMessenger() const { return fStatusMessenger; }

	int32 fProtocolKind = -1;
	uint16 fPort = 0;
	BString fHost;
	BString fReply;

private:
	// Receives one chunk (up to 8192 bytes) after the pending input.
	ssize_t _ReceiveChunk();
	bool _SendAll(const char* data, size_t length);
	void _SendStatus(BMessage* message);

	BHandler* fStatusTarget;
	BMessenger fStatusMessenger;
	std::unique_ptr<char[]> fBuffer;  // kReceiveSize bytes plus a NUL; freed by Quit
	int32 fLastReceived = 0;
	int32 fBytesSent = 0;
	std::string fInput;      // received, from fInputStart on not yet taken
	size_t fInputStart = 0;
	bool fQuit = false;
	bool fClosed = false;
	BNetEndpoint fEndpoint;
	BNetAddress fAddress;

	static const size_t kReceiveSize = 8192;
};
