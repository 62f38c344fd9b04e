/*
 * Tests the source-setup dialog: first its free-standing rules (proposed project name, stretch
 * aspect in hundredths, picture filter, saving the source picture), then the dialog itself driven
 * through its widgets. The fixture sends message boxes and file dialogs through hooks so answers
 * are scripted, builds a 4:3 tile library in a scratch folder, and records what the dialog's
 * project-created callback reports. Settings go to an ini in the same folder and are read back
 * with Ini. TearDown restores the static jpeg quality dialog and clears the hooks so later tests
 * start plain.
 */
#include "dialogs/SrcSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "common/ScratchDir.h"
#include "dialogs/CorrectTools.h"
#include "platform/Bmp.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/Picture.h"
#include "platform/qt/Desktop.h"
#include "qt/InputEvents.h"
#include "qt/TestApp.h"
#include "tiledb/LibraryMaker.h"

namespace {

// Builds a w x h picture of one colour, for tests where only size and a known pixel matter.
Bitmap24 Solid(int w, int h, TColor c) {
  Bitmap24 b(w, h);
  b.Fill(c);
  return b;
}

TEST(SrcSetupRules, ProposedProjectName) {
  EXPECT_EQ(ProposedProjectName("/pics/sunset.jpg", "/lib/flowers.vt2", 40, 30), "sunset-flowers-40x30.vtp");
  // An empty picture path gives an empty first part, so the name starts with the dash.
  EXPECT_EQ(ProposedProjectName("", "/lib/flowers.vt2", 40, 30), "-flowers-40x30.vtp");
  // The change-extension rule cuts at the last dot of the joined text.
  EXPECT_EQ(ProposedProjectName("/pics/my.photo.jpg", "/lib/flowers.vt2", 4, 3), "my.vtp");
}

TEST(SrcSetupRules, StretchTileAspectInHundredthsHalvesToEven) {
  // 1000 x 300 picture, 30 columns, 4 rows: a cell is 1000/30 = 33.33 by 300/4 = 75, in hundredths
  // 3333 and 7500. The next line's 1/8 = 0.125 gives 12.5 hundredths, which halves to the even 12.
  EXPECT_EQ(StretchTileAspect(TRect(0, 0, 1000, 300), 30, 4), (TPoint{3333, 7500}));
  EXPECT_EQ(StretchTileAspect(TRect(10, 0, 11, 1), 8, 8), (TPoint{12, 12}));  // 12.5 -> 12
  EXPECT_EQ(StretchTileAspect(TRect(0, 0, 7, 7), 2, 2), (TPoint{350, 350}));
}

TEST(SrcSetupRules, PictureFilterListsReadableTypesInOrder) {
  const std::string f = SourcePictureFilter();
  // rfind at position 0 only matches at the start, so this checks that the filter opens with the
  // combined "All" entry.
  EXPECT_EQ(f.rfind("All (*.jpg;*.jpeg;*.bmp;*.ico)|*.jpg;*.jpeg;*.bmp;*.ico|", 0), 0u) << f;
  const std::vector<TFilterEntry> e = ParseFilter(f);
  // Five entries: the combined one, then one per type in the order of the combined pattern.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].Patterns, std::vector<std::string>{"*.jpg"});
  EXPECT_EQ(e[4].Patterns, std::vector<std::string>{"*.ico"});
}

TEST(SrcSetupRules, SavedSourcePictureReadsBack) {
  ScratchDir dir{"srcsave"};
  Bitmap24 pic = Solid(30, 20, RGB(10, 120, 240));
  pic.SetPixel(3, 4, RGB(255, 0, 0));
  // The expected names show the filter index picks the type and replaces any extension: 3 gives
  // .bmp, 2 gives .tif, 1 gives .jpg at the quality passed last.
  const std::string bmp = SaveSourcePicture(pic, dir / "a.xyz", 3, 0);
  EXPECT_EQ(bmp, dir / "a.bmp");
  Bitmap24 back;
  LoadPicture(bmp, back);
  EXPECT_EQ(back.Width(), 30);
  // BMP keeps pixels exactly, so the red one reads back unchanged; the jpg is checked only for
  // size.
  EXPECT_EQ(back.Pixel(3, 4), RGB(255, 0, 0));
  const std::string tif = SaveSourcePicture(pic, dir / "a", 2, 0);
  EXPECT_EQ(tif, dir / "a.tif");
  EXPECT_TRUE(FileExists(tif));
  const std::string jpg = SaveSourcePicture(pic, dir / "a.jpeg", 1, 80);
  EXPECT_EQ(jpg, dir / "a.jpg");
  LoadPicture(jpg, back);
  EXPECT_EQ(back.Height(), 20);
}

class SrcSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    // Points the settings at the scratch folder so LastPath entries can be read back and no user
    // settings are touched.
    SettingsFileName = Dir / "vt002.ini";
    // Each box is recorded and answered with Answer, so a test sets Answer before the click that
    // asks.
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      Boxes.push_back(r);
      return Answer;
    });
    vttest::MakeLibrary(Dir / "lib.vt2");  // tiles 4:3
    Library.SetBaseName(Dir / "lib.vt2");
    Setup = std::make_unique<TSrcSetup>(Library);
    Setup->OnProjectCreated = [this](const std::string& p, const std::string& s) {
      Created = p;
      CreatedSource = s;
    };
    // Shown and events processed so the crop view has its layout before the first test step.
    Setup->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Setup.reset();
    // JpegQualityDialog is static; without restoring the copy taken at construction, a test's
    // replacement would stay for later tests.
    TSrcSetup::JpegQualityDialog = FQuality;
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
  }
  std::string Ini(const std::string& section, const std::string& key) const {
    std::string v;
    // The "<missing>" default tells an absent key apart from an empty value.
    IniReadString(SettingsFileName, section, key, v, "<missing>");
    return v;
  }
  ScratchDir Dir{"srcsetup"};
  std::vector<MessageBoxRequest> Boxes;
  int Answer = IDNO;
  std::function<int(QWidget*)> FQuality = TSrcSetup::JpegQualityDialog;
  TVTData Library;
  std::unique_ptr<TSrcSetup> Setup;
  std::string Created, CreatedSource;
};

TEST_F(SrcSetupTest, WithoutPictureCountsAndMaxChangeNothing) {
  // Without a picture, counts, the stretch box and the Max button must leave the frame alone and
  // the cell count at 1.
  const TRect before = Setup->CropImage1->FrameBounds();
  Setup->SpinEdit1->SetValue(7);
  Setup->CheckBox2->click();
  Setup->BitBtn5->click();
  EXPECT_EQ(Setup->CropImage1->FrameBounds(), before);
  EXPECT_EQ(Setup->CropImage1->CellX(), 1);
}

TEST_F(SrcSetupTest, FrameTakesTheMosaicProportionAndCounts) {
  const std::string file = Dir / "src.bmp";
  WriteBMPFile(Solid(400, 200, RGB(1, 2, 3)), file);
  Setup->SpinEdit1->SetValue(4);
  Setup->SpinEdit2->SetValue(3);
  Setup->OpenImage(file);
  EXPECT_EQ(Setup->StatusText(), file);
  // 16 x 9 in a 400 x 200 picture: 356 x 200, centred.
  EXPECT_EQ(Setup->CropImage1->CropRectF(), TRect(22, 0, 378, 200));
  EXPECT_EQ(Setup->CropImage1->CellX(), 4);
  EXPECT_EQ(Setup->CropImage1->ScaleW, 16);
  EXPECT_EQ(Setup->CropImage1->ScaleH, 9);
  // New counts fit inside the frame the user had.
  Setup->SpinEdit1->SetValue(2);
  // 2 x 3 tiles of 4:3 is 8:9; inside the 356 x 200 frame the height 200 gives width 177.8,
  // rounded to 178 and centred on 200: 111 to 289.
  EXPECT_EQ(Setup->CropImage1->CropRectF(), TRect(111, 0, 289, 200));
  EXPECT_EQ(Setup->CropImage1->CellX(), 2);
  // Stretch tiles: the whole picture, any proportion.
  Setup->CheckBox2->setChecked(true);
  Setup->BitBtn5->click();
  EXPECT_EQ(Setup->CropImage1->CropRectF(), TRect(0, 0, 400, 200));
  EXPECT_EQ(Setup->CropImage1->ScaleStyle(), ssNoScale);
}

// Counts typed as a user types them: six digits stay whole in view, and each
// count fits the frame the user had (the whole picture), not the strip the
// count before left.
TEST_F(SrcSetupTest, TypedCountsFitTheFrameTheUserHad) {
  WriteBMPFile(Solid(2400, 1800, RGB(1, 2, 3)), Dir / "big.bmp");
  // Hidden so exec below can show it modally; the timer's steps run inside that modal loop, and
  // the Cancel click ends exec.
  Setup->hide();
  Setup->OpenImage(Dir / "big.bmp");  // 30 x 30 tiles of 4:3: the whole picture
  QTimer::singleShot(0, [&] {
    QApplication::setActiveWindow(Setup.get());
    TypeInto(Setup->SpinEdit1, "999999");
    EXPECT_EQ(Setup->SpinEdit1->cursorPositionAt(QPoint(1, 10)), 0);  // no digit scrolled out
    TypeInto(Setup->SpinEdit1, "1200");
    PressKey(Setup.get(), Qt::Key_Tab);
    TypeInto(Setup->SpinEdit2, "700");
    PressKey(Setup.get(), Qt::Key_Tab);
    // 1200 x 700 tiles of 4:3 make 4800 : 2100; at full width 2400 the height is 1050, centred in
    // 1800: 375 to 1425.
    EXPECT_EQ(Setup->CropImage1->CropRectPx(), TRect(0, 375, 2400, 1425));  // 4800 : 2100
    Click(Setup->BitBtn3);
  });
  Setup->exec();
}

TEST_F(SrcSetupTest, PastedPictureAnsweredNoMakesAProjectWithoutSource) {
  ClipboardSetPicture(Solid(120, 90, RGB(200, 30, 30)));
  Setup->Pastefromclipboard1->trigger();
  EXPECT_EQ(Setup->StatusText(), "Not saved image from clipboard");
  Setup->SpinEdit1->SetValue(4);
  Setup->SpinEdit2->SetValue(3);
  Setup->BitBtn5->click();
  Answer = IDNO;
  std::string proposed;
  SetFileDialogHook([&](const TOpenDialog& d, bool save) -> std::optional<TFileChoice> {
    EXPECT_TRUE(save);
    proposed = d.FileName;
    // The dialog returns "new" with no extension; the project file is expected as new.vtp.
    return TFileChoice{{Dir / "new"}, 1};
  });
  Setup->BitBtn2->click();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Do you want to save source image first?");
  // No file name for a pasted picture, so the proposed name starts with the dash.
  EXPECT_EQ(proposed, "-lib-4x3.vtp");
  EXPECT_EQ(Created, Dir / "new.vtp");
  EXPECT_EQ(CreatedSource, "");
  EXPECT_EQ(Ini("LastPath", "Project"), Dir.Path());
  TVTData plan, mosaic;
  ASSERT_TRUE(plan.OpenProject(Created, mosaic));
  EXPECT_EQ(plan.Columns, 4);
  EXPECT_EQ(plan.Rows, 3);
  EXPECT_EQ(plan.SourcePath, "");
  EXPECT_EQ(plan.SourceRect, TRect(0, 11, 120, 79));  // 16 : 9 in 120 x 90, 67.5 -> 68
}

TEST_F(SrcSetupTest, StretchTilesGivesTheLibraryTheCellAspect) {
  const std::string file = Dir / "wide.bmp";
  WriteBMPFile(Solid(1000, 300, RGB(9, 9, 9)), file);
  Setup->OpenImage(file);
  Setup->SpinEdit1->SetValue(30);
  Setup->SpinEdit2->SetValue(4);
  Setup->CheckBox2->setChecked(true);
  Setup->BitBtn5->click();
  SetFileDialogHook([&](const TOpenDialog&, bool) {
    return std::optional<TFileChoice>({{Dir / "s.vtp"}, 1});
  });
  Setup->BitBtn2->click();
  // The picture came from a file, so no question about saving it is asked.
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Library.XScale, 3333);
  EXPECT_EQ(Library.YScale, 7500);
  EXPECT_EQ(CreatedSource, file);
}

TEST_F(SrcSetupTest, ApplyWithoutPictureIsRefusedAndKeepsTheLibraryAspect) {
  Setup->CheckBox2->setChecked(true);
  SetFileDialogHook([&](const TOpenDialog&, bool) {
    return std::optional<TFileChoice>({{Dir / "e.vtp"}, 1});
  });
  // Called directly so the EVitrane it throws reaches EXPECT_THROW; after it the library keeps its
  // 4:3 aspect and no project is written.
  EXPECT_THROW(Setup->BitBtn2Click(), EVitrane);
  EXPECT_EQ(Library.XScale, 4);
  EXPECT_EQ(Library.YScale, 3);
  EXPECT_FALSE(FileExists(Dir / "e.vtp"));
  EXPECT_TRUE(Created.empty());
}

TEST_F(SrcSetupTest, CorrectionToolsChangeThePictureShownOnOk) {
  const std::string file = Dir / "c.bmp";
  WriteBMPFile(Solid(40, 30, RGB(100, 100, 100)), file);
  Setup->OpenImage(file);
  // The correction tools are modal, so their steps run from the timer inside their own loop once
  // Picturecorrection1 opens them.
  QTimer::singleShot(0, [] {
    auto* tools = qobject_cast<TPicTools*>(QApplication::activeModalWidget());
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->FOriginalBitmap.Width(), 40);
    tools->sLightness->setValue(128);
    tools->BitBtn4->click();
  });
  Setup->Picturecorrection1->trigger();
  // 100 + 128 * 155 / 256, truncated
  EXPECT_EQ(Setup->CropImage1->Picture().Pixel(5, 5), RGB(177, 177, 177));
  // Only the shown picture changes: the original bitmap and its file name stay as loaded.
  EXPECT_EQ(Setup->CropImage1->OriginalImg.Bitmap.Pixel(5, 5), RGB(100, 100, 100));
  EXPECT_EQ(Setup->CropImage1->PictureFileName(), file);
}

TEST_F(SrcSetupTest, CancelledJpegQualityLeavesThePictureUnsaved) {
  ClipboardSetPicture(Solid(40, 30, RGB(0, 90, 0)));
  Setup->Pastefromclipboard1->trigger();
  // A quality of -1 stands for a cancelled dialog: nothing is written and the picture keeps no
  // file name.
  TSrcSetup::JpegQualityDialog = [](QWidget*) { return -1; };
  SetFileDialogHook([&](const TOpenDialog&, bool) {
    return std::optional<TFileChoice>({{Dir / "p.jpg"}, 1});
  });
  Setup->Saveimageas1->trigger();
  EXPECT_TRUE(Setup->CropImage1->PictureFileName().empty());
  EXPECT_FALSE(FileExists(Dir / "p.jpg"));
  // With a quality given, the save goes through: the file name, status text and LastPath Source
  // all follow the chosen file.
  TSrcSetup::JpegQualityDialog = [](QWidget*) { return 70; };
  Setup->Saveimageas1->trigger();
  EXPECT_EQ(Setup->CropImage1->PictureFileName(), Dir / "p.jpg");
  EXPECT_EQ(Setup->StatusText(), Dir / "p.jpg");
  EXPECT_EQ(Ini("LastPath", "Source"), Dir.Path());
}

}  // namespace
