// The library inspector: its summary line, the Columns/Rows pair, locating a
// tile file, delete marks and the question when closing a changed library.
#include "dialogs/LibraryMosaic.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "DialogFixture.h"
#include "dialogs/LibraryMosaicRules.h"
#include "dialogs/NewBase.h"
#include "mosaic/MosaicTables.h"
#include "platform/Bmp.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/Jpeg.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/FileDialogs.h"
#include "qt/InputEvents.h"
#include "qt/TestApp.h"
#include "tiledb/LibraryMaker.h"

namespace {

// Each test gets a fresh 10-record YCC library, l.vt2, in the scratch directory, opened as Lib.
// Boxes records the message boxes shown, and Answer is what the next one returns.
class LibraryMosaicTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    vttest::MakeLibrary(Dir / "l.vt2", {.Count = 10, .ColorSystem = csYCC});
    Lib.SetBaseName(Dir / "l.vt2");
  }
  TVTData Lib;
};

}  // namespace

TEST(LibraryMosaicRules, GridSizes) {
  // Both 9 and 10 records get 3 columns. RowsForColumns rounds up: 10 records in 3 columns need 4
  // rows, 9 need 3, and zero columns gives 0 rather than a division by zero.
  EXPECT_EQ(DefaultColumns(10), 3);
  EXPECT_EQ(DefaultColumns(9), 3);
  EXPECT_EQ(DefaultColumns(0), 0);
  EXPECT_EQ(RowsForColumns(10, 3), 4);
  EXPECT_EQ(RowsForColumns(9, 3), 3);
  EXPECT_EQ(RowsForColumns(10, 5), 2);
  EXPECT_EQ(RowsForColumns(10, 0), 0);
}

TEST_F(LibraryMosaicTest, SummaryListsOriginalsAndFlippedBlocks) {
  EXPECT_EQ(LibrarySummary(Lib), "10 rec. (YCC) 4/3 - 6/6");
  // The two flips triple RecordCount to 30, while the summary still counts 10 originals and lists
  // the flip kinds as (HR).
  Lib.AddFlipped(TVTData::fkHorizontal);
  Lib.AddFlipped(TVTData::fkRotate180);
  EXPECT_EQ(Lib.RecordCount, 30);
  EXPECT_EQ(LibrarySummary(Lib), "10 (HR) rec. (YCC) 4/3 - 6/6");
  TLibrayMosaic f(Lib);
  f.ShowLibInfo();
  EXPECT_EQ(f.Label1->text().toStdString(), "10 (HR) rec. (YCC) 4/3 - 6/6");
  EXPECT_EQ(f.Label4->text().toStdString(), "Lib: " + Dir / "l.vt2");
}

TEST_F(LibraryMosaicTest, ColumnsAndRowsFollowEachOther) {
  TLibrayMosaic f(Lib);
  // 3 columns of 10 records need 4 rows; setting 5 rows gives back 2 columns.
  f.KWSpinEdit1->SetValue(3);
  EXPECT_EQ(f.KWSpinEdit2->Value(), 4);
  f.KWSpinEdit2->SetValue(5);
  EXPECT_EQ(f.KWSpinEdit1->Value(), 2);
  f.KWSpinEdit2->SetValue(6);  // 2 columns; the rows typed stay
  EXPECT_EQ(f.KWSpinEdit1->Value(), 2);
  EXPECT_EQ(f.KWSpinEdit2->Value(), 6);
}

TEST_F(LibraryMosaicTest, FindTileMovesTheGridOrSaysWhy) {
  TLibrayMosaic f(Lib);
  // Row 0 is the header, so the 11 rows hold 10 records and pic6.jpg, the seventh record, sits on
  // row 7.
  f.DrawGrid1->SetRowCount(11);
  f.FFindFileName = "/pics/pic6.jpg";
  f.FindTile();
  EXPECT_EQ(f.DrawGrid1->Row(), 7);
  EXPECT_TRUE(Boxes.empty());
  // The path match is case-sensitive: the upper-case path is not found, a box explains why, and
  // the grid stays shown.
  f.FFindFileName = "/PICS/pic6.jpg";
  f.FindTile();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(
      Boxes[0].Text,
      "File\r/PICS/pic6.jpg\rwas not found in the current library.\rIt seems that this file was added as a "
      "custom tile\ror belongs to another library.");
  EXPECT_EQ(Boxes[0].Caption, "Vitrane 2");
  EXPECT_TRUE(f.DrawGrid1->isVisibleTo(&f));
}

TEST_F(LibraryMosaicTest, DeleteMarksAskBeforeClosingAndAreSaved) {
  {
    TLibrayMosaic f(Lib);
    // BitBtn8 stays disabled until something changes the library.
    EXPECT_FALSE(f.BitBtn8->isEnabled());
    f.DrawGrid1->SetRowCount(11);
    f.DrawGrid1->SetRow(3);
    // Delete toggles the selected record's mark: 255 marks it deleted, and a second press clears
    // it to 0.
    QTest::keyClick(f.DrawGrid1, Qt::Key_Delete);
    EXPECT_EQ(Lib.RecordFlag(3), 255);
    QTest::keyClick(f.DrawGrid1, Qt::Key_Delete);
    EXPECT_EQ(Lib.RecordFlag(3), 0);
    // The popup command marks record 2 and enables BitBtn8.
    f.OnDeletePopUpClick(2);
    EXPECT_EQ(Lib.RecordFlag(2), 255);
    EXPECT_TRUE(f.BitBtn8->isEnabled());
    f.show();
    // Cancel on the save question keeps the window open; Yes then saves and closes it.
    Answer = IDCANCEL;
    f.reject();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Library was changed.\rSave before exit?");
    EXPECT_EQ(Boxes[0].Flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_TRUE(f.isVisible());
    Answer = IDYES;
    f.reject();
    EXPECT_FALSE(f.isVisible());
  }
  // Saving cleared Modified, and a second TVTData opened on the same file sees the mark on record
  // 2 but none on record 1.
  EXPECT_EQ(Lib.Modified, 0);
  TVTData again;
  again.SetBaseName(Dir / "l.vt2");
  EXPECT_EQ(again.RecordFlag(2), 255);
  EXPECT_EQ(again.RecordFlag(1), 0);
}

TEST_F(LibraryMosaicTest, DrawingRowsAndASmallRowSizesThemAll) {
  TLibrayMosaic f(Lib);
  f.DrawGrid1->SetRowCount(11);
  f.resize(700, 500);
  f.show();
  // Marking record 1 and selecting row 1 lets the grabs paint both the marked and the selected
  // case.
  f.OnDeletePopUpClick(1);  // drawn with its cross
  f.DrawGrid1->SetSelection({1, 1, 1, 1});
  (void)f.grab();
  // After the first paint the default row height is 48.
  EXPECT_EQ(f.DrawGrid1->DefaultRowHeight(), 48);
  // After one row is set to 10 pixels, the next paint sizes every row to three text lines plus 6,
  // as the check on row 5 shows.
  f.DrawGrid1->SetRowHeights(1, 10);
  (void)f.grab();
  const int th = QFontMetrics(f.DrawGrid1->font()).height();
  EXPECT_EQ(f.DrawGrid1->DefaultRowHeight(), 3 * th + 6);
  EXPECT_EQ(f.DrawGrid1->RowHeights(5), 3 * th + 6);
  // IDNO lets the reject close the window without saving the mark.
  Answer = IDNO;
  f.reject();
}

TEST_F(LibraryMosaicTest, FlipBlocksAreAddedAndRemovedInTheFile) {
  TLibrayMosaic f(Lib);
  // BitBtn3Click adds the missing flip kinds, making 40 records listed as (HVR), and writes the
  // file at once. The grid keeps 11 rows because it lists only the originals.
  f.BitBtn3Click();
  EXPECT_EQ(Lib.RecordCount, 40);
  EXPECT_EQ(f.Label1->text().toStdString(), "10 (HVR) rec. (YCC) 4/3 - 6/6");
  EXPECT_EQ(f.DrawGrid1->RowCount(), 11);
  TVTData file;
  file.SetBaseName(Dir / "l.vt2");
  EXPECT_EQ(file.RecordCount, 40);
  // BitBtn4Click drops every flip block back to 10 records and saves too, so Modified ends at 0.
  f.BitBtn4Click();
  EXPECT_EQ(Lib.RecordCount, 10);
  EXPECT_EQ(f.Label1->text().toStdString(), "10 rec. (YCC) 4/3 - 6/6");
  file.SetBaseName(Dir / "l.vt2");
  EXPECT_EQ(file.RecordCount, 10);
  EXPECT_EQ(Lib.Modified, 0);
}

// The inspector shown modally, its append stopped while the flipped copies
// are made again: they are finished and the box says so; closing asks nothing.
TEST_F(LibraryMosaicTest, AppendImagesAddsAFoldersPicturesAndKeepsTheFlips) {
  const std::string pics = Dir / "more/";
  std::filesystem::create_directories(pics);
  // Two 80 x 60 JPEG patterns go into a new subfolder to be appended.
  for (int i = 0; i < 2; ++i)
    JpegEncodeFile(vttest::Pattern(80, 60, i + 3), 90, pics + std::to_string(i) + ".jpg");
  // The library already holds the 180-degree and the horizontal flips, saved before the inspector
  // opens.
  Lib.AddFlipped(TVTData::fkRotate180);
  Lib.AddFlipped(TVTData::fkHorizontal);
  Lib.Save();
  TLibrayMosaic f(Lib);
  QPointer<TV2NewBaseForm> dlg;
  int stops = 0;
  // Every call processes events; the Stop click happens only once, and only while the dialog's
  // title says flipped tiles are being added.
  SetPumpHook([&] {
    if (dlg && !stops && dlg->windowTitle() == "Adding flipped tiles, please wait...") {
      ++stops;
      Click(dlg->cmndStop);
    }
    QCoreApplication::processEvents();
  });
  // The outer single-shot runs inside f.exec(). Clicking BitBtn7 opens the modal dialog, whose own
  // loop runs the inner single-shot to type the folder and start the append. Once that returns,
  // Escape closes the inspector.
  QTimer::singleShot(0, &f, [&] {
    QTimer::singleShot(0, &f, [&] {
      dlg = qobject_cast<TV2NewBaseForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      EXPECT_FALSE(dlg->BitBtn1->isVisibleTo(dlg));
      TypeInto(dlg->TxtRoot, QString::fromStdString(pics));
      Answer = IDNO;  // no more folders: the dialog closes
      Click(dlg->BitBtn5);
    });
    Click(f.BitBtn7);
    PressKey(&f, Qt::Key_Escape);
  });
  f.exec();
  SetPumpHook([] { QCoreApplication::processEvents(); });
  // Stop was clicked once, yet the box says the flips were finished. The file holds 12 originals,
  // each with its two flipped copies, for 36 records.
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, "The append was not stopped: flipped tiles was added for the new tiles too.");
  EXPECT_EQ(Boxes[0].Flags, unsigned(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(Boxes[1].Text,
            "2 tiles was added from \r" + pics +
                ".\rDo you want to add more tiles?\r(To add more tiles please press 'Yes' and select "
                "new root directory.)");
  EXPECT_EQ(f.Label1->text().toStdString(), "12 (HR) rec. (YCC) 4/3 - 6/6");
  EXPECT_EQ(Lib.Modified, 0);
  TVTData file;
  file.SetBaseName(Dir / "l.vt2");
  EXPECT_EQ(file.RecordCount, 36);
  EXPECT_EQ(file.OriginalCount, 12);
  EXPECT_EQ(file.FlipKinds, (std::array<uint8_t, 4>{0, 2, 1, 0}));
}

TEST_F(LibraryMosaicTest, ResampleWritesANewLibraryWithTheChosenGrid) {
  TLibrayMosaic f(Lib);
  const std::string out = Dir / "r8.vt2";
  // The hook checks that a save dialog was asked for and answers it with r8.vt2 and filter 1.
  SetFileDialogHook([&](const TOpenDialog&, bool save) -> std::optional<TFileChoice> {
    EXPECT_TRUE(save);
    return TFileChoice{{out}, 1};
  });
  // The settings dialog opens at 6 with RadioButton1. Setting 8 x 4 with RadioButton2 gives the
  // RGB library checked below.
  QTimer::singleShot(0, &f, [&] {
    auto* dlg = qobject_cast<TLibResSetDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->KWSpinEdit1->Value(), 6);
    EXPECT_TRUE(dlg->RadioButton1->isChecked());
    dlg->KWSpinEdit1->SetValue(8);
    dlg->KWSpinEdit2->SetValue(4);
    dlg->RadioButton2->setChecked(true);
    dlg->BitBtn2->click();
  });
  f.BitBtn5Click();
  SetFileDialogHook(nullptr);
  EXPECT_EQ(f.FResample.FResampleOK, 1);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Library \r" + out + "\rwas created.");
  TVTData r;
  r.SetBaseName(out);
  EXPECT_EQ(r.RecordCount, 10);
  EXPECT_EQ(r.XRes, 8);
  EXPECT_EQ(r.YRes, 4);
  EXPECT_EQ(r.ColorSystem, csRGB);
  EXPECT_EQ(Lib.XRes, 6);  // the open library stays as it was

  // Cancel in the settings: nothing is asked or written.
  QTimer::singleShot(0, &f, [&] {
    auto* dlg = qobject_cast<TLibResSetDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->BitBtn3->click();
  });
  f.BitBtn5Click();
  // Cancel in the settings leaves FResampleOK at 0 and adds no box.
  EXPECT_EQ(f.FResample.FResampleOK, 0);
  EXPECT_EQ(Boxes.size(), 1u);
}

TEST_F(LibraryMosaicTest, CleanDoublesMarksLaterCopiesOfAPath) {
  vttest::MakeLibrary(Dir / "d.vt2",
                      {.Count = 5, .Paths = {"/a.jpg", "/b.jpg", "/a.jpg", "/b.jpg", "/a.jpg"}});
  TVTData lib;
  lib.SetBaseName(Dir / "d.vt2");
  lib.SetRecordFlag(1, 255);  // the first copy is already out: the next one stays
  TLibrayMosaic f(lib);
  // Paths run a, b, a, b, a over records 1 to 5. Record 1 is already marked, so record 3 becomes
  // the kept a and record 5 is marked; record 4 copies record 2 and is marked. That makes two new
  // marks, and a second run finds none.
  EXPECT_EQ(f.BitBtn6Click(), 2);
  EXPECT_EQ(lib.RecordFlag(1), 255);
  EXPECT_EQ(lib.RecordFlag(2), 0);
  EXPECT_EQ(lib.RecordFlag(3), 0);
  EXPECT_EQ(lib.RecordFlag(4), 255);
  EXPECT_EQ(lib.RecordFlag(5), 255);
  EXPECT_TRUE(f.BitBtn8->isEnabled());
  EXPECT_EQ(f.BitBtn6Click(), 0);
  lib.Modified = 0;  // no question when the test's window closes
}

TEST(LibraryMosaicRules, TileOrdersLeaveOutDeletedAndFlippedTiles) {
  ScratchDir dir("order");
  vttest::MakeLibrary(dir / "o.vt2", {.Count = 3, .Paths = {"/b/z.jpg", "/a/y.jpg", "/c/x.jpg"}});
  TVTData lib;
  lib.SetBaseName(dir / "o.vt2");
  lib.AddFlipped(TVTData::fkHorizontal);
  // By path, /a/y.jpg (record 2), /b/z.jpg (1) and /c/x.jpg (3) are listed with no flipped copies.
  // Once record 2 is deleted, by file name gives x.jpg (3) before z.jpg (1), and as-is keeps
  // record order.
  EXPECT_EQ(LibraryTileOrder(lib, ltoPathName, clWhite), (std::vector<int32_t>{2, 1, 3}));
  lib.SetRecordFlag(2, 255);
  EXPECT_EQ(LibraryTileOrder(lib, ltoFileName, clWhite), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(LibraryTileOrder(lib, ltoAsIs, clWhite), (std::vector<int32_t>{1, 3}));
}

TEST_F(LibraryMosaicTest, CreateSavesTheTilesNearestTheSampleColourFirst) {
  TVTData solid;
  solid.SetBaseName(mwtest::MakeLibrary(Dir, "solid"));  // red, green, blue, yellow, dark, light
  TLibrayMosaic f(solid);
  // 3 columns of the six solid tiles make a 3 x 2 sheet.
  f.KWSpinEdit1->SetValue(3);
  f.RadioButton4->setChecked(true);
  // The colour dialog is answered with a blue, which Shape1's handler takes as the sample colour.
  SetColourDialogHook([](TColor) -> std::optional<TColor> { return RGB(40, 40, 190); });
  f.Shape1MouseDown();
  SetColourDialogHook(nullptr);
  EXPECT_EQ(f.SampleColour(), RGB(40, 40, 190));
  SetFileDialogHook([&](const TOpenDialog&, bool) -> std::optional<TFileChoice> {
    return TFileChoice{{Dir / "sheet.png"}, 3};
  });
  f.BitBtn2Click();
  SetFileDialogHook(nullptr);
  // The chosen filter decides the format and its extension: 3 x 2 thumbnails.
  Bitmap24 sheet;
  // The file is read back as sheet.bmp although sheet.png was chosen.
  ReadBMPFile(Dir / "sheet.bmp", sheet);
  solid.ShowThumbs = true;
  // Record 3's thumbnail gives the size of one cell of the sheet.
  solid.MoveTo(3);
  const int tw = solid.DisplayBitmap.Width(), th = solid.DisplayBitmap.Height();
  ASSERT_EQ(sheet.Width(), 3 * tw);
  ASSERT_EQ(sheet.Height(), 2 * th);
  // The first cell's centre is strongly blue: the tile nearest the sample is saved first.
  const TColor first = sheet.Pixel(tw / 2, th / 2);
  EXPECT_GT(GetBValue(first), 180);
  EXPECT_LT(GetRValue(first), 50);
  // "Show file" leaves the inspector usable: its preview is not modal.
  f.OnOriginalPopUpClick(1);
  EXPECT_TRUE(f.findChild<QDialog*>()->isVisible());
}

// The tile popup, shown modally over the inspector as the main window shows
// it: its two items for the row clicked, F1 on it opens the popup's page, and
// its mark item marks the tile deleted.
TEST_F(LibraryMosaicTest, TilePopupDescribesTheRowAndHasItsOwnHelp) {
  TLibrayMosaic f(Lib);
  f.DrawGrid1->SetRowCount(11);
  std::vector<std::string> opened;
  SetShellOpenHook([&](const std::string& page) {
    opened.push_back(ExtractFileName(page));
    return true;
  });
  QStringList captions;
  std::function<void()> inPopup = [&] {
    QWidget* popup = QApplication::activePopupWidget();
    // Re-queues itself until the popup opened by the right click is active.
    if (!popup) return void(QMetaObject::invokeMethod(qApp, inPopup, Qt::QueuedConnection));
    for (QAction* a : popup->actions()) captions << a->text();
    PressKey(popup, Qt::Key_F1);
    PressKey(popup, Qt::Key_Down);
    PressKey(popup, Qt::Key_Down);
    PressKey(popup, Qt::Key_Return);  // "Mark deleted this tile (Del)"
  };
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        // Cell (1, 3) is on grid row 3, the third record. The reject runs only after the right
        // click's popup has closed.
        const TRect cell = f.DrawGrid1->CellRect(1, 3);
        ClickAt(f.DrawGrid1->viewport(), QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2),
                Qt::RightButton);
        f.reject();
      },
      Qt::QueuedConnection);
  QMetaObject::invokeMethod(qApp, inPopup, Qt::QueuedConnection);
  Answer = IDNO;  // the marked library is not saved on closing
  f.exec();
  SetShellOpenHook(nullptr);
  ASSERT_EQ(captions.size(), 2);
  EXPECT_EQ(captions[0], "Show file pic2.jpg (400/302)");  // the third record
  EXPECT_EQ(captions[1], "Mark deleted this tile (Del)");
  // Only the popup's own help page was opened.
  EXPECT_EQ(opened, std::vector<std::string>{"context11.html"});
  Lib.MoveTo(3);
  EXPECT_TRUE(Lib.PicDeleted());
}
