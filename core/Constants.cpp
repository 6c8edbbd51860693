/*
 * Holds the single copy of each object that Constants.h declares as extern: the open folders, the
 * empty file reference and the text about the settings files. The folders are shared by the whole
 * program and start out unset; the start-up check points them at the real places before they are
 * used. The header has to be included here, since its extern declarations are what make the two
 * const objects visible to other files.
 */
#include "Constants.h"

// A BDirectory made this way refers to no folder, and its InitCheck reports an error until it is
// set. Code that runs before the start-up check, such as the constructor of another global, must
// not rely on these.
BDirectory gMail_Directory;
BDirectory gMail_In_Directory;
BDirectory gMail_Out_Directory;
BDirectory gPeople_Directory;
// The target of _DeleteFolder's moves. It has to stand for the same folder as TRASH_DIR_PATH,
// which the message jobs use.
BDirectory gTrash_Directory;
BDirectory gPref_Directory;
BDirectory gPref_MailAccount_Directory;
BDirectory gPref_Signatures_Directory;
BDirectory gPref_Groups_Directory;
BDirectory gPref_VirtualGroups_Directory;
BDirectory gPref_Filters_Directory;
BDirectory gPref_VirtualFolders_Directory;

// The null name means that there is no string to allocate or free. It is handed over as an
// argument where a window has no file to work on, for example for a new message without a
// recipient.
const entry_ref NULL_REF(-1, -1, nullptr);

// The compiler joins the pieces into one string, so a line ends only where a "\n" stands; the
// other breaks are just for the width of the source. The file and folder names and the home page
// are typed out here and not taken from the constants in Constants.h, so a change there has to be
// repeated in this text. As this is a pointer, sizeof does not give the length of the text.
const char* const kABOUT_FILES_INFO =
	"Quillbrook 1.0\n"
	"http://quillbrook.example.org/\n"
	"\n"
	"About these files and directories:\n"
	"\n"
	"The directories and files that are here, were created by the application \"Quillbrook\". "
	"Here is a description of what each one does:\n"
	"\n"
	"'Folders.cache': (file)\n"
	"\t- This file stores information about the directory structure of the mail folders. It is "
	"created the first time Quillbrook is launched. Every other time Quillbrook is launched, "
	"it checks this file and compares it against the current directory structure. If there is "
	"a discrepency, then sections of the list will be rebuilt. If you are experiencing display "
	"problems with the mailbox view in Quillbrook, then try deleting this file. It will force "
	"Quillbrook to completely rebuild the directory structure the next time it is launched. At "
	"any time, it is always safe to delete this file. Quillbrook will always re-create the "
	"file if it is not present.\n"
	"\n"
	"'General Settings': (file)\n"
	"\t- This file stores all the settings for the application. Things like window positions "
	"and sizes, which windows were open when the application was last quit. Other things such "
	"as the display font, which columns are visible in the list view, the width of each column "
	"in the list view, the sizes of the different 'panes' in the main view and a few other "
	"settings are also stored here. At any time, it is always safe to delete this file. "
	"Quillbrook will recreate the file the next time it is launched, and use the default "
	"settings.\n"
	"\n"
	"'Filters': (directory)\n"
	"'Virtual Folders': (directory)\n"
	"'Virtual Groups': (directory)\n"
	"\t- These directories contains an entry for each of the filters/folders/groups that you "
	"have created. Normally you would edit the using Quillbrook. The information is stored in "
	"two parts. First as an archived BMessage in the file itself and as an attribute to the "
	"file. Check the documentation for more technical information. You can freely delete any "
	"of these files at any time, however, you will have to use Quillbrook to edit them.\n"
	"\n"
	"'Mail Accounts': (directory)\n"
	"\t- These files store all the information about each pop account that you have created. "
	"Each file stores two types of information. First it stores all the account related stuff "
	"(username,server,host...) as attributes in the file. This is the information that you can "
	"edit through Quillbrook->Settings->Mail Accounts. The second type of information only "
	"applies to users that do *not* delete their mail from the pop server. In such cases, "
	"Quillbrook must keep track of which messages have already been downloaded. This "
	"information is stored as an archived BMessage in the file itself. It's entirely possible "
	"that some of the entries in this directory report a file size of '0 bytes'. That doesn't "
	"mean the file is empty. The account information (username,server,host...), which is "
	"stored in the files attributes is not reflected in the file size. Just because the size "
	"is zero, does not mean the file is empty. You can freely delete the files from here, "
	"however, you will have to use Quillbrook to edit and make changes to them.\n"
	"\n"
	"'Signatures': (directory)\n"
	"\t-These files are simple plain text files that represent signatures for use when sending "
	"mail. You can edit these files using any text editor available. These files can be freely "
	"deleted at any time.\n"
	"\n"
	"'Groups': (directory)\n"
	"\t-This directory is used to keep track of people groups that you have created within "
	"Quillbrook. Please do *not* manually modify or delete these files. You should delete the "
	"group using Quillbrook to ensure that the group entry is removed from all the appropriate "
	"people. Also, please do not rename this file, use Quillbrook to change the file's name. "
	"Theses are issues that will hopefully get resolved in a future release.\n"
	"\n"
	"----- End -----";
