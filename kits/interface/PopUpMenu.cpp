/*
 * Runs a menu on its own and, unless asked not to, makes the calling thread wait for the choice.
 * Both Go calls end in _Go, which notes the caller's window as the default target and hands the
 * menu to MenuTracker. The thread then sleeps on the waiter's semaphore, reads the chosen item
 * from the waiter, marks it in a radio-mode menu and invokes it if that was requested.
 */
#include "PopUpMenu.h"

#include "MenuItem.h"
#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/MenuTracker.h"

using BPrivate::MenuTracker;
using BPrivate::MenuWaiter;

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
	: BMenu(name, layout)
{
	SetRadioMode(radioMode);
	if (labelFromMarked)
		SetLabelFromMarked(true);
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem*
BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway, bool async)
{
	return _Go(where, deliversMessage, openAnyway, nullptr, async);
}

BMenuItem*
BPopUpMenu::Go(BPoint where, bool deliversMessage, bool openAnyway, BRect clickToOpen, bool async)
{
	return _Go(where, deliversMessage, openAnyway, &clickToOpen, async);
}

BMenuItem*
BPopUpMenu::_Go(BPoint where, bool deliversMessage, bool openAnyway, const BRect* clickToOpen,
	bool async)
{
	BWindow* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	fDefaultTarget = caller != nullptr ? BMessenger(caller) : BMessenger();
	if (async) {
		MenuTracker::StartPopUp(this, where, deliversMessage, openAnyway, clickToOpen, true,
			nullptr);
		return nullptr;
	}

	// The caller's window stops handling messages until the choice; what it
	// was asked to draw reaches the screen first.
	if (caller != nullptr && caller->IsLocked())
		caller->UpdateIfNeeded();

	// Shared with the tracker, so the semaphore and the result live until the last side lets go.
	std::shared_ptr<MenuWaiter> waiter = std::make_shared<MenuWaiter>();
	struct ModalWait {
		explicit ModalWait(MenuWaiter* waiter) : token(BPrivate::enter_modal_wait())
		{
			waiter->modalToken = token;
		}
		~ModalWait()
		{
			BPrivate::leave_modal_wait(token);
			// A caller killed while it waits takes its menu with it.
			if (!answered && tracker.IsValid()) {
				BMessage abandoned(BPrivate::kMenuAbandoned);
				tracker.SendMessage(&abandoned, (BHandler*)nullptr, 0);
			}
		}
		int32 token;
		BMessenger tracker;
		bool answered = false;
	} wait(waiter.get());
	wait.tracker = MenuTracker::StartPopUp(this, where, deliversMessage, openAnyway, clickToOpen,
		false, waiter);
	if (!wait.tracker.IsValid()) {
		wait.answered = true;
		return nullptr;
	}
	status_t status;
	// An interruption is not an answer, so the wait starts again.
	do {
		status = acquire_sem(waiter->sem);
	} while (status == B_INTERRUPTED);
	wait.answered = true;

	BMenuItem* item = waiter->result;
	if (item != nullptr) {
		// Marked before the message goes out, so its handler finds the new choice already in
		// place.
		if (item->Menu() != nullptr && item->Menu()->IsRadioMode())
			item->SetMarked(true);
		if (deliversMessage)
			item->Invoke();
	}
	return item;
}
