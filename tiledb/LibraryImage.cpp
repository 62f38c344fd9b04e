/*
 * Packs and unpacks the little-endian pieces of a library image: the 79-byte header, the info
 * records and the thumbnail length words, all placed through the shared field-offset enums so each
 * encoder and decoder pair round-trips. Header decoding reads blindly and relies on
 * HasLibraryMagic and a length check first, while DecodeInfoRecord checks its own bounds.
 * FlipBlocksMatch checks a header's flip kinds against its counts, and RecordFromOffset maps
 * data-section offsets back to record numbers.
 */
#include "tiledb/LibraryImage.h"

#include <algorithm>

#include "platform/Rounding.h"

std::array<uint8_t, LibraryHeaderSize> EncodeLibraryHeader(const TLibraryHeader& h) {
  // Value-initialised, so the reserved bytes and any field not written below stay zero; the magic
  // fills the first eight bytes.
  std::array<uint8_t, LibraryHeaderSize> b{};
  std::copy(LibraryMagic.begin(), LibraryMagic.end(), b.begin());
  uint8_t* p = b.data();
  PutI32(p + lhRecordCount, h.RecordCount);
  p[lhSampleDepth] = h.SampleDepth;
  p[lhColorSystem] = h.ColorSystem;
  p[lhResampleFilter] = h.ResampleFilter;
  PutI32(p + lhOriginalCount, h.OriginalCount);
  std::copy(h.FlipKinds.begin(), h.FlipKinds.end(), p + lhFlipKinds);
  PutU16(p + lhXScale, h.XScale);
  PutU16(p + lhYScale, h.YScale);
  PutU16(p + lhXRes, h.XRes);
  PutU16(p + lhYRes, h.YRes);
  PutI32(p + lhSampleSize, h.SampleSize);
  PutI32(p + lhInfoOffset, h.InfoOffset);
  PutI32(p + lhDataOffset, h.DataOffset);
  PutI32(p + lhThumbOffset, h.ThumbOffset);
  return b;
}

TLibraryHeader DecodeLibraryHeader(const uint8_t* p) {
  TLibraryHeader h;
  h.RecordCount = GetI32(p + lhRecordCount);
  h.SampleDepth = p[lhSampleDepth];
  h.ColorSystem = p[lhColorSystem];
  h.ResampleFilter = p[lhResampleFilter];
  h.OriginalCount = GetI32(p + lhOriginalCount);
  // All four bytes are copied, slot 0 included, so a header re-encodes byte for byte.
  std::copy(p + lhFlipKinds, p + lhFlipKinds + 4, h.FlipKinds.begin());
  h.XScale = GetU16(p + lhXScale);
  h.YScale = GetU16(p + lhYScale);
  h.XRes = GetU16(p + lhXRes);
  h.YRes = GetU16(p + lhYRes);
  h.SampleSize = GetI32(p + lhSampleSize);
  h.InfoOffset = GetI32(p + lhInfoOffset);
  h.DataOffset = GetI32(p + lhDataOffset);
  h.ThumbOffset = GetI32(p + lhThumbOffset);
  return h;
}

bool HasLibraryMagic(const uint8_t* p, size_t size) {
  return size >= LibraryMagic.size() && std::equal(LibraryMagic.begin(), LibraryMagic.end(), p);
}

bool FlipBlocksMatch(const TLibraryHeader& h) {
  int64_t blocks = 0;
  // Slot 0 is skipped; blocks counts the filled slots, which must be contiguous from slot 1.
  for (size_t k = 1; k < h.FlipKinds.size(); ++k) {
    const uint8_t kind = h.FlipKinds[k];
    if (kind == 0) continue;
    // A kind after an empty slot, out of range or named twice has no block of its own.
    if (kind > 3 || int64_t(k) != blocks + 1 ||
        std::find(h.FlipKinds.begin() + 1, h.FlipKinds.begin() + std::ptrdiff_t(k), kind) !=
            h.FlipKinds.begin() + std::ptrdiff_t(k))
      return false;
    ++blocks;
  }
  // Example: kinds {x,1,3,0}, OriginalCount 100 gives 2 blocks, so RecordCount must be 300; with
  // OriginalCount 0 only a header without blocks can match.
  const int64_t originals = h.OriginalCount < 1 ? h.RecordCount : h.OriginalCount;
  return int64_t(h.RecordCount) == originals * (1 + blocks);
}

void EncodeInfoRecord(const TTileInfoRecord& r, std::vector<uint8_t>& out) {
  // The path length must fit the 16-bit length field.
  const size_t len = std::min<size_t>(r.Path.size(), 65535);
  const size_t at = out.size();
  // Growing out may move its storage, so p is taken only after the resize.
  out.resize(at + InfoRecordFixedSize + len);
  uint8_t* p = out.data() + at;
  PutU16(p + irPathLen, uint16_t(len));
  PutI32(p + irSamplesOffset, r.SamplesOffset);
  PutI32(p + irThumbBlobOffset, r.ThumbBlobOffset);
  PutI32(p + irLink, r.Link);
  PutI32(p + irCellRow, r.CellRow);
  PutF64(p + irDetail, r.Detail);
  for (int i = 0; i < 6; ++i) PutU16(p + irGeometry + 2 * i, r.Geometry[size_t(i)]);
  std::memcpy(p + irPath, r.Path.data(), len);
}

std::vector<uint8_t> EncodeInfoRecord(const TTileInfoRecord& r) {
  std::vector<uint8_t> v;
  EncodeInfoRecord(r, v);
  return v;
}

bool DecodeInfoRecord(const uint8_t* section, size_t size, int64_t offset, TTileInfoRecord& r) {
  // Sizes are compared by subtraction, so a huge offset or length cannot overflow past the end.
  if (offset < 0 || offset > int64_t(size) || int64_t(size) - offset < InfoRecordFixedSize) return false;
  const uint8_t* p = section + offset;
  const uint16_t len = GetU16(p + irPathLen);
  if (int64_t(size) - offset - InfoRecordFixedSize < len) return false;
  r.SamplesOffset = GetI32(p + irSamplesOffset);
  r.ThumbBlobOffset = GetI32(p + irThumbBlobOffset);
  r.Link = GetI32(p + irLink);
  r.CellRow = GetI32(p + irCellRow);
  r.Detail = GetF64(p + irDetail);
  for (int i = 0; i < 6; ++i) r.Geometry[size_t(i)] = GetU16(p + irGeometry + 2 * i);
  r.Path.assign(reinterpret_cast<const char*>(p + irPath), len);
  return true;
}

int32_t RecordFromOffset(int64_t offset, int64_t n) {
  // Example with n = 6 (stride 11): record 3 starts at 26, and (26 - 4) / 11 = 2 gives 3; its
  // samples at 31 give 27 / 11, which the header says also yields 3.
  return int32_t(RoundDiv(offset - 4, n + DataRecordPrefix) + 1);
}

void ReadLengthWords(const std::function<void(int64_t, void*, size_t)>& read, int64_t sectionSize,
                     const std::vector<int32_t>& offsets, std::vector<int32_t>& lengths) {
  constexpr int64_t kWindow = int64_t(1) << 20;
  lengths.resize(offsets.size());
  std::vector<uint8_t> window;
  int64_t from = 0, to = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int64_t off = offsets[i];
    // A new window of up to 1 MiB is read only when the next word falls outside the current one;
    // sorted offsets keep this to forward moves, and the window is clipped at the section's end.
    if (off + 4 > to || off < from) {
      from = off;
      to = std::min(sectionSize, off + kWindow);
      window.resize(size_t(to - from));
      read(from, window.data(), window.size());
    }
    lengths[i] = GetI32(window.data() + (off - from));
  }
}
