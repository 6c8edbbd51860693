/*
 * Puts up a small floating password prompt and sends one answer message to the handler that asked.
 * AskForPassword lists the window with its target in sPrompts and then shows it; CloseFor looks
 * through that list for the prompts of one target and posts them a private close code. Buttons and
 * keys arrive in the window as password messages, go through _Answer, and are followed by a quit
 * request. Quit is the common way out: it answers Cancel if nothing was answered before, takes the
 * window off the list and destroys it.
 */
#include "CInputWindow.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "Button.h"
#include "CPasswordControl.h"
#include "CheckBox.h"
#include "InterfaceConstants.h"
#include "Message.h"
#include "MessageFilter.h"
#include "StringView.h"
#include "TransportDefs.h"
#include "Utilities.h"

namespace {

const uint32 kCloseUnanswered = 'ciCU';

// The open prompts: each one's window and the target it answers.
std::mutex sPromptsLock;
// An entry is added before its window is shown and erased in Quit, so a listed prompt has not yet
// been destroyed.
std::vector<std::pair<BMessenger, BMessenger>> sPrompts;  // guarded by sPromptsLock

// Sees the keys before the password field does (which keeps Enter from its
// text view): Escape cancels, Tab stays in the field, Enter pushes OK.
class PromptKeyFilter : public BMessageFilter {
public:
	explicit PromptKeyFilter(BWindow* window)
		: BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_KEY_DOWN),
		  fWindow(window)
	{
	}

	filter_result Filter(BMessage* message, BHandler** target) override
	{
		int8 byte;
		// A key message without a "byte" field goes on to its normal target.
		if (message->FindInt8("byte", 0, &byte) != B_OK)
			return B_DISPATCH_MESSAGE;
		switch (byte) {
			case B_ESCAPE:
				fWindow->PostMessage(MSG_PASSWORD_CANCELLED);
				return B_SKIP_MESSAGE;
			case B_TAB:
				return B_SKIP_MESSAGE;
			case B_ENTER:
				// Handing the key to the default button makes the button itself act on Enter, so
				// it sends the same message as a click. Without a default button the key is
				// swallowed.
				if (BButton* button = fWindow->DefaultButton()) {
					*target = button;
					return B_DISPATCH_MESSAGE;
				}
				return B_SKIP_MESSAGE;
		}
		return B_DISPATCH_MESSAGE;
	}

private:
	BWindow* fWindow;
};

}  // namespace

CInputWindow::CInputWindow(BRect frame, const char* title, BString label, BHandler* target)
	: BWindow(frame, title, B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
		  B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_RESIZABLE),
	  fTarget(target)
{
	BRect bounds = Bounds();
	float width = bounds.Width();
	BView* view = new BView(bounds, "fView", B_FOLLOW_ALL, B_WILL_DRAW);
	view->SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	AddChild(view);

	uint32 follow = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP;
	BStringView* labelView = new BStringView(BRect(5, 5, width - 5, 20), "fStringView",
		label.String(), follow);
	labelView->SetAlignment(B_ALIGN_CENTER);
	view->AddChild(labelView);

	// No target is set on the controls: a BControl without one sends to its window once attached,
	// which brings OK and Cancel to MessageReceived.
	fTextControl = new CPasswordControl(BRect(5, 23, width - 5, 41), "textControl", nullptr, "",
		new BMessage(MSG_PASSWORD_ENTERED));
	fTextControl->SetDivider(0);
	view->AddChild(fTextControl);

	// The box has no message because its state is read only when _Answer builds the reply.
	fCheckbox = new BCheckBox(BRect(5, 44, width - 5, 56), "fCheckbox", "Save password.",
		nullptr, follow);
	view->AddChild(fCheckbox);

	BButton* cancel = new BButton(BRect(5, 64, 55, 82), "fCancel", "Cancel",
		new BMessage(MSG_PASSWORD_CANCELLED), follow);
	view->AddChild(cancel);
	BButton* ok = new BButton(BRect(width - 60, 64, width - 10, 82), "fOK", "OK",
		new BMessage(MSG_PASSWORD_ENTERED), follow);
	view->AddChild(ok);
	SetDefaultButton(ok);

	AddCommonFilter(new PromptKeyFilter(this));
	fTextControl->MakeFocus(true);
}

CInputWindow::~CInputWindow() = default;

void
CInputWindow::AskForPassword(const char* label, BHandler* target)
{
	CInputWindow* prompt = new CInputWindow(CenteredScreenRect(200, 100), "Enter Password",
		BString(label), target);
	{
		// Listing comes before Show, so a CloseFor that runs right after this call already finds
		// the prompt.
		std::lock_guard<std::mutex> guard(sPromptsLock);
		sPrompts.emplace_back(BMessenger(prompt), BMessenger(target));
	}
	prompt->Show();
}

void
CInputWindow::CloseFor(BHandler* target)
{
	BMessenger answers(target);
	std::vector<BMessenger> prompts;
	{
		std::lock_guard<std::mutex> guard(sPromptsLock);
		for (const auto& prompt : sPrompts) {
			// Messengers are compared, not titles or labels, so two checks of the same user@host
			// keep their prompts apart.
			if (prompt.second == answers)
				prompts.push_back(prompt.first);
		}
	}
	// The sends happen after the lock is released, so a prompt that is just quitting and needs
	// sPromptsLock is not held up by them.
	for (BMessenger& prompt : prompts)
		prompt.SendMessage(kCloseUnanswered);
}

void
CInputWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_PASSWORD_ENTERED:
		case MSG_PASSWORD_CANCELLED:
			_Answer(message->what);
			PostMessage(B_QUIT_REQUESTED);
			break;
		case kCloseUnanswered:
			// Marking the prompt as answered keeps the Cancel in Quit from reaching a target whose
			// check has ended.
			fAnswered = true;
			PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool
CInputWindow::QuitRequested()
{
	return true;
}

void
CInputWindow::Quit()
{
	// This has to precede BWindow::Quit, which deletes the window and the controls that _Answer
	// reads. After OK it does nothing, since fAnswered is already set.
	_Answer(MSG_PASSWORD_CANCELLED);
	{
		std::lock_guard<std::mutex> guard(sPromptsLock);
		BMessenger self(this);
		sPrompts.erase(std::remove_if(sPrompts.begin(), sPrompts.end(),
			[&](const auto& prompt) { return prompt.first == self; }), sPrompts.end());
	}
	BWindow::Quit();
}

void
CInputWindow::_Answer(uint32 what)
{
	if (fAnswered)
		return;
	// Set before sending, so OK followed by the quit request gives one message: the Cancel from
	// Quit stops at the test above.
	fAnswered = true;
	BMessage answer(what);
	// A cancelled prompt does not pass on what was typed.
	answer.AddString("Password", what == MSG_PASSWORD_ENTERED ? fTextControl->ActualText() : "");
	answer.AddBool("SavePassword", fCheckbox->Value() == B_CONTROL_ON);
	fTarget.SendMessage(&answer);
}
