// Saves where the system gives no locks, links that other users plant in a
// shared folder, and a settings file too large to touch.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "common/SaveTraps.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/TestSupport.h"
#include "platform/Utils.h"

namespace {

using savetraps::FileErrorOf;
using savetraps::Leftovers;

std::string SaveNew(const std::string& f) {
  return FileErrorOf([&] { WriteFileReplacing(f, {'n', 'e', 'w'}); });
}

int g_lockError = 0;
int FailingLock(int, int) {
  errno = g_lockError;
  return -1;
}

TEST(SaveFaults, WithoutLocksSavesGoOnAndAFailingLockLeavesNothing) {
  savetraps::HooksReset reset;
  SetFileWriteHooks({nullptr, nullptr, FailingLock});
  for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL, EIO}) {
    g_lockError = error;
    const bool saves = error != EIO;
    TestDir dir("savefaults-locks");
    const std::string f = dir.File("project.vtp"), ini = dir.File("vt002.ini"), reason = std::strerror(error);
    WriteText(f, "old");
    EXPECT_EQ(SaveNew(f), saves ? "" : "Cannot create file \"" + f + "\". " + reason);
    ClearHeadlessMessages();
    IniWriteInteger(ini, "S", "A", 1);
    IniWriteInteger(ini, "S", "B", 2);
    EXPECT_EQ(ReadText(f) + ReadText(ini), saves ? "new[S]\nA=1\nB=2\n" : "old");
    // Said once, with the system's reason.
    EXPECT_EQ(HeadlessMessages().size(), saves ? 0u : 1u);
    for (const auto& m : HeadlessMessages())
      EXPECT_EQ(m.Text, "Unable to write to " + ini + " (" + reason + ")");
    EXPECT_TRUE(Leftovers(dir.Path()).empty()) << reason;
  }
}

// Another user's link (owner 54321) to the victim or its folder, planted
// before a save or in the middle of it: at the name once its links are
// checked, or in place of its folder (moved to "-moved") then or when the
// settings writer takes its lock.
std::string g_linkTo, g_swap;
void PlantLink(const std::string& at) {
  std::filesystem::create_symlink(g_linkTo, at);
  ::lchown(at.c_str(), 54321, 0);
}
void SwapFolder(const std::string& = "") {
  if (g_swap.empty()) return;
  std::filesystem::rename(g_swap, g_swap + "-moved");
  PlantLink(std::exchange(g_swap, ""));
}
int SwapAtSettingsLock(int fd, int operation) {
  if (savetraps::HandleName(fd).ends_with(".lock")) SwapFolder();
  return ::flock(fd, operation);
}

enum TSeam { sNone, sLinkAtCheck, sSwapAtCheck, sSwapAtSettingsLock };

TEST(SaveFaults, InAStickySharedFolderOnlyTheUsersAndTheOwnersLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
  savetraps::HooksReset reset;
  // Saved: the name in the shared folder. Link: another user's link there
  // (to the victim's folder when the name goes on past it). Lands: where the
  // new text goes, "" when the save is refused; Mine: the user's own file
  // (mode 0600) was replaced there, so its mode stays.
  struct TCase {
    const char *Saved, *Link;
    uid_t FolderOwner;
    TSeam Seam;
    bool Settings;
    const char* Lands;
    bool Mine;
  } const cases[] = {
      {"x", "x", 0, sNone, false, "", false},
      {"x", "x", 54321, sNone, false, "victim/x", true},
      {"x", "", 0, sLinkAtCheck, false, "shared/x", false},
      {"share/x", "share", 0, sNone, false, "", false},
      {"share/x", "share", 0, sNone, true, "", false},
      {"sub/x", "", 0, sSwapAtCheck, false, "shared/sub-moved/x", true},
      {"sub/x", "", 0, sSwapAtSettingsLock, true, "shared/sub-moved/x", true},
      {"a\\b", "a\\b", 0, sNone, false, "", false},
      // Another user's set-id file: none of its rights are taken over.
      {"x", "", 0, sNone, false, "shared/x", false},
  };
  const mode_t umask = ::umask(0);
  ::umask(umask);
  for (const TCase& c : cases) {
    const int row = int(&c - cases);
    TestDir dir("savefaults-links");
    const std::string shared = dir.File("shared"), victim = dir.File("victim"),
                      target = shared + "/" + c.Saved;
    const std::string link = shared + "/" + c.Link, lands = *c.Lands ? dir.File(c.Lands) : "";
    std::filesystem::create_directories(shared + "/sub");
    std::filesystem::create_directory(victim);
    for (const std::string& f : {victim + "/x", shared + "/sub/x"}) {
      WriteText(f, f == victim + "/x" ? "[S]\nA=old\n" : "[S]\nA=1\n");
      ::chmod(f.c_str(), 0600);
    }
    g_swap = c.Seam == sSwapAtCheck || c.Seam == sSwapAtSettingsLock ? shared + "/sub" : "";
    const bool folderLink = !g_swap.empty() || std::string(c.Saved).starts_with(std::string(c.Link) + "/");
    g_linkTo = folderLink ? victim : victim + "/x";
    if (*c.Link) PlantLink(link);
    if (!*c.Link && c.Seam == sNone) {
      WriteText(target, "another user's");
      ASSERT_EQ(::chown(target.c_str(), 54321, 0) | ::chmod(target.c_str(), 06777), 0);
    }
    SetFileWriteHooks({nullptr, nullptr, c.Seam == sSwapAtSettingsLock ? SwapAtSettingsLock : nullptr,
                       c.Seam == sLinkAtCheck   ? PlantLink
                       : c.Seam == sSwapAtCheck ? SwapFolder
                                                : nullptr});
    ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, 0) | ::chmod(shared.c_str(), 01777), 0);
    ClearHeadlessMessages();
    if (c.Settings) IniWriteInteger(target, "S", "B", 2);
    const std::string error = !c.Settings                  ? SaveNew(target)
                              : HeadlessMessages().empty() ? ""
                                                           : HeadlessMessages()[0].Text;
    SetFileWriteHooks({});
    const std::string refusal = "Not saved: \"" + link +
                                "\" is a link owned by another user in a shared folder, and such a link is "
                                "never followed. Save under another name or in another folder.";
    EXPECT_EQ(error, !lands.empty() ? ""
                     : c.Settings   ? "Unable to write to " + target + " (" + refusal + ")"
                                    : refusal)
        << row;
    if (!lands.empty()) {
      EXPECT_EQ(ReadText(lands), c.Settings ? "[S]\nA=1\nB=2\n" : "new") << row;
      struct stat st {};
      EXPECT_EQ(::lstat(lands.c_str(), &st) == 0 ? st.st_mode & 07777 : 1u, c.Mine ? 0600 : 0666 & ~umask)
          << row;
    }
    // The victim's folder holds its file as it was, and nothing more.
    if (lands != victim + "/x") EXPECT_EQ(ReadText(victim + "/x"), "[S]\nA=old\n") << row;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(victim), {}), 1) << row;
    for (const std::string& folder : {dir.Path(), shared, victim, shared + "/sub-moved"})
      EXPECT_TRUE(!DirectoryExists(folder) || Leftovers(folder).empty()) << row << " " << folder;
  }
}

TEST(SaveFaults, ASettingsFileOverFourMegabytesIsSaidOnceARunAndLeftAsItIs) {
  TestDir dir("savefaults-large");
  const std::string ini = dir.File("vt002.ini"),
                    text = "[LayOut]\n;" + std::string(size_t(kMaxSettingsBytes), 'x');
  WriteText(ini, text);
  ClearHeadlessMessages();
  // What an exit writes: the main window's keys, then five windows' bounds.
  IniWriteString(ini, "StartUp", "LastBase", "");
  for (const char* form : {"MainForm", "SourceForm", "ManualForm", "TilePreview", "LibraryInspector"})
    SaveBoundsValue(ini, "LayOut", form, TRect(10, 20, 810, 620));
  ASSERT_EQ(HeadlessMessages().size(), 1u);
  EXPECT_EQ(HeadlessMessages()[0].Text,
            "The settings file " + ini +
                " is larger than 4 MB, so it is neither read nor written: this run "
                "starts from the default settings and keeps none of its changes.\r"
                "Delete the file (a new one is made) or shorten it to less than 4 MB.");
  EXPECT_EQ(ReadText(ini), text);
  EXPECT_TRUE(Leftovers(dir.Path()).empty());
}

}  // namespace
