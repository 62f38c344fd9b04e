// The main window's source commands: the source setup's road from a picture
// to an open project.
#include <QTimer>

#include "MainWinFixture.h"
#include "dialogs/SrcSetup.h"
#include "formats/Registrations.h"
#include "platform/Bmp.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "qt/InputEvents.h"

using namespace mwtest;

namespace {

// Runs fn inside the next modal loop; a loop fn leaves open is closed.
void InModal(std::function<void()> fn) {
  // The zero-delay timer fires only once an event loop runs, which here is the loop of the modal
  // dialog opened by the call that follows InModal. If fn leaves the source setup visible,
  // rejecting it ends that loop so the test's call can return.
  QTimer::singleShot(0, [fn] {
    fn();
    if (SrcSetup && SrcSetup->isVisible()) SrcSetup->reject();
  });
}

// With no library open, "Open source" is disabled but "Source image" stays enabled. Both that
// command and opening a picture by name must then throw the same EVitrane message.
TEST_F(MainWinTest, SourceCommandsNeedALibrary) {
  TForm1& f = NewForm();
  f.SetButtonsOnOff();
  EXPECT_FALSE(f.Opensource1->isEnabled());
  EXPECT_TRUE(f.Sourceimage1->isEnabled());
  try {
    f.Sourceimage1Click();
    FAIL() << "no error";
  } catch (const EVitrane& e) {
    EXPECT_STREQ(e.what(), "Please open library first!");
  }
  try {
    f.OpenPictureByName(Dir / "x.bmp");
    FAIL() << "no error";
  } catch (const EVitrane& e) {
    EXPECT_STREQ(e.what(), "Please open library first!");
  }
}

TEST_F(MainWinTest, OpenPictureApplyOpensTheNewProjectWithMosaicEqualToPlan) {
  const std::string lib = MakeLibrary(Dir, "lib");
  const std::string pic = Dir / "sunset.bmp";
  // A 160 x 90 picture, its left 80 columns red and the rest blue. Its 16:9 shape equals 4 x 3
  // cells of 4:3 tiles, so the crop can take the whole picture.
  Bitmap24 src = Solid(160, 90, RGB(30, 30, 200));
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 90; ++y) src.SetPixel(x, y, RGB(200, 30, 30));
  WriteBMPFile(src, pic);
  TForm1& f = NewForm();
  ASSERT_TRUE(f.OpenLibraryByName(lib));
  EXPECT_TRUE(f.Opensource1->isEnabled());
  EXPECT_TRUE(f.SpeedButton3->isEnabled());

  std::string proposed;
  // The open dialog answers with the picture. The save dialog records the file name the program
  // proposes and answers out.vtp.
  SetFileDialogHook([&](const TOpenDialog& d, bool save) -> std::optional<TFileChoice> {
    if (!save) return TFileChoice{{pic}, 1};
    proposed = d.FileName;
    return TFileChoice{{Dir / "out.vtp"}, 1};
  });
  // Inside the source setup: 4 columns, 3 rows, then BitBtn5 ("Max") and BitBtn2 ("Apply"). The
  // wizard test uses the same buttons under those names.
  InModal([&] {
    SrcSetup->SpinEdit1->SetValue(4);
    SrcSetup->SpinEdit2->SetValue(3);
    SrcSetup->BitBtn5->click();
    SrcSetup->BitBtn2->click();
  });
  f.Opensource1Click();
  // The proposed name joins the picture's stem, the library's stem and the grid as columns x rows.
  EXPECT_EQ(proposed, "sunset-lib-4x3.vtp");
  EXPECT_TRUE(Boxes.empty());
  ASSERT_TRUE(f.ProjectOpen());
  EXPECT_EQ(f.VTPlan1.BaseName(), Dir / "out.vtp");
  EXPECT_EQ(f.VTPlan1.Columns, 4);
  EXPECT_EQ(f.VTPlan1.SourcePath, pic);
  EXPECT_EQ(f.VTPlan1.SourceRect, TRect(0, 0, 160, 90));
  EXPECT_FALSE(f.ProjectModified());
  EXPECT_EQ(Ini("Recentprojects", "Recentproject1"), Dir / "out.vtp");
  EXPECT_EQ(Ini("RecentImages", "RecentImage1"), pic);
  EXPECT_EQ(Ini("LastPath", "Source"), Dir.Path());
  // Every mosaic cell starts as its own source cell, and that was saved.
  TVTData plan, mosaic;
  ASSERT_TRUE(plan.OpenProject(Dir / "out.vtp", mosaic));
  ASSERT_EQ(mosaic.RecordCount, 12);
  // Reopening the saved project from disk shows that each of the 12 mosaic records holds the same
  // samples as its plan record.
  for (int32_t n = 1; n <= 12; ++n) {
    plan.MoveTo(n);
    mosaic.MoveTo(n);
    EXPECT_EQ(mosaic.CurSamples, plan.CurSamples) << n;
  }
}

TEST_F(MainWinTest, SourceImageShowsTheProjectsCropAndCounts) {
  const std::string lib = MakeLibrary(Dir, "lib");
  const std::string pic = Dir / "p.bmp";
  WriteBMPFile(Solid(2400, 1800, RGB(1, 2, 3)), pic);
  TVTData l;
  l.SetBaseName(lib);
  // The crop is 961 x 723 pixels of a 2400 x 1800 picture. CellX reads back 4 below.
  l.CreatePlan(Dir / "pr.vtp", Solid(40, 30, RGB(1, 2, 3)), {pic, TRect(250, 190, 1211, 913)}, 3, 4);
  TForm1& f = NewForm();
  f.OpenVTP(Dir / "pr.vtp");
  ASSERT_NE(SrcSetup, nullptr);
  EXPECT_EQ(SrcSetup->CropImage1->PictureFileName(), pic);
  EXPECT_EQ(SrcSetup->StatusText(), pic);
  TRect crop;
  bool exact = false;  // the frame over the crop, on its first showing too
  int cols = 0;
  bool stretchShown = true;
  InModal([&] {
    crop = SrcSetup->CropImage1->CropRectPx();
    const TEnCropImage& v = *SrcSetup->CropImage1;
    // The check runs inside the modal loop, after the view has its size. The frame must equal the
    // crop mapped from picture pixels onto the panel's picture bounds, exactly.
    exact = v.FrameBounds() == PictureToPanel(crop, 2400, 1800, v.PictureBounds());
    cols = SrcSetup->CropImage1->CellX();
    stretchShown = SrcSetup->CheckBox2->isVisible();
  });
  f.Sourceimage1Click();
  EXPECT_EQ(crop, TRect(250, 190, 1211, 913));
  EXPECT_TRUE(exact);
  EXPECT_EQ(cols, 4);
  EXPECT_FALSE(stretchShown);  // stretching tiles is not allowed by default
}

// After "Close project" the frame of 4 x 3 tiles of 4:3 is 16 x 9 pixels on
// screen, however large the picture, where the project's crop began, and
// Apply cuts just the frame shown.
TEST_F(MainWinTest, WithoutAProjectApplyCutsTheFrameShown) {
  const std::string pic = Dir / "p.bmp";
  WriteBMPFile(Solid(2400, 1800, RGB(1, 2, 3)), pic);
  TVTData l;
  l.SetBaseName(MakeLibrary(Dir, "lib"));
  l.CreatePlan(Dir / "pr.vtp", Solid(160, 120, RGB(1, 2, 3)), {pic, TRect(240, 180, 1200, 900)}, 3, 4);
  TForm1& f = NewForm();
  f.OpenVTP(Dir / "pr.vtp");
  // The setup is shown once for the project and left through BitBtn3. The project is then closed,
  // so the next showing has no plan.
  InModal([] { Click(SrcSetup->BitBtn3); });
  f.Sourceimage1->trigger();
  f.Closeproject1->trigger();
  SetFileDialogHook([&](const TOpenDialog&, bool) {
    return std::optional<TFileChoice>({{Dir / "n.vtp"}, 1});
  });
  TRect image, frame;
  InModal([&] {
    image = SrcSetup->CropImage1->PictureBounds();
    frame = SrcSetup->CropImage1->FrameBounds();
    Click(SrcSetup->BitBtn2);
  });
  f.Sourceimage1->trigger();
  ASSERT_EQ(f.VTPlan1.BaseName(), Dir / "n.vtp");
  // A tolerance of one pixel allows for rounding when 4 x 3 tiles of 4:3 are drawn as a 16 x 9
  // frame.
  EXPECT_NEAR(frame.Width(), 16, 1);
  EXPECT_NEAR(frame.Height(), 9, 1);
  EXPECT_EQ(TPoint(f.VTPlan1.SourceRect.Left, f.VTPlan1.SourceRect.Top), TPoint(240, 180));
  // Mapping the new plan's source rectangle back onto the panel gives the frame exactly. This
  // shows Apply cut only what was framed.
  EXPECT_EQ(PictureToPanel(f.VTPlan1.SourceRect, 2400, 1800, image), frame);
  // A setup never shown has a view of no size until it shows: 30 x 30 tiles.
  NewForm().OpenVTP(Dir / "pr.vtp");
  Form->Closeproject1->trigger();
  InModal([&] { frame = SrcSetup->CropImage1->FrameBounds(); });
  Form->Sourceimage1->trigger();
  // 4 columns x 30 = 120 and 3 rows x 30 = 90.
  EXPECT_EQ(TPoint(frame.Width(), frame.Height()), TPoint(120, 90));
}

TEST_F(MainWinTest, UnreadablePictureIsAWrongFormat) {
  const std::string lib = MakeLibrary(Dir, "lib");
  const std::string bad = Dir / "bad.bmp";
  // Four bytes that are no BMP header.
  WriteFileReplacing(bad, {'n', 'o', 'p', 'e'});
  TForm1& f = NewForm();
  ASSERT_TRUE(f.OpenLibraryByName(lib));
  try {
    f.OpenPictureByName(bad);
    FAIL() << "no error";
  } catch (const EVitrane& e) {
    EXPECT_EQ(std::string(e.what()), "Wrong format. File: " + bad + " can't be open.");
  }
}

TEST_F(MainWinTest, ApplyOverAModifiedProjectAsksFirstAndCancelWritesNothing) {
  const std::string lib = MakeLibrary(Dir, "lib");
  const std::string pic = Dir / "pic.bmp";
  WriteBMPFile(Solid(160, 90, RGB(30, 30, 200)), pic);
  TForm1& f = NewForm();
  // Linking cell 5 to library record 2 marks the project modified.
  f.OpenVTP(MakeProject(Dir, lib, "p.vtp"));
  f.VTLib1.MoveTo(2);
  ASSERT_TRUE(f.VTMosaic1.SetRecordFrom(5, f.VTLib1, true));
  SetFileDialogHook([&](const TOpenDialog&, bool save) -> std::optional<TFileChoice> {
    return TFileChoice{{save ? Dir / "new.vtp" : pic}, 1};
  });
  // Cancel at the "save before close" question. The setup must stay open, no new project may be
  // written, and the old project keeps its change and its modified state.
  Answer = IDCANCEL;
  bool stillShown = false;
  InModal([&] {
    QTest::mouseClick(SrcSetup->BitBtn2, Qt::LeftButton);
    stillShown = SrcSetup->isVisible();
  });
  f.Opensource1Click();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Project was modified. Save before close?");
  EXPECT_TRUE(stillShown);
  EXPECT_FALSE(FileExists(Dir / "new.vtp"));
  EXPECT_EQ(f.VTPlan1.BaseName(), Dir / "p.vtp");
  f.VTMosaic1.MoveTo(5);
  EXPECT_EQ(f.VTMosaic1.CurLink, 2);
  EXPECT_TRUE(f.ProjectModified());

  // No discards the change, and Apply then opens new.vtp.
  Answer = IDNO;
  InModal([&] { QTest::mouseClick(SrcSetup->BitBtn2, Qt::LeftButton); });
  f.Opensource1Click();
  EXPECT_EQ(f.VTPlan1.BaseName(), Dir / "new.vtp");
}

TEST_F(MainWinTest, OpenSourceImageListsEveryReadableType) {
  RegisterGraphicFormats();
  TForm1& f = NewForm();
  ASSERT_TRUE(f.OpenLibraryByName(MakeLibrary(Dir, "lib")));
  std::string filter;
  SetFileDialogHook([&](const TOpenDialog& d, bool) -> std::optional<TFileChoice> {
    filter = d.Filter;
    // Returning no choice cancels the dialog, so only the filter it was given is examined.
    return std::nullopt;
  });
  f.Opensource1Click();
  const std::vector<TFilterEntry> entries = ParseFilter(filter);
  ASSERT_FALSE(entries.empty());
  std::vector<std::string> listed;
  // Entry 0 is skipped: it is the "All" entry. The patterns of the other entries, in order, must
  // equal its patterns.
  for (size_t i = 1; i < entries.size(); ++i)
    listed.insert(listed.end(), entries[i].Patterns.begin(), entries[i].Patterns.end());
  EXPECT_EQ(entries[0].Patterns, listed);  // "All" holds each one
  for (const TPictureFormat& p : PictureFormats())
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "*." + p.Extension), 1) << p.Extension;
  EXPECT_EQ(entries.back().Text, "Portable Network Graphics (*.png)");
  // The first specific entry is the setup's own format, and PNG comes last.
  EXPECT_EQ(entries[1].Text, "SGI black/white images (*.bw)");  // the setup's own order first
}

}  // namespace
