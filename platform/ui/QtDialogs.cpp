/*
 * Shows the common dialogs with Qt widgets and keeps the wait and progress windows of the host
 * services. Each dialog runs in a CLoopDialog, which notices when the dialog is destroyed together
 * with its parent during the modal loop; outputs such as the path or colour are written only after
 * acceptance. Printing sets up a QPrinter, through the print dialog or straight to a PDF file, and
 * then paints on it. The host services touch their windows only on the user-interface thread:
 * calls from elsewhere are posted there with a shared reference to the Windows object.
 */
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/ui/MessageEvent.h"
#include "platform/ui/Wnd.h"

// Gives null off the user-interface thread as well, since widgets may be used only there, and for
// a target that is not a CWnd.
QWidget* WidgetFromHandle(WindowHandle window)
{
    if (!window || !IsUiThread())
        return nullptr;
    auto* wnd = dynamic_cast<CWnd*>(FindMessageTarget(window));
    return wnd ? wnd->GetWidget() : nullptr;
}

namespace {
QWidget* Owner(WindowHandle owner)
{
    QWidget* widget = WidgetFromHandle(owner);
    // The top-level window is taken, so a handle to a child control still gives the dialog a
    // proper parent.
    if (widget)
        return widget->window();
    // May be null when no window of the program is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

// The caller owns the dialog and hands it to a CLoopDialog, even though a parent may delete it
// earlier.
QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request, bool save)
{
    auto* dialog = new QFileDialog(parent, ToQt(request.title));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // mustExist counts only when opening; a save may always name a new file.
    dialog->setFileMode(save ? QFileDialog::AnyFile : (request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (!request.overwritePrompt)
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const std::string& filter : ConvertFileFilter(request.filter))
        filters << ToQt(filter);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    std::string suffix = request.defaultExtension;
    // Accepts the extension with or without its dot: ".txt" and "txt" both give "txt".
    if (!suffix.empty() && suffix.front() == '.')
        suffix.erase(0, 1);
    if (!suffix.empty())
        dialog->setDefaultSuffix(ToQt(suffix));
    if (!request.initialName.empty())
        dialog->selectFile(ToQt(request.initialName));
    return dialog;
}

// A dialog of a modal loop: made on the heap and watched, because its parent
// window may be destroyed while the loop runs (with the dialog, as its
// child); it is deleted here once the loop has ended, if it is still there.
template <class Dialog>
class CLoopDialog {
public:
    explicit CLoopDialog(Dialog* dialog) : m_dialog(dialog) {}
    // The pointer is null if the parent already deleted the dialog, and deleting null does
    // nothing.
    ~CLoopDialog() { delete m_dialog.data(); }
    CLoopDialog(const CLoopDialog&) = delete;
    CLoopDialog& operator=(const CLoopDialog&) = delete;
    // Null once the dialog is gone, so after Exec use it only when the result was Accepted or
    // get() is not null.
    Dialog* operator->() const { return m_dialog.data(); }
    Dialog* get() const { return m_dialog.data(); }
    // Runs the loop: the dialog's result, Rejected when the dialog went with
    // its parent.
    int Exec()
    {
        const int result = m_dialog->exec();
        // The pointer is tested after the loop because exec() can return for a dialog that no
        // longer exists.
        return m_dialog ? result : static_cast<int>(QDialog::Rejected);
    }

private:
    // Declared first: the loop's scope ends after the dialog is deleted.
    CModalLoopScope m_scope;
    QPointer<Dialog> m_dialog;
};

// Leaves path and the chosen filter untouched unless a file was accepted.
bool RunFileDialog(QWidget* parent, const FileDialogRequest& request, bool save, std::string& path)
{
    CLoopDialog<QFileDialog> dialog(MakeFileDialog(parent, request, save));
    if (dialog.Exec() != QDialog::Accepted || !dialog.get() || dialog->selectedFiles().isEmpty())
        return false;
    path = ToStd(dialog->selectedFiles().front());
    if (request.chosenFilter) {
        // The position counts from 0 in the order of the request's filters: choosing the third of
        // three gives 2. A name not found in the list gives 0.
        const int position = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
        *request.chosenFilter = position < 0 ? 0 : position;
    }
    return true;
}

// False with an empty error means the user cancelled, which callers can tell from a real failure
// that has a text.
bool StartPrinter(QPrinter& printer, QWidget* parent, const std::string& title, const std::string& toFile, std::string& error)
{
    printer.setDocName(ToQt(title));
    // A file name skips the dialog altogether, so printing needs no user.
    if (!toFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQt(toFile));
        return true;
    }
    CLoopDialog<QPrintDialog> dialog(new QPrintDialog(&printer, parent));
    dialog->setWindowTitle(ToQt(title));
    if (dialog.Exec() != QDialog::Accepted) {
        error.clear();
        return false;
    }
    return true;
}
} // namespace

int QtCommonDialogs::MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type)
{
    // The box's owner may be destroyed while the box is open (a run's
    // results window closed by the user): the box then goes with it and
    // the default answer is given.
    CLoopDialog<QMessageBox> box(new QMessageBox(Owner(owner)));
    box->setWindowTitle(ToQt(caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(ToQt(text));
    // The type packs two choices: the high four bits of the low byte select the icon, the low four
    // the buttons. With the usual Win32 values, 0x24 splits into 0x20 for the question icon and
    // 0x4 for Yes and No.
    switch (type & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default: box->setStandardButtons(QMessageBox::Ok); break;
    }
    const int shown = box.Exec();
    // A box that went with its owner is treated like one closed without a button and falls to the
    // default case.
    switch (box.get() ? shown : QMessageBox::NoButton) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // The default depends on the buttons offered: OK for a plain box, No for Yes/No, which has no
    // Cancel, and Cancel for the others.
    default: return (type & 0xF) == MB_OK ? IDOK : ((type & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
    }
}

bool QtCommonDialogs::OpenFile(WindowHandle owner, const FileDialogRequest& request, std::string& path)
{
    return RunFileDialog(Owner(owner), request, false, path);
}

bool QtCommonDialogs::SaveFile(WindowHandle owner, const FileDialogRequest& request, std::string& path)
{
    if (!RunFileDialog(Owner(owner), request, true, path))
        return false;
    path = ApplyDefaultExtension(path, request.defaultExtension);
    return true;
}

// folder is both input and output: the dialog starts there, and it changes only when a folder is
// accepted.
bool QtCommonDialogs::BrowseFolder(WindowHandle owner, const std::string& title, std::string& folder)
{
    CLoopDialog<QFileDialog> dialog(new QFileDialog(Owner(owner), ToQt(title), ToQt(folder)));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.Exec() != QDialog::Accepted || !dialog.get() || dialog->selectedFiles().isEmpty())
        return false;
    folder = ToStd(dialog->selectedFiles().front());
    return true;
}

bool QtCommonDialogs::ChooseColor(WindowHandle owner, COLORREF& colour, bool)
{
    // COLORREF and QColor order their channels differently, so the colour is taken apart here and
    // rebuilt with RGB below.
    QColor initial(static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)), static_cast<int>(GetBValue(colour)));
    CLoopDialog<QColorDialog> dialog(new QColorDialog(initial, Owner(owner)));
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.Exec() != QDialog::Accepted || !dialog.get())
        return false;
    QColor chosen = dialog->selectedColor();
    if (!chosen.isValid())
        return false;
    colour = RGB(static_cast<unsigned>(chosen.red()), static_cast<unsigned>(chosen.green()), static_cast<unsigned>(chosen.blue()));
    return true;
}

bool QtCommonDialogs::PrintText(WindowHandle owner, const std::string& title, const std::vector<std::string>& lines, std::string& error)
{
    QPrinter printer(QPrinter::HighResolution);
    // Ends before any painting when the user cancels; the error is then empty.
    if (!StartPrinter(printer, Owner(owner), title, m_printToFile, error))
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = "The printer could not be started.";
        return false;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    painter.setFont(font);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Measured through the painter, so the height is in printer pixels, the same unit as the page
    // rectangle.
    const double lineHeight = painter.fontMetrics().lineSpacing();
    // y is the baseline of the text, so the first line starts one line height down; at 0 it would
    // lie above the page's printable area.
    double y = lineHeight;
    for (const std::string& line : lines) {
        // With a line height of 40 and a page height of 100, lines go to 40 and 80; the third
        // would be at 120, so a new page starts and it goes to 40.
        if (y > page.height()) {
            printer.newPage();
            y = lineHeight;
        }
        painter.drawText(QPointF(0, y), ToQt(line));
        y += lineHeight;
    }
    painter.end();
    return true;
}

bool QtCommonDialogs::PrintImage(WindowHandle owner, const std::string& title, const ImageData& image, std::string& error)
{
    // Multiplied as std::size_t so that a large width and height do not overflow int. The buffer
    // must hold every pixel, because QImage reads it without knowing its size.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        error = "There is no image to print.";
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!StartPrinter(printer, Owner(owner), title, m_printToFile, error))
        return false;
    // Wraps the caller's pixels without copying them, so image must stay unchanged until painting
    // has ended. A row takes four bytes per pixel with no padding.
    QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4, QImage::Format_ARGB32);
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = "The printer could not be started.";
        return false;
    }
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    QSizeF size(image.width, image.height);
    // Grows or shrinks the picture to the largest size that fits: 400 by 200 on a page of 1000 by
    // 1000 becomes 1000 by 500.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), size), picture);
    painter.end();
    return true;
}

// ---------------------------------------------------------------------------

struct QtHostServices::Windows {
    QPointer<QDialog> wait;
    QPointer<QLabel> waitText;
    // Counts open BeginWait calls; the cursor and the window last until the outermost one ends.
    int waitDepth = 0;
    QPointer<QDialog> progress;
    QPointer<QLabel> progressCaption;
    QPointer<QProgressBar> progressBar;

    ~Windows()
    {
        // The labels and bars are children of these dialogs and go with them.
        delete wait.data();
        delete progress.data();
    }

    void BeginWait(const std::string& text)
    {
        if (!wait) {
            wait = new QDialog(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            wait->setWindowTitle(ToQt(GetApplicationTitle()));
            auto* layout = new QVBoxLayout(wait);
            waitText = new QLabel(wait);
            waitText->setTextFormat(Qt::PlainText);
            auto* busy = new QProgressBar(wait);
            // An empty range makes Qt show a moving bar with no percentage, as the length of the
            // wait is unknown.
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            layout->addWidget(waitText);
            layout->addWidget(busy);
        }
        // Qt stacks override cursors, so one is set only for the outermost wait. Begin, Begin,
        // End, End sets and restores it once.
        if (waitDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        waitText->setText(ToQt(text));
        wait->show();
        wait->raise();
    }

    void EndWait()
    {
        // An EndWait without a matching BeginWait is ignored; otherwise the depth would turn
        // negative and the next wait would set no cursor.
        if (waitDepth == 0)
            return;
        if (--waitDepth == 0) {
            QApplication::restoreOverrideCursor();
            // The cursor above is restored even when the dialog has already gone with its parent.
            if (wait)
                wait->hide();
        }
    }

    void Progress(const std::string& caption, int percent)
    {
        if (!progress) {
            progress = new QDialog(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            progress->setWindowTitle(ToQt(GetApplicationTitle()));
            auto* layout = new QVBoxLayout(progress);
            progressCaption = new QLabel(progress);
            progressCaption->setTextFormat(Qt::PlainText);
            progressBar = new QProgressBar(progress);
            progressBar->setRange(0, 100);
            layout->addWidget(progressCaption);
            layout->addWidget(progressBar);
            progress->resize(360, progress->sizeHint().height());
        }
        progressCaption->setText(ToQt(caption));
        // Kept within the bar's range: -5 shows 0 and 140 shows 100. QProgressBar ignores values
        // outside its range.
        progressBar->setValue(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
        progress->show();
    }

    void EndProgress()
    {
        // Only hidden, so the next Progress call reuses the window.
        if (progress)
            progress->hide();
    }
};

QtHostServices::QtHostServices() : m_windows(std::make_shared<Windows>())
{
}

QtHostServices::~QtHostServices()
{
    // The windows are deleted on the user-interface thread.
    if (!IsUiThread()) {
        auto windows = std::move(m_windows);
        RunOnUiThread([windows]() mutable { windows.reset(); });
    }
}

int QtHostServices::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return ShowMessageBox(WindowHandle{}, text, caption, type);
}

void QtHostServices::Warning(const std::string& text)
{
    // Takes a copy of the text because the box opens after Warning has returned.
    auto show = [text] { GetCommonDialogs().MessageBox(WindowHandle{}, text, GetApplicationTitle(), MB_OK | MB_ICONWARNING); };
    // Posted even on the user-interface thread, so the caller goes on without waiting for the box
    // to be closed.
    RunOnUiThread(show);
}

void QtHostServices::BeginWait(const std::string& text)
{
    if (IsUiThread()) {
        m_windows->BeginWait(text);
        return;
    }
    // The captured reference keeps the windows alive until the call has run, even if the host
    // services are destroyed first. Posted calls run in order, so one thread's BeginWait comes
    // before its EndWait.
    RunOnUiThread([windows = m_windows, text] { windows->BeginWait(text); });
}

void QtHostServices::EndWait()
{
    if (IsUiThread()) {
        m_windows->EndWait();
        return;
    }
    RunOnUiThread([windows = m_windows] { windows->EndWait(); });
}

void QtHostServices::Progress(const std::string& caption, int percent)
{
    if (IsUiThread()) {
        m_windows->Progress(caption, percent);
        return;
    }
    RunOnUiThread([windows = m_windows, caption, percent] { windows->Progress(caption, percent); });
}

void QtHostServices::EndProgress()
{
    if (IsUiThread()) {
        m_windows->EndProgress();
        return;
    }
    RunOnUiThread([windows = m_windows] { windows->EndProgress(); });
}

// Reads the widgets directly, without posting, as do the queries below, so it belongs on the
// user-interface thread.
bool QtHostServices::IsWaitShown() const
{
    return m_windows->wait && m_windows->wait->isVisible();
}

std::string QtHostServices::WaitText() const
{
    return m_windows->waitText ? ToStd(m_windows->waitText->text()) : std::string();
}

bool QtHostServices::IsProgressShown() const
{
    return m_windows->progress && m_windows->progress->isVisible();
}

int QtHostServices::ProgressValue() const
{
    // -1 means that no progress window exists, as distinct from a bar at 0. After EndProgress the
    // hidden bar still gives its last value.
    return m_windows->progressBar ? m_windows->progressBar->value() : -1;
}

std::string QtHostServices::ProgressCaption() const
{
    return m_windows->progressCaption ? ToStd(m_windows->progressCaption->text()) : std::string();
}
