#pragma once
// Window images: capturing a window or a part of the screen as a packed
// device-independent bitmap (platform/Dib.h), drawing images and bitmaps,
// printing an image on one page, and converting between bitmaps (Qt images,
// the device-dependent form) and packed images of a chosen depth and
// compression. No state of its own; failures give none or 0 (the print
// operations: their code), nothing is shown to the user.
#include <cstdint>
#include <optional>
#include <string>

#include <QImage>

#include "platform/Dib.h"
#include "platform/ui/Geometry.h"

class CWnd;
class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

// Codes of the print operations.
enum : std::uint16_t {
    PRINT_OK = 0,
    PRINT_ERR_LOCK = 3,
    PRINT_ERR_STRETCH = 9,
    PRINT_ERR_START_DOC = 11,
    PRINT_ERR_START_PAGE = 14,
    PRINT_ERR_END_PAGE = 16,
    PRINT_ERR_END_DOC = 17,
    PRINT_ERR_NO_IMAGE = 20,
    PRINT_ERR_CAPTURE = 21,
};

// Fit modes of PrintImage.
enum : int { PRINT_FIT_WIDTH = 1, PRINT_FIT_SCALE = 3 };

// --- capture ---
// The client area (clientOnly) or the whole window, as an image; none without
// a window.
ImageHandle CaptureWindowImage(const QWidget* window, bool clientOnly);
ImageHandle CaptureWindowImage(const CWnd* window, bool clientOnly);
// The screen rectangle; none when it is empty or the capture fails.
ImageHandle CaptureScreenImage(const CRect& rect);
QImage CaptureWindowBitmap(const QWidget* window, bool clientOnly);
// The rectangle clipped to the screen (left and top at least 0, right and
// bottom at most the screen's size); a null image when it is empty.
QImage CaptureScreenBitmap(const CRect& rect);
// The screen's logical palette (see ScreenPalette for deep screens).
LogPalette CreateScreenPalette();

// --- drawing ---
// Draws the source rectangle of the image (top-down coordinates) into the
// destination; equal sizes copy, different sizes stretch. Returns the scan
// lines drawn, 0 without an image.
int DrawImage(QPainter* painter, const CRect& destination, const CPackedDib* image, const CRect& source, const LogPalette* palette);
int DrawBitmap(QPainter* painter, const CRect& destination, const QImage& bitmap, const CRect& source, const LogPalette* palette);

// --- printing ---
// The printed rectangle (left and top 0) of an image of the size on a page of
// horzRes × vertRes pixels at logPixelsX × logPixelsY per inch: fit mode 1
// fills the width keeping the proportions, 3 scales by the factors, any
// other fills the page.
CRect PrintRectangle(int fitMode, int horzRes, int vertRes, int logPixelsX, int logPixelsY, int width, int height, std::uint16_t xScale, std::uint16_t yScale);
// The image on one page of the printer (a PDF writer in tests) as a document
// of the name.
std::uint16_t PrintImage(QPrinter& printer, const CPackedDib* image, const std::string& documentName, int fitMode, std::uint16_t xScale, std::uint16_t yScale);
std::uint16_t PrintWindowImage(QPrinter& printer, const QWidget* window, const std::string& documentName, bool clientOnly, int fitMode, std::uint16_t xScale, std::uint16_t yScale);
std::uint16_t PrintScreenImage(QPrinter& printer, const CRect& rect, const std::string& documentName, int fitMode, std::uint16_t xScale, std::uint16_t yScale);

// --- conversions ---
QImage ImageToBitmap(const CPackedDib& image, const LogPalette* palette);
// 1, 4, 8 or 24 bits by the bitmap's depth (24 for anything deeper); the
// default palette stands in for a missing one.
ImageHandle BitmapToImage(const QImage& bitmap, const LogPalette* palette);
// Bit count 0 keeps the image's; see the table of accepted combinations in
// the implementation. None for any other.
ImageHandle ConvertImageFormat(const CPackedDib& image, unsigned bitCount, std::uint32_t compression);
ImageHandle ConvertBitmapFormat(const QImage& bitmap, unsigned bitCount, std::uint32_t compression, const LogPalette* palette);
