// Packed device-independent bitmaps: sizes, headers, palettes, pixels and
// run-length coding.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Dib.h"

namespace {
// Builds the 12-byte core header by hand, low byte first: its own size at 0, width at 4, height at
// 6, one plane at 8 and the bit count at 10. A width of 300 is 0x012C and is stored as 0x2C, 0x01.
// Only the low byte of the bit count is written, which is enough for depths below 256.
std::vector<std::uint8_t> CoreHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits)
{
    std::vector<std::uint8_t> bytes(12, 0);
    bytes[0] = 12;
    bytes[4] = static_cast<std::uint8_t>(width);
    bytes[5] = static_cast<std::uint8_t>(width >> 8);
    bytes[6] = static_cast<std::uint8_t>(height);
    bytes[7] = static_cast<std::uint8_t>(height >> 8);
    bytes[8] = 1;
    bytes[10] = static_cast<std::uint8_t>(bits);
    return bytes;
}

// Pixels are 0xAARRGGBB, row by row from the top. The halves are split by integer division, so a
// width of 13 gives six red columns and seven blue ones below the white row.
PixelImage Picture(int width, int height)
{
    // Left half red, right half blue; the top row white.
    PixelImage p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(y == 0 ? 0xFFFFFFFFu : (x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu));
    return p;
}
} // namespace

// Rows are padded to whole 32-bit units. For 24 bits and width 5 that is 120 + 31 = 151, divided
// by 32 gives 4 units, so 16 bytes; a width of zero gives zero.
TEST(Dib, RowSizeTable)
{
    // ((bits × width + 31) / 32) × 4.
    struct Case {
        unsigned bits;
        int width;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {1, 1, 4}, {1, 32, 4}, {1, 33, 8}, {4, 7, 4}, {4, 8, 4}, {4, 9, 8}, {8, 1, 4}, {8, 4, 4}, {8, 5, 8},
        {24, 1, 4}, {24, 3, 12}, {24, 5, 16}, {32, 3, 12}, {16, 3, 8}, {8, 0, 0}, {24, 1000, 3000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibRowSize(c.bits, c.width), c.bytes) << c.bits << " bits, width " << c.width;
}

// A requested depth is raised to the next of 1, 4, 8, 24 and 32, so 16 becomes 24. Depths above 32
// and sizes that are zero or negative give an empty handle.
TEST(Dib, CreateImageRoundsTheBitCountAndFillsTheHeader)
{
    struct Case {
        unsigned asked;
        unsigned made;
    };
    // A 32-bit request gives a 32-bit image; above 32 there is none.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {16, 24}, {24, 24}, {25, 32}, {32, 32}};
    for (const Case& c : cases) {
        ImageHandle image = CreateImage(5, 3, c.asked);
        ASSERT_TRUE(image) << c.asked;
        DibInfoHeader header;
        ASSERT_TRUE(image->GetHeader(header));
        EXPECT_EQ(header.bitCount, c.made) << c.asked;
        EXPECT_EQ(header.size, 40u);
        EXPECT_EQ(header.width, 5);
        EXPECT_EQ(header.height, 3);
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.compression, BI_RGB);
        EXPECT_EQ(header.sizeImage, 0u);
        EXPECT_EQ(header.clrUsed, 0u);
        // Depths up to 8 carry a full table of 4-byte entries, deeper ones have none. At 8 bits
        // the image takes 40 + 1024 + 3 rows of 8 = 1088 bytes; at 24 bits it takes 40 + 3 rows of
        // 16 = 88.
        const std::size_t table = c.made <= 8 ? (std::size_t{1} << c.made) * 4 : 0;
        EXPECT_EQ(image->Size(), 40 + table + DibRowSize(c.made, 5) * 3u) << c.asked;
        EXPECT_EQ(image->PixelOffset(), 40 + table);
        // Everything after the header starts as zero, the colour table included, so a caller has
        // to fill in the colours of an indexed image.
        for (std::size_t i = 40; i < image->Size(); ++i)
            ASSERT_EQ(image->Bytes()[i], 0);
    }
    EXPECT_FALSE(CreateImage(5, 3, 33));
    EXPECT_FALSE(CreateImage(0, 3, 8));
    EXPECT_FALSE(CreateImage(3, -1, 8));
    ImageHandle image = CreateImage(2, 2, 8);
    // FreeImage also empties the caller's handle, which is what the next check relies on.
    FreeImage(image);
    EXPECT_FALSE(image);
}

TEST(Dib, HeaderFormsColourCountsAndTableSizes)
{
    // The core header: 16-bit width and height, 3-byte colour entries.
    const std::vector<std::uint8_t> core = CoreHeader(300, 200, 4);
    EXPECT_EQ(ImageWidth(core.data(), core.size()), 300);
    EXPECT_EQ(ImageHeight(core.data(), core.size()), 200);
    EXPECT_EQ(DibColorCount(core.data(), core.size()), 16u);
    // 16 colours of 3 bytes each make 48; the same count with the 40-byte header would need 64.
    EXPECT_EQ(DibColorTableSize(core.data(), core.size()), 48u);

    // The width is more than 16 bits can hold, so a reader that treated this header like the core
    // form would return a wrong value.
    ImageHandle info = CreateImage(70000, 2, 1);
    ASSERT_TRUE(info);
    EXPECT_EQ(ImageWidth(*info), 70000);
    EXPECT_EQ(ImageHeight(*info), 2);
    EXPECT_EQ(DibColorCount(info->Data(), info->Size()), 2u);
    EXPECT_EQ(DibColorTableSize(info->Data(), info->Size()), 8u);

    struct Case {
        unsigned bits;
        std::uint32_t used;
        unsigned colours;
    };
    // A clrUsed of zero means the full count for the depth, and none above 8 bits. Any other value
    // in these rows is taken as it is, so 17 replaces 256 and a 24-bit image can have a table of 5
    // entries.
    const Case cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {32, 0, 0}, {8, 17, 17}, {24, 5, 5}};
    for (const Case& c : cases) {
        CPackedDib dib;
        DibInfoHeader header;
        header.width = 4;
        header.height = 4;
        header.bitCount = static_cast<std::uint16_t>(c.bits);
        header.clrUsed = c.used;
        dib.SetHeader(header);
        EXPECT_EQ(DibColorCount(dib.Data(), dib.Size()), c.colours) << c.bits << "/" << c.used;
        EXPECT_EQ(DibColorTableSize(dib.Data(), dib.Size()), c.colours * 4u);
    }

    DibInfoHeader header;
    header.width = 5;
    header.height = 3;
    header.bitCount = 24;
    // A row of 15 bytes is padded to 16, and three rows make 48.
    EXPECT_EQ(DibImageSize(header), 48u);
    // A sizeImage that isn't zero wins over the computed size, even when the two disagree.
    header.sizeImage = 7;
    EXPECT_EQ(DibImageSize(header), 7u);
}

TEST(Dib, PaletteOfTheColourTable)
{
    ImageHandle image = CreateImage(2, 2, 1);
    ASSERT_TRUE(image);
    // Entries are blue, green, red, reserved.
    std::uint8_t* table = image->Data() + 40;
    const std::uint8_t bytes[8] = {1, 2, 3, 0, 10, 20, 30, 0};
    std::memcpy(table, bytes, 8);
    const std::optional<LogPalette> palette = CreateImagePalette(*image);
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->version, 0x300);
    ASSERT_EQ(palette->entries.size(), 2u);
    EXPECT_EQ(palette->entries[0].red, 3);
    EXPECT_EQ(palette->entries[0].green, 2);
    EXPECT_EQ(palette->entries[0].blue, 1);
    EXPECT_EQ(palette->entries[1].red, 30);
    EXPECT_EQ(palette->entries[1].flags, 0);
    // A 24-bit image has no colour table, so there is nothing to make a palette from.
    EXPECT_FALSE(CreateImagePalette(*CreateImage(2, 2, 24)));

    EXPECT_EQ(ScreenPalette(1).entries.size(), 2u);
    EXPECT_EQ(ScreenPalette(4).entries.size(), 16u);
    EXPECT_EQ(ScreenPalette(8).entries.size(), 256u);
    // Above 8 bits the screen palette still has 256 entries, unlike an image's own colour count,
    // which falls to zero.
    EXPECT_EQ(ScreenPalette(24).entries.size(), 256u);
}

TEST(Dib, PixelsRoundTripInEveryFormat)
{
    const PixelImage picture = Picture(13, 5);
    struct Case {
        unsigned bits;
        std::uint32_t compression;
    };
    const Case cases[] = {{1, BI_RGB}, {4, BI_RGB}, {4, BI_RLE4}, {8, BI_RGB}, {8, BI_RLE8}, {24, BI_RGB}, {32, BI_RGB}};
    LogPalette palette;
    // The palette holds white, red and blue, the only colours in the picture, plus black. The
    // indexed formats can therefore give back each pixel exactly, and any difference comes from
    // the coding.
    palette.entries = {{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    for (const Case& c : cases) {
        // The 1-bit case passes no palette and gets the default one, where red and blue both come
        // back as black.
        ImageHandle image = PixelsToImage(picture, c.bits, c.compression, c.bits == 1 ? nullptr : &palette);
        ASSERT_TRUE(image) << c.bits << "/" << c.compression;
        DibInfoHeader header;
        ASSERT_TRUE(image->GetHeader(header));
        EXPECT_EQ(header.bitCount, c.bits);
        EXPECT_EQ(header.compression, c.compression);
        PixelImage back;
        ASSERT_TRUE(ImageToPixels(*image, back)) << c.bits << "/" << c.compression;
        ASSERT_EQ(back.width, 13);
        ASSERT_EQ(back.height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                std::uint32_t expected = picture.pixels[static_cast<std::size_t>(y * 13 + x)];
                if (c.bits == 1) // black and white from the default palette
                    expected = (expected == 0xFFFFFFFFu) ? 0xFFFFFFFFu : 0xFF000000u;
                ASSERT_EQ(back.pixels[static_cast<std::size_t>(y * 13 + x)], expected) << c.bits << "/" << c.compression << " at " << x << "," << y;
            }
    }
    // Other combinations are refused.
    EXPECT_FALSE(PixelsToImage(picture, 8, BI_RLE4, nullptr));
    // Each run-length form goes with one depth only, 4 bits for BI_RLE4 and 8 bits for BI_RLE8,
    // and 16-bit images can't be made even uncompressed.
    EXPECT_FALSE(PixelsToImage(picture, 4, BI_RLE8, nullptr));
    EXPECT_FALSE(PixelsToImage(picture, 24, BI_RLE8, nullptr));
    EXPECT_FALSE(PixelsToImage(picture, 16, BI_RGB, nullptr));
}

TEST(Dib, RowsAreStoredBottomUpAndPadded)
{
    const PixelImage picture = Picture(3, 2); // top row white, bottom row red, blue, blue
    ImageHandle image = PixelsToImage(picture, 24, BI_RGB, nullptr);
    ASSERT_TRUE(image);
    // Three pixels take 9 bytes, padded to 12 per row, and there is no colour table between the
    // header and the rows.
    ASSERT_EQ(image->Size(), 40u + 12u * 2u);
    const std::uint8_t* first = image->Data() + 40; // the bottom row
    const std::uint8_t expected[12] = {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0}; // blue, green, red
    EXPECT_EQ(std::memcmp(first, expected, 12), 0);
    const std::uint8_t* second = first + 12; // the top row
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(second[i], 255);
    // The byte after the three white pixels is padding and has to be zero.
    EXPECT_EQ(second[9], 0);
}

TEST(Dib, RunLengthCoding)
{
    // Two rows of 300 equal indexes and a mixed row: runs are cut at 255.
    std::vector<std::uint8_t> indexes(300 * 3, 7);
    // Neighbouring indexes in this row always differ, so it has no runs to shorten and tests the
    // opposite case to the first two rows.
    for (int x = 0; x < 300; ++x)
        indexes[600 + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x % 3);
    // Indexes take one byte per pixel. A count must fit in a byte, so 300 equal indexes become the
    // pairs 255, 7 and 45, 7 before the end-of-line pair.
    const std::vector<std::uint8_t> encoded = EncodeRle(indexes, 300, 3, 8);
    EXPECT_EQ(encoded[0], 255);
    EXPECT_EQ(encoded[1], 7);
    EXPECT_EQ(encoded[2], 45);
    EXPECT_EQ(encoded[3], 7);
    EXPECT_EQ(encoded[4], 0); // end of line
    EXPECT_EQ(encoded[5], 0);
    EXPECT_EQ(encoded[encoded.size() - 2], 0); // end of bitmap
    EXPECT_EQ(encoded.back(), 1);
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(DecodeRle(encoded.data(), encoded.size(), 300, 3, 8, decoded));
    EXPECT_EQ(decoded, indexes);

    // Absolute runs and deltas as other writers make them.
    const std::uint8_t rle8[] = {0, 3, 1, 2, 3, 0, 0, 2, 0, 1, 1, 9, 0, 1};
    // 0, 3 announces three literal indexes, 1, 2, 3, followed by a padding byte to keep the length
    // even. The delta 0, 2, 0, 1 then moves down one row from column 3, and the run 1, 9 writes
    // the last pixel there. Skipped pixels come out as 0.
    ASSERT_TRUE(DecodeRle(rle8, sizeof rle8, 4, 2, 8, decoded));
    EXPECT_EQ(decoded, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 9}));
    // The three literal indexes are half-bytes, so 0x12, 0x30 holds 1, 2, 3 and needs no padding.
    // In the run 4, 0x45 the two halves alternate, giving 4, 5, 4, 5.
    const std::uint8_t rle4[] = {0, 3, 0x12, 0x30, 0, 0, 4, 0x45, 0, 1};
    ASSERT_TRUE(DecodeRle(rle4, sizeof rle4, 4, 2, 4, decoded));
    EXPECT_EQ(decoded, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 4, 5}));
    // Damaged data.
    const std::uint8_t cut[] = {0, 5, 1};
    // The data announces five literal indexes but ends after one, so decoding must fail rather
    // than read past the end.
    EXPECT_FALSE(DecodeRle(cut, sizeof cut, 8, 1, 8, decoded));
    // The same bytes decoded well at 8 bits; a depth of 24 has no run-length form and is refused.
    EXPECT_FALSE(DecodeRle(rle8, sizeof rle8, 4, 2, 24, decoded));
}

TEST(Dib, DamagedImagesGiveNoPixels)
{
    PixelImage pixels;
    // Twenty bytes can't hold the 40-byte header.
    CPackedDib tooShort(std::vector<std::uint8_t>(20, 0));
    EXPECT_FALSE(ImageToPixels(tooShort, pixels));
    ImageHandle image = CreateImage(4, 4, 24);
    // The full image takes 40 + 4 rows of 12 = 88 bytes. Cutting it to 60 leaves the header whole
    // but only 20 of the 48 pixel bytes, so the size check has to cover the pixels too.
    image->Bytes().resize(60);
    EXPECT_FALSE(ImageToPixels(*image, pixels));
}
