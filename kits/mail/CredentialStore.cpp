#include "CredentialStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <libsecret/secret.h>

namespace {

// No call may hold its caller longer than this, whatever the service does.
const std::chrono::seconds kCallLimit(10);

SecretSchema
make_schema()
{
	SecretSchema schema;
	memset(&schema, 0, sizeof(schema));
	schema.name = "org.quillbrook.AccountPassword";
	schema.flags = SECRET_SCHEMA_NONE;
	schema.attributes[0].name = "account-id";
	schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
	return schema;
}

const SecretSchema kSchema = make_schema();

// Cancels the call's GCancellable when the call runs past its limit: a
// service that waits on a prompt nobody can answer must not hang us.
class Deadline {
public:
	Deadline()
		:
		fCancellable(g_cancellable_new()),
		fThread([this] {
			std::unique_lock<std::mutex> lock(fMutex);
			if (!fCondition.wait_for(lock, kCallLimit, [this] { return fDone; })) {
				fExpired = true;
				g_cancellable_cancel(fCancellable);
			}
		})
	{
	}

	~Deadline()
	{
		{
			std::lock_guard<std::mutex> lock(fMutex);
			fDone = true;
		}
		fCondition.notify_all();
		fThread.join();
		g_object_unref(fCancellable);
	}

	GCancellable* Cancellable() const { return fCancellable; }

	bool Expired()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fExpired;
	}

private:
	GCancellable* fCancellable;
	std::mutex fMutex;
	std::condition_variable fCondition;
	bool fDone = false;     // guarded by fMutex
	bool fExpired = false;  // guarded by fMutex
	std::thread fThread;
};

std::atomic<bool> sReported{false};

// Says once per run why passwords cannot be kept; the reason never holds a
// password, only what the service or the bus answered.
status_t
report(status_t status, const char* reason)
{
	if (status == B_NOT_SUPPORTED || status == B_NOT_ALLOWED || status == B_TIMED_OUT) {
		if (!sReported.exchange(true)) {
			fprintf(stderr, "Quillbrook: passwords cannot be kept in the desktop's keyring: %s\n",
				reason);
		}
	}
	return status;
}

status_t
fail(GError* error, Deadline* deadline)
{
	status_t status = B_ERROR;
	if (deadline->Expired())
		status = B_TIMED_OUT;
	else if (error == nullptr)
		status = B_ERROR;
	else if (error->domain == G_IO_ERROR)
		status = B_NOT_SUPPORTED;  // no bus to talk to
	else if (error->domain == G_DBUS_ERROR) {
		switch (error->code) {
			case G_DBUS_ERROR_SERVICE_UNKNOWN:
			case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
			case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
			case G_DBUS_ERROR_SPAWN_FAILED:
			case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
			case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
			case G_DBUS_ERROR_NO_SERVER:
			case G_DBUS_ERROR_DISCONNECTED:
				status = B_NOT_SUPPORTED;
				break;
			case G_DBUS_ERROR_NO_REPLY:
			case G_DBUS_ERROR_TIMEOUT:
			case G_DBUS_ERROR_TIMED_OUT:
				status = B_TIMED_OUT;
				break;
			case G_DBUS_ERROR_UNKNOWN_OBJECT:
			case G_DBUS_ERROR_UNKNOWN_METHOD:
				status = B_NOT_ALLOWED;  // the collection is not there
				break;
			default:
				status = B_ERROR;
				break;
		}
	} else if (error->domain == SECRET_ERROR) {
		status = error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT
			? B_NOT_ALLOWED : B_ERROR;
	}
	std::string reason = error != nullptr && error->message != nullptr ? error->message
		: status == B_TIMED_OUT ? "the Secret Service did not answer" : "unknown failure";
	if (error != nullptr)
		g_error_free(error);
	return report(status, reason.c_str());
}

// GDBus starts a bus of its own (and leaves it running) when none is set up
// and a display is: never let it, a missing bus just means no service.
bool
session_bus_configured()
{
	const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != nullptr && address[0] != '\0')
		return true;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] == '\0')
		return false;
	std::string socket = std::string(runtime) + "/bus";
	struct stat st;
	return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool
plausible_id(const char* id)
{
	return id != nullptr && id[0] != '\0' && strlen(id) < 256;
}

// The service, or null with the failure already turned into *status.
SecretService*
connect(Deadline* deadline, status_t* status)
{
	if (!session_bus_configured()) {
		*status = report(B_NOT_SUPPORTED, "no session bus is set up");
		return nullptr;
	}
	GError* error = nullptr;
	SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION,
		deadline->Cancellable(), &error);
	if (service == nullptr)
		*status = fail(error, deadline);
	return service;
}

// The unlocked items stored under the id. Nothing is unlocked on the way, as
// that could ask for the keyring's password.
GList*
search(SecretService* service, const char* id, bool loadSecrets, Deadline* deadline,
	status_t* status)
{
	GHashTable* attributes = secret_attributes_build(&kSchema, "account-id", id, nullptr);
	GError* error = nullptr;
	int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
	GList* items = secret_service_search_sync(service, &kSchema, attributes,
		(SecretSearchFlags)flags, deadline->Cancellable(), &error);
	g_hash_table_unref(attributes);
	if (error != nullptr) {
		*status = fail(error, deadline);
		return nullptr;
	}
	*status = B_OK;
	return items;
}

}  // namespace

status_t
store_credential(const char* id, const char* label, const char* secret)
{
	if (!plausible_id(id) || label == nullptr || secret == nullptr)
		return B_BAD_VALUE;
	Deadline deadline;
	status_t status = B_OK;
	SecretService* service = connect(&deadline, &status);
	if (service == nullptr)
		return status;

	// Storing into a locked collection, or into none, makes the service ask
	// for a password; refuse instead.
	GError* error = nullptr;
	SecretCollection* collection = secret_collection_for_alias_sync(service,
		SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.Cancellable(), &error);
	if (collection == nullptr) {
		g_object_unref(service);
		if (error != nullptr)
			return fail(error, &deadline);
		return report(B_NOT_ALLOWED, "the keyring has no default collection");
	}
	bool locked = secret_collection_get_locked(collection);
	g_object_unref(collection);
	if (locked) {
		g_object_unref(service);
		return report(B_NOT_ALLOWED, "the default keyring is locked");
	}

	gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label,
		secret, deadline.Cancellable(), &error, "account-id", id, nullptr);
	g_object_unref(service);
	if (!stored)
		return fail(error, &deadline);
	return B_OK;
}

status_t
find_credential(const char* id, BString* secret)
{
	if (!plausible_id(id) || secret == nullptr)
		return B_BAD_VALUE;
	Deadline deadline;
	status_t status = B_OK;
	SecretService* service = connect(&deadline, &status);
	if (service == nullptr)
		return status;
	GList* items = search(service, id, true, &deadline, &status);
	g_object_unref(service);
	if (status != B_OK)
		return status;

	status = B_ENTRY_NOT_FOUND;
	for (GList* item = items; item != nullptr; item = item->next) {
		SecretItem* found = SECRET_ITEM(item->data);
		if (secret_item_get_locked(found)) {
			if (status == B_ENTRY_NOT_FOUND)
				status = B_NOT_ALLOWED;
			continue;
		}
		SecretValue* value = secret_item_get_secret(found);
		if (value == nullptr)
			continue;
		gsize length = 0;
		const gchar* bytes = secret_value_get(value, &length);
		secret->SetTo(bytes != nullptr ? bytes : "", bytes != nullptr ? (int32)length : 0);
		secret_value_unref(value);
		status = B_OK;
		break;
	}
	g_list_free_full(items, g_object_unref);
	return status;
}

status_t
remove_credential(const char* id)
{
	if (!plausible_id(id))
		return B_BAD_VALUE;
	Deadline deadline;
	status_t status = B_OK;
	SecretService* service = connect(&deadline, &status);
	if (service == nullptr)
		return status;
	GList* items = search(service, id, false, &deadline, &status);
	g_object_unref(service);
	if (status != B_OK)
		return status;

	for (GList* item = items; item != nullptr; item = item->next) {
		SecretItem* found = SECRET_ITEM(item->data);
		if (secret_item_get_locked(found)) {
			status = report(B_NOT_ALLOWED, "the default keyring is locked");
			continue;
		}
		GError* error = nullptr;
		if (!secret_item_delete_sync(found, deadline.Cancellable(), &error))
			status = fail(error, &deadline);
	}
	g_list_free_full(items, g_object_unref);
	return status;
}

void
BPrivate::reset_credential_reports_for_tests()
{
	sReported = false;
}

void
wipe_secret(BString* secret)
{
	int32 length = secret->Length();
	if (length > 0) {
		char* bytes = secret->LockBuffer(length);
		explicit_bzero(bytes, length);
		secret->UnlockBuffer(0);
	}
}
