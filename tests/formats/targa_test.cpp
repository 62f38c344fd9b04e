/*
 * Tests the Targa reader by building each file byte by byte with TargaHeader, decoding it through
 * Read into a Bitmap24, and checking single pixels with RGBAt. The cases cover row and column
 * order, 15-, 24- and 32-bit pixels, colour maps, greyscale, run-length packets that cross rows,
 * and the exact error text for short or unsupported files. SweepDamage runs two small files
 * through damage, and one case reads from disk through ReadTargaFile.
 */
#include "formats/Targa.h"

#include "reader_test_util.h"

namespace {

// An 18-byte header followed by the image ID, the colour map and the pixels.
TBytes TargaHeader(int type, int width, int height, int bits, int descriptor, int mapType = 0,
                   int mapLength = 0, int mapBits = 0, int idLength = 0) {
  TBytes b;
  // Fields in order: ID length, map type, image type, first map entry (always 0 here), map length,
  // map entry bits, then x and y origin. These 12 bytes plus the 6 on the next line make the
  // 18-byte header.
  b.U8(idLength).U8(mapType).U8(type).U16LE(0).U16LE(mapLength).U8(mapBits).U16LE(0).U16LE(0);
  b.U16LE(width).U16LE(height).U8(bits).U8(descriptor);
  return b;
}

Bitmap24 Read(const std::vector<uint8_t>& file) {
  Bitmap24 out;
  // Errors from ReadTarga are not caught here, so ErrorOf below sees the exceptions Read throws.
  ReadTarga(file.data(), file.size(), out);
  return out;
}

TEST(Targa, TrueColourBottomFirstShowsUpright) {
  // Stored bottom row first: the first row of the file is the picture's last.
  TBytes f = TargaHeader(2, 2, 2, 24, 0);
  f.Bytes({0x03, 0x02, 0x01, 0x06, 0x05, 0x04});  // bottom row: B, G, R
  f.Bytes({0x30, 0x20, 0x10, 0x60, 0x50, 0x40});  // top row
  const Bitmap24 b = Read(f.v);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  // Row 0 of the bitmap is the second row in the file. Its B, G, R bytes 0x30, 0x20, 0x10 give
  // 0x102030.
  EXPECT_EQ(RGBAt(b, 0, 0), 0x102030u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0x405060u);
  EXPECT_EQ(RGBAt(b, 0, 1), 0x010203u);
  EXPECT_EQ(RGBAt(b, 1, 1), 0x040506u);
}

TEST(Targa, TopFirstKeepsFileOrderAndIdIsSkipped) {
  TBytes f = TargaHeader(2, 1, 2, 32, 0x20, 0, 0, 0, 3);
  f.Text("abc");
  f.Bytes({1, 2, 3, 0xFF, 4, 5, 6, 0x00});  // alpha is not shown
  const Bitmap24 b = Read(f.v);
  // The 3-byte ID "abc" is skipped, then bytes 1, 2, 3 are read as B, G, R, giving 0x030201.
  EXPECT_EQ(RGBAt(b, 0, 0), 0x030201u);
  EXPECT_EQ(RGBAt(b, 0, 1), 0x060504u);
}

TEST(Targa, FifteenBitPixelsShiftEachChannelUp) {
  // v = 0b0_11111_10000_00001: red 31, green 16, blue 1.
  TBytes f = TargaHeader(2, 2, 1, 15, 0x20);
  f.U16LE(0x7E01).U16LE(0x0000);
  const Bitmap24 b = Read(f.v);
  // Each 5-bit channel is shifted left by 3: 31 becomes 0xF8, 16 becomes 0x80 and 1 becomes 0x08.
  EXPECT_EQ(RGBAt(b, 0, 0), (0xF8u << 16) | (0x80u << 8) | 0x08u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0u);
}

TEST(Targa, ColourMappedPicturesUseTheirMapFromEntryZero) {
  TBytes f = TargaHeader(1, 3, 1, 8, 0x20, 1, 2, 24);
  f.Bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60});  // entries 0 and 1: B, G, R
  f.Bytes({1, 0, 1});
  const Bitmap24 b = Read(f.v);
  // Index 1 picks the entry 0x40, 0x50, 0x60, which reads as 0x605040.
  EXPECT_EQ(RGBAt(b, 0, 0), 0x605040u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0x302010u);
  EXPECT_EQ(RGBAt(b, 2, 0), 0x605040u);

  TBytes g = TargaHeader(1, 1, 1, 8, 0x20, 1, 1, 16);
  g.U16LE(0x001F);  // blue 31
  g.U8(0);
  // A 16-bit map entry is read as 5-bit channels, so blue 31 becomes 0xF8.
  EXPECT_EQ(RGBAt(Read(g.v), 0, 0), 0x0000F8u);
}

TEST(Targa, GreyscalePassesOverAColourMap) {
  TBytes f = TargaHeader(3, 2, 1, 8, 0x20, 1, 2, 24);
  // The six zero bytes are the 2-entry 24-bit map, which a type 3 picture must skip before its
  // grey pixels.
  f.Zeros(6);
  f.Bytes({0x00, 0x80});
  const Bitmap24 b = Read(f.v);
  EXPECT_EQ(RGBAt(b, 0, 0), 0u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0x808080u);
}

TEST(Targa, RunLengthPacketsMayRunIntoTheNextRow) {
  // 3 x 2 picture, 24 bits: a run of 4 red pixels, then 2 raw pixels.
  TBytes f = TargaHeader(10, 3, 2, 24, 0x20);
  // 0x83 has its high bit set, so it is a run of 3+1 = 4 red pixels. Three fill row 0 and one
  // starts row 1.
  f.Bytes({0x83, 0, 0, 255});
  f.Bytes({0x01, 1, 2, 3, 4, 5, 6});
  const Bitmap24 b = Read(f.v);
  EXPECT_EQ(RGBAt(b, 0, 0), 0xFF0000u);
  EXPECT_EQ(RGBAt(b, 2, 0), 0xFF0000u);
  EXPECT_EQ(RGBAt(b, 0, 1), 0xFF0000u);
  EXPECT_EQ(RGBAt(b, 1, 1), 0x030201u);
  EXPECT_EQ(RGBAt(b, 2, 1), 0x060504u);
}

TEST(Targa, RunLengthGreyAndDataEndingAtTheLastPacket) {
  TBytes f = TargaHeader(11, 4, 1, 8, 0);
  // 0x81 repeats 0x10 twice, then raw packet 0x01 carries 2 pixels. The file ends exactly at the
  // last byte.
  f.Bytes({0x81, 0x10, 0x01, 0x20, 0x30});
  const Bitmap24 b = Read(f.v);
  EXPECT_EQ(RGBAt(b, 0, 0), 0x101010u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0x101010u);
  EXPECT_EQ(RGBAt(b, 2, 0), 0x202020u);
  EXPECT_EQ(RGBAt(b, 3, 0), 0x303030u);
}

TEST(Targa, RightToLeftColumnsAreMirrored) {
  // Bit 4: each row's first pixel in the file is its rightmost; bit 5 clear
  // keeps the rows bottom first.
  TBytes f = TargaHeader(2, 3, 2, 24, 0x10);
  f.Bytes({0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07});  // bottom row
  f.Bytes({0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70});  // top row
  const Bitmap24 b = Read(f.v);
  // In the top row the first pixel in the file is the rightmost, so (2,0) is 0x102030 and (0,0) is
  // 0x708090.
  EXPECT_EQ(RGBAt(b, 0, 0), 0x708090u);
  EXPECT_EQ(RGBAt(b, 1, 0), 0x405060u);
  EXPECT_EQ(RGBAt(b, 2, 0), 0x102030u);
  EXPECT_EQ(RGBAt(b, 0, 1), 0x070809u);
  EXPECT_EQ(RGBAt(b, 2, 1), 0x010203u);
  // Both bits, run-length and colour-mapped: the top row read right to left.
  TBytes rle = TargaHeader(9, 2, 2, 8, 0x30, 1, 3, 24);
  rle.Bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90});
  rle.Bytes({0x01, 0, 1, 0x81, 2});
  const Bitmap24 m = Read(rle.v);
  // The top row is read right to left: index 0 lands at (1,0) and index 1 at (0,0). The run 0x81
  // of index 2 fills the bottom row.
  EXPECT_EQ(RGBAt(m, 0, 0), 0x605040u);
  EXPECT_EQ(RGBAt(m, 1, 0), 0x302010u);
  EXPECT_EQ(RGBAt(m, 0, 1), 0x908070u);
  EXPECT_EQ(RGBAt(m, 1, 1), 0x908070u);
}

TEST(Targa, ShortAndUnsupportedFilesAreRefused) {
  TBytes f = TargaHeader(2, 2, 2, 24, 0);
  // A 2 x 2 picture at 24 bits needs 12 bytes of pixels.
  f.Zeros(11);  // one byte short
  EXPECT_EQ(ErrorOf<EPictureError>([&] { Read(f.v); }), "Targa: invalid image");
  TBytes rle = TargaHeader(10, 2, 2, 24, 0);
  // 0x82 is a run of 3 pixels, but 2 x 2 needs 4.
  rle.Bytes({0x82, 1, 2, 3});  // 3 of 4 pixels
  EXPECT_EQ(ErrorOf<EPictureError>([&] { Read(rle.v); }), "Targa: invalid image");
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Read(TargaHeader(2, 1, 1, 12, 0).v); }),
            "Targa: pixel size not supported");
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Read(TargaHeader(2, 0, 1, 24, 0).v); }),
            "Targa: invalid image size");
  // The two bytes give one 8-bit map entry and one pixel, so only the entry size can cause the
  // refusal.
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Read(TargaHeader(1, 1, 1, 8, 0, 1, 1, 8).Zeros(2).v); }),
            "Targa: colour map entry size not supported");
  // Three bytes cannot hold the 18-byte header.
  EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Read({0, 0, 2}); }), "Targa: file too short for its header");
}

TEST(Targa, OtherImageTypesAreRefused) {
  // No picture (type 0), and compressions nothing here decodes.
  for (const int type : {0, 4, 8, 32, 49, 96})
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { Read(TargaHeader(type, 3, 2, 24, 0).Zeros(18).v); }),
              "Targa: image type not supported")
        << type;
}

TEST(Targa, SurvivesTruncationAndCorruption) {
  TBytes plain = TargaHeader(1, 4, 3, 8, 0, 1, 4, 24);
  // Four 24-bit map entries take 12 bytes, and the 12 indices k % 4 all stay inside the map.
  for (int k = 0; k < 12; ++k) plain.U8(k * 17);
  for (int k = 0; k < 12; ++k) plain.U8(k % 4);
  SweepDamage(plain.v, ReadTarga, true);
  TBytes rle = TargaHeader(10, 5, 4, 16, 0x20);
  // The 20 pixels come from a run of 5, a raw packet of 3 and a run of 12.
  rle.Bytes({0x84, 0x34, 0x12, 0x02, 1, 2, 3, 4, 5, 6, 0x8B, 0xFF, 0x7F});
  SweepDamage(rle.v, ReadTarga, true);
}

TEST(Targa, ReadsAFileByName) {
  ScratchDir dir;
  TBytes f = TargaHeader(2, 1, 1, 24, 0);
  f.Bytes({9, 8, 7});
  WriteFileBytes(dir / "a.tga", f.v);
  Bitmap24 b;
  ReadTargaFile(dir / "a.tga", b);
  // Bytes 9, 8, 7 are B, G, R.
  EXPECT_EQ(RGBAt(b, 0, 0), 0x070809u);
  EXPECT_THROW(ReadTargaFile(dir / "missing.tga", b), EFileError);
}

}  // namespace
