#include "MailSettings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "CredentialStore.h"
#include "Message.h"
#include "private/SettingsFile.h"

using namespace BPrivate;

// The settings file: a flattened message with "pop_account" (one message per
// account: the texts and numbers of mail_pop_account, never the password) and
// "smtp_host". The passwords are in the credential store.

namespace {

const char* kSettingsPath = "/boot/home/config/settings/Mail/mail_settings";

std::mutex sLock;
// Changes made without saving, which later reads see until the next save.
BMessage sPending;     // guarded by sLock
bool sHasPending = false;  // guarded by sLock

void
current_settings(BMessage* settings)
{
	if (sHasPending)
		*settings = sPending;
	else
		read_settings_file(kSettingsPath, settings);
}

status_t
keep_settings(const BMessage& settings, bool save)
{
	if (!save) {
		sPending = settings;
		sHasPending = true;
		return B_OK;
	}
	status_t status = write_settings_file(kSettingsPath, settings);
	if (status == B_OK) {
		sPending.MakeEmpty();
		sHasPending = false;
	}
	return status;
}

// Copies text into a field of size bytes, cut at a character boundary so
// that it fits with its NUL.
void
copy_field(char* field, size_t size, const char* text, size_t length)
{
	memset(field, 0, size);
	if (text == nullptr)
		return;
	if (length > size - 1) {
		length = size - 1;
		while (length > 0 && ((unsigned char)text[length] & 0xc0) == 0x80)
			length--;
	}
	memcpy(field, text, length);
}

void
copy_field(char* field, size_t size, const char* text)
{
	copy_field(field, size, text, text != nullptr ? strlen(text) : 0);
}

// A field's text, which may lack its NUL when the caller filled it.
BString
field_text(const char* field, size_t size)
{
	return BString(field, (int32)strnlen(field, size));
}

void
credential_id(int32 index, char* id, size_t size)
{
	if (index == 0)
		snprintf(id, size, "%s", B_SYSTEM_POP_CREDENTIAL_ID);
	else
		snprintf(id, size, "%s-%d", B_SYSTEM_POP_CREDENTIAL_ID, (int)index);
}

}  // namespace

status_t
get_pop_account(mail_pop_account* account, int32 index)
{
	if (account == nullptr || index < 0)
		return B_BAD_VALUE;
	memset(account, 0, sizeof(*account));

	BMessage settings;
	{
		std::lock_guard<std::mutex> lock(sLock);
		current_settings(&settings);
	}
	BMessage stored;
	if (settings.FindMessage("pop_account", index, &stored) != B_OK)
		return index == 0 ? B_OK : B_BAD_INDEX;

	copy_field(account->pop_name, sizeof(account->pop_name), stored.GetString("pop_name", ""));
	copy_field(account->pop_host, sizeof(account->pop_host), stored.GetString("pop_host", ""));
	copy_field(account->real_name, sizeof(account->real_name), stored.GetString("real_name", ""));
	copy_field(account->reply_to, sizeof(account->reply_to), stored.GetString("reply_to", ""));
	account->days = stored.GetInt32("days", 0);
	account->interval = stored.GetInt32("interval", 0);
	account->begin_time = stored.GetInt32("begin_time", 0);
	account->end_time = stored.GetInt32("end_time", 0);

	// Without a reachable keyring the password is empty: the caller asks for it.
	char id[64];
	credential_id(index, id, sizeof(id));
	BString password;
	if (find_credential(id, &password) == B_OK) {
		copy_field(account->pop_password, sizeof(account->pop_password), password.String(),
			password.Length());
	}
	wipe_secret(&password);
	return B_OK;
}

status_t
set_pop_account(const mail_pop_account* account, int32 index, bool save)
{
	if (account == nullptr || index < 0)
		return B_BAD_VALUE;

	status_t status;
	{
		std::lock_guard<std::mutex> lock(sLock);
		BMessage settings;
		current_settings(&settings);
		type_code type;
		int32 count = 0;
		if (settings.GetInfo("pop_account", &type, &count) != B_OK)
			count = 0;
		if (index > count)
			return B_BAD_INDEX;

		BMessage stored;
		stored.AddString("pop_name", field_text(account->pop_name, sizeof(account->pop_name)));
		stored.AddString("pop_host", field_text(account->pop_host, sizeof(account->pop_host)));
		stored.AddString("real_name", field_text(account->real_name, sizeof(account->real_name)));
		stored.AddString("reply_to", field_text(account->reply_to, sizeof(account->reply_to)));
		stored.AddInt32("days", account->days);
		stored.AddInt32("interval", account->interval);
		stored.AddInt32("begin_time", account->begin_time);
		stored.AddInt32("end_time", account->end_time);
		if (index < count)
			status = settings.ReplaceMessage("pop_account", index, &stored);
		else
			status = settings.AddMessage("pop_account", &stored);
		if (status == B_OK)
			status = keep_settings(settings, save);
	}
	if (status != B_OK)
		return status;

	char id[64];
	credential_id(index, id, sizeof(id));
	BString password = field_text(account->pop_password, sizeof(account->pop_password));
	if (password.IsEmpty()) {
		status = remove_credential(id);
		// Without a keyring nothing can be stored there to remove.
		if (status == B_NOT_SUPPORTED)
			status = B_OK;
	} else
		status = store_credential(id, "Quillbrook: system mail account", password.String());
	wipe_secret(&password);
	return status;
}

status_t
get_smtp_host(char* buffer)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	BMessage settings;
	{
		std::lock_guard<std::mutex> lock(sLock);
		current_settings(&settings);
	}
	copy_field(buffer, B_MAX_HOST_NAME_LENGTH, settings.GetString("smtp_host", ""));
	return B_OK;
}

status_t
set_smtp_host(const char* host, bool save)
{
	if (host == nullptr)
		return B_BAD_VALUE;
	char cut[B_MAX_HOST_NAME_LENGTH];
	copy_field(cut, sizeof(cut), host);

	std::lock_guard<std::mutex> lock(sLock);
	BMessage settings;
	current_settings(&settings);
	status_t status = settings.ReplaceString("smtp_host", cut);
	if (status != B_OK)
		status = settings.AddString("smtp_host", cut);
	if (status != B_OK)
		return status;
	return keep_settings(settings, save);
}
