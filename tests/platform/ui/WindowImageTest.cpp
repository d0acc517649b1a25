// Window images: capture through the widget, drawing, printing into a PDF
// and format conversions.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include "platform/ui/WindowImage.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// A window painted half red (left) and half blue (right).
class TwoColourWidget : public QWidget {
protected:
    // The halves follow the widget's current size, so the tests can pick any size and work out
    // which columns must be red or blue.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width() / 2, height(), Qt::red);
        // Blue takes the remainder instead of a second width() / 2, so an odd width leaves no
        // unpainted column: 41 gives 20 red and 21 blue.
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};

// Converts the whole image again on each call and returns its pixel as 0xAARRGGBB. A failed
// conversion gives 0, which is transparent and so differs from the opaque colours the tests
// expect. x and y are not checked against the size, so callers must stay inside the image.
std::uint32_t PixelAt(const CPackedDib& image, int x, int y)
{
    PixelImage pixels;
    if (!ImageToPixels(image, pixels))
        return 0;
    // Pixels lie row after row without padding: in a 40 wide image (37, 17) is entry 17 * 40 + 37
    // = 717.
    return pixels.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width) + static_cast<std::size_t>(x)];
}

// Counts overlapping finds too, since the search resumes one character after the last hit.
int CountText(const std::string& text, const std::string& word)
{
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(WindowImage, CapturesTheWindowThroughItsWidget)
{
    TwoColourWidget window;
    window.resize(40, 20);
    window.show();
    Pump();
    ImageHandle image = CaptureWindowImage(&window, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageWidth(*image), 40);
    EXPECT_EQ(ImageHeight(*image), 20);
    DibInfoHeader header;
    ASSERT_TRUE(image->GetHeader(header));
    EXPECT_EQ(header.bitCount, 24);
    // Column 2 lies in the red half (0 to 19) and column 37 in the blue one (20 to 39), so a
    // capture mirrored left to right would fail.
    EXPECT_EQ(PixelAt(*image, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*image, 37, 17), 0xFF0000FFu);
    EXPECT_FALSE(CaptureWindowImage(static_cast<const QWidget*>(nullptr), true));
    // Left equals right here, so the area is empty although it is 40 high; an empty area gives an
    // empty handle.
    EXPECT_FALSE(CaptureScreenImage(CRect(10, 10, 10, 50)));
    EXPECT_TRUE(CaptureScreenBitmap(CRect(5, 5, 5, 5)).isNull());
}

TEST(WindowImage, PrintRectangles)
{
    struct Case {
        // In the rows below, 1 fills the page width and keeps the proportions, correcting for the
        // unequal resolutions; 3 multiplies the image size by xs and ys (100 × 2, 50 × 3); 0 and 2
        // take the whole page.
        int fit;
        int width, height;
        std::uint16_t xs, ys;
        CRect expected;
    };
    // A page of 4800 × 6000 pixels at 600 × 300 per inch.
    const Case cases[] = {
        {1, 100, 50, 1, 1, CRect(0, 0, 4800, 1200)}, // 300 × 4800 × 50 / (600 × 100)
        {1, 300, 7, 1, 1, CRect(0, 0, 4800, 56)},
        {3, 100, 50, 2, 3, CRect(0, 0, 200, 150)},
        {0, 100, 50, 2, 3, CRect(0, 0, 4800, 6000)},
        {2, 100, 50, 2, 3, CRect(0, 0, 4800, 6000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintRectangle(c.fit, 4800, 6000, 600, 300, c.width, c.height, c.xs, c.ys), c.expected) << c.fit << " " << c.width;
}

TEST(WindowImage, APrintedWindowPageAppearsInAPdf)
{
    TestFolder folder;
    TwoColourWidget window;
    window.resize(60, 30);
    window.show();
    Pump();
    for (int fit : {0, 1, 3}) {
        // One file for each fit, so a page left by an earlier pass cannot satisfy the checks of a
        // later one.
        const std::string pdf = folder / ("window" + std::to_string(fit) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        EXPECT_EQ(PrintWindowImage(printer, &window, "Window image", true, fit, 4, 4), PRINT_OK) << fit;
        // The printer still exists at this point, so the PDF must be complete when
        // PrintWindowImage returns.
        const std::string bytes = ReadFileBytes(pdf);
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(bytes.rfind("%PDF", 0), 0u) << fit;
        // "/Type /Page" alone would also match the page tree's "/Type /Pages", so the character
        // after the word is part of the search. The four possible endings together must give
        // exactly one page.
        EXPECT_EQ(CountText(bytes, "/Type /Page\n") + CountText(bytes, "/Type /Page\r") + CountText(bytes, "/Type /Page>") + CountText(bytes, "/Type /Page "), 1) << fit;
        EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos) << fit;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "none.pdf"));
    EXPECT_EQ(PrintWindowImage(printer, nullptr, "x", true, 0, 1, 1), PRINT_ERR_NO_IMAGE);
    EXPECT_EQ(PrintImage(printer, nullptr, "x", 0, 1, 1), PRINT_ERR_NO_IMAGE);
    // Eight bytes are too few for a bitmap header, so the image exists but cannot be read: the
    // result is PRINT_ERR_LOCK, not PRINT_ERR_NO_IMAGE.
    CPackedDib broken(std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(PrintImage(printer, &broken, "x", 0, 1, 1), PRINT_ERR_LOCK);
    EXPECT_EQ(PrintScreenImage(printer, CRect(0, 0, 0, 0), "x", 0, 1, 1), PRINT_ERR_CAPTURE);
}

TEST(WindowImage, DrawsImagesCopiedOrStretched)
{
    PixelImage pixels;
    pixels.width = 4;
    pixels.height = 2;
    // Top row red, red, green, green; bottom row blue, blue, white, white. Each quarter has its
    // own colour, so a wrong source offset or a flipped image shows.
    pixels.pixels = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ImageHandle image = PixelsToImage(pixels, 24, BI_RGB, nullptr);
    ASSERT_TRUE(image);
    QImage target(8, 4, QImage::Format_ARGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    // Equal sizes: the source's lower right quarter at (0, 0).
    EXPECT_EQ(DrawImage(&painter, CRect(0, 0, 2, 1), image.get(), CRect(2, 1, 4, 2), nullptr), 1);
    // Stretched: the whole image into the lower half.
    EXPECT_EQ(DrawImage(&painter, CRect(0, 2, 8, 4), image.get(), CRect(0, 0, 4, 2), nullptr), 2);
    // The result tells the way taken: 1 copied, 2 stretched, 0 nothing drawn for want of an image.
    EXPECT_EQ(DrawImage(&painter, CRect(0, 0, 2, 2), nullptr, CRect(0, 0, 2, 2), nullptr), 0);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(target.pixel(1, 0), 0xFFFFFFFFu);
    // Just outside the 2 × 1 copy, so the black fill must remain.
    EXPECT_EQ(target.pixel(3, 0), 0xFF000000u);
    // The stretch doubles the columns and keeps the rows: (0, 2) comes from source (0, 0), red,
    // and (7, 3) from source (3, 1), white.
    EXPECT_EQ(target.pixel(0, 2), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(7, 3), 0xFFFFFFFFu);
}

TEST(WindowImage, FormatConversions)
{
    QImage bitmap(6, 3, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    // One black pixel on white: two colours that even a 1-bit image can hold, so the same pixel
    // checks serve all depths.
    bitmap.setPixel(0, 0, qRgb(0, 0, 0));
    ImageHandle eight = BitmapToImage(bitmap.convertToFormat(QImage::Format_Indexed8), nullptr);
    ASSERT_TRUE(eight);
    DibInfoHeader header;
    ASSERT_TRUE(eight->GetHeader(header));
    EXPECT_EQ(header.bitCount, 8);
    ImageHandle deep = BitmapToImage(bitmap, nullptr);
    ASSERT_TRUE(deep->GetHeader(header));
    EXPECT_EQ(header.bitCount, 24);

    struct Case {
        unsigned bits;
        std::uint32_t compression;
        bool image; // ConvertImageFormat of the 8-bit image
        bool bitmapToo; // ConvertBitmapFormat
        // The depth of whichever result is made; 0 where both conversions refuse.
        unsigned madeBits;
    };
    // RLE8 goes only with 8 bits and RLE4 only with 4. With 0 bits the compression decides the
    // depth, but the 8-bit image refuses RLE4 while the bitmap becomes 4 bits deep, and plain
    // BI_RGB works for the image alone.
    const Case cases[] = {
        {0, BI_RGB, true, false, 8}, {0, BI_RLE8, true, true, 8}, {0, BI_RLE4, false, true, 4},
        {1, BI_RGB, true, true, 1}, {1, BI_RLE8, false, false, 0},
        {4, BI_RGB, true, true, 4}, {4, BI_RLE4, true, true, 4}, {4, BI_RLE8, false, false, 0},
        {8, BI_RGB, true, true, 8}, {8, BI_RLE8, true, true, 8}, {8, BI_RLE4, false, false, 0},
        {24, BI_RGB, true, true, 24}, {24, BI_RLE8, false, false, 0},
        {32, BI_RGB, true, true, 32}, {16, BI_RGB, false, false, 0}, {8, 3, false, false, 0},
    };
    for (const Case& c : cases) {
        ImageHandle converted = ConvertImageFormat(*eight, c.bits, c.compression);
        EXPECT_EQ(static_cast<bool>(converted), c.image) << c.bits << "/" << c.compression;
        if (converted) {
            ASSERT_TRUE(converted->GetHeader(header));
            EXPECT_EQ(header.bitCount, c.madeBits);
            EXPECT_EQ(PixelAt(*converted, 0, 0), 0xFF000000u) << c.bits << "/" << c.compression;
            // The corner opposite the black pixel, so colours swapped in the colour table would
            // fail one of the two checks.
            EXPECT_EQ(PixelAt(*converted, 5, 2), 0xFFFFFFFFu) << c.bits << "/" << c.compression;
        }
        const LogPalette palette = DefaultPalette();
        ImageHandle fromBitmap = ConvertBitmapFormat(bitmap, c.bits, c.compression, &palette);
        EXPECT_EQ(static_cast<bool>(fromBitmap), c.bitmapToo) << c.bits << "/" << c.compression;
        if (fromBitmap) {
            ASSERT_TRUE(fromBitmap->GetHeader(header));
            EXPECT_EQ(header.bitCount, c.madeBits);
            EXPECT_EQ(header.compression, c.compression);
        }
    }
    // An image without a colour table has no palette to convert through.
    EXPECT_FALSE(ConvertImageFormat(*deep, 8, BI_RGB));

    // Back to a bitmap.
    const QImage back = ImageToBitmap(*eight, nullptr);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(back.pixel(3, 1), 0xFFFFFFFFu);
}
