/*
 * Carries the socket work shared by the mail protocol clients: connecting, sending commands,
 * cutting the received bytes into lines and reporting progress. Chunks from the endpoint are
 * appended to fInput, and fInputStart marks how far they have been taken; _ReadLine, _Peek and
 * _Consume work on that pair. _SendString drops pending input, sends, reads one line into fReply
 * and lets _StatusOk judge it by fProtocolKind. That kind, fHost and fPort must therefore be set
 * before _OpenConnection. Progress goes as messages to the status target, apart from the protocol
 * exchange.
 */
#include "CNetworkConnection.h"

#include <cstdio>
#include <cstring>

#include "Alert.h"
#include "Application.h"
#include "Autolock.h"
#include "Handler.h"
#include "Message.h"
#include "TransportDefs.h"
#include "Utilities.h"

CNetworkConnection::CNetworkConnection(const char* name, BHandler* statusTarget)
	: BLooper(name, B_NORMAL_PRIORITY, 100),
	  fStatusTarget(statusTarget),
	  fStatusMessenger(),
	  fEndpoint(SOCK_STREAM)
{
	// The creating thread holds the looper's lock until Run.
	if (statusTarget != nullptr && statusTarget->Looper() != nullptr)
		fStatusMessenger = BMessenger(statusTarget);
	// The extra byte holds the NUL that _ReceiveChunk puts behind a full chunk of 8192 bytes.
	fBuffer.reset(new char[kReceiveSize + 1]);
	memset(fBuffer.get(), 0, kReceiveSize + 1);
	fLastReceived = 0;
	fBytesSent = 0;
	fReply = "";
	fQuit = false;
	fClosed = false;
	Run();
}

CNetworkConnection::~CNetworkConnection()
{
	// Covers an object deleted without Quit; after Quit or CloseNetworkConnection the endpoint is
	// already closed.
	if (!fQuit && !fClosed)
		fEndpoint.Close();
}

void
CNetworkConnection::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void
CNetworkConnection::Quit()
{
	if (!fClosed) {
		fEndpoint.Close();
		fClosed = true;
	}
	// The buffers are released without a lock, so a thread using the connection must be finished
	// with it by now. Later calls find fBuffer null and return an error.
	fBuffer.reset();
	fInput.clear();
	fInputStart = 0;
	fQuit = true;
	// BLooper::Quit deletes the object, so the cleanup of its members has to come first.
	BLooper::Quit();
}

bool
CNetworkConnection::QuitRequested()
{
	return true;
}

// #pragma mark - Status

void
CNetworkConnection::_SendStatus(BMessage* message)
{
	if (fStatusTarget == nullptr || !fStatusMessenger.IsValid())
		return;
	// Waiting without a limit keeps a full queue from dropping a message. CJobView adds up the
	// MsgCount values, so a lost one would leave its count too low.
	fStatusMessenger.SendMessage(message, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
}

void
CNetworkConnection::UpdateStatus(const char* status, float amount, int32 count)
{
	BMessage message(MSG_JOB_PROGRESS);
	// With the field left out, CJobView keeps the server text it already shows.
	if (status != nullptr && status[0] != '\0')
		message.AddString("Status", status);
	message.AddFloat("Amount", amount);
	message.AddInt32("MsgCount", count);
	_SendStatus(&message);
}

void
CNetworkConnection::InitStatus(const char* status, float maxValue, int32 totalCount)
{
	BMessage message(MSG_JOB_INIT);
	message.AddString("Status", status != nullptr ? status : "");
	message.AddInt32("TotalCount", totalCount);
	message.AddFloat("MaxValue", maxValue);
	_SendStatus(&message);
}

void
CNetworkConnection::SetStatusMax(const char* status, float size)
{
	BMessage message(MSG_JOB_SET_MAX);
	message.AddString("Status", status != nullptr ? status : "");
	message.AddInt32("MessageSize", (int32)size);
	_SendStatus(&message);
}

BHandler*
CNetworkConnection::StatusTarget()
{
	return fStatusTarget;
}

void
CNetworkConnection::BufferReceived(char*, int64)
{
}

// #pragma mark - Connection

int32
CNetworkConnection::_OpenConnection()
{
	_DiscardInput();
	fReply = "";
	// The connection counts as closed until Connect succeeds, so _IsConnected is false after a
	// failure up to that point. A refused greeting comes later and leaves the endpoint open for
	// CloseNetworkConnection or Quit.
	fClosed = true;
	if (fAddress.SetTo(fHost.String(), fPort) != B_OK)
		return -1;
	if (fEndpoint.InitCheck() != B_OK)
		return -1;
	if (fEndpoint.Connect(fAddress) != B_OK)
		return -1;
	fClosed = false;
	if (_ReadLine(&fReply) != B_OK)
		return -1;
	return _StatusOk(fReply.String(), nullptr);
}

int32
CNetworkConnection::CloseNetworkConnection()
{
	fEndpoint.Close();
	fClosed = true;
	_DiscardInput();
	return 0;
}

bool
CNetworkConnection::_SendAll(const char* data, size_t length)
{
	fBytesSent = 0;
	// Send may take only part of the data. Of 10000 bytes, a first call that takes 8192 leaves
	// 1808 to be sent from offset 8192. fBytesSent keeps the partial count when a call fails.
	while ((uint32)fBytesSent < length) {
		int32 sent = fEndpoint.Send(data + fBytesSent, length - fBytesSent);
		if (sent <= 0)
			return false;
		fBytesSent += sent;
	}
	return true;
}

int32
CNetworkConnection::_SendString(const char* command, const char* expected)
{
	if (fBuffer == nullptr)
		return -1;
	memset(fBuffer.get(), 0, kReceiveSize);
	// Each command starts afresh: nothing a server sent unasked is taken for
	// the reply.
	_DiscardInput();
	fReply = "";
	if (command == nullptr || !_SendAll(command, strlen(command)))
		return -1;
	// Only the first line is read here. Further lines of the reply stay for the caller to take
	// with _ReadLine or _Peek before the next command discards them.
	if (_ReadLine(&fReply) != B_OK)
		return -1;
	return _StatusOk(fReply.String(), expected);
}

int32
CNetworkConnection::_SendNoRecv(const char* data, int32 length)
{
	if (data == nullptr)
		return 0;
	size_t size = length < 0 ? strlen(data) : (size_t)length;
	_SendAll(data, size);
	// A failed send shows only as a count below the requested size.
	return fBytesSent;
}

int32
CNetworkConnection::_StatusOk(const char* reply, const char*)
{
	if (reply == nullptr)
		return -1;
	// For POP3, "+OK 2 messages" gives 0 and "-ERR" gives -1. IMAP accepts any line at this point,
	// and a kind that was never set refuses all of them.
	switch (fProtocolKind) {
		case kPROTOCOL_POP3:
			return strincmp(reply, "+ok", 3) == 0 ? 0 : -1;
		case kPROTOCOL_IMAP4:
			return 0;
		case kPROTOCOL_SMTP:
			for (const char* code : {"220", "250", "354", "221"}) {
				if (strincmp(reply, code, 3) == 0)
					return 0;
			}
			return -1;
		default:
			return -1;
	}
}

void
CNetworkConnection::_Error(const char* text)
{
	_Alert(text, B_STOP_ALERT);
}

void
CNetworkConnection::_Alert(const char* text, int32 alertType)
{
	// Without an application there is no screen to ask on.
	if (be_app == nullptr) {
		printf("%s\n", text);
		return;
	}
	BAlert* alert = new BAlert("alert", text, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL,
		(alert_type)alertType);
	// Go without an invoker waits for the user and the alert then deletes itself, so it is not
	// freed here.
	alert->Go();
}

// #pragma mark - Reading

ssize_t
CNetworkConnection::_ReceiveChunk()
{
	if (fBuffer == nullptr)
		return B_NO_INIT;
	int32 received = fEndpoint.Receive(fBuffer.get(), kReceiveSize);
	fLastReceived = received;
	if (received <= 0)
		return received;
	fBuffer[received] = '\0';
	// Taken bytes are cut off only once they make up about half of the string, so a long run of
	// short lines does not move the rest each time.
	if (fInputStart > 0 && fInputStart >= fInput.size() / 2) {
		fInput.erase(0, fInputStart);
		fInputStart = 0;
	}
	fInput.append(fBuffer.get(), received);
	return received;
}

ssize_t
CNetworkConnection::_Peek(const char** data)
{
	// A new chunk is received only when nothing is pending. The returned pointer leads into fInput
	// and must not be used after the next _Consume, _DiscardInput or receive.
	if (fInputStart >= fInput.size()) {
		fInput.clear();
		fInputStart = 0;
		ssize_t received = _ReceiveChunk();
		if (received <= 0)
			return received;
	}
	*data = fInput.data() + fInputStart;
	return (ssize_t)(fInput.size() - fInputStart);
}

void
CNetworkConnection::_Consume(size_t length)
{
	fInputStart += length;
	// Taking everything resets both fields, so the string does not grow with bytes already used.
	if (fInputStart >= fInput.size()) {
		fInput.clear();
		fInputStart = 0;
	}
}

void
CNetworkConnection::_DiscardInput()
{
	fInput.clear();
	fInputStart = 0;
}

status_t
CNetworkConnection::_ReadLine(BString* line, size_t maxLength)
{
	size_t searched = fInputStart;
	for (;;) {
		size_t end = fInput.find('\n', searched);
		if (end != std::string::npos) {
			line->SetTo(fInput.data() + fInputStart, end + 1 - fInputStart);
			_Consume(end + 1 - fInputStart);
			return B_OK;
		}
		if (fInput.size() - fInputStart > maxLength)
			return B_BAD_DATA;
		// The next search starts where the new chunk begins, not at the start of the line. If 6000
		// of 9000 bytes were taken, _ReceiveChunk cuts them off and fInputStart drops to 0;
		// searched then goes from 9000 to 3000, the first new byte.
		searched = fInput.size();
		size_t start = fInputStart;
		ssize_t received = _ReceiveChunk();
		// A closed connection gives 0, which equals B_OK, so it is turned into an error; line
		// stays unchanged.
		if (received <= 0)
			return received == 0 ? B_IO_ERROR : (status_t)received;
		// The chunk may have moved the pending bytes to the front.
		searched -= start - fInputStart;
	}
}
