/*
 * Opens, checks, holds and writes one table of tile records, read from a library file or from the
 * library image inside a project file. ParseImage checks every header, offset and blob against the
 * file and builds a separate TLoadedImage. CommitImage moves that image into the table only after
 * all the checks have passed, so a rejected file leaves the table as it was. Writing lays the
 * header, info, data and thumbnail sections end to end and swaps the new file in only once it is
 * complete. A cursor (SeekRecord, then ReadCurrent) loads one record at a time into the Cur*
 * fields and the display bitmap.
 */
#include "tiledb/VTData.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <limits>

#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/Rounding.h"
#include "tiledb/MatchState.h"
#include "tiledb/ProjectFile.h"

TVTData::TVTData() {
  // The thumbnail section lives on disk whatever ThumbsInMemory says: the
  // choice is made before that property can have been set. Its temporary
  // file is made when the table first writes a thumbnail; an opened table
  // reads its thumbnails in place until then.
  ThumbSection = TFileStream::Temporary("vt");
}

// Releases the thumbnail stream first, then any work files a build left behind.
TVTData::~TVTData() {
  ThumbSection.CloseAndDelete();
  DeleteWorkFiles();
}

// The result of OpenFile is ignored, so a missing file leaves the table untouched.
void TVTData::SetBaseName(const std::string& fileName) {
  OpenFile(fileName, okLibrary);
}

// ---- Opening -------------------------------------------------------------------

namespace {

// Being [[noreturn]] lets each check in ParseImage end with one of these calls in place of a
// return.
[[noreturn]] void WrongBase() {
  throw EWrongFormat(WrongBaseMessage);
}
[[noreturn]] void WrongProject() {
  throw EWrongFormat(WrongProjectMessage);
}

// Compares the first SectionTagSize bytes, so p must hold at least that many.
bool HasTag(const uint8_t* p, const char* tag) {
  return std::equal(p, p + SectionTagSize, tag);
}

}  // namespace

namespace {

// Every blob a record names must have its length word and bytes inside the
// thumbnail section (size bytes of the file from at).
bool BlobsFit(const TImageFile& f, int64_t at, int64_t size, std::vector<int32_t>& offsets) {
  // Records may share a blob, so duplicates are removed; after sorting, the front and back checks
  // bound every offset.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  if (!offsets.empty() && (offsets.front() < SectionTagSize || offsets.back() > size - 4)) return false;
  std::vector<int32_t> lengths;
  // Fills lengths with the 4-byte length word at each offset; positions count from the start of
  // the thumbnail section.
  ReadLengthWords([&](int64_t pos, void* buf, size_t n) { f.ReadAt(at + pos, buf, n); }, size, offsets, lengths);
  // Each length must be non-negative and fit after its word: with size 100 and offset 90, at most
  // 6 bytes.
  for (size_t i = 0; i < offsets.size(); ++i)
    if (lengths[i] < 0 || lengths[i] > size - offsets[i] - 4) return false;
  return true;
}

}  // namespace

// Touches only the returned image. start and end bound the library image: the whole file for a
// library, the embedded image for a plan or mosaic.
TVTData::TLoadedImage TVTData::ParseImage(const TImageFile& file, int kind) const {
  TLoadedImage img;
  img.Stamp = file.Stamp();
  const int64_t fileSize = file.Size();
  int64_t start = 0, end = fileSize;
  if (kind == okPlan || kind == okMosaic) {
    // Nothing past the longest header there can be is read before it checks out.
    const int64_t headMax = int64_t(ProjectHeaderSize(65535, 65535, true));
    // A file shorter than headMax is read whole; DecodeProjectHeader decides whether those bytes
    // are enough.
    const std::vector<uint8_t> head = file.Read(0, std::min(fileSize, headMax));
    if (!DecodeProjectHeader(head.data(), head.size(), img.Project)) WrongProject();
    const TProjectHeader& p = img.Project;
    if (p.Columns == 0 || p.Rows == 0) WrongProject();
    const int64_t at = kind == okPlan ? p.PlanOffset : p.MosaicOffset;
    // The image's offset must leave room for its 4-byte size word.
    if (at < 0 || at > fileSize - 4) WrongProject();
    uint8_t word[4];
    file.ReadAt(at, word, 4);
    // The word gives the image's length after itself: with fileSize 1000 and at 200, start is 204
    // and size may be at most 796.
    const int64_t size = GetI32(word);
    start = at + 4;
    if (size < 0 || size > fileSize - start) WrongProject();
    end = start + size;
  } else if (fileSize > std::numeric_limits<int32_t>::max()) {
    // Every offset of a library is an int32: a larger file is not one.
    WrongBase();
  }
  const int64_t imgSize = end - start;
  // The image must hold at least a library header.
  if (imgSize < LibraryHeaderSize) WrongBase();
  uint8_t headerBytes[LibraryHeaderSize];
  file.ReadAt(start, headerBytes, sizeof headerBytes);
  if (!HasLibraryMagic(headerBytes, sizeof headerBytes)) WrongBase();
  TLibraryHeader& h = img.Header;
  h = DecodeLibraryHeader(headerBytes);
  // n is the number of sample bytes per record, computed in 64 bits before the range checks; XRes
  // 8 and YRes 6 give 144, and SampleSize must equal it.
  const int64_t n = int64_t(h.XRes) * h.YRes * 3;
  if (h.RecordCount < 0 || h.XRes == 0 || h.YRes == 0 || h.XRes > MaxSampleSide || h.YRes > MaxSampleSide ||
      h.SampleSize != n)
    WrongBase();
  // A count below 1 is read as "every record is an original".
  if (h.OriginalCount < 1) h.OriginalCount = h.RecordCount;
  if (h.OriginalCount > h.RecordCount) WrongBase();
  // Kinds without their blocks would label one block's copies as another's.
  if (!FlipBlocksMatch(h)) throw EWrongFormat(DamagedFlipsMessage);
  // The sections must run info, data, thumbnails, each at least a tag long, with the thumbnails
  // ending inside the image; this is what makes the tag reads below stay in bounds.
  if (h.InfoOffset < LibraryHeaderSize || int64_t(h.InfoOffset) + SectionTagSize > h.DataOffset ||
      int64_t(h.DataOffset) + SectionTagSize > h.ThumbOffset ||
      int64_t(h.ThumbOffset) + SectionTagSize > imgSize)
    WrongBase();
  const int64_t infoSize = h.DataOffset - h.InfoOffset;
  const int64_t dataSize = h.ThumbOffset - h.DataOffset;
  const int64_t thumbSize = imgSize - h.ThumbOffset;
  const int64_t recSize = n + DataRecordPrefix;
  // The record count is checked before the sections are read.
  if ((dataSize - SectionTagSize) / recSize < h.RecordCount) WrongBase();
  img.Info = file.Read(start + h.InfoOffset, infoSize);
  // Bytes after the last record (a copy padded by another tool) are dropped:
  // records added later go at record positions, where they are read back.
  img.Data = file.Read(start + h.DataOffset, SectionTagSize + h.RecordCount * recSize);
  uint8_t thumbTag[SectionTagSize];
  file.ReadAt(start + h.ThumbOffset, thumbTag, SectionTagSize);
  if (!HasTag(img.Info.data(), InfoTag) || !HasTag(img.Data.data(), DataTag) || !HasTag(thumbTag, ThumbTag))
    WrongBase();
  if (kind == okPlan || kind == okMosaic) {
    // A project's image holds one record per cell.
    if (int64_t(img.Project.Columns) * img.Project.Rows != h.RecordCount) WrongProject();
  }
  const uint8_t* info = img.Info.data();
  const uint8_t* data = img.Data.data();
  std::vector<int32_t> blobs;
  blobs.reserve(size_t(h.RecordCount));
  // Each record must point to an info record that decodes, to samples that map back to a record of
  // this table, and to either no blob (offset 0) or a blob with room for its length word.
  for (int64_t i = 0; i < h.RecordCount; ++i) {
    const uint8_t* rec = data + SectionTagSize + i * recSize;
    const int32_t infoOffset = GetI32(rec + drInfoRecOffset);
    TTileInfoRecord r;
    if (infoOffset < SectionTagSize || !DecodeInfoRecord(info, size_t(infoSize), infoOffset, r)) WrongBase();
    const int32_t rn = RecordFromOffset(r.SamplesOffset, n);
    if (r.SamplesOffset < SectionTagSize || rn < 1 || rn > h.RecordCount) WrongBase();
    if (r.ThumbBlobOffset != 0) {
      if (r.ThumbBlobOffset < SectionTagSize || r.ThumbBlobOffset > thumbSize - 4) WrongBase();
      blobs.push_back(r.ThumbBlobOffset);
    }
  }
  // Blob lengths are checked last, once for each distinct offset.
  if (!BlobsFit(file, start + h.ThumbOffset, thumbSize, blobs)) WrongBase();
  // The thumbnails stay where they are until the table changes them.
  img.Thumbs = TFileStream::SharedRange(file.Duplicate(), start + h.ThumbOffset, thumbSize, "vt");
  return img;
}

// Nothing is validated from here on; only assignment remains, so a failure has already happened in
// ParseImage or not at all.
void TVTData::CommitImage(TLoadedImage&& img, const std::string& fileName, int kind) {
  const TLibraryHeader& h = img.Header;
  // A plan takes every project field and a mosaic only its grid and library path. Opening a
  // library leaves these fields as they were.
  if (kind == okPlan) {
    Columns = img.Project.Columns;
    Rows = img.Project.Rows;
    LibraryPath = img.Project.LibraryPath;
    SourcePath = img.Project.SourcePath;
    SourceRect = img.Project.SourceRect;
    Extra1 = img.Project.LongForm ? img.Project.Extra1 : 0;
    Extra2 = img.Project.LongForm ? img.Project.Extra2 : 0;
  } else if (kind == okMosaic) {
    Columns = img.Project.Columns;
    Rows = img.Project.Rows;
    LibraryPath = img.Project.LibraryPath;
  }
  SetHeaderValues(h);
  SampleBitmap.SetSize(XRes, YRes);
  CurSamples.assign(size_t(SampleSize), 0);
  InfoSection.Assign(std::move(img.Info));
  DataSection.Assign(std::move(img.Data));
  // The old thumbnail stream is closed and deleted before the new one takes its place.
  ThumbSection.CloseAndDelete();
  ThumbSection = std::move(img.Thumbs);
  // Index offsets belong to the previous table, so the index is dropped.
  SortIndex.Clear();
  IndexKeySize = 0;
  CurIndexPos = 0;
  FOpenKind = TOpenKind(kind);
  FAsRead = TAsRead();
  FCompact = TCompactState();
  // Only a library gets a snapshot; for plans and mosaics Stamp stays unknown, so HoldsUnchanged
  // is false for them.
  if (kind == okLibrary) {
    FAsRead.Stamp = img.Stamp;
    FAsRead.Header = TableHeader();
    FAsRead.InfoSize = InfoSection.Size();
    FAsRead.DataSize = DataSection.Size();
    FAsRead.InfoHash = ContentHash(InfoSection.Memory(), size_t(InfoSection.Size()));
    FAsRead.DataHash = ContentHash(DataSection.Memory(), size_t(DataSection.Size()));
  }
  // The cursor lands on record 1, or the current record is cleared when the table is empty.
  MoveTo(1);
  FBaseName = fileName;
  Modified = 0;
}

void TVTData::SetHeaderValues(const TLibraryHeader& h) {
  RecordCount = h.RecordCount;
  // With no index, every record is visible.
  VisibleCount = h.RecordCount;
  SampleDepth = h.SampleDepth;
  ColorSystem = h.ColorSystem;
  ColorSystemName = ::ColorModeName(h.ColorSystem);
  ResampleFilter = h.ResampleFilter;
  OriginalCount = h.OriginalCount;
  FlipKinds = h.FlipKinds;
  XScale = h.XScale;
  YScale = h.YScale;
  XRes = h.XRes;
  YRes = h.YRes;
  SampleSize = h.SampleSize;
}

// XScale, YScale, XRes, YRes and SampleSize are also compared as int32, because TableHeader cuts
// them to 16 bits: an XScale of 65536 would match a header value of 0.
bool TVTData::HoldsUnchanged(const std::string& fileName) const {
  // Whatever could differ from a fresh read is compared: the file, the
  // header values, both sections in memory and the thumbnails, which are
  // still read from the file only while nothing has changed them.
  return FAsRead.Stamp.Known() && FOpenKind == okLibrary && fileName == FBaseName &&
         ThumbSection.Shared() && StampOfFile(fileName) == FAsRead.Stamp && TableHeader() == FAsRead.Header &&
         XScale == FAsRead.Header.XScale && YScale == FAsRead.Header.YScale && XRes == FAsRead.Header.XRes &&
         YRes == FAsRead.Header.YRes && SampleSize == FAsRead.Header.SampleSize &&
         InfoSection.Size() == FAsRead.InfoSize &&
         DataSection.Size() == FAsRead.DataSize &&
         ContentHash(InfoSection.Memory(), size_t(InfoSection.Size())) == FAsRead.InfoHash &&
         ContentHash(DataSection.Memory(), size_t(DataSection.Size())) == FAsRead.DataHash;
}

void TVTData::StartAfresh() {
  // What opening leaves beyond the sections themselves.
  VisibleCount = RecordCount;
  // These are the values CommitImage would derive; the sections and header values are kept as they
  // are.
  ColorSystemName = ::ColorModeName(ColorSystem);
  SampleBitmap.SetSize(XRes, YRes);
  CurSamples.assign(size_t(SampleSize), 0);
  // The section bytes stay in place; only the read positions go back to the start.
  InfoSection.Position = 0;
  DataSection.Position = 0;
  ThumbSection.Position = 0;
  SortIndex.Clear();
  IndexKeySize = 0;
  CurIndexPos = 0;
  // A table read anew counts its uses from the flag bytes again.
  if (FMatch.State) {
    FMatch.State->Loaded = false;
    FMatch.State->Counts.assign(FMatch.State->Counts.size(), 0);
  }
  MoveTo(1);
  Modified = 0;
}

bool TVTData::OpenFile(const std::string& fileName, int kind) {
  if (!FileExists(fileName)) return false;
  // An unknown kind is treated as a library.
  if (kind < okLibrary || kind > okMosaic) kind = okLibrary;
  if (kind == okLibrary && HoldsUnchanged(fileName)) {
    StartAfresh();
    return true;
  }
  // ParseImage raises before CommitImage runs, so a file that fails a check never reaches the
  // table.
  const TImageFile file(fileName);
  CommitImage(ParseImage(file, kind), fileName, kind);
  return true;
}

void TVTData::CloseTable() {
  // An empty name makes TableIsOpen false. Resetting FAsRead means the next OpenFile always reads
  // the file.
  FBaseName.clear();
  FAsRead = TAsRead();
  FCompact = TCompactState();
  Modified = 0;
  FOpenKind = okLibrary;
  SortIndex.Clear();
  InfoSection.Clear();
  DataSection.Clear();
  ThumbSection.Clear();
}

// ---- Writing ---------------------------------------------------------------------

TLibraryHeader TVTData::TableHeader() const {
  // Offsets are left zero. SampleSize is recomputed from XRes * YRes * 3, and the scales and
  // resolutions are cut to 16 bits.
  TLibraryHeader h;
  h.RecordCount = RecordCount;
  h.SampleDepth = SampleDepth;
  h.ColorSystem = ColorSystem;
  h.ResampleFilter = ResampleFilter;
  h.OriginalCount = OriginalCount;
  h.FlipKinds = FlipKinds;
  h.XScale = uint16_t(XScale);
  h.YScale = uint16_t(YScale);
  h.XRes = uint16_t(XRes);
  h.YRes = uint16_t(YRes);
  h.SampleSize = XRes * YRes * 3;
  return h;
}

TLibraryHeader TVTData::BuildHeader() const {
  // Every record of a build is an original. FlipKinds keeps its default, and the filter comes from
  // FFilter through FilterFromByteA.
  TLibraryHeader h;
  h.RecordCount = FBuildCount;
  h.OriginalCount = FBuildCount;
  h.SampleDepth = FSampleDepth;
  h.ColorSystem = FColorSystem;
  h.ResampleFilter = FilterFromByteA(FFilter);
  h.XScale = uint16_t(FXScale);
  h.YScale = uint16_t(FYScale);
  h.XRes = uint16_t(FXRes);
  h.YRes = uint16_t(FYRes);
  h.SampleSize = FXRes * FYRes * 3;
  return h;
}

namespace {

// Writes header and sections at the stream's position; the offsets count from
// the image's first byte.
void WriteImage(TStream& out, TLibraryHeader h, const TStream& info, const TStream& data,
                const TStream& thumbs) {
  // The total is summed in 64 bits; ParseImage refuses a library larger than the int32 maximum, so
  // none is written.
  const int64_t total = LibraryHeaderSize + info.Size() + data.Size() + thumbs.Size();
  if (total > std::numeric_limits<int32_t>::max())
    throw EOutOfResources("The table is too large for the library file format");
  // Never a file that opening would refuse for its records or flipped blocks.
  if (h.RecordCount < 0 || data.Size() < DataRecordOffset(int64_t(h.RecordCount) + 1, h.SampleSize))
    throw EFileError("The table's data section is shorter than its records");
  if (!FlipBlocksMatch(h)) throw EFileError("The table's flipped tiles do not match its records");
  // The sections follow one another: with a 100-byte info section, DataOffset is LibraryHeaderSize
  // + 100.
  h.InfoOffset = LibraryHeaderSize;
  h.DataOffset = int32_t(h.InfoOffset + info.Size());
  h.ThumbOffset = int32_t(h.DataOffset + data.Size());
  const auto bytes = EncodeLibraryHeader(h);
  out.WriteBuffer(bytes.data(), bytes.size());
  out.CopyFrom(info, 0, info.Size());
  out.CopyFrom(data, 0, data.Size());
  out.CopyFrom(thumbs, 0, thumbs.Size());
}

// Writes a file beside its final name and renames it over only when it is
// complete, so a failure never damages the user's old file. On failure the
// reason goes to failure.
template <typename Fn>
bool WriteFileSafely(const std::string& fileName, Fn&& writeTo, std::string& failure) {
  // Cleared first, so the text left after a false result belongs to this call; an empty name
  // returns false with no reason.
  failure.clear();
  if (fileName.empty()) return false;
  try {
    TReplacement r(fileName);
    TFileStream f = TFileStream::OnHandle(r.Handle(), fileName);
    writeTo(f);
    // Commit is reached only after writing, flushing and closing have all returned; any exception
    // skips it.
    f.Flush();
    f.Close();
    r.Commit();
    return true;
  } catch (const std::exception& e) {
    failure = FailureReason(e);
    return false;
  }
}

}  // namespace

// Writes the table's current header values and sections.
void TVTData::WriteTableImage(TStream& out) const {
  WriteImage(out, TableHeader(), InfoSection, DataSection, ThumbSection);
}

void TVTData::WriteBaseImage(TStream& out) const {
  // A build image needs all three work files that CreateWorkFiles makes.
  if (!WorkInfo.IsOpen() || !WorkData.IsOpen() || !WorkThumbs.IsOpen())
    throw EFileError("The work files of the build are missing");
  WriteImage(out, BuildHeader(), WorkInfo, WorkData, WorkThumbs);
}

bool TVTData::WriteTableFile(const std::string& fileName) {
  // On failure the reason goes to LastWriteFailure.
  return WriteFileSafely(fileName, [&](TStream& f) { WriteTableImage(f); }, LastWriteFailure);
}

void TVTData::Save() {
  // A plan's or mosaic's name is the project file, so saving it as a library is refused.
  if (FOpenKind != okLibrary)
    throw EFileError(Format("\"%s\" is a project; its tables are saved with the project", FBaseName.c_str()));
  // Modified is cleared only when the write succeeded, so a failed save still leaves the table
  // changed.
  if (WriteTableFile(FBaseName)) Modified = 0;
}

bool TVTData::WriteBaseFile(const std::string& fileName) {
  // Batched records must reach the work files before they are copied. The work files are deleted
  // afterwards whether or not the write succeeded.
  FlushWorkFiles();
  const bool ok = WriteFileSafely(fileName, [&](TStream& f) { WriteBaseImage(f); }, LastWriteFailure);
  DeleteWorkFiles();
  return ok;
}

bool TVTData::CreateWorkFiles() {
  // Any earlier work files are removed first. Each new one begins with its tag, so offsets count
  // from the tag just as they do in sections that were read.
  DeleteWorkFiles();
  try {
    WorkInfo = TFileStream::CreateWorkFile();
    WorkInfo.WriteBuffer(InfoTag, SectionTagSize);
    WorkData = TFileStream::CreateWorkFile();
    WorkData.WriteBuffer(DataTag, SectionTagSize);
    WorkThumbs = TFileStream::CreateWorkFile();
    WorkThumbs.WriteBuffer(ThumbTag, SectionTagSize);
    return true;
  } catch (const std::exception& e) {
    LastWriteFailure = FailureReason(e);
    // Files already made before the failure are removed.
    DeleteWorkFiles();
    return false;
  }
}

void TVTData::DeleteWorkFiles() {
  // Records still waiting in the batch are dropped along with the files.
  FWorkPending = TWorkPending();
  WorkInfo.CloseAndDelete();
  WorkData.CloseAndDelete();
  WorkThumbs.CloseAndDelete();
}

// ---- Cursor ----------------------------------------------------------------------

bool TVTData::SeekPhysical(int32_t n) {
  // An empty table gives false. n is clamped, so 0 becomes 1 and RecordCount + 5 becomes
  // RecordCount.
  if (RecordCount <= 0) return false;
  n = std::clamp(n, 1, RecordCount);
  CurRecNo = n;
  DataSection.Seek(DataRecordOffset(n, SampleSize));
  return true;
}

// Each index entry is a 4-byte offset followed by a key; with IndexKeySize 8, n = 3 reads the
// entry at byte 24. An offset of 0 marks an empty slot.
bool TVTData::SeekIndexed(int32_t n) {
  if (VisibleCount <= 0) return false;
  n = std::clamp(n, 1, VisibleCount);
  CurIndexPos = n - 1;
  const int64_t at = int64_t(n - 1) * (IndexKeySize + 4);
  if (at + 4 > SortIndex.Size()) return false;
  int32_t offset = 0;
  SortIndex.ReadAt(at, &offset, 4);
  if (offset <= 0) return false;
  // The record number is recomputed from the offset and must lie inside the table.
  const int32_t rec = RecordFromOffset(offset, SampleSize);
  if (rec < 1 || rec > RecordCount) return false;
  DataSection.Seek(offset);
  CurRecNo = rec;
  return true;
}

bool TVTData::SeekRecord(int32_t n) {
  // A non-zero key size means a sort index is active.
  return IndexKeySize != 0 ? SeekIndexed(n) : SeekPhysical(n);
}

void TVTData::MoveTo(int32_t n) {
  if (SeekRecord(n))
    ReadCurrent();
  else
    ClearCurrent();
}

void TVTData::MoveToPhysical(int32_t n) {
  if (SeekPhysical(n))
    ReadCurrent();
  else
    ClearCurrent();
}

// The empty state: record 0, 1x1 geometry and a white display.
void TVTData::ClearCurrent() {
  CurRecNo = 0;
  CurFlag = 0;
  CurPath.clear();
  CurLink = 0;
  CurPicWidth = CurPicHeight = 1;
  CurCropRect = TRect(0, 0, 1, 1);
  CurThumbJpeg.clear();
  CurThumbShown = false;
  DisplayBitmap.Fill(clWhite);
}

void TVTData::ShowSampleBitmap() {
  // Resizes only when the dimensions differ.
  if (DisplayBitmap.Width() != SampleBitmap.Width() || DisplayBitmap.Height() != SampleBitmap.Height())
    DisplayBitmap.SetSize(SampleBitmap.Width(), SampleBitmap.Height());
  DrawAt(DisplayBitmap, 0, 0, SampleBitmap);
}

// Reads at the data position a seek left. The whole record must lie past the tag and inside the
// section.
void TVTData::ReadCurrent() {
  const int64_t pos = DataSection.Position;
  const int64_t recSize = DataRecordSize();
  if (pos < SectionTagSize || pos + recSize > DataSection.Size()) {
    ClearCurrent();
    return;
  }
  const uint8_t* rec = DataSection.Memory() + pos;
  CurFlag = rec[drFlag];
  // Raises EFileError when the record's info offset does not decode.
  const TTileInfoRecord r = InfoRecordAt(GetI32(rec + drInfoRecOffset));
  // Leaves the info section positioned just past this record's path.
  InfoSection.Seek(GetI32(rec + drInfoRecOffset) + InfoRecordFixedSize + int64_t(r.Path.size()));
  CurLink = r.Link;
  CurPicWidth = r.Geometry[0];
  CurPicHeight = r.Geometry[1];
  CurCropRect = TRect(r.Geometry[2], r.Geometry[3], r.Geometry[4], r.Geometry[5]);
  CurPath = r.Path;
  CurSamples.assign(rec + drSamples, rec + drSamples + SampleSize);
  // The data position moves to the next record.
  DataSection.Seek(pos + recSize);
  ReadBitmapPixels(SampleBitmap, CurSamples, ColorSystem);
  CurThumbJpeg.clear();
  CurThumbShown = false;
  // The thumbnail is used only when it is wanted and its blob reads back; a decode failure falls
  // through to the sample picture.
  if (ShowThumbs && ReadThumbBlob(r.ThumbBlobOffset, CurThumbJpeg)) {
    try {
      Bitmap24 pic;
      JpegDecode(CurThumbJpeg.data(), CurThumbJpeg.size(), 0, pic);
      DisplayBitmap = std::move(pic);
      CurThumbShown = true;
      return;
    } catch (const std::exception&) {
      // A damaged thumbnail shows the record's own samples instead.
    }
  }
  ShowSampleBitmap();
}

// ---- Record access ----------------------------------------------------------------

uint8_t* TVTData::DataRecord(int32_t recNo) {
  // The non-const form reuses the const bounds check.
  return const_cast<uint8_t*>(static_cast<const TVTData*>(this)->DataRecord(recNo));
}

const uint8_t* TVTData::DataRecord(int32_t recNo) const {
  const int64_t at = DataRecordOffset(recNo, SampleSize);
  // Both the record number and the end of the record's bytes must fall inside the section.
  if (recNo < 1 || recNo > RecordCount || at + DataRecordSize() > DataSection.Size())
    throw EFileError(Format("Record %d is outside the table", recNo));
  return DataSection.Memory() + at;
}

TTileInfoRecord TVTData::InfoRecordAt(int64_t infoOffset) const {
  TTileInfoRecord r;
  // Offsets that fall inside the tag are refused before decoding.
  if (infoOffset < SectionTagSize ||
      !DecodeInfoRecord(InfoSection.Memory(), size_t(InfoSection.Size()), infoOffset, r))
    throw EFileError("Info record is outside its section");
  return r;
}

bool TVTData::ReadThumbBlob(int64_t blobOffset, std::vector<uint8_t>& out) const {
  out.clear();
  // Offset 0, or any offset inside the tag, means no blob; so does an offset without room for a
  // length word.
  if (blobOffset < SectionTagSize) return false;
  const int64_t size = ThumbSection.Size();
  if (blobOffset > size - 4) return false;
  // Thumbnails are small: one read usually takes the length and the bytes.
  uint8_t first[4096];
  // blobOffset is at most size - 4, so n is always at least 4 and the length word is always read.
  const size_t n = size_t(std::min<int64_t>(size - blobOffset, int64_t(sizeof first)));
  ThumbSection.ReadAt(blobOffset, first, n);
  const int32_t len = GetI32(first);
  // A blob of length 0 counts as none.
  if (len <= 0 || len > size - blobOffset - 4) return false;
  // With len 100 and n 4096 the bytes come from the buffer; with len 5000 they take a second read.
  if (size_t(len) + 4 <= n) {
    out.assign(first + 4, first + 4 + len);
  } else {
    out.resize(size_t(len));
    ThumbSection.ReadAt(blobOffset + 4, out.data(), out.size());
  }
  return true;
}

int32_t TVTData::AppendInfoRecord(const TTileInfoRecord& r) {
  // Changing a section voids the state the last Compact recorded.
  FCompact = TCompactState();
  const int64_t at = InfoSection.Size();
  const std::vector<uint8_t> bytes = EncodeInfoRecord(r);
  // Offsets are int32, so the record must end within their range; the offset returned is where the
  // record starts.
  if (at + int64_t(bytes.size()) > std::numeric_limits<int32_t>::max())
    throw EOutOfResources("The info section is full");
  InfoSection.WriteAt(at, bytes.data(), bytes.size());
  return int32_t(at);
}

int32_t TVTData::AppendThumbBlob(const uint8_t* jpeg, size_t size) {
  // The blob is written as a length word followed by its bytes; size 0 writes only the word, which
  // ReadThumbBlob treats as no blob.
  FCompact = TCompactState();
  const int64_t at = ThumbSection.Size();
  if (at + 4 + int64_t(size) > std::numeric_limits<int32_t>::max())
    throw EOutOfResources("The thumbnail section is full");
  uint8_t len[4];
  PutI32(len, int32_t(size));
  ThumbSection.Append(len, 4);
  if (size) ThumbSection.Append(jpeg, size);
  return int32_t(at);
}
