#pragma once
// Device-independent bitmaps (DIBs) in their packed form: a 40-byte info
// header (or the 12-byte core header), the colour table, then the pixel rows
// bottom-up, each row padded to a multiple of 4 bytes. The layout, the sizes
// and the conversions to and from plain 32-bit pixels are our own code; the
// user interface captures, draws and prints them (platform/ui/WindowImage.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Compression codes.
enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2 };

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCoreHeaderSize = 12;

// The 40-byte header, field by field.
struct DibInfoHeader {
    std::uint32_t size = kInfoHeaderSize;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// A logical palette: version 0x300 and one entry per colour.
struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};
struct LogPalette {
    std::uint16_t version = 0x300;
    std::vector<PaletteEntry> entries;
};

// One packed DIB (an "image"); its owner frees it with FreeImage or by
// letting the pointer go.
class CPackedDib {
public:
    CPackedDib() = default;
    explicit CPackedDib(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::uint8_t* Data() { return m_bytes.data(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }

    // The header (a core header is widened to the 40-byte form); false when
    // the block is too small to hold one.
    bool GetHeader(DibInfoHeader& header) const;
    void SetHeader(const DibInfoHeader& header);
    // Offset of the colour table and of the pixels.
    std::size_t ColorTableOffset() const;
    std::size_t PixelOffset() const;

private:
    std::vector<std::uint8_t> m_bytes;
};
using ImageHandle = std::unique_ptr<CPackedDib>;

// ((bit count × width + 31) ÷ 32) × 4 bytes.
std::uint32_t DibRowSize(unsigned bitCount, std::int64_t width);
// Width and height by the header's form: size 40 reads the info header, any
// other size the 16-bit fields of the core header. 0 for a block too short.
int ImageWidth(const std::uint8_t* header, std::size_t size);
int ImageHeight(const std::uint8_t* header, std::size_t size);
int ImageWidth(const CPackedDib& image);
int ImageHeight(const CPackedDib& image);
// Colours in the table: the used-colours field (headers of 40 bytes or more)
// when it is not 0, else 2, 16 or 256 for 1, 4 or 8 bits, else none.
unsigned DibColorCount(const std::uint8_t* header, std::size_t size);
// Bytes of the colour table: 3 per entry below a 40-byte header, else 4.
std::size_t DibColorTableSize(const std::uint8_t* header, std::size_t size);
// The header's image size, or row size × height when that field is 0.
std::size_t DibImageSize(const DibInfoHeader& header);

// The bit count a new image gets: 1, 4, 8, 24 or 32 (the next of these at or
// above the one asked); 0 for counts above 32.
unsigned RoundBitCount(unsigned bitCount);
// A zero-filled image with its header filled and room for the colour table
// and the pixels; none for a bad size or bit count, or without memory.
ImageHandle CreateImage(int width, int height, unsigned bitCount);
void FreeImage(ImageHandle& image);
// The palette of the image's colour table; none without a table.
std::optional<LogPalette> CreateImagePalette(const CPackedDib& image);

// --- pixels ---
// 32-bit pixels 0xAARRGGBB, row by row from the top.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
// The standard 20-colour palette that stands in for a missing one.
LogPalette DefaultPalette();
// The palette of a screen of the depth: 2^depth grey levels and colours up to
// 8 bits; deeper screens have no system palette and get 256 entries (a
// 6 × 6 × 6 colour cube and 40 greys).
LogPalette ScreenPalette(unsigned depth);
// A new image of the pixels in the format: bit count 1 (black and white), 4
// (the sixteen standard colours), 8 (indexes into the palette, which becomes
// the colour table; the default palette when none is given), 24 or 32;
// each pixel takes the nearest colour of the table; compression BI_RGB, or
// BI_RLE8 with 8 bits, BI_RLE4 with 4 bits. None for any other combination.
ImageHandle PixelsToImage(const PixelImage& pixels, unsigned bitCount, std::uint32_t compression, const LogPalette* palette);
// The pixels of an image (any bit count of 1, 4, 8, 16, 24 or 32, plain or
// run-length encoded); false when the image is damaged.
bool ImageToPixels(const CPackedDib& image, PixelImage& pixels);

// Run-length coding of index rows (bottom-up rows of width indexes).
std::vector<std::uint8_t> EncodeRle(const std::vector<std::uint8_t>& indexes, int width, int height, unsigned bitCount);
// Decodes into width × height indexes (bottom-up); false on damaged data.
bool DecodeRle(const std::uint8_t* data, std::size_t size, int width, int height, unsigned bitCount, std::vector<std::uint8_t>& indexes);
