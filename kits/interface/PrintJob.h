#pragma once

#include <memory>
#include <string>

#include "Rect.h"

class BMessage;
class BView;

namespace BPrivate {
class Painter;
}

// A print job: the page setup (paper and printable rects in points, 72 to
// the inch; a view's pixel is a point on the page), the desktop's print
// dialog, and pages that views draw into. The pages become a PDF: pictures
// at twice the resolution for what views paint, with their strings as real
// text over them. The PDF goes to the printer chosen in the dialog; when
// $QUILLBROOK_PRINT_TO_FILE names a file, ConfigJob asks nothing and the
// job writes that file instead (complete only after CommitJob).
class BPrintJob {
public:
	explicit BPrintJob(const char* name);
	// An uncommitted job is cancelled.
	virtual ~BPrintJob();

	// The page setup. The page is chosen in the print dialog (ConfigJob), so
	// this keeps the settings the job has, or takes the default A4 page with
	// half-inch margins; B_OK.
	status_t ConfigPage();
	// The print dialog, waited for: B_OK, or B_CANCELED when the user
	// cancels, B_NOT_SUPPORTED without a printer or file to print to.
	status_t ConfigJob();

	void BeginJob();
	// Draws the view's rect (view coordinates) on the current page with its
	// left-top at where (relative to the printable rect). The view's window
	// must be locked; the view's Draw runs with IsPrinting() true.
	virtual void DrawView(BView* view, BRect rect, BPoint where);
	void SpoolPage();
	// False once writing the pages failed or the job was cancelled.
	bool CanContinue();
	void CommitJob();
	void CancelJob();

	// A copy of the page setup, the caller's: what 'pjst' with "paper_rect"
	// and "printable_rect" (rects, points).
	BMessage* Settings();
	// Takes over the message.
	void SetSettings(BMessage* message);
	bool IsSettingsMessageValid(BMessage* message) const;
	BRect PaperRect();
	BRect PrintableRect();

private:
	struct Job;

	// The view and its children, each with the view colour first.
	void _DrawTree(BView* view, BRect rect, BPoint origin, BPrivate::Painter& painter);

	std::string fName;
	BRect fPaper;
	BRect fPrintable;
	bool fHasSettings = false;
	bool fConfigured = false;
	std::string fOutputPath;   // where the finished PDF goes
	bool fToPrinter = false;   // the backend sends it to the printer afterwards
	std::unique_ptr<Job> fJob;  // while pages are written
};
