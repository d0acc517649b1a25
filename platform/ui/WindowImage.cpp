/*
 * Pictures of windows and of the screen are taken, drawn, printed and converted between Qt bitmaps
 * and packed DIB images. Captures produce a QImage first and are then packed; printing unpacks an
 * image again, works out a rectangle on the page and draws into it. Conversions in both directions
 * pass through a plain array of 32-bit pixels. Failures come back as a null bitmap, a null handle,
 * 0 rows or a PRINT_ERR code. The functions that print a capture release its image themselves once
 * the printing has returned.
 */
#include "platform/ui/WindowImage.h"

#include <algorithm>
#include <cstring>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

#include "platform/ui/Wnd.h"

namespace {
QImage PixelsToQImage(const PixelImage& pixels)
{
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    // A QImage without area is null and has no scan lines to copy into.
    if (image.isNull())
        return image;
    // Each row is copied as width * 4 bytes, so the array must hold width * height pixels of 32
    // bits laid out as Format_ARGB32 has them.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width), static_cast<std::size_t>(pixels.width) * 4);
    return image;
}

PixelImage QImageToPixels(const QImage& bitmap)
{
    PixelImage pixels;
    // Whatever the source format, the rows are 4 bytes a pixel from here on, which the copy below
    // relies on. A null bitmap stays null and gives an empty array of size 0 by 0.
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    pixels.width = argb.width();
    pixels.height = argb.height();
    pixels.pixels.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(pixels.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width), argb.constScanLine(y), static_cast<std::size_t>(pixels.width) * 4);
    return pixels;
}

// The bitmap's colours mapped onto the palette (the colours a palette device
// would show).
QImage ApplyPalette(const QImage& bitmap, const LogPalette* palette)
{
    // Bitmaps deeper than 8 bits go back unchanged, as they do without a palette or with an empty
    // one.
    if (!palette || palette->entries.empty() || bitmap.depth() > 8)
        return bitmap;
    QList<QRgb> table;
    for (const PaletteEntry& e : palette->entries)
        table.push_back(qRgb(e.red, e.green, e.blue));
    return bitmap.convertToFormat(QImage::Format_Indexed8, table);
}

QScreen* PrimaryScreen()
{
    return QGuiApplication::primaryScreen();
}

// The bit count of a bitmap's depth: 1, 4, 8, or 24 above.
unsigned BitmapBitCount(const QImage& bitmap)
{
    const int depth = bitmap.depth();
    if (depth <= 1)
        return 1;
    if (depth <= 4)
        return 4;
    if (depth <= 8)
        return 8;
    // A 16-bit or 32-bit bitmap counts as 24, so a usual window capture is packed with 24 bits a
    // pixel.
    return 24;
}
} // namespace

// ---------------------------------------------------------------------------
// Capture

QImage CaptureWindowBitmap(const QWidget* window, bool clientOnly)
{
    if (!window)
        return QImage();
    // QWidget::grab is not a const method, though the window is only read here.
    auto* widget = const_cast<QWidget*>(window);
    if (!clientOnly && window->isWindow()) {
        // The whole window with its frame where the screen has one to give.
        const QRect frame = window->frameGeometry();
        // A frame equal to the client geometry means there is no decoration to capture, and the
        // widget can then be rendered directly.
        if (frame != window->geometry())
            if (QScreen* screen = window->screen()) {
                // This copies what the screen shows, so anything lying over the window is in the
                // picture too. A platform that refuses gives a null pixmap, and the widget is
                // rendered instead, without its frame.
                const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
                if (!shot.isNull())
                    return shot.toImage();
            }
    }
    return widget->grab().toImage();
}

ImageHandle CaptureWindowImage(const QWidget* window, bool clientOnly)
{
    if (!window)
        return nullptr;
    const QImage bitmap = CaptureWindowBitmap(window, clientOnly);
    if (bitmap.isNull())
        return nullptr;
    // Without a palette of its own the capture is packed with the default one; a screen capture
    // passes the screen's palette instead.
    return BitmapToImage(bitmap, nullptr);
}

ImageHandle CaptureWindowImage(const CWnd* window, bool clientOnly)
{
    // A null window is passed on as a null widget, which the other overload answers with a null
    // handle.
    return CaptureWindowImage(window ? window->GetWidget() : nullptr, clientOnly);
}

QImage CaptureScreenBitmap(const CRect& rect)
{
    if (rect.IsRectEmpty())
        return QImage();
    QScreen* screen = PrimaryScreen();
    if (!screen)
        return QImage();
    const QSize size = screen->size();
    CRect clipped = rect;
    // The rectangle is cut to the primary screen: (-10, -10, 100, 100) becomes (0, 0, 100, 100).
    // One wholly beside the screen ends with its right edge before its left, or its bottom before
    // its top, and is caught as empty below.
    clipped.left = std::max(clipped.left, 0);
    clipped.top = std::max(clipped.top, 0);
    clipped.right = std::min(clipped.right, size.width());
    clipped.bottom = std::min(clipped.bottom, size.height());
    if (clipped.IsRectEmpty())
        return QImage();
    const QPixmap shot = screen->grabWindow(0, clipped.left, clipped.top, clipped.Width(), clipped.Height());
    return shot.toImage();
}

LogPalette CreateScreenPalette()
{
    QScreen* screen = PrimaryScreen();
    // Without a screen a depth of 32 is assumed.
    return ScreenPalette(screen ? static_cast<unsigned>(screen->depth()) : 32u);
}

ImageHandle CaptureScreenImage(const CRect& rect)
{
    const QImage bitmap = CaptureScreenBitmap(rect);
    if (bitmap.isNull())
        return nullptr;
    const LogPalette palette = CreateScreenPalette();
    return BitmapToImage(bitmap, &palette);
}

// ---------------------------------------------------------------------------
// Drawing

int DrawBitmap(QPainter* painter, const CRect& destination, const QImage& bitmap, const CRect& source, const LogPalette* palette)
{
    if (!painter || bitmap.isNull())
        return 0;
    const QImage shown = ApplyPalette(bitmap, palette);
    const QRect from(source.left, source.top, source.Width(), source.Height());
    const QRect to(destination.left, destination.top, destination.Width(), destination.Height());
    // Saved so that the smoothing hint does not stay on in the caller's painter.
    painter->save();
    // Colour on colour: the stretched picture is smoothed.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Equal sizes are drawn pixel for pixel; only a real stretch goes through scaling.
    if (from.size() == to.size())
        painter->drawImage(to.topLeft(), shown, from);
    else
        painter->drawImage(to, shown, from);
    painter->restore();
    // The result is the number of source rows that lie within the bitmap, not rows on the device:
    // source rows 10 to 50 of a bitmap 40 high give 40 - 10 = 30. PrintImage takes 0 as a failure.
    const int rows = std::min(source.bottom, bitmap.height()) - std::max(source.top, 0);
    return rows > 0 ? rows : 0;
}

int DrawImage(QPainter* painter, const CRect& destination, const CPackedDib* image, const CRect& source, const LogPalette* palette)
{
    if (!image)
        return 0;
    const QImage bitmap = ImageToBitmap(*image, nullptr);
    if (bitmap.isNull())
        return 0;
    return DrawBitmap(painter, destination, bitmap, source, palette);
}

// ---------------------------------------------------------------------------
// Printing

CRect PrintRectangle(int fitMode, int horzRes, int vertRes, int logPixelsX, int logPixelsY, int width, int height, std::uint16_t xScale, std::uint16_t yScale)
{
    CRect rect;
    switch (fitMode) {
    case PRINT_FIT_WIDTH:
        rect.right = horzRes;
        // The height keeps the picture's proportions on devices whose two resolutions differ. An
        // 800 by 600 picture on 4800 dots at 600 by 600 dpi gets 600 * 4800 * 600 / (600 * 800) =
        // 3600; with 300 dpi vertically it gets 1800. The product is formed in double because it
        // can exceed an int. vertRes is not consulted, so the result may be longer than the page.
        rect.bottom = (logPixelsX > 0 && width > 0) ? static_cast<int>(static_cast<double>(logPixelsY) * horzRes * height / (static_cast<double>(logPixelsX) * width)) : 0;
        break;
    case PRINT_FIT_SCALE:
        // The scales are whole device dots per picture pixel, whatever the resolution: 800 pixels
        // at scale 2 take 1600 dots.
        rect.right = xScale * width;
        rect.bottom = yScale * height;
        break;
    default:
        // Any other mode fills the page and stretches the picture without regard to its
        // proportions.
        rect.right = horzRes;
        rect.bottom = vertRes;
        break;
    }
    return rect;
}

std::uint16_t PrintImage(QPrinter& printer, const CPackedDib* image, const std::string& documentName, int fitMode, std::uint16_t xScale, std::uint16_t yScale)
{
    if (!image)
        return PRINT_ERR_NO_IMAGE;
    DibInfoHeader header;
    // The header serves only as a test that the image can be read; the sizes used below come from
    // the unpacked bitmap.
    if (!image->GetHeader(header))
        return PRINT_ERR_LOCK;
    const QImage bitmap = ImageToBitmap(*image, nullptr);
    if (bitmap.isNull())
        return PRINT_ERR_LOCK;
    const int width = bitmap.width(), height = bitmap.height();

    printer.setDocName(ToQt(documentName));
    QPainter painter;
    // Starting the painter starts the print document, so the checks on the image come before it
    // and a bad image leaves no empty job behind.
    if (!painter.begin(&printer))
        return PRINT_ERR_START_DOC;
    const CRect print = PrintRectangle(fitMode, printer.width(), printer.height(), printer.logicalDpiX(), printer.logicalDpiY(), width, height, xScale, yScale);
    // The print band: the print rectangle clipped by itself (and the page).
    CRect clip = print;
    CRect cut(std::max(print.left, clip.left), std::max(print.top, clip.top), std::min(print.right, clip.right), std::min(print.bottom, clip.bottom));
    // An empty rectangle would make a factor 0 and the divisions below meaningless, so nothing is
    // drawn then.
    if (!cut.IsRectEmpty()) {
        // Device dots per picture pixel, used to turn the cut back into picture coordinates. With
        // 4800 dots for 800 pixels the factor is 6, and the right edge becomes 4800 / 6 + 0 + 0.5,
        // cut to 800. The 0.5 rounds to the nearest pixel.
        const double xFactor = static_cast<double>(print.Width()) / width;
        const double yFactor = static_cast<double>(print.Height()) / height;
        const int sourceX = static_cast<int>((cut.left - print.left) / xFactor + 0.5);
        const int sourceTop = static_cast<int>((cut.top - print.top) / yFactor + 0.5);
        const int sourceBottom = static_cast<int>(cut.Height() / yFactor + sourceTop + 0.5);
        const int sourceRight = static_cast<int>(cut.Width() / xFactor + sourceX + 0.5);
        painter.setClipRect(QRect(print.left, print.top, print.Width(), print.Height()));
        if (DrawBitmap(&painter, cut, bitmap, CRect(sourceX, sourceTop, sourceRight, sourceBottom), nullptr) == 0) {
            // The document is ended before the error is returned, so the printer is free again for
            // the caller.
            painter.end();
            return PRINT_ERR_STRETCH;
        }
    }
    if (!painter.end())
        return PRINT_ERR_END_DOC;
    return PRINT_OK;
}

std::uint16_t PrintWindowImage(QPrinter& printer, const QWidget* window, const std::string& documentName, bool clientOnly, int fitMode, std::uint16_t xScale, std::uint16_t yScale)
{
    if (!window)
        return PRINT_ERR_NO_IMAGE;
    ImageHandle image = CaptureWindowImage(window, clientOnly);
    if (!image)
        return PRINT_ERR_CAPTURE;
    // The code is kept so that the image is released after a failed print as well as a good one.
    const std::uint16_t code = PrintImage(printer, image.get(), documentName, fitMode, xScale, yScale);
    FreeImage(image);
    return code;
}

std::uint16_t PrintScreenImage(QPrinter& printer, const CRect& rect, const std::string& documentName, int fitMode, std::uint16_t xScale, std::uint16_t yScale)
{
    ImageHandle image = CaptureScreenImage(rect);
    // An empty rectangle, or one that misses the primary screen, ends here as a capture error.
    if (!image)
        return PRINT_ERR_CAPTURE;
    const std::uint16_t code = PrintImage(printer, image.get(), documentName, fitMode, xScale, yScale);
    FreeImage(image);
    return code;
}

// ---------------------------------------------------------------------------
// Conversions

QImage ImageToBitmap(const CPackedDib& image, const LogPalette* palette)
{
    PixelImage pixels;
    if (!ImageToPixels(image, pixels))
        return QImage();
    return ApplyPalette(PixelsToQImage(pixels), palette);
}

ImageHandle BitmapToImage(const QImage& bitmap, const LogPalette* palette)
{
    if (bitmap.isNull())
        return nullptr;
    const LogPalette standard = DefaultPalette();
    // The bit count is taken from the bitmap itself, because the pixel array is always 32 bits
    // deep and no longer tells it. A 1-bit bitmap is thus packed with 1 bit again.
    return PixelsToImage(QImageToPixels(bitmap), BitmapBitCount(bitmap), BI_RGB, palette ? palette : &standard);
}

// Accepted combinations (compression 0 none, 1 8-bit run-length, 2 4-bit
// run-length):
//   bit count 0: an image keeps its bit count (compression 0, or 1 on an 8-bit
//                image, 2 on a 4-bit one); a bitmap needs compression 1 (8
//                bits) or 2 (4 bits);
//   1, 24, 32: compression 0 only;  4: 0 or 2;  8: 0 or 1.
ImageHandle ConvertBitmapFormat(const QImage& bitmap, unsigned bitCount, std::uint32_t compression, const LogPalette* palette)
{
    if (bitmap.isNull())
        return nullptr;
    unsigned bits = bitCount;
    // A bitmap brings no packed format to keep, so the count has to follow from the compression;
    // without run-length coding there is nothing to derive it from.
    if (bits == 0) {
        if (compression == BI_RLE8)
            bits = 8;
        else if (compression == BI_RLE4)
            bits = 4;
        else
            return nullptr;
    }
    const bool accepted = ((bits == 1 || bits == 24 || bits == 32) && compression == BI_RGB) || (bits == 4 && (compression == BI_RGB || compression == BI_RLE4))
        || (bits == 8 && (compression == BI_RGB || compression == BI_RLE8));
    // Counts outside the list, such as 16, are refused here, as are pairs such as 24 bits with
    // run-length coding.
    if (!accepted)
        return nullptr;
    return PixelsToImage(QImageToPixels(bitmap), bits, compression, palette);
}

ImageHandle ConvertImageFormat(const CPackedDib& image, unsigned bitCount, std::uint32_t compression)
{
    DibInfoHeader header;
    if (!image.GetHeader(header))
        return nullptr;
    unsigned bits = bitCount;
    if (bits == 0) {
        // The image's own count is kept only if the compression fits it: an 8-bit image with
        // BI_RLE4 is refused. A count given by the caller is not tested here but in
        // ConvertBitmapFormat.
        bits = header.bitCount;
        const bool keeps = compression == BI_RGB || (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
        if (!keeps)
            return nullptr;
    }
    // The conversion maps colours through the image's own palette: an image
    // without a colour table has none to give.
    const std::optional<LogPalette> palette = CreateImagePalette(image);
    if (!palette)
        return nullptr;
    const QImage bitmap = ImageToBitmap(image, nullptr);
    if (bitmap.isNull())
        return nullptr;
    // The palette lives in the local optional, which outlasts this call, so handing over its
    // address is enough.
    return ConvertBitmapFormat(bitmap, bits, compression, &*palette);
}
