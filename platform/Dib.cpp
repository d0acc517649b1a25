/*
 * Reads, builds and converts packed bitmaps held as one byte block. Sizes and offsets are worked
 * out again from the header bytes on each call, so a block's header must be right before its
 * colour table or pixels are located. Writing goes from PixelsToImage through CreateImage, which
 * lays out a zeroed block, to the table, the rows and, if asked, EncodeRle. Reading goes from
 * ImageToPixels through GetHeader and CreateImagePalette to the plain rows or DecodeRle. Index
 * arrays hold one index per byte, bottom row first, while PixelImage starts at the top, so both
 * directions flip the rows.
 */
#include "platform/Dib.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {
// Fields are put together byte by byte, low byte first, so the result depends neither on the
// host's byte order nor on the alignment of p. The caller makes sure that the bytes exist.
std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before the shift: a byte of 0x80 or more shifted by 24 as
    // an int would not fit a positive int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The first four bytes tell the header's form. A block too short for them gives 0, which matches
// neither form, and its pointer is not read, so an empty block may be passed.
std::uint32_t HeaderSizeField(const std::uint8_t* header, std::size_t size)
{
    return size >= 4 ? Get32(header) : 0;
}

// The nearest palette entry (squared distance in RGB).
std::uint8_t NearestIndex(const std::vector<PaletteEntry>& entries, std::uint32_t argb)
{
    // The alpha byte of argb is ignored.
    const int r = static_cast<int>((argb >> 16) & 0xFF), g = static_cast<int>((argb >> 8) & 0xFF), b = static_cast<int>(argb & 0xFF);
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long dr = r - entries[i].red, dg = g - entries[i].green, db = b - entries[i].blue;
        const long distance = dr * dr + dg * dg + db * db;
        // Strictly less, so among equally near or duplicate entries the first wins. An empty table
        // gives 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
            if (distance == 0)
                break;
        }
    }
    // The result is one byte, so the table must not exceed 256 entries; PixelsToImage cuts a
    // longer palette before it calls this.
    return static_cast<std::uint8_t>(best);
}
} // namespace

// ---------------------------------------------------------------------------
// Header and sizes

bool CPackedDib::GetHeader(DibInfoHeader& header) const
{
    const std::size_t size = m_bytes.size();
    const std::uint32_t form = HeaderSizeField(m_bytes.data(), size);
    // Headers longer than 40 bytes are accepted too. Their first 40 bytes are read by the same
    // layout, and header.size keeps the declared length, so the extra bytes still count in the
    // offset of the colour table.
    if (form >= kInfoHeaderSize && size >= kInfoHeaderSize) {
        const std::uint8_t* p = m_bytes.data();
        header.size = Get32(p);
        header.width = static_cast<std::int32_t>(Get32(p + 4));
        header.height = static_cast<std::int32_t>(Get32(p + 8));
        header.planes = Get16(p + 12);
        header.bitCount = Get16(p + 14);
        header.compression = Get32(p + 16);
        header.sizeImage = Get32(p + 20);
        header.xPelsPerMeter = static_cast<std::int32_t>(Get32(p + 24));
        header.yPelsPerMeter = static_cast<std::int32_t>(Get32(p + 28));
        header.clrUsed = Get32(p + 32);
        header.clrImportant = Get32(p + 36);
        return true;
    }
    if (form == kCoreHeaderSize && size >= kCoreHeaderSize) {
        const std::uint8_t* p = m_bytes.data();
        // The reset gives the fields that a core header lacks their defaults: no compression,
        // image size 0 and no used-colours count. Width and height are unsigned 16-bit values
        // here, so a core image cannot have a negative height.
        header = DibInfoHeader{};
        header.size = kCoreHeaderSize;
        header.width = Get16(p + 4);
        header.height = Get16(p + 6);
        header.planes = Get16(p + 8);
        header.bitCount = Get16(p + 10);
        return true;
    }
    // The caller's header is left untouched on failure.
    return false;
}

void CPackedDib::SetHeader(const DibInfoHeader& header)
{
    // The block only grows here; a colour table and pixels already behind the header stay where
    // they are.
    if (m_bytes.size() < kInfoHeaderSize)
        m_bytes.resize(kInfoHeaderSize);
    std::uint8_t* p = m_bytes.data();
    // The size field is written as 40 whatever header.size says, so the colour table is looked for
    // at offset 40 afterwards.
    Put32(p, kInfoHeaderSize);
    Put32(p + 4, static_cast<std::uint32_t>(header.width));
    Put32(p + 8, static_cast<std::uint32_t>(header.height));
    Put16(p + 12, header.planes);
    Put16(p + 14, header.bitCount);
    Put32(p + 16, header.compression);
    Put32(p + 20, header.sizeImage);
    Put32(p + 24, static_cast<std::uint32_t>(header.xPelsPerMeter));
    Put32(p + 28, static_cast<std::uint32_t>(header.yPelsPerMeter));
    Put32(p + 32, header.clrUsed);
    Put32(p + 36, header.clrImportant);
}

std::size_t CPackedDib::ColorTableOffset() const
{
    // This is the size the header declares, not checked against the block. Code that follows the
    // offset compares it with Size() first, as CreateImagePalette and ImageToPixels do.
    return HeaderSizeField(m_bytes.data(), m_bytes.size());
}

std::size_t CPackedDib::PixelOffset() const
{
    // The pixels follow the colour table directly, so a change to the bit count or to the
    // used-colours field moves this offset.
    return ColorTableOffset() + DibColorTableSize(m_bytes.data(), m_bytes.size());
}

std::uint32_t DibRowSize(unsigned bitCount, std::int64_t width)
{
    if (width <= 0)
        return 0;
    // Adding 31 before the division rounds the bits up to whole 32-bit words. Three pixels of 24
    // bits are 72 bits: (72 + 31) / 32 = 3 words, 12 bytes, of which 9 carry pixels. The product
    // is taken in 64 bits because 32 bits times a large width exceeds an int.
    return static_cast<std::uint32_t>((static_cast<std::int64_t>(bitCount) * width + 31) / 32 * 4);
}

int ImageWidth(const std::uint8_t* header, std::size_t size)
{
    const std::uint32_t form = HeaderSizeField(header, size);
    if (form == kInfoHeaderSize && size >= kInfoHeaderSize)
        return static_cast<int>(Get32(header + 4));
    // Eight bytes are enough here: the two 16-bit fields of the core form end at byte 8.
    return size >= 8 ? Get16(header + 4) : 0;
}

int ImageHeight(const std::uint8_t* header, std::size_t size)
{
    const std::uint32_t form = HeaderSizeField(header, size);
    // The sign is kept: a negative height marks rows stored from the top down, so callers that
    // need a row count must take the absolute value.
    if (form == kInfoHeaderSize && size >= kInfoHeaderSize)
        return static_cast<int>(Get32(header + 8));
    return size >= 8 ? Get16(header + 6) : 0;
}

int ImageWidth(const CPackedDib& image)
{
    return ImageWidth(image.Data(), image.Size());
}

int ImageHeight(const CPackedDib& image)
{
    return ImageHeight(image.Data(), image.Size());
}

unsigned DibColorCount(const std::uint8_t* header, std::size_t size)
{
    const std::uint32_t form = HeaderSizeField(header, size);
    unsigned bitCount = 0;
    if (form >= kInfoHeaderSize && size >= kInfoHeaderSize) {
        // A used-colours count applies at any bit count. A 24-bit image with 10 here has a table
        // of 10 entries, and its pixels start 40 bytes later than without one.
        const std::uint32_t used = Get32(header + 32);
        if (used != 0)
            return used;
        bitCount = Get16(header + 14);
    } else if (size >= kCoreHeaderSize) {
        bitCount = Get16(header + 10);
    }
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

std::size_t DibColorTableSize(const std::uint8_t* header, std::size_t size)
{
    // With 8 bits and no used-colours count, the table takes 256 * 3 = 768 bytes behind a core
    // header and 256 * 4 = 1024 behind an info header.
    const std::size_t entry = HeaderSizeField(header, size) < kInfoHeaderSize ? 3 : 4;
    return DibColorCount(header, size) * entry;
}

std::size_t DibImageSize(const DibInfoHeader& header)
{
    if (header.sizeImage != 0)
        return header.sizeImage;
    // A negative height stands for top-down rows and counts by its absolute value. It is widened
    // before the minus because the lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t rows = header.height < 0 ? -static_cast<std::int64_t>(header.height) : header.height;
    return static_cast<std::size_t>(DibRowSize(header.bitCount, header.width)) * static_cast<std::size_t>(rows);
}

// ---------------------------------------------------------------------------
// New images, palettes

unsigned RoundBitCount(unsigned bitCount)
{
    // Each test relies on the ones before it, so the order must stay ascending. A count of 16
    // becomes 24, since new images are not made with 16 bits, and 0 becomes 1.
    if (bitCount <= 1)
        return 1;
    if (bitCount <= 4)
        return 4;
    if (bitCount <= 8)
        return 8;
    if (bitCount <= 24)
        return 24;
    if (bitCount <= 32)
        return 32;
    return 0;
}

ImageHandle CreateImage(int width, int height, unsigned bitCount)
{
    const unsigned bits = RoundBitCount(bitCount);
    if (bits == 0 || width <= 0 || height <= 0)
        return nullptr;
    DibInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<std::uint16_t>(bits);
    // The room matches what DibColorCount derives from a header whose used-colours field is 0, so
    // PixelOffset lands right behind the table. An 8-bit image of 10 by 5 takes 40 + 1024 + 5 * 12
    // = 1124 bytes.
    const std::size_t table = bits <= 8 ? (std::size_t{1} << bits) * 4 : 0;
    const std::size_t pixels = DibImageSize(header);
    // Dividing back shows whether row size times height wrapped around. With a 32-bit size_t,
    // 65536 by 65536 pixels of 32 bits would give 0 bytes, and 0 / 65536 differs from the row size
    // of 262144.
    if (pixels / static_cast<std::size_t>(height) != DibRowSize(bits, width))
        return nullptr;
    // Too little memory and a length beyond what a vector can hold both end as an empty handle, so
    // callers have one failure to test for.
    try {
        auto image = std::make_unique<CPackedDib>(std::vector<std::uint8_t>(kInfoHeaderSize + table + pixels, 0));
        image->SetHeader(header);
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void FreeImage(ImageHandle& image)
{
    // The handle is null afterwards, and passing one that is already null does nothing.
    image.reset();
}

std::optional<LogPalette> CreateImagePalette(const CPackedDib& image)
{
    const unsigned colours = DibColorCount(image.Data(), image.Size());
    if (colours == 0)
        return std::nullopt;
    const std::size_t entry = image.ColorTableOffset() < kInfoHeaderSize ? 3 : 4;
    const std::size_t offset = image.ColorTableOffset();
    // The whole table must lie within the block. The used-colours count comes from the data and
    // may claim more entries than there are bytes.
    if (offset + colours * entry > image.Size())
        return std::nullopt;
    LogPalette palette;
    palette.entries.resize(colours);
    for (unsigned i = 0; i < colours; ++i) {
        const std::uint8_t* quad = image.Data() + offset + i * entry;
        // The table stores blue, green, red, so the order is turned round here. A fourth byte,
        // where there is one, is not read.
        palette.entries[i] = PaletteEntry{quad[2], quad[1], quad[0], 0};
    }
    return palette;
}

LogPalette DefaultPalette()
{
    // The order matters: PixelsToImage leaves out entries 8 to 11 to get its sixteen colours, and
    // ScreenPalette takes entries from the front for shallow screens.
    static const std::uint8_t colours[20][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
        {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    LogPalette palette;
    for (const auto& c : colours)
        palette.entries.push_back(PaletteEntry{c[0], c[1], c[2], 0});
    return palette;
}

LogPalette ScreenPalette(unsigned depth)
{
    LogPalette palette;
    if (depth >= 1 && depth <= 8) {
        // 2^depth entries: the default colours first, then greys.
        const std::size_t count = std::size_t{1} << depth;
        const LogPalette standard = DefaultPalette();
        for (std::size_t i = 0; i < count; ++i) {
            // The first two default entries are black and dark red, so a depth of 1 gets black and
            // white instead.
            if (count == 2) {
                const std::uint8_t v = i == 0 ? 0 : 255;
                palette.entries.push_back(PaletteEntry{v, v, v, 0});
            } else if (i < standard.entries.size()) {
                palette.entries.push_back(standard.entries[i]);
            } else {
                // The grey follows from the position in the whole palette, so the last entry is
                // white. At depth 8, entry 20 is 255 * 20 / 255 = 20; at depth 5 it is 255 * 20 /
                // 31 = 164.
                const auto v = static_cast<std::uint8_t>(255 * i / (count - 1));
                palette.entries.push_back(PaletteEntry{v, v, v, 0});
            }
        }
        return palette;
    }
    // Depth 0 comes here as well. Steps of 51 take each channel from 0 to 255 in six levels, which
    // makes 216 colours.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.entries.push_back(PaletteEntry{static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51), static_cast<std::uint8_t>(b * 51), 0});
    for (int i = 0; i < 40; ++i) {
        // The greys run from 255 / 41 = 6 to 255 * 40 / 41 = 248. Black and white are left out
        // because the cube already has them, and 216 + 40 fills 256 entries.
        const auto v = static_cast<std::uint8_t>(255 * (i + 1) / 41);
        palette.entries.push_back(PaletteEntry{v, v, v, 0});
    }
    return palette;
}

// ---------------------------------------------------------------------------
// Run-length coding

std::vector<std::uint8_t> EncodeRle(const std::vector<std::uint8_t>& indexes, int width, int height, unsigned bitCount)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        // The caller must supply at least width times height indexes.
        const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int x = 0;
        while (x < width) {
            // Encoded runs only: a count and the index (twice, as two
            // nibbles, with 4 bits).
            int run = 1;
            // A count is one byte, so a run stops at 255: 300 equal pixels become runs of 255 and
            // 45. Runs do not cross the end of a row.
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(bitCount == 4 ? static_cast<std::uint8_t>(((row[x] & 0x0F) << 4) | (row[x] & 0x0F)) : row[x]);
            x += run;
        }
        out.push_back(0);
        out.push_back(0); // end of line
    }
    // The last end-of-line mark gives way to the end-of-bitmap mark. A single 8-bit row 7 7 7 2
    // becomes 3 7, 1 2, 0 1. With no rows there is nothing to cut, and only the end mark is
    // written.
    if (!out.empty())
        out.resize(out.size() - 2);
    out.push_back(0);
    out.push_back(1); // end of bitmap
    return out;
}

bool DecodeRle(const std::uint8_t* data, std::size_t size, int width, int height, unsigned bitCount, std::vector<std::uint8_t>& indexes)
{
    if (width <= 0 || height <= 0 || (bitCount != 4 && bitCount != 8))
        return false;
    // Pixels that the data skips or does not reach keep index 0.
    indexes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    int x = 0, y = 0;
    std::size_t i = 0;
    // Pixels beyond the right edge or past the last row are dropped, but x still advances, so a
    // run that is too long neither writes outside the array nor spills into the next row.
    auto put = [&](std::uint8_t value) {
        if (x < width && y < height)
            indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = value;
        ++x;
    };
    // Codes come in pairs of bytes; a single byte left at the end is ignored.
    while (i + 1 < size) {
        const std::uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            // With 4 bits the two nibbles alternate, the high one first: count 5 with value 0x12
            // gives 1 2 1 2 1.
            for (int k = 0; k < count; ++k)
                put(bitCount == 4 ? static_cast<std::uint8_t>((k % 2 == 0) ? (value >> 4) : (value & 0x0F)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta
            if (i + 1 >= size)
                return false;
            // The two bytes move the position right and on to later rows, which lie higher in the
            // picture. Both are unsigned, so the position never moves back except to the start of
            // a row at an end of line.
            x += data[i];
            y += data[i + 1];
            i += 2;
            break;
        default: { // absolute run of 'value' pixels, padded to a word
            // The value is at least 3 here, as 0 to 2 are the marks above. Five 4-bit pixels take
            // 3 bytes, and one byte of padding makes it 4.
            const std::size_t bytes = bitCount == 4 ? (value + 1u) / 2u : value;
            // Only the pixel bytes must be present. If the data ends without the padding byte, the
            // index steps past the end and the loop stops.
            if (i + bytes > size)
                return false;
            for (int k = 0; k < value; ++k)
                put(bitCount == 4 ? static_cast<std::uint8_t>((k % 2 == 0) ? (data[i + static_cast<std::size_t>(k / 2)] >> 4) : (data[i + static_cast<std::size_t>(k / 2)] & 0x0F)) : data[i + static_cast<std::size_t>(k)]);
            i += bytes + (bytes & 1u);
            break;
        }
        }
    }
    // Data that ends without its end-of-bitmap mark is taken as it is.
    return true;
}

// ---------------------------------------------------------------------------
// Pixels

ImageHandle PixelsToImage(const PixelImage& pixels, unsigned bitCount, std::uint32_t compression, const LogPalette* palette)
{
    // Checked before CreateImage, which would round an odd bit count up: 16 would silently become
    // 24.
    const bool valid = (compression == BI_RGB && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32))
        || (compression == BI_RLE8 && bitCount == 8) || (compression == BI_RLE4 && bitCount == 4);
    if (!valid || pixels.width <= 0 || pixels.height <= 0 || pixels.pixels.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height))
        return nullptr;
    ImageHandle image = CreateImage(pixels.width, pixels.height, bitCount);
    if (!image)
        return nullptr;
    const int w = pixels.width, h = pixels.height;
    DibInfoHeader header;
    image->GetHeader(header);
    std::vector<PaletteEntry> table;
    if (bitCount <= 8) {
        // One bit is black and white, four bits the sixteen standard colours
        // (the default palette without its four special ones); eight bits
        // take the palette given (the default one when none is).
        const LogPalette standard = DefaultPalette();
        if (bitCount == 1) {
            table = {PaletteEntry{0, 0, 0, 0}, PaletteEntry{255, 255, 255, 0}};
        } else if (bitCount == 4) {
            // Leaving out entries 8 to 11 of the twenty makes exactly sixteen, which is what a
            // 4-bit index can address.
            for (std::size_t i = 0; i < standard.entries.size(); ++i)
                if (i < 8 || i >= 12)
                    table.push_back(standard.entries[i]);
        } else {
            const std::vector<PaletteEntry>& source = (palette && !palette->entries.empty()) ? palette->entries : standard.entries;
            // A palette shorter than 256 leaves the rest of the colour table black. NearestIndex
            // searches only this list, so no pixel refers to those spare entries.
            table.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(256, source.size())));
        }
        std::uint8_t* quad = image->Data() + kInfoHeaderSize;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The fourth byte of each entry stays 0 from CreateImage.
            quad[i * 4] = table[i].blue;
            quad[i * 4 + 1] = table[i].green;
            quad[i * 4 + 2] = table[i].red;
        }
    }
    const std::uint32_t rowSize = DibRowSize(bitCount, w);
    // One index per byte in DIB row order, the form EncodeRle takes. The packed rows are written
    // as well and are thrown away when the image is compressed.
    std::vector<std::uint8_t> indexes;
    if (bitCount <= 8)
        indexes.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::uint8_t* bits = image->Data() + image->PixelOffset();
    for (int y = 0; y < h; ++y) {
        // DIB row y is picture row h - 1 - y.
        const std::uint32_t* src = pixels.pixels.data() + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w);
        std::uint8_t* row = bits + static_cast<std::size_t>(y) * rowSize;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = src[x];
            switch (bitCount) {
            case 32:
                row[x * 4] = static_cast<std::uint8_t>(p);
                row[x * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[x * 4 + 2] = static_cast<std::uint8_t>(p >> 16);
                row[x * 4 + 3] = 0;
                break;
            case 24:
                row[x * 3] = static_cast<std::uint8_t>(p);
                row[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
                break;
            default: {
                const std::uint8_t index = NearestIndex(table, p);
                indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = index;
                // Narrow pixels are merged with OR, which relies on the zeroed rows from
                // CreateImage. The leftmost pixel takes the highest bits: with 1 bit, x = 9 sets
                // 0x40 in byte 1.
                if (bitCount == 8)
                    row[x] = index;
                else if (bitCount == 4)
                    row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
                else if (index)
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                break;
            }
            }
        }
    }
    if (compression != BI_RGB) {
        const std::vector<std::uint8_t> encoded = EncodeRle(indexes, w, h, bitCount);
        // The plain rows are cut off and the encoded bytes take their place. The resize and insert
        // may move the block, so the pointers into it taken above must not be used from here on.
        image->Bytes().resize(image->PixelOffset());
        image->Bytes().insert(image->Bytes().end(), encoded.begin(), encoded.end());
        header.compression = compression;
        // The encoded length cannot be derived from width and height, so it must be stored; with 0
        // here DibImageSize would return the size of plain rows.
        header.sizeImage = static_cast<std::uint32_t>(encoded.size());
        image->SetHeader(header);
    }
    return image;
}

bool ImageToPixels(const CPackedDib& image, PixelImage& pixels)
{
    DibInfoHeader header;
    if (!image.GetHeader(header) || header.width <= 0 || header.height == 0 || header.planes != 1)
        return false;
    const int w = header.width;
    const bool topDown = header.height < 0;
    const int h = topDown ? -header.height : header.height;
    const unsigned bits = header.bitCount;
    const std::optional<LogPalette> palette = CreateImagePalette(image);
    // Up to 8 bits the pixels are indexes and mean nothing without a table. Deeper images carry
    // their colours themselves and pass without one.
    if (bits <= 8 && !palette)
        return false;
    const std::size_t offset = image.PixelOffset();
    if (offset > image.Size())
        return false;
    // The result is resized before the pixel data are checked, so after a false return it may hold
    // a blank or partly filled picture.
    pixels.width = w;
    pixels.height = h;
    pixels.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    auto colour = [&](unsigned index) -> std::uint32_t {
        // An index beyond the table reads as opaque black. This happens when the used-colours
        // field gives fewer entries than the bit count can address.
        if (!palette || index >= palette->entries.size())
            return 0xFF000000u;
        const PaletteEntry& e = palette->entries[index];
        return 0xFF000000u | (static_cast<std::uint32_t>(e.red) << 16) | (static_cast<std::uint32_t>(e.green) << 8) | e.blue;
    };
    // Turns a stored row into its picture row. With h = 10, stored row 0 is picture row 9, or row
    // 0 when the height was negative.
    auto target = [&](int y) { return pixels.pixels.data() + static_cast<std::size_t>(topDown ? y : h - 1 - y) * static_cast<std::size_t>(w); };
    if (header.compression == BI_RLE8 || header.compression == BI_RLE4) {
        if ((header.compression == BI_RLE8 && bits != 8) || (header.compression == BI_RLE4 && bits != 4))
            return false;
        std::vector<std::uint8_t> indexes;
        if (!DecodeRle(image.Data() + offset, image.Size() - offset, w, h, bits, indexes))
            return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                target(y)[x] = colour(indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]);
        return true;
    }
    if (header.compression != BI_RGB)
        return false;
    const std::uint32_t rowSize = DibRowSize(bits, w);
    // The rows are checked once as a whole, padding included, so the loops below need no test of
    // their own.
    if (offset + static_cast<std::size_t>(rowSize) * static_cast<std::size_t>(h) > image.Size())
        return false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = image.Data() + offset + static_cast<std::size_t>(y) * rowSize;
        std::uint32_t* out = target(y);
        for (int x = 0; x < w; ++x) {
            switch (bits) {
            case 1: out[x] = colour((row[x / 8] >> (7 - x % 8)) & 1u); break;
            case 4: out[x] = colour(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu); break;
            case 8: out[x] = colour(row[x]); break;
            case 16: { // 5-5-5
                const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
                const unsigned r = (v >> 10) & 31u, g = (v >> 5) & 31u, b = v & 31u;
                // Each 5-bit channel is stretched to 0 to 255: 31 gives 255 and 16 gives 16 * 255
                // / 31 = 131. The alpha is set to opaque, as for the other formats; the fourth
                // byte of a 32-bit pixel is not read.
                out[x] = 0xFF000000u | ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
                break;
            }
            case 24: out[x] = 0xFF000000u | (static_cast<std::uint32_t>(row[x * 3 + 2]) << 16) | (static_cast<std::uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3]; break;
            case 32: out[x] = 0xFF000000u | (static_cast<std::uint32_t>(row[x * 4 + 2]) << 16) | (static_cast<std::uint32_t>(row[x * 4 + 1]) << 8) | row[x * 4]; break;
            default: return false;
            }
        }
    }
    return true;
}
