/*
 * Builds a modal alert sized from its text and button labels, and hands the chosen button's index
 * to a blocked caller or to an invoker. _Init wraps the text, lays out the views and assigns keys;
 * either Go then shows the window. Clicks and shortcut keys end in _Choose, which reports once and
 * quits. The blocking Go and the alert share an AlertWaiter through shared pointers, since either
 * may vanish first: the caller stores its modal token there, and the alert stores the result
 * before it releases the semaphore.
 */
#include "Alert.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <strings.h>

#include "Invoker.h"
#include "Message.h"
#include "OS.h"
#include "Screen.h"
#include "View.h"
#include "private/DisplayBackend.h"
#include "private/PanelButton.h"

namespace BPrivate {

// What a waiting Go() shares with its alert; it outlives whichever of the two
// goes first.
struct AlertWaiter {
	AlertWaiter() : sem(create_sem(0, "alert")) {}
	~AlertWaiter() { delete_sem(sem); }

	sem_id sem;
	std::atomic<int32> result{-1};
	std::atomic<int32> modalToken{0};
	// The alert sets this before it reads modalToken, while Go() stores modalToken before it reads
	// this. Whichever comes second sees the other's value, so the modal wait is ended even if the
	// answer comes very early.
	std::atomic<bool> answered{false};
};

}  // namespace BPrivate

namespace {

// Asks an alert whose Go() caller went away to close.
const uint32 kAbandoned = '_ALA';

const float kWidth = 310.0f;
const float kMargin = 10.0f;
const float kIconStripe = 30.0f;
const float kTextLeftWithIcon = 55.0f;
const float kButtonGap = 8.0f;
const float kUsualButtonWidth = 75.0f;

const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kStripe = {184, 184, 184, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};

// The lines of a text broken at spaces (or inside words longer than a line)
// to fit a width.
std::vector<std::string>
_WrapText(const BFont& font, const std::string& text, float width)
{
	std::vector<std::string> lines;
	size_t start = 0;
	// Running up to and including size() gives an empty text one line, and keeps the empty line
	// after a final newline: "a\n" yields "a" and "".
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string paragraph = text.substr(start, end - start);
		std::string line;
		size_t position = 0;
		while (position < paragraph.size()) {
			size_t wordEnd = paragraph.find(' ', position);
			if (wordEnd == std::string::npos)
				wordEnd = paragraph.size();
			std::string word = paragraph.substr(position, wordEnd - position);
			std::string candidate = line.empty() ? word : line + " " + word;
			if (font.StringWidth(candidate.c_str()) <= width) {
				line = candidate;
			} else {
				if (!line.empty())
					lines.push_back(line);
				line.clear();
				// A word wider than the line is cut between characters.
				while (!word.empty() && font.StringWidth(word.c_str()) > width) {
					// Steps back over UTF-8 continuation bytes (10xxxxxx) together with their
					// character. The cut never falls below 1, so each pass takes something off the
					// word and the outer loop ends even when the width fits nothing.
					size_t cut = word.size();
					while (cut > 1 && font.StringWidth(word.c_str(), (int32)cut) > width) {
						cut--;
						while (cut > 1 && ((uint8)word[cut] & 0xc0) == 0x80)
							cut--;
					}
					lines.push_back(word.substr(0, cut));
					word.erase(0, cut);
				}
				line = word;
			}
			position = wordEnd + 1;
		}
		lines.push_back(line);
		start = end + 1;
	}
	return lines;
}

class AlertTextView : public BView {
public:
	AlertTextView(BRect frame, const std::vector<std::string>& lines)
		: BView(frame, "_tv_", B_FOLLOW_ALL, B_WILL_DRAW),
		  fLines(lines)
	{
		SetViewColor(kPanel);
		SetLowColor(kPanel);
		SetHighColor(kBlack);
	}

	void Draw(BRect) override
	{
		font_height height;
		GetFontHeight(&height);
		// The same formula as in _Init, which sized this view with it; if the two differ, the last
		// lines are clipped or leave a gap.
		float lineHeight = ceilf(height.ascent + height.descent + height.leading);
		float baseline = ceilf(height.ascent);
		for (const std::string& line : fLines) {
			DrawString(line.c_str(), BPoint(0, baseline));
			baseline += lineHeight;
		}
	}

private:
	std::vector<std::string> fLines;
};

class AlertBackground : public BView {
public:
	AlertBackground(BRect frame, alert_type type)
		: BView(frame, "_bg_", B_FOLLOW_ALL, B_WILL_DRAW),
		  fType(type)
	{
		SetViewColor(kPanel);
	}

	void Draw(BRect) override
	{
		if (fType == B_EMPTY_ALERT)
			return;
		BRect bounds = Bounds();
		SetHighColor(kStripe);
		FillRect(BRect(0, 0, kIconStripe - 1, bounds.bottom));
		// A box of 32 by 32 pixels, since both edges count; it straddles the stripe's right edge
		// at x = 29.
		_DrawIcon(BRect(18, 6, 49, 37));
	}

private:
	void _DrawIcon(BRect box)
	{
		BPoint center((box.left + box.right) / 2, (box.top + box.bottom) / 2);
		switch (fType) {
			case B_INFO_ALERT:
				SetHighColor(0, 0, 229);
				FillEllipse(box);
				SetHighColor(kWhite);
				FillEllipse(BRect(center.x - 2, box.top + 6, center.x + 2, box.top + 10));
				FillRect(BRect(center.x - 2, box.top + 13, center.x + 2, box.bottom - 6));
				break;
			case B_IDEA_ALERT:
				SetHighColor(255, 203, 0);
				FillEllipse(BRect(box.left + 4, box.top, box.right - 4, box.bottom - 8));
				SetHighColor(152, 152, 152);
				FillRect(BRect(center.x - 5, box.bottom - 9, center.x + 5, box.bottom - 1));
				SetHighColor(kBlack);
				StrokeEllipse(BRect(box.left + 4, box.top, box.right - 4, box.bottom - 8));
				break;
			case B_WARNING_ALERT:
				SetHighColor(255, 203, 0);
				FillTriangle(BPoint(center.x, box.top), BPoint(box.right, box.bottom),
					BPoint(box.left, box.bottom));
				SetHighColor(kBlack);
				StrokeTriangle(BPoint(center.x, box.top), BPoint(box.right, box.bottom),
					BPoint(box.left, box.bottom));
				FillRect(BRect(center.x - 1, box.top + 9, center.x + 1, box.bottom - 9));
				FillRect(BRect(center.x - 1, box.bottom - 6, center.x + 1, box.bottom - 4));
				break;
			case B_STOP_ALERT: {
				// A regular octagon loses about 0.29 of its side at each corner. Width() is 31 for
				// the 32-pixel box, so cut is floor(8.99) = 8 and the straight edges span 15.
				float cut = floorf(box.Width() * 0.29f);
				BPoint octagon[] = {
					BPoint(box.left + cut, box.top), BPoint(box.right - cut, box.top),
					BPoint(box.right, box.top + cut), BPoint(box.right, box.bottom - cut),
					BPoint(box.right - cut, box.bottom), BPoint(box.left + cut, box.bottom),
					BPoint(box.left, box.bottom - cut), BPoint(box.left, box.top + cut),
				};
				SetHighColor(192, 0, 0);
				FillPolygon(octagon, 8);
				SetHighColor(kWhite);
				FillRect(BRect(box.left + 6, center.y - 2, box.right - 6, center.y + 2));
				break;
			}
			default:
				break;
		}
	}

	alert_type fType;
};

// Ignores letter case and trailing dots or spaces, so "Cancel..." matches. A translated label does
// not, and its button then gets Escape from _Init only if it is the sole one.
bool
_IsCancelLabel(const char* label)
{
	if (label == nullptr)
		return false;
	std::string text(label);
	while (!text.empty() && (text.back() == '.' || text.back() == ' '))
		text.pop_back();
	return strcasecmp(text.c_str(), "cancel") == 0;
}

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	: BWindow(BRect(0, 0, kWidth - 1, 99), title ? title : "alert", B_MODAL_WINDOW_LOOK,
		  B_MODAL_APP_WINDOW_FEEL,
		  B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_NOT_MINIMIZABLE)
{
	_Init(text, button0, button1, button2, width, B_EVEN_SPACING, type);
}

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, button_spacing spacing, alert_type type)
	: BWindow(BRect(0, 0, kWidth - 1, 99), title ? title : "alert", B_MODAL_WINDOW_LOOK,
		  B_MODAL_APP_WINDOW_FEEL,
		  B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_NOT_MINIMIZABLE)
{
	_Init(text, button0, button1, button2, width, spacing, type);
}

void
BAlert::_Init(const char* text, const char* button0, const char* button1, const char* button2,
	button_width width, button_spacing spacing, alert_type type)
{
	fType = type;
	const char* labels[] = {button0, button1, button2};
	std::vector<const char*> used;
	for (const char* label : labels) {
		// The first null ends the list, so a button2 after a null button1 is ignored.
		if (label == nullptr)
			break;
		used.push_back(label);
	}
	if (used.empty())
		used.push_back("OK");

	BFont font(*be_plain_font);
	float textLeft = type == B_EMPTY_ALERT ? kMargin : kTextLeftWithIcon;
	std::vector<float> widths;
	float widest = 0;
	for (size_t i = 0; i < used.size(); i++) {
		float labelWidth = ceilf(font.StringWidth(used[i])) + 20;
		widths.push_back(labelWidth);
		widest = std::max(widest, labelWidth);
	}
	float buttonsWidth = kButtonGap * (float)(used.size() - 1);
	for (float& w : widths) {
		if (width == B_WIDTH_FROM_WIDEST)
			w = std::max(widest, kUsualButtonWidth);
		else if (width == B_WIDTH_AS_USUAL)
			w = std::max(w, kUsualButtonWidth);
		buttonsWidth += w;
	}
	// Wide buttons make a wider alert.
	float alertWidth = std::max(kWidth, ceilf(textLeft + buttonsWidth + kMargin));

	// The window's height follows from the text's lines.
	font_height height;
	font.GetHeight(&height);
	float lineHeight = ceilf(height.ascent + height.descent + height.leading);
	// The width has to be settled first, since wrapping and so the height depend on it. With an
	// icon, a 310-wide alert leaves 310 - 55 - 10 = 245 for the text.
	float textWidth = alertWidth - textLeft - kMargin;
	std::vector<std::string> lines = _WrapText(font, text ? text : "", textWidth);
	float textHeight = std::max(lineHeight, lineHeight * (float)lines.size());
	float top = kMargin + 2;
	// The icon reaches down to y = 37, so an alert with one keeps its buttons at 45 or lower. A
	// single 15-pixel line alone would put them at 12 + 15 + 10 = 37.
	float buttonsTop = std::max(top + textHeight + kMargin, type == B_EMPTY_ALERT ? 0.0f : 45.0f);
	float windowHeight = buttonsTop + BPrivate::PanelButton::kHeight + kMargin;

	// BRect edges are inclusive, so a size is one less than the pixel count. This has to come
	// before Bounds() is read for the background.
	ResizeTo(alertWidth - 1, windowHeight - 1);
	BView* background = new AlertBackground(Bounds(), type);
	AddChild(background);
	background->AddChild(new AlertTextView(
		BRect(textLeft, top, textLeft + textWidth - 1, top + textHeight - 1), lines));

	// Buttons, laid out from the right; the last is the default.
	float right = alertWidth - 1 - kMargin;
	std::vector<BRect> frames(used.size());
	for (size_t i = used.size(); i-- > 0;) {
		// In a 310-wide alert with 75-wide buttons, right starts at 299: the last button covers
		// 225 to 299 and the one before it 142 to 216, with 8 free pixels between.
		float left = right - widths[i] + 1;
		if (i == 0 && spacing == B_OFFSET_SPACING && used.size() > 1)
			left = textLeft;
		frames[i] = BRect(left, buttonsTop, left + widths[i] - 1,
			buttonsTop + BPrivate::PanelButton::kHeight - 1);
		right = left - kButtonGap - 1;
	}
	for (size_t i = 0; i < used.size(); i++) {
		int32 index = (int32)i;
		BPrivate::PanelButton* button = new BPrivate::PanelButton(frames[i], "_b_", used[i],
			[this, index]() { _Choose(index); });
		background->AddChild(button);
		fButtons.push_back(button);
		fKeys.push_back(0);
	}
	SetDefaultButton(static_cast<BView*>(fButtons.back()));
	for (size_t i = 0; i < used.size(); i++) {
		// The first cancel label gets Escape and the search stops; a sole button gets it whatever
		// its label.
		if (_IsCancelLabel(used[i]) || used.size() == 1) {
			fKeys[i] = B_ESCAPE;
			break;
		}
	}
	MoveTo(AlertPosition(Frame().Width(), Frame().Height()));
}

BAlert::~BAlert()
{
	// Gone without an answer: a waiting Go() returns -1.
	if (fWaiter) {
		fWaiter->answered = true;
		BPrivate::leave_modal_wait(fWaiter->modalToken);
		release_sem(fWaiter->sem);
		fWaiter.reset();
	}
	delete fInvoker;
}

BPoint
BAlert::AlertPosition(float width, float height)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// Half of the spare width lies to the left, but only a quarter of the spare height above: on a
	// 1024 by 768 screen, a 310 by 100 alert lands at (357, 167).
	return BPoint(floorf(screen.left + (screen.Width() - width) / 2),
		floorf(screen.top + (screen.Height() - height) / 4));
}

void
BAlert::SetShortcut(int32 index, char key)
{
	if (index < 0 || index >= CountButtons())
		return;
	for (char& other : fKeys) {
		if (other == key)
			other = 0;
	}
	fKeys[(size_t)index] = key;
}

char
BAlert::Shortcut(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return 0;
	return fKeys[(size_t)index];
}

BView*
BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return nullptr;
	return fButtons[(size_t)index];
}

int32
BAlert::Go()
{
	std::shared_ptr<BPrivate::AlertWaiter> waiter = std::make_shared<BPrivate::AlertWaiter>();
	// Set before Show(), because the alert may be answered at once and would otherwise find nobody
	// to tell. The local pointer and the messenger stay usable after the alert is deleted.
	fWaiter = waiter;
	BMessenger alert(this);
	BWindow* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));

	// From here on the alert may be gone at any moment.
	Show();

	// The caller's window stops handling messages until the answer; what it
	// was asked to draw reaches the screen first.
	if (caller != nullptr && caller->IsLocked())
		caller->UpdateIfNeeded();

	// Its destructor ends the wait on every way out of Go(), including the unwinding of a killed
	// thread, which never reaches the code after acquire_sem.
	struct ModalWait {
		std::shared_ptr<BPrivate::AlertWaiter> waiter;
		BMessenger alert;
		bool answered = false;
		ModalWait(std::shared_ptr<BPrivate::AlertWaiter> w, BMessenger a)
			: waiter(std::move(w)), alert(a)
		{
			waiter->modalToken = BPrivate::enter_modal_wait();
			// Answered before the wait began: not waiting for anyone.
			if (waiter->answered)
				BPrivate::leave_modal_wait(waiter->modalToken);
		}
		~ModalWait()
		{
			BPrivate::leave_modal_wait(waiter->modalToken);
			// A caller killed while it waits takes its alert with it.
			if (!answered) {
				BMessage abandoned(kAbandoned);
				alert.SendMessage(&abandoned, (BHandler*)nullptr, 0);
			}
		}
	} wait(waiter, alert);

	status_t status;
	do {
		status = acquire_sem(waiter->sem);
	} while (status == B_INTERRUPTED);
	// Keeps the destructor from sending kAbandoned to an alert that has already answered or gone.
	wait.answered = true;
	return waiter->result;
}

status_t
BAlert::Go(BInvoker* invoker)
{
	fInvoker = invoker;
	Show();
	return B_OK;
}

// Clicks and keys both end here. fChosen makes it report once, even if a second click or key is
// already queued behind the first.
void
BAlert::_Choose(int32 index)
{
	if (fChosen)
		return;
	fChosen = true;
	if (fWaiter) {
		// Written before the semaphore is released, so that Go() wakes to the index and not to -1.
		fWaiter->result = index;
		// The caller is busy again from now on, not waiting for the user.
		fWaiter->answered = true;
		BPrivate::leave_modal_wait(fWaiter->modalToken);
		release_sem(fWaiter->sem);
		// Without this the destructor would take the alert for unanswered and release the
		// semaphore again.
		fWaiter.reset();
	} else if (fInvoker != nullptr) {
		// Works on a copy, so "which" is not added to the invoker's own message. An invoker
		// without a message sends B_CONTROL_INVOKED.
		BMessage choice(fInvoker->Message() ? *fInvoker->Message() : BMessage(B_CONTROL_INVOKED));
		choice.AddInt32("which", index);
		fInvoker->Invoke(&choice);
	}
	Quit();
}

// Looks at keys before BWindow passes them on, so shortcuts work whichever view has the focus.
// Keys that match no button go on to BWindow.
void
BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_KEY_DOWN && !fChosen) {
		uint32 mods = (uint32)message->GetInt32("modifiers", 0);
		const char* bytes = message->FindString("bytes");
		if (bytes != nullptr && bytes[0] != '\0' && bytes[1] == '\0'
			&& (mods & B_COMMAND_KEY) == 0) {
			for (size_t i = 0; i < fKeys.size(); i++) {
				// 0 marks a button without a key. Letter case is ignored, and the cast keeps
				// tolower from getting a negative value.
				if (fKeys[i] != 0 && tolower((uint8)fKeys[i]) == tolower((uint8)bytes[0])) {
					_Choose((int32)i);
					return;
				}
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void
BAlert::MessageReceived(BMessage* message)
{
	// Nobody waits any more: dropping the waiter keeps the destructor from signalling, and fChosen
	// makes clicks still in the queue do nothing.
	if (message->what == kAbandoned) {
		fWaiter.reset();
		fChosen = true;
		Quit();
		return;
	}
	BWindow::MessageReceived(message);
}
