/*
 * Tells a click on a link label from a drag and carries out either. MouseDown polls the mouse and
 * ends in _Open or _StartDrag. A drag only offers a file: the drop target creates it and answers
 * with B_COPY_TARGET, and _WriteDroppedFile then fills in attributes and type. The view must
 * therefore still exist when the answer arrives, as it takes the link and label from its own
 * fields.
 */
#include "CHyperTextStringView.h"

#include <cmath>
#include <cstring>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Constants.h"
#include "Directory.h"
#include "File.h"
#include "Font.h"
#include "Icons.h"
#include "Message.h"
#include "NodeInfo.h"
#include "Roster.h"
#include "TypeConstants.h"
#include "Window.h"

namespace {

const bigtime_t kPollTime = 30000;
const float kDragDistance = 2.0f;
// Any file at all, in a drag's "be:types".
const char* const kFileMimeType = "application/octet-stream";
const char* const kBookmarkType = "application/x-vnd.Be-bookmark";
const char* const kBookmarkFileType = "application/x-vnd.Be-Bookmark";
const char* const kPersonType = "application/x-person";

// The stored length includes the terminating NUL, so "abc" is written as 4 bytes.
void
WriteString(BNode* node, const char* name, const char* value)
{
	node->WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
}

}  // namespace

CHyperTextStringView::CHyperTextStringView(BRect frame, const char* name, const char* text,
	const char* link, url_type kind)
	: BStringView(frame, name, text, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fLink(link != nullptr ? link : ""),
	  fKind(kind)
{
}

CHyperTextStringView::~CHyperTextStringView() = default;

void
CHyperTextStringView::AttachedToWindow()
{
	BStringView::AttachedToWindow();
	// Set after the base call, so that these colours are the ones that stay.
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	if (fLink.IsEmpty())
		SetHighColor(0, 0, 0);
	else
		SetHighColor(0, 0, 255);
}

void
CHyperTextStringView::MouseDown(BPoint where)
{
	BPoint point;
	uint32 buttons;
	GetMouse(&point, &buttons);
	while (buttons != 0) {
		// Each axis is tested alone: a move of 1.5 both ways is still a click, while 2 to one side
		// is a drag.
		if (fabsf(point.x - where.x) >= kDragDistance || fabsf(point.y - where.y) >= kDragDistance) {
			_StartDrag();
			return;
		}
		// The 30 ms pause keeps the loop from using up the processor while the button is held.
		snooze(kPollTime);
		GetMouse(&point, &buttons);
	}
	// Also reached when the button is already up at the first poll, so a quick click counts.
	_Open();
}

void
CHyperTextStringView::MessageReceived(BMessage* message)
{
	if (message->what == B_COPY_TARGET) {
		_WriteDroppedFile(message);
		return;
	}
	BStringView::MessageReceived(message);
}

void
CHyperTextStringView::_Open()
{
	if (fKind == URL_MAIL) {
		BMessage compose(MSG_COMPOSE_FROM_FIELDS);
		compose.AddString("mailto", _ContactAddress());
		be_app_messenger.SendMessage(&compose);
		return;
	}
	// The link is one argument of the handler, whatever it holds.
	const char* args[] = {fLink.String()};
	be_roster->Launch("text/html", 1, args);
}

void
CHyperTextStringView::_StartDrag()
{
	BString clipName = fKind == URL_WEB ? BString("Quillbrook Home Page") : BString(Text());
	BMessage drag(B_SIMPLE_DATA);
	drag.AddInt32("be:actions", B_COPY_TARGET);
	drag.AddString("be:types", kFileMimeType);
	drag.AddString("be:filetypes", kBookmarkType);
	drag.AddString("be:filetypes", "text/plain");
	drag.AddString("be:clip_name", clipName);
	drag.AddString("be:url", fLink);
	BMessage originator;
	// The drop target hands this message back in its reply, where _WriteDroppedFile requires it.
	originator.AddString("be:url", fLink);
	drag.AddMessage("be:originator-data", &originator);

	// The text starts at 20, which leaves 5 pixels after it: a link 100 wide gives an image of
	// 125.
	float width = ceilf(StringWidth(fLink.String())) + 25;
	BBitmap* image = new BBitmap(BRect(0, 0, width - 1, 17), B_RGBA32, true);
	BView* painter = new BView(image->Bounds(), "drag image", B_FOLLOW_NONE, B_WILL_DRAW);
	image->AddChild(painter);
	BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
	// The icon is 16 by 16 at one byte a pixel, hence 256 bytes.
	icon.SetBits(fKind == URL_WEB ? kINTERNET_BITS_MINI : kPERSON_BITS_MINI, 256, 0, B_CMAP8);
	if (image->Lock()) {
		BFont font;
		GetFont(&font);
		painter->SetFont(&font);
		painter->SetDrawingMode(B_OP_ALPHA);
		// Constant alpha takes the high colour's 128, so icon and text are drawn half transparent.
		painter->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_COMPOSITE);
		painter->SetHighColor(0, 0, 0, 128);
		painter->DrawBitmap(&icon, BPoint(1, 1));
		painter->DrawString(fLink.String(), BPoint(20, 14));
		painter->Sync();
		image->Unlock();
	}
	// DragMessage takes over the image, so it must not be deleted here. Passing this view as the
	// last argument brings the reply to MessageReceived.
	DragMessage(&drag, image, B_OP_ALPHA, BPoint(7, 11), this);
}

void
CHyperTextStringView::_WriteDroppedFile(BMessage* reply)
{
	const char* name;
	entry_ref directoryRef;
	BMessage originator;
	const char* url;
	// The returned link only has to be present; what gets written comes from fLink.
	if (reply->FindString("name", &name) != B_OK
		|| reply->FindRef("directory", &directoryRef) != B_OK
		|| reply->FindMessage("be:originator-data", &originator) != B_OK
		|| originator.FindString("be:url", &url) != B_OK) {
		return;
	}
	// The file is one in that folder, never a path elsewhere.
	if (name[0] == '\0' || strchr(name, '/') != nullptr || strcmp(name, ".") == 0
		|| strcmp(name, "..") == 0) {
		return;
	}
	BDirectory directory(&directoryRef);
	// Opened without B_CREATE_FILE, so a file the target did not make is not created here.
	BFile file(&directory, name, B_READ_WRITE);
	if (directory.InitCheck() != B_OK || file.InitCheck() != B_OK)
		return;
	BNodeInfo info(&file);
	if (fKind == URL_WEB) {
		WriteString(&file, "META:url", fLink.String());
		info.SetType(kBookmarkFileType);
	} else {
		WriteString(&file, "META:email", _ContactAddress().String());
		WriteString(&file, "META:name", Text());
		info.SetType(kPersonType);
	}
}

BString
CHyperTextStringView::_ContactAddress() const
{
	BString address(fLink);
	// The prefix counts in any case but only at the start: "MailTo:ann" gives "ann".
	if (address.IFindFirst("mailto:") == 0)
		address.Remove(0, 7);
	return address;
}
