/*
 * Tests the platform file layer: temporary file names under TMPDIR, replacing a file so the old
 * one survives until the new one is complete, reading whole files and pieces, gathered writes at
 * an offset through a replaceable write hook, path-name helpers, the program folder read from a
 * link, the tick counter and headless message boxes. Several tests change process-wide state
 * (TMPDIR, write hooks, the program link, message and pump hooks) and put it back before they end,
 * so later tests see the defaults.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/Errors.h"
#include "platform/Hooks.h"
#include "platform/TestSupport.h"

namespace {

TEST(Files, TempFilesAreNewEmptyAndPrefixed) {
  TestDir dir("files-tmp");
  // TMPDIR is saved and restored so later tests keep the caller's temporary folder; a variable
  // that was unset is unset again rather than set to empty.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.Path().c_str(), 1);
  // Two names taken one after the other must differ, and each call leaves an empty file behind, so
  // both are deleted at the end.
  const std::string a = MakeTempFileName("vt"), b = MakeTempFileName("vt");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_NE(a, b);
  EXPECT_EQ(ExtractFilePath(a), dir.Path());
  EXPECT_EQ(ExtractFileName(a).rfind("vt", 0), 0u);
  EXPECT_EQ(FileSize(a), 0);
  EXPECT_TRUE(DeleteFile(a));
  EXPECT_TRUE(DeleteFile(b));
  EXPECT_FALSE(FileExists(a));
}

TEST(Files, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete) {
  TestDir dir("files-replace");
  const std::string f = dir.File("out.bin");
  WriteFileReplacing(f, {1, 2, 3});
  EXPECT_EQ(ReadWholeFile(f), (std::vector<uint8_t>{1, 2, 3}));
  // Replacing with shorter content leaves only the new byte, with no tail of the old three.
  WriteFileReplacing(f, {4});
  EXPECT_EQ(ReadWholeFile(f), (std::vector<uint8_t>{4}));
  EXPECT_FALSE(FileExists(f + ".tmp"));
  // A target that cannot be replaced (a folder) leaves no temporary behind.
  const std::string folder = dir.File("folder");
  std::filesystem::create_directories(folder + "/inside");
  EXPECT_THROW(WriteFileReplacing(folder, {1}), EFileError);
  // The failed replace leaves the folder and what it holds as they were.
  EXPECT_TRUE(DirectoryExists(folder + "/inside"));
  EXPECT_FALSE(FileExists(folder + ".tmp"));
}

TEST(Files, ReplacingThroughALinkKeepsTheLinkAndTheRights) {
  TestDir dir("files-link");
  const std::string real = dir.File("real.ini"), link = dir.File("link.ini");
  WriteText(real, "old");
  ::chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, link);
  WriteFileReplacing(link, {'n', 'e', 'w'});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(real), "new");
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, ReadingMissingFilesAndFoldersRaises) {
  TestDir dir("files-read");
  EXPECT_THROW(ReadWholeFile(dir.File("missing")), EFileError);
  // A folder raises too, while FileSize reports -1 for a missing file instead of raising.
  EXPECT_THROW(ReadWholeFile(dir.Path()), EFileError);
  EXPECT_EQ(FileSize(dir.File("missing")), -1);
  WriteText(dir.File("empty"), "");
  EXPECT_TRUE(ReadWholeFile(dir.File("empty")).empty());
}

TEST(Files, AFileReaderReadsPiecesAndOnlyRegularFiles) {
  TestDir dir("files-pieces");
  const std::string f = dir.File("ten.bin");
  WriteText(f, "0123456789");
  const TFileReader file(f);
  EXPECT_EQ(file.Size(), 10u);
  EXPECT_EQ(file.Name(), f);
  char buf[8] = {};
  EXPECT_EQ(file.ReadAt(3, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(file.ReadAt(8, buf, 8), 2u);  // the end of the file cuts the read
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(file.ReadAt(10, buf, 8), 0u);
  // An offset of 2^31, far past the 10-byte end, gives 0 like any other offset past the end.
  EXPECT_EQ(file.ReadAt(1u << 31, buf, 8), 0u);
  // ReadRange is clipped to the file: from 7, asking 100 gives the three bytes 7, 8, 9, and a
  // start of 20 gives nothing.
  EXPECT_EQ(file.ReadRange(7, 100), (std::vector<uint8_t>{'7', '8', '9'}));
  EXPECT_TRUE(file.ReadRange(20, 5).empty());

  // Gives the error text of a failed open, or "opened" when the constructor does not raise.
  auto message = [](const std::string& name) {
    try {
      TFileReader r(name);
    } catch (const EFileError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  EXPECT_EQ(message(dir.File("missing")),
            "Cannot open file \"" + dir.File("missing") + "\". No such file or directory");
  EXPECT_EQ(message(dir.Path()), "Cannot open file \"" + dir.Path() + "\". Is a directory");
  // A device never ends; it is not read at all.
  EXPECT_EQ(message("/dev/zero"), "Cannot open file \"/dev/zero\". Not a file");
}

namespace {
// A test's write hook: counts its calls and fails the second.
int g_calls = 0;
// Succeeds only when pwrite puts the whole piece at the given offset; g_calls is global so the
// test can check how many pieces reached the hook.
bool SecondWriteFails(int fd, const void* data, size_t size, int64_t offset) {
  if (++g_calls == 2) {
    errno = ENOSPC;
    return false;
  }
  return ::pwrite(fd, data, size, off_t(offset)) == ssize_t(size);
}
}  // namespace

TEST(Files, GatheredPiecesLandOneAfterAnother) {
  TestDir dir("files-gather");
  const std::string f = dir.File("g.bin");
  // More pieces than one system call takes and more bytes than one writes,
  // some empty; the file around them stays as it was.
  std::vector<uint8_t> source(1 << 20), expected;
  // Mixing i/251 into i*7 keeps the bytes from repeating every 256, so a piece written at the
  // wrong place would show.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / 251);
  std::vector<TWritePiece> pieces;
  // Each start is the previous start plus three times the previous size, wrapped below size-1500
  // so a piece of up to 1499 bytes stays in bounds; every fifth piece is empty, e.g. k=1 is 389
  // bytes, k=3 is 1167, k=4 is 1556 % 1500 = 56.
  for (size_t k = 0, at = 0; k < 4000; ++k, at = (at + 3 * pieces.back().Size) % (source.size() - 1500)) {
    pieces.push_back({source.data() + at, k % 5 == 0 ? 0 : (k * 389) % 1500});
    expected.insert(expected.end(), source.begin() + long(at),
                    source.begin() + long(at + pieces.back().Size));
  }
  // The file is 10 bytes longer than the pieces, which are written at offset 5, so five 'x' bytes
  // remain on each side.
  const std::vector<uint8_t> around(expected.size() + 10, 'x');
  WriteBytes(f, around);
  const int fd = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteFileAt(fd, pieces.data(), pieces.size(), 5));
  std::vector<uint8_t> want = around;
  std::copy(expected.begin(), expected.end(), want.begin() + 5);
  EXPECT_TRUE(ReadWholeFile(f) == want);
  // A test's hook takes the pieces one by one; the first failure ends the write.
  SetFileWriteHooks({SecondWriteFails, nullptr});
  const TWritePiece three[] = {{"abc", 3}, {"", 0}, {"de", 2}, {"f", 1}};
  errno = 0;
  // The hook writes "abc" at offset 1 on its first call and fails on its second, so the file reads
  // "xabcx" and "f" never reaches the hook.
  EXPECT_FALSE(WriteFileAt(fd, three, 4, 1));
  // The hooks are reset before the checks so a failing expectation cannot leave the failing hook
  // for later tests; errno must still hold ENOSPC after the reset.
  SetFileWriteHooks({});
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(ReadText(f).substr(0, 5), "xabcx");
  ::close(fd);
}

TEST(Files, NameParts) {
  EXPECT_EQ(ExtractFileName("/a/b.c/d.JPG"), "d.JPG");
  EXPECT_EQ(ExtractFilePath("/a/b.c/d.JPG"), "/a/b.c/");
  EXPECT_EQ(ExtractFileExt("/a/b.c/d.JPG"), ".JPG");
  EXPECT_EQ(ExtractFileExt("/a/b.c/noext"), "");
  // A backslash is part of a name here, not the end of a folder.
  EXPECT_EQ(ExtractFilePath("/s/a.y\\b"), "/s/");
  EXPECT_EQ(ExtractFileName("/s/a.y\\b"), "a.y\\b");
  EXPECT_EQ(ChangeFileExt("/a/b.vt2", ".vtp"), "/a/b.vtp");
  EXPECT_EQ(ChangeFileExt("/a/b", ".vtp"), "/a/b.vtp");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(UpperCase("a.jPg"), "A.JPG");
  EXPECT_EQ(LowerCase("A.JPG"), "a.jpg");
  EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST(Files, ProgramFolderOnlyFromTheProgramsFile) {
  TestDir dir("files-folders");
  // Only the link's text is used: the target need not exist, but a missing link or a relative
  // target gives an empty folder.
  std::filesystem::create_symlink("/opt/vitrane/bin/vitrane", dir.File("exe"));
  std::filesystem::create_symlink("relative/vitrane", dir.File("rel"));
  SetProgramFileLink(dir.File("exe"));
  EXPECT_EQ(ProgramFolder(), "/opt/vitrane/bin/");
  SetProgramFileLink(dir.File("missing"));
  EXPECT_EQ(ProgramFolder(), "");
  SetProgramFileLink(dir.File("rel"));
  EXPECT_EQ(ProgramFolder(), "");
  // Clears the override so later tests are not given this folder.
  SetProgramFileLink("");
}

TEST(Files, TickCounterMovesForward) {
  const uint32_t a = GetTickMs();
  const uint32_t b = GetTickMs();
  EXPECT_LE(a, b);
}

TEST(Hooks, HeadlessBoxesAreRecordedAndAnsweredByTheDefault) {
  ClearHeadlessMessages();
  // With no answer set, each box answers with its default button: No for the second button of
  // Yes/No/Cancel, OK for OK/Cancel, No for MessageDlg.
  EXPECT_EQ(MessageBox("Save?", "Vitrane 2", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox("Sure?", "Vitrane 2", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, mbNo | mbCancel), mrNo);
  ASSERT_EQ(HeadlessMessages().size(), 3u);
  EXPECT_EQ(HeadlessMessages()[2].Caption, "Confirm");
  SetHeadlessAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox("Save?", "Vitrane 2", MB_YESNOCANCEL), IDCANCEL);
  // Zero clears the fixed answer so later boxes go back to their default buttons.
  SetHeadlessAnswer(0);
  int asked = 0;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    ++asked;
    return r.Text == "x" ? IDYES : IDNO;
  });
  EXPECT_EQ(MessageBox("x", "c", MB_YESNO), IDYES);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(asked, 1);
  int pumped = 0;
  // Before a pump hook is set this call counts nothing; only the call after it does.
  ProcessMessages();
  SetPumpHook([&] { ++pumped; });
  ProcessMessages();
  SetPumpHook(nullptr);
  EXPECT_EQ(pumped, 1);
  ClearHeadlessMessages();
}

}  // namespace
