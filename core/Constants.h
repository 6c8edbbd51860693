/*
 * Collects the values that the parts of the program must agree on: paths, MIME types, settings
 * keys, shared folders and message codes. The constexpr values are complete here and each
 * including file gets its own copy, while the extern objects have their one definition in
 * Constants.cpp. A request travels as one of the MSG_ codes to the application, whose
 * MessageReceived chooses the handler by it. Codes handled there must differ from one another, or
 * its switch does not compile.
 */
#pragma once

#include "Directory.h"
#include "EntryRef.h"
#include "SupportDefs.h"

// Fixed folders and files of the mail store and the settings.
constexpr const char* MAIL_DIR_PATH = "/boot/home/mail";
constexpr const char* MAIL_IN_DIR_PATH = "/boot/home/mail/in";
constexpr const char* MAIL_OUT_DIR_PATH = "/boot/home/mail/out";
constexpr const char* PEOPLE_DIR_PATH = "/boot/home/people";
// _AddTrashRef resolves this path anew for each job and does not go through gTrash_Directory.
constexpr const char* TRASH_DIR_PATH = "/boot/home/Desktop/Trash";
// Ends in a slash, unlike the other folder paths, so a name can be appended directly. The paths
// below repeat this prefix in full and must be changed along with it.
constexpr const char* PREFERENCES_DIR_PATH = "/boot/home/config/settings/Quillbrook/";
constexpr const char* PREF_MAIL_ACCOUNT_PATH = "/boot/home/config/settings/Quillbrook/Mail Accounts";
constexpr const char* PREF_SIGNATURE_PATH = "/boot/home/config/settings/Quillbrook/Signatures";
constexpr const char* PREF_GROUPS_PATH = "/boot/home/config/settings/Quillbrook/Groups";
constexpr const char* PREF_VIRTUAL_GROUPS_PATH
	= "/boot/home/config/settings/Quillbrook/Virtual Groups";
constexpr const char* PREF_FILTERS_PATH = "/boot/home/config/settings/Quillbrook/Filters";
constexpr const char* PREF_VIRTUAL_FOLDERS_PATH
	= "/boot/home/config/settings/Quillbrook/Virtual Folders";
constexpr const char* PREF_GENERAL_PATH = "/boot/home/config/settings/Quillbrook/General Settings";
constexpr const char* PREF_ABOUT_FILES_PATH
	= "/boot/home/config/settings/Quillbrook/About These Files";
constexpr const char* PREF_SHELF_SETTINGS_PATH
	= "/boot/home/config/settings/Quillbrook/Shelf Settings";
constexpr const char* PREF_FOLDERS_CACHE_PATH
	= "/boot/home/config/settings/Quillbrook/Folders.cache";

// MIME types.
constexpr const char* kPeople_MIME = "application/x-person";
constexpr const char* kEMail_MIME = "text/x-email";

// The program's signature, its home page and the name of the system account entry.
constexpr const char* kQUILLBROOK_SIGNATURE = "application/x-vnd.ZRV-Quillbrook";
// The text in kABOUT_FILES_INFO repeats this value.
constexpr const char* kQUILLBROOK_HOME_URL = "http://quillbrook.example.org/";
constexpr const char* kSYSTEM_ACCOUNT_NAME = "< System Account >";

// The explanatory text of "About These Files" (written with its NUL).
extern const char* const kABOUT_FILES_INFO;

// Keys of the settings store.
constexpr const char* PREF_WINDOW_FRAME = "Window_Frame";
// The strings are what a saved settings file is searched by. If one is changed, the value stored
// under the old string is no longer found and the default applies.
constexpr const char* PREF_FOLDER_VIEW_RECT = "FolderView_Height";
constexpr const char* PREF_STATUS_COLLAPSED = "Status_Collapsed";
constexpr const char* PREF_DELETE_MSG = "Delete_Msg";
constexpr const char* PREF_MANUAL_CHECK = "Manual_Check";
constexpr const char* PREF_SKIP_SIZE = "Skip_Size";
constexpr const char* PREF_LIST_VIEW_EXPANDED = "ListView_Expanded";
constexpr const char* PREF_TEXT_FONT_FAMILY = "Font_Family";
constexpr const char* PREF_TEXT_FONT_STYLE = "Font_Style";
constexpr const char* PREF_TEXT_FONT_SIZE = "Font_Size";
constexpr const char* PREF_TEXT_WORD_WRAP = "Word_Wrap";
constexpr const char* PREF_SHOW_HEADER_VIEW = "Show_Header_View";
constexpr const char* PREF_DEFAULT_ENCODING = "PREF_DEFAULT_ENCODING";
constexpr const char* PREF_TEXT_WRAP = "PREF_TEXT_WRAP";
constexpr const char* PREF_HOME_URL = "PREF_HOME_URL";
constexpr const char* PREF_ONLY_VIRTUAL_FOLDERS = "PREF_ONLY_VIRTUAL_FOLDERS";
constexpr const char* PREF_TOOLBAR_MODE = "PREF_TOOLBAR_MODE";
constexpr const char* PREF_USE_RELATIVE_DATES = "PREF_USE_RELATIVE_DATES";
constexpr const char* PREF_SELECT_FIRST_MESSAGE = "PREF_SELECT_FIRST_MESSAGE";
constexpr const char* PREF_USE_24_HOUR_FORMAT = "PREF_USE_24_HOUR_FORMAT";
constexpr const char* PREF_MARK_MAIL_READ_DELETED = "PREF_MARK_MAIL_READ_DELETED";
constexpr const char* PREF_LIST_VIEW_DIVIDER = "ListView_Divider";
constexpr const char* PREF_MAIN_WINDOW_STATE = "Quillbrook_MainWindow";
constexpr const char* PREF_OPEN_FOLDER_WINDOW = "Open_Folder_Window";
constexpr const char* PREF_LAST_FOLDER_SELECTED = "Last_Folder_Selected";
constexpr const char* PREF_STATUS_WINDOW_FRAME = "PREF_STATUS_WINDOW_FRAME";
// This key and the next one hold a BRect with position and size. _FrameAtClearPoint reads them,
// and without a saved value the window starts from 450 by 500.
constexpr const char* PREF_READING_WINDOW_FRAME = "PREF_READING_WINDOW_FRAME";
constexpr const char* PREF_COMPOSING_WINDOW_FRAME = "PREF_COMPOSING_WINDOW_FRAME";

// The folders, set by the start-up check; everyone else only reads them.
extern BDirectory gMail_Directory;
extern BDirectory gMail_In_Directory;
extern BDirectory gMail_Out_Directory;
extern BDirectory gPeople_Directory;
// Used by _DeleteFolder both to choose a free name and as the target of the move.
extern BDirectory gTrash_Directory;
extern BDirectory gPref_Directory;
extern BDirectory gPref_MailAccount_Directory;
extern BDirectory gPref_Signatures_Directory;
extern BDirectory gPref_Groups_Directory;
extern BDirectory gPref_VirtualGroups_Directory;
extern BDirectory gPref_Filters_Directory;
extern BDirectory gPref_VirtualFolders_Directory;

// No file: device -1, directory -1, no name. No entry is ever made from it.
extern const entry_ref NULL_REF;

// Message codes.
constexpr uint32 MSG_PREFERENCES = 'pref';  // the settings store's code, never sent

// The digits in quotes are four characters packed into 32 bits, not a number: '1420' is
// 0x31343230, not 1420. Code that compares or sends them has to use the same quoted form.
constexpr uint32 MSG_MOVE_MESSAGES = '1420';
constexpr uint32 MSG_COPY_MESSAGES = '1421';
constexpr uint32 MSG_MOVE_ALL_MESSAGES = '1422';
constexpr uint32 MSG_COPY_ALL_MESSAGES = '1423';

// These seven open the same window. The code itself is passed on to it, so it tells the window
// which of the settings was asked for.
constexpr uint32 MSG_SETTINGS_PEOPLE = '1600';
constexpr uint32 MSG_SETTINGS_GROUPS = '1601';
constexpr uint32 MSG_SETTINGS_VIRTUAL_GROUPS = '1602';
constexpr uint32 MSG_SETTINGS_ACCOUNTS = '1603';
constexpr uint32 MSG_SETTINGS_SIGNATURES = '1604';
constexpr uint32 MSG_SETTINGS_FILTERS = '1605';
constexpr uint32 MSG_SETTINGS_VIRTUAL_FOLDERS = '1606';
constexpr uint32 MSG_SHOW_PREFERENCES = '1620';

// compose_action turns the composing codes of this group into the window's action. A new composing
// code needs a case there as well as in MessageReceived, or it opens as a plain new message.
constexpr uint32 MSG_NEW_MESSAGE = '3850';
constexpr uint32 MSG_REPLY = '3851';
constexpr uint32 MSG_FORWARD = '3852';
constexpr uint32 MSG_REDIRECT = '3853';
// The application adds the Trash as "DestRef" itself, so the sender need not supply it.
constexpr uint32 MSG_DELETE_MESSAGES = '3854';
constexpr uint32 MSG_REPLY_ALL = '3855';
constexpr uint32 MSG_CHECK_MAIL = '3856';
constexpr uint32 MSG_SEND_NOW = '3857';
constexpr uint32 MSG_OPEN_FILES = '3865';
constexpr uint32 MSG_SHOW_OPEN_PANEL = '3869';
constexpr uint32 MSG_COMPOSE_FROM_FIELDS = '3871';
constexpr uint32 MSG_SEND_ALL = '3873';

// The answer comes back under MSG_FOLDER_LIST_CHANGED, the code that also announces a changed
// folder tree.
constexpr uint32 MSG_GET_FOLDER_LIST = '5500';

// Renaming, deleting and Get Info look for the folder in "SourceRef", opening looks in "DestRef".
// If the field is missing, the request is ignored.
constexpr uint32 MSG_RENAME_FOLDER = '6003';
constexpr uint32 MSG_EMPTY_FOLDER = '6004';
constexpr uint32 MSG_DELETE_FOLDER = '6005';
constexpr uint32 MSG_GET_INFO = '6007';
constexpr uint32 MSG_NEW_FOLDER = '6008';
constexpr uint32 MSG_OPEN_FOLDER = '6014';

// Opening, closing and title changes carry "WindowThread" and "WindowName", and the registry takes
// up only those that have both. Activating needs just the thread.
constexpr uint32 MSG_WINDOW_CLOSED = '9000';
constexpr uint32 MSG_WINDOW_OPENED = '9001';
constexpr uint32 MSG_ACTIVATE_WINDOW = '9002';
constexpr uint32 MSG_GET_WINDOW_LIST = '9005';
constexpr uint32 MSG_FOLDER_LIST_CHANGED = '9006';
constexpr uint32 MSG_STATUS_BUSY = '9009';
constexpr uint32 MSG_STATUS_DONE = '9010';
constexpr uint32 MSG_ACCOUNTS_CHANGED = '9013';
constexpr uint32 MSG_WINDOW_TITLE_CHANGED = '9018';

// Both carry a "Count" that is added to the running total, so a sender reports only what is new
// since its last message.
constexpr uint32 MSG_RECEIVED_COUNT = '9106';
constexpr uint32 MSG_SENT_COUNT = '9107';

constexpr uint32 MSG_OPEN_MESSAGES = 'midc';

// The "Window" field of MSG_WINDOW_CLOSED from the windows that exist once.
constexpr int32 WINDOW_KIND_SETTINGS = '2000';
// Also four packed characters, so none of the kinds can equal the 0 that stands for a missing
// "Window" field.
constexpr int32 WINDOW_KIND_ABOUT = '2001';
constexpr int32 WINDOW_KIND_PREFERENCES = '2002';
