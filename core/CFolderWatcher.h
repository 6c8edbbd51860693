#pragma once

#include <set>
#include <string>
#include <vector>

#include "EntryRef.h"
#include "Looper.h"
#include "Message.h"
#include "NodeRef.h"
#include "OS.h"
#include "String.h"

class BDirectory;
class BEntry;

// The folder tree: every mail folder below "/boot/home/mail" (depth first,
// each folder followed by its subfolders), the virtual folders and the IMAP
// accounts. The tree is built at start-up on a thread of its own, reusing
// "Folders.cache" so that only folders whose time changed are scanned again,
// and kept current through node monitoring. Each new version goes to the
// application as MSG_FOLDER_LIST_CHANGED; the cache is written after every
// change and at quit.
class CFolderWatcher : public BLooper {
public:
	// Reads "Folders.cache" (creating it when missing) and starts the looper.
	explicit CFolderWatcher(const char* name);
	~CFolderWatcher() override;

	void MessageReceived(BMessage* message) override;
	thread_id Run() override;
	// Stops all node monitoring, writes the cache and quits. Called locked.
	void Quit() override;
	bool QuitRequested() override;

	// Starts the "Init_Folder_List" thread that builds the tree and sends it.
	void InitList();
	// A copy of the folder list message; waits while the start-up build runs.
	void GetFolderList(BMessage* out);

private:
	// One entry of a group of the folder list message.
	struct Folder {
		entry_ref ref;
		int32 level = 0;
		int32 time = 0;
		BString path;
		node_ref node;
	};
	typedef std::vector<Folder> FolderList;

	static status_t _tInitList(void* data);
	void _BuildList();

	// All of these run with fListLock held.
	void _RecurseDirectories(BDirectory* directory, int32 level, FolderList* list,
		bool includeSelf);
	void AddMailFolder(const entry_ref& ref, bool withSubtree, const FolderList* subtree);
	bool RemoveMailFolder(node_ref node, bool collect, FolderList* collected);
	void MailFolderMoved(const entry_ref& from, const entry_ref& to, bool sameDirectory);
	void UpdateVirtualFolders();
	void UpdateImapServers();
	void SaveToFile();
	void Monitor(const node_ref& node, bool on);
	int32 GetIndexLevel(const char* path) const;
	// Whether the mail folder list holds the folder.
	bool IsInArchive(const node_ref& node) const;
	void _HandleNodeMonitor(BMessage* message);
	void _BuildMessage(BMessage* message) const;
	void _ReadCache();

	static bool _SameRefs(const FolderList& a, const FolderList& b);
	static bool _MakeFolder(const entry_ref& ref, int32 level, Folder* folder);
	static bool _MakeFolder(const BEntry& entry, int32 level, Folder* folder);
	static void _AddGroup(BMessage* message, const char* prefix, const char* refName,
		const FolderList& group);
	static void _ReadGroup(const BMessage& message, const char* prefix, const char* refName,
		FolderList* group);
	void _ListSettingsEntries(const char* folderPath, bool (*accept)(const entry_ref&),
		FolderList* group);

	// The folder list, guarded by fListLock: a semaphore rather than a
	// BLocker because InitList takes it and the start-up thread gives it
	// back, so node-monitor updates and readers wait for the first build.
	sem_id fListLock = -1;
	FolderList fMailFolders;     // "DestRef", "FolderLevel", ...
	FolderList fVirtualFolders;  // "VirtualRef", "VirtualLevel", ...
	FolderList fImapAccounts;    // "ImapRef", "ImapLevel", ...

	// "Folders.cache" as read at construction, never changed afterwards.
	FolderList fCacheFolders;
	std::set<std::string> fCachePaths;
	int32 fCacheTime = 0;  // when it was written, in seconds
	bool fNewCache = false;
	// Folders known from the cache are skipped only while the start-up build
	// runs: later a folder moved back in is scanned with all its subfolders.
	bool fBuilding = false;

	thread_id fInitThread = -1;
};
