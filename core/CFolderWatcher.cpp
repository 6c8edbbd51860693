/*
 * Keeps a flat list of the mail folder tree, with lists of virtual folders and IMAP accounts, and
 * sends them to the application as one message. The constructor reads the cache, InitList builds
 * the lists from it or from a full scan in a thread, and node monitor messages then patch them.
 * The semaphore fListLock guards the lists and passes between methods: some take it and leave its
 * release to another. A folder stands before its subfolders, so its subtree is the run of entries
 * after it with a higher level; each insertion and removal relies on that order.
 */
#include "CFolderWatcher.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "Application.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "NodeMonitor.h"
#include "Path.h"
#include "SafeFile.h"
#include "Utilities.h"

namespace {

// A cache larger than this is not ours.
const off_t kMaxCacheSize = 64 * 1024 * 1024;
const int32 kPortCapacity = 100;

// A node that cannot be opened or has no type counts as not matching; found is read only after
// GetType has filled it.
bool
has_type(const entry_ref& ref, const char* type)
{
	BNode node(&ref);
	BNodeInfo info(&node);
	char found[B_MIME_TYPE_LENGTH];
	return node.InitCheck() == B_OK && info.InitCheck() == B_OK && info.GetType(found) == B_OK
		&& strcasecmp(found, type) == 0;
}

bool
is_virtual_folder(const entry_ref& ref)
{
	return has_type(ref, kVIRTUAL_FOLDER_MIME);
}

bool
is_imap_account(const entry_ref& ref)
{
	return has_type(ref, kMAIL_ACCOUNT_MIME) && ReadInt32Attribute(ref, "META:server_type") == 1;
}

// Whether path lies in the mail tree: the mail folder itself or below it, but
// not a sibling whose name merely begins the same ("/boot/home/mailbox").
bool
in_mail_tree(const char* path)
{
	// The character after the prefix is looked at only once the prefix has matched, so the index
	// stays within the string.
	size_t length = strlen(MAIL_DIR_PATH);
	return strncmp(path, MAIL_DIR_PATH, length) == 0
		&& (path[length] == '\0' || path[length] == '/');
}

}  // namespace

CFolderWatcher::CFolderWatcher(const char* name)
	: BLooper(name, B_LOW_PRIORITY, kPortCapacity)
{
	// A semaphore has no owning thread, which lets InitList take it and the build thread give it
	// back. It is not recursive either: a method that acquires it while its caller holds it blocks
	// for good.
	fListLock = create_sem(1, "folder list");
	// The cache is read before the looper runs, so no message can meet half-read cache data.
	_ReadCache();
	Run();
}

CFolderWatcher::~CFolderWatcher()
{
	delete_sem(fListLock);
}

thread_id
CFolderWatcher::Run()
{
	return BLooper::Run();
}

bool
CFolderWatcher::QuitRequested()
{
	return true;
}

void
CFolderWatcher::Quit()
{
	// The start-up build holds the list until it is done; wait for it.
	acquire_sem(fListLock);
	// Watching ends before the save, and the save happens under the lock because it walks the
	// folder list and updates its times.
	stop_watching(BMessenger(this));
	SaveToFile();
	release_sem(fListLock);
	// The build thread may still be sending its list after giving up the lock. It uses this
	// object, which BLooper::Quit deletes, so it has to end first.
	if (fInitThread >= 0) {
		status_t result;
		wait_for_thread(fInitThread, &result);
		fInitThread = -1;
	}
	BLooper::Quit();
}

void
CFolderWatcher::_ReadCache()
{
	BFile file(PREF_FOLDERS_CACHE_PATH, B_READ_WRITE);
	// On a first run an empty cache file is made, and fNewCache sends _BuildList to the full scan.
	if (file.InitCheck() == B_ENTRY_NOT_FOUND) {
		BFile created(PREF_FOLDERS_CACHE_PATH, B_READ_WRITE | B_CREATE_FILE);
		fNewCache = true;
		return;
	}
	if (file.InitCheck() != B_OK)
		return;
	// A cache that cannot be read is no cache at all: the tree is scanned in
	// full, since an empty start-up cache would otherwise show no folders
	// and watch none, for good.
	off_t size = 0;
	BMessage cache;
	bool read = false;
	// An empty file, such as the one made on a first run and never filled, counts as unreadable
	// and leads to a new scan. The size limit keeps a damaged or foreign file from claiming a huge
	// buffer.
	if (file.GetSize(&size) == B_OK && size > 0 && size <= kMaxCacheSize) {
		std::string data((size_t)size, '\0');
		ssize_t bytes = file.ReadAt(0, data.data(), (size_t)size);
		read = bytes > 0 && cache.Unflatten(data.data(), bytes) == B_OK;
	}
	if (!read) {
		printf("Folders.cache cannot be read; the folder tree is scanned again.\n");
		fNewCache = true;
		return;
	}
	time_t written = 0;
	if (file.GetModificationTime(&written) == B_OK)
		fCacheTime = (int32)written;
	// The file also holds the virtual folders and accounts, but those are listed afresh at each
	// start, so just the mail folders are read back.
	_ReadGroup(cache, "Folder", "DestRef", &fCacheFolders);
	for (const Folder& folder : fCacheFolders)
		fCachePaths.insert(folder.path.String());
}

void
CFolderWatcher::InitList()
{
	// Taken before the thread starts, so a GetFolderList call made after InitList waits for the
	// finished list rather than getting an empty one.
	acquire_sem(fListLock);
	fInitThread = spawn_thread(_tInitList, "Init_Folder_List", B_LOW_PRIORITY, this);
	// If no thread can be started, the build runs in the caller and releases the lock in the same
	// way. The id is reset so that Quit has nothing to wait for.
	if (fInitThread < 0 || resume_thread(fInitThread) != B_OK) {
		fInitThread = -1;
		_tInitList(this);
	}
}

status_t
CFolderWatcher::_tInitList(void* data)
{
	static_cast<CFolderWatcher*>(data)->_BuildList();
	return B_OK;
}

void
CFolderWatcher::_BuildList()
{
	// Called with fListLock taken by InitList; gives it back when done.
	fMailFolders.clear();
	fVirtualFolders.clear();
	fImapAccounts.clear();
	bool onlyVirtual = false;
	// Without preferences or without the setting, the mail folders are listed as usual.
	if (gPreferences != nullptr && gPreferences->FindBool(PREF_ONLY_VIRTUAL_FOLDERS, &onlyVirtual)
		!= B_OK)
		onlyVirtual = false;

	// While this is set, _RecurseDirectories passes over cached paths. It must be off afterwards:
	// the path set is not kept up to date, so a folder deleted and made again under a cached path
	// would be missed.
	fBuilding = true;
	// With only virtual folders wanted and no usable cache, the loop runs over an empty list and
	// the tree is not scanned at all.
	if (!fNewCache || onlyVirtual) {
		for (const Folder& cached : fCacheFolders) {
			BEntry entry(&cached.ref);
			Folder folder;
			if (entry.InitCheck() != B_OK || !entry.Exists()
				|| !_MakeFolder(entry, cached.level, &folder))
				continue;
			// A ref names its parent by node, so it survives a rename of the parent. If /mail/A
			// became /mail/B, the entry for A is gone and that for A/C resolves to /mail/B/C; both
			// are dropped, and the scan of the changed /mail finds them under their new paths.
			if (strcmp(folder.path.String(), cached.path.String()) != 0) {
				printf("Path not valid:\n%s\n%s\n", cached.path.String(), folder.path.String());
				continue;
			}
			fMailFolders.push_back(folder);
			// Watching starts before the subfolders are read, so a folder made during the scan is
			// reported; AddMailFolder ignores it if the scan found it too.
			Monitor(folder.node, true);
			// Times are whole seconds: a folder changed in the second the cache
			// was written may have changed after that.
			if (folder.time != cached.time || cached.time >= fCacheTime) {
				// A folder's time changes when its direct entries do, so an unchanged one has no
				// new subfolders, and deeper changes show at their own entries. With a cache
				// written at second 1000, an unchanged folder from 999 is skipped, while one from
				// 1000 is scanned.
				BDirectory directory(&cached.ref);
				if (directory.InitCheck() == B_OK)
					_RecurseDirectories(&directory, cached.level + 1, &fMailFolders, false);
			}
		}
	} else {
		// The mail folder itself becomes the first entry, at level 0, and its direct subfolders
		// get level 1.
		BDirectory mail(MAIL_DIR_PATH);
		if (mail.InitCheck() == B_OK)
			_RecurseDirectories(&mail, 0, &fMailFolders, true);
	}
	fBuilding = false;

	UpdateVirtualFolders();
	UpdateImapServers();
	BEntry virtualFolders(PREF_VIRTUAL_FOLDERS_PATH);
	node_ref node;
	if (virtualFolders.GetNodeRef(&node) == B_OK)
		Monitor(node, true);

	// The cache is written at the next change or at quit, not here.
	BMessage list;
	// The message is built under the lock but sent after it is released, so a full queue at the
	// application cannot keep others from the list.
	_BuildMessage(&list);
	release_sem(fListLock);
	be_app_messenger.SendMessage(&list);
}

bool
CFolderWatcher::_MakeFolder(const entry_ref& ref, int32 level, Folder* folder)
{
	BEntry entry(&ref);
	return _MakeFolder(entry, level, folder);
}

// Reads ref, path, time and node from the file system as they are now; the level is the caller's
// to know. On failure it returns false and leaves the folder untouched.
bool
CFolderWatcher::_MakeFolder(const BEntry& entry, int32 level, Folder* folder)
{
	entry_ref ref;
	BPath path(&entry);
	struct stat st;
	if (entry.InitCheck() != B_OK || entry.GetRef(&ref) != B_OK || path.InitCheck() != B_OK
		|| entry.GetStat(&st) != B_OK)
		return false;
	time_t when = st.st_mtime;
	node_ref node((int32)st.st_dev, (int64)st.st_ino);
	folder->ref = ref;
	folder->level = level;
	folder->time = (int32)when;
	folder->path = path.Path();
	folder->node = node;
	return true;
}

// With includeSelf the level is that of the directory itself, otherwise that of its subfolders.
// New entries go to the end of the list, so a caller adding in the middle has to collect them in a
// list of its own.
void
CFolderWatcher::_RecurseDirectories(BDirectory* directory, int32 level, FolderList* list,
	bool includeSelf)
{
	if (includeSelf) {
		BEntry self;
		Folder folder;
		if (directory->GetEntry(&self) != B_OK || !_MakeFolder(self, level, &folder))
			return;
		list->push_back(folder);
		Monitor(folder.node, true);
		level++;
	}
	directory->Rewind();
	BEntry entry;
	while (directory->GetNextEntry(&entry) == B_OK) {
		Folder folder;
		if (!entry.IsDirectory() || !_MakeFolder(entry, level, &folder))
			continue;
		// At start-up a cached folder comes from its own cache entry.
		if (fBuilding && fCachePaths.count(folder.path.String()) > 0)
			continue;
		// The folder goes in before its subfolders, which gives the order that the subtree
		// searches depend on.
		list->push_back(folder);
		Monitor(folder.node, true);
		// A folder without subfolders adds nothing, so it needs no check first.
		BDirectory subfolder(&folder.ref);
		if (subfolder.InitCheck() == B_OK)
			_RecurseDirectories(&subfolder, level + 1, list, false);
	}
}

// Turning it off ends each kind of watch this looper has on the node.
void
CFolderWatcher::Monitor(const node_ref& node, bool on)
{
	watch_node(&node, on ? B_WATCH_DIRECTORY : B_STOP_WATCHING, BMessenger(this));
}

// Compares nodes rather than names, so a folder is still found after a rename. The caller holds
// fListLock.
bool
CFolderWatcher::IsInArchive(const node_ref& node) const
{
	for (const Folder& folder : fMailFolders) {
		if (folder.node == node)
			return true;
	}
	return false;
}

// Gives the level for entries directly inside path, not that of path itself: 1 for the mail folder
// at level 0. An unknown path also gives 1.
int32
CFolderWatcher::GetIndexLevel(const char* path) const
{
	for (const Folder& folder : fMailFolders) {
		if (strcmp(folder.path.String(), path) == 0)
			return folder.level + 1;
	}
	return 1;
}

// Adds a folder behind its parent's entry, with the subtree collected by RemoveMailFolder if there
// is one. A folder that has vanished, or whose parent is not listed, is ignored; MailFolderMoved
// relies on this for folders leaving the tree.
void
CFolderWatcher::AddMailFolder(const entry_ref& ref, bool withSubtree, const FolderList* subtree)
{
	BEntry entry(&ref);
	BEntry parent;
	node_ref parentNode;
	if (entry.InitCheck() != B_OK || !entry.Exists() || entry.GetParent(&parent) != B_OK
		|| parent.GetNodeRef(&parentNode) != B_OK)
		return;
	size_t index = 0;
	while (index < fMailFolders.size() && fMailFolders[index].node != parentNode)
		index++;
	if (index == fMailFolders.size())
		return;
	Folder folder;
	if (!_MakeFolder(ref, fMailFolders[index].level + 1, &folder))
		return;
	// A folder made while the start-up scan ran may be reported as well.
	if (IsInArchive(folder.node))
		return;

	FolderList inserted{folder};
	if (withSubtree && subtree != nullptr && !subtree->empty()) {
		// The first collected entry is a direct subfolder of the moved folder, so its level shows
		// the old depth. A folder going from level 3 to 1 has subfolders at 4; the shift is 1 + 1
		// - 4 = -2, which puts them at 2.
		int32 shift = folder.level + 1 - subtree->front().level;
		for (Folder moved : *subtree) {
			moved.level += shift;
			// The refs below the moved folder stay valid because they name their parents by node,
			// so the new paths can be had from them.
			BPath path(&moved.ref);
			moved.path = path.InitCheck() == B_OK ? path.Path() : "";
			inserted.push_back(moved);
		}
	}
	// Right behind the parent is valid whatever other subfolders it has, since no existing run of
	// entries is split.
	fMailFolders.insert(fMailFolders.begin() + (ptrdiff_t)index + 1, inserted.begin(),
		inserted.end());
	// The subtree needs no new watches: RemoveMailFolder stopped just the one of the folder
	// itself.
	Monitor(folder.node, true);
}

// Removes the folder with its subtree, or else a virtual folder with that node, and returns
// whether anything was found. The collected list gets the subfolders but not the folder itself.
bool
CFolderWatcher::RemoveMailFolder(node_ref node, bool collect, FolderList* collected)
{
	bool removed = false;
	for (size_t i = 0; i < fMailFolders.size(); i++) {
		if (fMailFolders[i].node != node)
			continue;
		size_t end = i + 1;
		// The subtree ends at the first entry that is not deeper. In levels 1, 2, 3, 2, 1 removing
		// the first takes four entries and leaves the last.
		while (end < fMailFolders.size() && fMailFolders[end].level > fMailFolders[i].level) {
			if (collect && collected != nullptr)
				collected->push_back(fMailFolders[end]);
			end++;
		}
		fMailFolders.erase(fMailFolders.begin() + (ptrdiff_t)i,
			fMailFolders.begin() + (ptrdiff_t)end);
		removed = true;
		break;
	}
	if (!removed) {
		for (auto it = fVirtualFolders.begin(); it != fVirtualFolders.end(); ++it) {
			if (it->node == node) {
				fVirtualFolders.erase(it);
				removed = true;
				break;
			}
		}
	}
	Monitor(node, false);
	return removed;
}

void
CFolderWatcher::MailFolderMoved(const entry_ref& from, const entry_ref& to, bool sameDirectory)
{
	BEntry entry(&to);
	node_ref node;
	if (entry.InitCheck() != B_OK || !entry.Exists() || entry.GetNodeRef(&node) != B_OK)
		return;

	if (sameDirectory) {
		// A new name: the folder keeps its place, its subtree its new paths.
		for (size_t i = 0; i < fMailFolders.size(); i++) {
			if (fMailFolders[i].node != node)
				continue;
			BPath newPath(&entry);
			time_t when = 0;
			if (newPath.InitCheck() != B_OK)
				return;
			entry.GetModificationTime(&when);
			// The old path is saved before it is overwritten below. The closing slash makes the
			// match end at a whole name, and /mail/old/x becomes /mail/new/x. The refs of the
			// subfolders need no change, as their parents keep their nodes.
			std::string oldPrefix = std::string(fMailFolders[i].path.String()) + "/";
			fMailFolders[i].ref = to;
			fMailFolders[i].time = (int32)when;
			fMailFolders[i].path = newPath.Path();
			std::string newPrefix = std::string(newPath.Path()) + "/";
			for (size_t j = i + 1;
				j < fMailFolders.size() && fMailFolders[j].level > fMailFolders[i].level; j++) {
				const char* path = fMailFolders[j].path.String();
				if (strncmp(path, oldPrefix.c_str(), oldPrefix.size()) == 0)
					fMailFolders[j].path = (newPrefix + (path + oldPrefix.size())).c_str();
			}
			return;
		}
		return;
	}

	// Here the folder has changed its parent, so its level may differ and it has to be taken out
	// and put in again.
	BPath fromPath(&from);
	if (fromPath.InitCheck() == B_OK && in_mail_tree(fromPath.Path())) {
		// Within the tree the subtree moves with it; out of it (into the
		// Trash, say) it finds no parent entry and leaves the list.
		FolderList collected;
		if (!RemoveMailFolder(node, true, &collected))
			return;
		AddMailFolder(to, true, &collected);
		if (!IsInArchive(node)) {
			// The removal stopped the watch on the folder alone; those on its subfolders have to
			// be ended one by one.
			for (const Folder& folder : collected)
				Monitor(folder.node, false);
		}
		return;
	}

	// In from outside the tree: the folder and all it holds, after the entry
	// of its new parent. A folder moved anywhere else is not a mail folder.
	BPath newPath(&entry);
	BPath parentPath;
	if (newPath.InitCheck() != B_OK || newPath.GetParent(&parentPath) != B_OK
		|| IsInArchive(node))
		return;
	size_t index = 0;
	while (index < fMailFolders.size()
		&& strcmp(fMailFolders[index].path.String(), parentPath.Path()) != 0)
		index++;
	if (index == fMailFolders.size())
		return;
	int32 level = GetIndexLevel(parentPath.Path());
	FolderList inserted;
	BDirectory directory(&to);
	if (directory.InitCheck() != B_OK)
		return;
	// This scan also starts the watches and numbers the levels from the new parent, so the result
	// can go into the list as it is.
	_RecurseDirectories(&directory, level, &inserted, true);
	fMailFolders.insert(fMailFolders.begin() + (ptrdiff_t)index + 1, inserted.begin(),
		inserted.end());
}

// Rebuilds the group from nothing, so a settings folder that is missing or cannot be read leaves
// it empty. Files the filter rejects are passed over, and the level is always 1 because these
// lists have no depth.
void
CFolderWatcher::_ListSettingsEntries(const char* folderPath, bool (*accept)(const entry_ref&),
	FolderList* group)
{
	group->clear();
	BDirectory folder(folderPath);
	if (folder.InitCheck() != B_OK)
		return;
	BEntry entry;
	while (folder.GetNextEntry(&entry) == B_OK) {
		entry_ref ref;
		Folder item;
		if (!entry.IsFile() || entry.GetRef(&ref) != B_OK || !accept(ref)
			|| !_MakeFolder(ref, 1, &item))
			continue;
		group->push_back(item);
	}
}

// The order counts as well: the same files listed in another order are reported as a change, which
// costs one extra save and message.
bool
CFolderWatcher::_SameRefs(const FolderList& a, const FolderList& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].ref != b[i].ref)
			return false;
	}
	return true;
}

void
CFolderWatcher::UpdateVirtualFolders()
{
	_ListSettingsEntries(PREF_VIRTUAL_FOLDERS_PATH, is_virtual_folder, &fVirtualFolders);
}

void
CFolderWatcher::UpdateImapServers()
{
	_ListSettingsEntries(PREF_MAIL_ACCOUNT_PATH, is_imap_account, &fImapAccounts);
}

void
CFolderWatcher::MessageReceived(BMessage* message)
{
	if (message->what != B_NODE_MONITOR) {
		BLooper::MessageReceived(message);
		return;
	}
	// Waits while the start-up build runs, so a change is applied to the complete list and not to
	// one still being filled. _HandleNodeMonitor gives the lock back.
	acquire_sem(fListLock);
	_HandleNodeMonitor(message);
}

void
CFolderWatcher::_HandleNodeMonitor(BMessage* message)
{
	// Called with fListLock held; gives it back.
	int32 opcode = 0;
	int32 device = -1;
	int64 directory = -1;
	int64 node = -1;
	const char* name = nullptr;
	message->FindInt32("opcode", &opcode);
	message->FindInt32("device", &device);
	bool changed = false;

	switch (opcode) {
		case B_ENTRY_CREATED: {
			if (message->FindInt64("directory", &directory) != B_OK
				|| message->FindString("name", &name) != B_OK)
				break;
			entry_ref ref(device, directory, name);
			BEntry entry(&ref);
			// The message may be handled long after the event, when the entry has already gone
			// again.
			if (entry.InitCheck() != B_OK || !entry.Exists())
				break;
			BEntry parent;
			char parentName[B_FILE_NAME_LENGTH] = "";
			if (entry.GetParent(&parent) == B_OK)
				parent.GetName(parentName);
			bool virtualFolder = strcmp(parentName, "Virtual Folders") == 0;
			if (entry.IsFile() && (virtualFolder || strcmp(parentName, "Mail Accounts") == 0)) {
				// A new file gets its type (and an account its server type)
				// just after it appears: it is looked at again then.
				node_ref file;
				if (entry.GetNodeRef(&file) == B_OK)
					watch_node(&file, B_WATCH_ATTR, BMessenger(this));
				if (virtualFolder)
					UpdateVirtualFolders();
				else
					UpdateImapServers();
				changed = true;
			} else if (entry.IsDirectory()) {
				AddMailFolder(ref, false, nullptr);
				changed = true;
			}
			break;
		}
		case B_ENTRY_REMOVED:
			// The entry no longer exists, so its node is what is left to find the folder by.
			if (message->FindInt64("node", &node) == B_OK)
				changed = RemoveMailFolder(node_ref(device, node), false, nullptr);
			break;
		case B_ENTRY_MOVED: {
			int64 fromDirectory = -1;
			int64 toDirectory = -1;
			if (message->FindInt64("from directory", &fromDirectory) != B_OK
				|| message->FindInt64("to directory", &toDirectory) != B_OK
				|| message->FindString("name", &name) != B_OK)
				break;
			// Both refs carry the one name in the message, so after a rename this one need not
			// name the old entry. MailFolderMoved uses it just to tell whether the old place was
			// in the mail tree.
			entry_ref from(device, fromDirectory, name);
			entry_ref to(device, toDirectory, name);
			BEntry entry(&to);
			if (entry.InitCheck() != B_OK || !entry.Exists())
				break;
			BNode movedNode(&to);
			BNodeInfo info(&movedNode);
			// Stays empty if the type cannot be read, so the entry is then judged by whether it is
			// a directory.
			char type[B_MIME_TYPE_LENGTH] = "";
			if (movedNode.InitCheck() == B_OK && info.InitCheck() == B_OK)
				info.GetType(type);
			if (strcmp(type, kVIRTUAL_FOLDER_MIME) == 0) {
				UpdateVirtualFolders();
				changed = true;
			} else if (strcmp(type, kMAIL_ACCOUNT_MIME) == 0) {
				UpdateImapServers();
				changed = true;
			} else if (entry.IsDirectory()) {
				MailFolderMoved(from, to, fromDirectory == toDirectory);
				changed = true;
			}
			break;
		}
		case B_ATTR_CHANGED: {
			// A change from outside the program comes without the name.
			const char* attribute = message->GetString("attr", "");
			if (attribute[0] != '\0' && strcmp(attribute, "BEOS:TYPE") != 0
				&& strcmp(attribute, "META:server_type") != 0)
				break;
			// The old lists are copied before the update, so that an attribute change that alters
			// neither list causes no save and no message.
			FolderList virtualFolders = fVirtualFolders;
			FolderList imapAccounts = fImapAccounts;
			UpdateVirtualFolders();
			UpdateImapServers();
			changed = !_SameRefs(virtualFolders, fVirtualFolders)
				|| !_SameRefs(imapAccounts, fImapAccounts);
			break;
		}
		default:
			break;
	}

	// Each path through the switch ends here or below, and both give the lock back. Without an
	// application to tell, the change stays in memory and is saved by Quit.
	if (!changed || !be_app_messenger.IsValid()) {
		release_sem(fListLock);
		return;
	}
	// Saving comes first because it refreshes the folder times, which the message then carries
	// too.
	SaveToFile();
	BMessage list;
	_BuildMessage(&list);
	release_sem(fListLock);
	be_app_messenger.SendMessage(&list);
}

// The caller holds fListLock. The cache is the same message that the application gets, in
// flattened form.
void
CFolderWatcher::SaveToFile()
{
	// Changes this watcher has already handled also altered the folders' times. Taking the current
	// ones spares the next start from scanning those folders again.
	for (Folder& folder : fMailFolders) {
		BEntry entry(&folder.ref);
		time_t when = 0;
		if (entry.InitCheck() == B_OK && entry.GetModificationTime(&when) == B_OK)
			folder.time = (int32)when;
	}
	BMessage list;
	_BuildMessage(&list);
	ssize_t size = list.FlattenedSize();
	if (size <= 0)
		return;
	std::string data((size_t)size, '\0');
	if (list.Flatten(data.data(), size) != B_OK)
		return;
	status_t status = WriteFileSafely(PREF_FOLDERS_CACHE_PATH, data.data(), data.size());
	if (status != B_OK)
		printf("Error writing Folders.cache: %s\n", strerror_status(status));
}

// Fills the caller's message with the current lists, waiting for a build under way; must not be
// called with fListLock held.
void
CFolderWatcher::GetFolderList(BMessage* out)
{
	if (out == nullptr)
		return;
	acquire_sem(fListLock);
	_BuildMessage(out);
	release_sem(fListLock);
}

void
CFolderWatcher::_BuildMessage(BMessage* message) const
{
	// Emptied first, since adding to a message that already holds a list would put each folder in
	// it twice.
	message->MakeEmpty();
	message->what = MSG_FOLDER_LIST_CHANGED;
	_AddGroup(message, "Folder", "DestRef", fMailFolders);
	_AddGroup(message, "Virtual", "VirtualRef", fVirtualFolders);
	_AddGroup(message, "Imap", "ImapRef", fImapAccounts);
}

// Stores the group as parallel fields: item i of FolderLevel, FolderPath and the others belongs to
// the same folder. Each field therefore has to be added for each folder, or the later ones shift
// against each other.
void
CFolderWatcher::_AddGroup(BMessage* message, const char* prefix, const char* refName,
	const FolderList& group)
{
	std::string level = std::string(prefix) + "Level";
	std::string time = std::string(prefix) + "Time";
	std::string path = std::string(prefix) + "Path";
	std::string device = std::string(prefix) + "Device";
	std::string node = std::string(prefix) + "Node";
	for (const Folder& folder : group) {
		message->AddRef(refName, &folder.ref);
		message->AddInt32(level.c_str(), folder.level);
		message->AddInt32(time.c_str(), folder.time);
		message->AddString(path.c_str(), folder.path);
		message->AddInt32(device.c_str(), folder.node.device);
		message->AddInt64(node.c_str(), folder.node.node);
	}
}

void
CFolderWatcher::_ReadGroup(const BMessage& message, const char* prefix, const char* refName,
	FolderList* group)
{
	std::string level = std::string(prefix) + "Level";
	std::string time = std::string(prefix) + "Time";
	std::string path = std::string(prefix) + "Path";
	std::string device = std::string(prefix) + "Device";
	std::string node = std::string(prefix) + "Node";
	entry_ref ref;
	// The refs set the length of the list. A skipped entry still advances the index, so the fields
	// of the entries after it stay matched.
	for (int32 i = 0; message.FindRef(refName, i, &ref) == B_OK; i++) {
		Folder folder;
		const char* text = nullptr;
		folder.ref = ref;
		// A damaged entry without its level or path cannot be placed.
		if (message.FindInt32(level.c_str(), i, &folder.level) != B_OK
			|| message.FindString(path.c_str(), i, &text) != B_OK)
			continue;
		folder.path = text;
		// These three may be missing; the folder then keeps its initial values. _BuildList takes
		// the node from the file system anyway.
		message.FindInt32(time.c_str(), i, &folder.time);
		message.FindInt32(device.c_str(), i, &folder.node.device);
		message.FindInt64(node.c_str(), i, &folder.node.node);
		group->push_back(folder);
	}
}
