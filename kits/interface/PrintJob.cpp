/*
 * Prints views into a PDF through Cairo. ConfigJob settles the paper and the output path, BeginJob
 * opens the PDF, DrawView adds views to the current page, SpoolPage ends that page, and CommitJob
 * finishes the file and hands it to the printer or renames it into place. DrawView paints a view
 * tree into an image at two pixels per point while its text is collected as runs, then puts the
 * image on the page and sets the runs over it as real text. The state of an open job is in fJob;
 * once it is marked failed, drawing and spooling do nothing and committing removes the file.
 */
#include "PrintJob.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pango/pangocairo.h>
#include <unistd.h>
#include <vector>

#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "View.h"
#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/FontEngine.h"
#include "private/Painter.h"
#include "private/ViewState.h"
#include "private/WindowAccess.h"

using BPrivate::Painter;
using BPrivate::PixelBuffer;
using BPrivate::TextRun;

namespace {

const uint32 kSettingsWhat = 'pjst';
// Page pixels per point for what views paint; their text stays text.
const float kScale = 2.0f;
// A4, with half-inch margins.
const BRect kDefaultPaper(0, 0, 595, 842);
const BRect kDefaultPrintable(36, 36, 559, 806);
// No picture of a view larger than this many pixels a side.
const int32 kMaxImageSide = 16384;

// A view's rect in the pixels of the picture: pixel l of the view covers
// l - 0.5 .. l + 0.5, scaled.
BRect
_TargetRect(BRect rect, BPoint origin)
{
	// For a rect from 10 to 19 DrawView passes the origin -19.5, so the left edge comes to 19 -
	// 19.5 + 0.5 = 0 and the right to 39 - 19.5 - 0.5 = 19: twenty pixels for ten, both ends
	// included.
	return BRect(roundf((rect.left - 0.5f) * kScale + origin.x + 0.5f),
		roundf((rect.top - 0.5f) * kScale + origin.y + 0.5f),
		roundf((rect.right + 0.5f) * kScale + origin.x - 0.5f),
		roundf((rect.bottom + 0.5f) * kScale + origin.y - 0.5f));
}

// Sets one collected run as text on the page. The run's position, clip and font size are in
// picture pixels, so each is divided by kScale to get points.
void
_DrawRun(cairo_t* cr, const TextRun& run, BPoint page)
{
	font_family family;
	font_style style;
	BPrivate::FontEngine::GetNames(BPrivate::FontAccess::Data(run.font), &family, &style);
	PangoLayout* layout = pango_cairo_create_layout(cr);
	// Linear metrics and no kerning, so the text keeps the widths the view
	// measured.
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
	pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
	cairo_font_options_destroy(options);
	pango_layout_context_changed(layout);

	PangoFontDescription* description = pango_font_description_new();
	pango_font_description_set_family(description, family);
	uint16 face = run.font.Face();
	pango_font_description_set_weight(description,
		(face & B_BOLD_FACE) != 0 ? PANGO_WEIGHT_BOLD
		: (face & B_LIGHT_FACE) != 0 ? PANGO_WEIGHT_LIGHT
									 : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style(description,
		(face & B_ITALIC_FACE) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
	// An absolute size is taken in the surface's own units, here points. A plain size would be
	// scaled by the font map's resolution as well.
	pango_font_description_set_absolute_size(description,
		run.font.Size() / kScale * PANGO_SCALE);
	pango_layout_set_font_description(layout, description);
	pango_font_description_free(description);
	PangoAttrList* attributes = pango_attr_list_new();
	pango_attr_list_insert(attributes, pango_attr_font_features_new("kern 0, liga 0"));
	pango_layout_set_attributes(layout, attributes);
	pango_attr_list_unref(attributes);
	pango_layout_set_text(layout, run.text.c_str(), (int)run.text.size());

	cairo_save(cr);
	// The clip includes its last row and column, hence the added one before scaling.
	cairo_rectangle(cr, page.x + run.clip.left / kScale, page.y + run.clip.top / kScale,
		(run.clip.right - run.clip.left + 1) / kScale, (run.clip.bottom - run.clip.top + 1) / kScale);
	cairo_clip(cr);
	// Glyph origins sit on the bottom edge of the baseline row.
	double x = page.x + roundf(run.origin.x) / kScale;
	double baseline = page.y + (roundf(run.origin.y) + 1) / kScale;
	// Pango places a layout by its top, so the distance from there to the baseline is taken off.
	// With an origin y of 41 the baseline is at (41 + 1) / 2 = 21 points below the page position.
	cairo_move_to(cr, x, baseline - (double)pango_layout_get_baseline(layout) / PANGO_SCALE);
	cairo_set_source_rgba(cr, run.color.red / 255.0, run.color.green / 255.0,
		run.color.blue / 255.0, run.color.alpha / 255.0);
	pango_cairo_show_layout(cr, layout);
	cairo_restore(cr);
	g_object_unref(layout);
}

}  // namespace

// What exists between BeginJob and CommitJob or CancelJob. Destroying it lets go of the Cairo
// objects but leaves the file on disk; removing that is up to the caller.
struct BPrintJob::Job {
	cairo_surface_t* surface = nullptr;
	cairo_t* cr = nullptr;
	std::string writePath;  // the file being written
	int32 pages = 0;
	bool failed = false;

	~Job()
	{
		if (cr != nullptr)
			cairo_destroy(cr);
		if (surface != nullptr)
			cairo_surface_destroy(surface);
	}

	void CheckStatus()
	{
		// A failure is final for the job and is reported once. Cairo objects keep their first
		// error, so a check after a group of calls covers them all.
		if (failed)
			return;
		if ((cr != nullptr && cairo_status(cr) != CAIRO_STATUS_SUCCESS)
			|| cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
			fprintf(stderr, "Quillbrook: cannot write the printed pages to %s\n",
				writePath.c_str());
			failed = true;
		}
	}
};

BPrintJob::BPrintJob(const char* name)
	: fName(name ? name : "")
{
}

BPrintJob::~BPrintJob()
{
	// A job that was never committed is dropped, along with its unfinished file.
	if (fJob)
		CancelJob();
}

// #pragma mark - settings

status_t
BPrintJob::ConfigPage()
{
	if (!fHasSettings) {
		fPaper = kDefaultPaper;
		fPrintable = kDefaultPrintable;
		fHasSettings = true;
	}
	return B_OK;
}

// The caller owns the returned message. Without settings so far it carries the A4 defaults.
BMessage*
BPrintJob::Settings()
{
	ConfigPage();
	BMessage* settings = new BMessage(kSettingsWhat);
	settings->AddRect("paper_rect", fPaper);
	settings->AddRect("printable_rect", fPrintable);
	return settings;
}

void
BPrintJob::SetSettings(BMessage* message)
{
	// Both rects are checked before either is stored, so an invalid message leaves the old
	// settings whole. The message is deleted in either case; the caller gives it away.
	if (IsSettingsMessageValid(message)) {
		message->FindRect("paper_rect", &fPaper);
		message->FindRect("printable_rect", &fPrintable);
		fHasSettings = true;
	}
	delete message;
}

bool
BPrintJob::IsSettingsMessageValid(BMessage* message) const
{
	BRect paper;
	BRect printable;
	if (message == nullptr || message->what != kSettingsWhat
		|| message->FindRect("paper_rect", &paper) != B_OK
		|| message->FindRect("printable_rect", &printable) != B_OK)
		return false;
	return paper.IsValid() && paper.Width() > 0 && paper.Height() > 0 && printable.IsValid()
		&& paper.Contains(printable);
}

BRect
BPrintJob::PaperRect()
{
	ConfigPage();
	return fPaper;
}

BRect
BPrintJob::PrintableRect()
{
	ConfigPage();
	return fPrintable;
}

// #pragma mark - the dialog

status_t
BPrintJob::ConfigJob()
{
	const char* file = getenv("QUILLBROOK_PRINT_TO_FILE");
	if (file != nullptr && file[0] != '\0') {
		ConfigPage();
		fOutputPath = file;
		fToPrinter = false;
		fConfigured = true;
		return B_OK;
	}

	// Held by both this function and the callback, so the semaphore and the result last until the
	// later of the two is done with them.
	struct Wait {
		Wait() : sem(create_sem(0, "print dialog")) {}
		~Wait() { delete_sem(sem); }
		sem_id sem;
		int32 token = -1;
		BPrivate::PrintDialogResult result;
	};
	std::shared_ptr<Wait> wait = std::make_shared<Wait>();
	BWindow* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	BPrivate::PrintDialogRequest request;
	request.jobName = fName;
	request.parent = caller != nullptr ? BPrivate::WindowAccess::Native(caller) : nullptr;
	if (caller != nullptr && caller->IsLocked())
		caller->UpdateIfNeeded();
	wait->token = BPrivate::enter_modal_wait();
	status_t status = BPrivate::display_backend()->ShowPrintDialog(request,
		[wait](const BPrivate::PrintDialogResult& result) {
			wait->result = result;
			BPrivate::leave_modal_wait(wait->token);
			release_sem(wait->sem);
		});
	if (status != B_OK) {
		BPrivate::leave_modal_wait(wait->token);
		return status;
	}
	do {
		status = acquire_sem(wait->sem);
	} while (status == B_INTERRUPTED);
	BPrivate::leave_modal_wait(wait->token);
	// Cancelling returns before anything is stored, so the paper and an earlier configuration stay
	// as they were.
	if (wait->result.cancelled)
		return B_CANCELED;
	fPaper = wait->result.paperRect;
	fPrintable = wait->result.printableRect;
	fHasSettings = true;
	fOutputPath = wait->result.outputPath;
	fToPrinter = true;
	fConfigured = true;
	return B_OK;
}

// #pragma mark - pages

void
BPrintJob::BeginJob()
{
	if (fJob)
		CancelJob();
	fJob = std::make_unique<Job>();
	// Without a configuration the job starts out failed and with an empty path, which CommitJob
	// and CancelJob take as having no file to touch.
	if (!fConfigured) {
		fJob->failed = true;
		return;
	}
	// A file of our own is written beside its name and put in place when
	// complete, so a failure never leaves half a PDF under it.
	fJob->writePath = fToPrinter ? fOutputPath : fOutputPath + ".part";
	fJob->surface = cairo_pdf_surface_create(fJob->writePath.c_str(), fPaper.Width(),
		fPaper.Height());
	fJob->cr = cairo_create(fJob->surface);
	// Cairo returns an object in an error state rather than null, so this one check also catches a
	// path that cannot be opened.
	fJob->CheckStatus();
}

void
BPrintJob::DrawView(BView* view, BRect rect, BPoint where)
{
	if (!fJob || fJob->failed || view == nullptr || view->Window() == nullptr || !rect.IsValid())
		return;
	// A rect includes its last pixel: a width of 9 means ten pixels, and so twenty in the picture.
	int32 width = (int32)ceilf((rect.Width() + 1) * kScale);
	int32 height = (int32)ceilf((rect.Height() + 1) * kScale);
	if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
		return;
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		fJob->failed = true;
		return;
	}
	// A new RGB24 image is black, so whatever the views leave unpainted would print black without
	// this.
	cairo_t* fill = cairo_create(image);
	cairo_set_source_rgb(fill, 1, 1, 1);
	cairo_paint(fill);
	cairo_destroy(fill);

	Painter painter;
	painter.SetTarget(PixelBuffer::ForSurface(image));
	std::vector<TextRun> runs;
	painter.SetTextSink(&runs);
	BWindow* window = view->Window();
	window->fPrintPainter = &painter;
	// The rect's left-top pixel is the picture's first.
	BPoint origin(-(rect.left - 0.5f) * kScale - 0.5f, -(rect.top - 0.5f) * kScale - 0.5f);
	_DrawTree(view, rect, origin, painter);
	// The painter is a local of this call, so the window must not keep the pointer.
	window->fPrintPainter = nullptr;
	// The pixels were changed behind Cairo's back; it has to be told before it uses the image as a
	// source.
	cairo_surface_mark_dirty(image);

	// The position is relative to the printable area, not to the paper's edge.
	BPoint page(fPrintable.left + where.x, fPrintable.top + where.y);
	cairo_t* cr = fJob->cr;
	cairo_save(cr);
	cairo_rectangle(cr, page.x, page.y, rect.Width() + 1, rect.Height() + 1);
	cairo_clip(cr);
	cairo_save(cr);
	cairo_translate(cr, page.x, page.y);
	cairo_scale(cr, 1 / kScale, 1 / kScale);
	cairo_set_source_surface(cr, image, 0, 0);
	cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
	cairo_paint(cr);
	cairo_restore(cr);
	for (const TextRun& run : runs)
		_DrawRun(cr, run, page);
	cairo_restore(cr);
	cairo_surface_destroy(image);
	fJob->CheckStatus();
}

void
BPrintJob::_DrawTree(BView* view, BRect rect, BPoint origin, Painter& painter)
{
	// The view's drawing scale is switched for the printing and put back below, so later drawing
	// on the screen is not affected.
	BPrivate::DrawState& state = view->_State().draw;
	float scale = state.scale;
	state.scale = kScale;
	view->_SetPrinting(true);
	painter.SetOrigin(origin);
	BRegion clip(_TargetRect(rect, origin));
	painter.SetClipping(&clip);
	painter.SetState(&state);
	if (view->ViewColor() != B_TRANSPARENT_COLOR)
		painter.EraseRect(rect, view->ViewColor());
	view->Draw(rect);
	// Children come after their parent's own drawing, so they cover it. The recursion leaves the
	// painter set up for a child, which does no harm as the parent has nothing more to paint.
	for (int32 i = 0; BView* child = view->ChildAt(i); i++) {
		if (child->IsHidden(view))
			continue;
		BRect frame = child->Frame() & rect;
		if (!frame.IsValid())
			continue;
		// Adding shift turns a child's coordinates into the parent's. A child at 30 whose bounds
		// start at 10 has shift 20, so its origin moves by 40 pixels and its x of 10 lands on the
		// parent's 30.
		BPoint shift = child->Frame().LeftTop() - child->Bounds().LeftTop();
		_DrawTree(child, frame.OffsetByCopy(-shift.x, -shift.y),
			BPoint(origin.x + shift.x * kScale, origin.y + shift.y * kScale), painter);
	}
	view->_SetPrinting(false);
	state.scale = scale;
	painter.SetState(nullptr);
}

void
BPrintJob::SpoolPage()
{
	if (!fJob || fJob->failed)
		return;
	cairo_show_page(fJob->cr);
	fJob->pages++;
	fJob->CheckStatus();
}

bool
BPrintJob::CanContinue()
{
	// With a job open the answer is whether it still works; before that, whether ConfigJob has
	// succeeded.
	if (fJob)
		return !fJob->failed;
	return fConfigured;
}

void
BPrintJob::CommitJob()
{
	if (!fJob)
		return;
	// Taken out of fJob first, so the job is over whichever way this returns.
	std::unique_ptr<Job> job = std::move(fJob);
	std::string writePath = job->writePath;
	bool written = false;
	if (!job->failed) {
		cairo_destroy(job->cr);
		job->cr = nullptr;
		// Finishing writes out the rest of the PDF, so a full disk may show only now; the status
		// has to be read after it.
		cairo_surface_finish(job->surface);
		written = cairo_surface_status(job->surface) == CAIRO_STATUS_SUCCESS;
	}
	job.reset();
	if (writePath.empty())
		return;
	if (!written) {
		fprintf(stderr, "Quillbrook: cannot write the printed pages to %s\n", writePath.c_str());
		unlink(writePath.c_str());
		return;
	}
	if (fToPrinter) {
		BPrivate::display_backend()->SendPrintFile(fOutputPath);
		return;
	}
	// The temporary name is in the same directory, so the rename stays within one file system and
	// replaces an older file in a single step.
	if (rename(writePath.c_str(), fOutputPath.c_str()) != 0) {
		fprintf(stderr, "Quillbrook: cannot put the printed pages at %s: %s\n",
			fOutputPath.c_str(), strerror(errno));
		unlink(writePath.c_str());
	}
}

void
BPrintJob::CancelJob()
{
	if (!fJob)
		return;
	// Copied because the path goes away with the job, which is closed before its file is removed.
	std::string writePath = fJob->writePath;
	fJob.reset();
	if (!writePath.empty())
		unlink(writePath.c_str());
}
