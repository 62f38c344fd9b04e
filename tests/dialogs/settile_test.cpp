// The output setup: unit conversion, the aspect lock, the size texts, the settings kept, the JPEG
// quality cap and the road of "Save as"; Enter and Esc there and in the other dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedWidget>
#include <QTimer>

#include "common/ScratchDir.h"
#include "dialogs/AdvRender.h"
#include "dialogs/DlgTileNotFound.h"
#include "dialogs/NewBase.h"
#include "dialogs/Prefs2.h"
#include "dialogs/SetTileForm.h"
#include "dialogs/SetTileJpegOptions.h"
#include "dialogs/SetTileResizeWarning.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/qt/Desktop.h"
#include "qt/InputEvents.h"
#include "qt/TestApp.h"

namespace {

// SettingsFileName points at a fresh vt002.ini in the test's scratch directory, and TearDown
// removes any file-dialog hook a test left behind.
class SetTile : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    SettingsFileName = Dir / "vt002.ini";
  }
  void TearDown() override { SetFileDialogHook(nullptr); }
  static std::string Text(const QLabel* l) { return l->text().toStdString(); }
  ScratchDir Dir{"st"};
};

TEST(SetTileUnits, ConversionsUseTheProgramsInchPerCm) {
  // Unit 1 multiplies by the resolution, 10 x 150 = 1500. Unit 2 goes through centimetres, 1500 /
  // 2.54 = 590.55, which rounds to 591. Unit 0 gives 10 for 10.5, and unit 3 gives 0.
  EXPECT_EQ(UnitsToPixels(1, 150, 10), 1500);
  EXPECT_EQ(UnitsToPixels(2, 150, 10), 591);  // round(590.55)
  EXPECT_EQ(UnitsToPixels(0, 150, 10.5), 10);
  EXPECT_EQ(UnitsToPixels(3, 150, 10), 0);
  // 1000 pixels at 100 per inch is 10 inch, and 25.40005 cm makes the program's factor 2.540005 cm
  // per inch.
  EXPECT_NEAR(PixelsToUnits(2, 100, 1000), 25.40005, 1e-5);
  EXPECT_EQ(PixelsToUnits(1, 150, 300), 2.0);
  // Thousands are grouped with commas and two decimals are always shown.
  EXPECT_EQ(FormatNumberN(1234567.891), "1,234,567.89");
  EXPECT_EQ(FormatNumberN(0.5), "0.50");
  EXPECT_EQ(FormatNumberN(-1000), "-1,000.00");
  // Filter indices 1, 5 and 6 give .tif, .bmp and .html.
  EXPECT_EQ(OutputExtension(1), ".tif");
  EXPECT_EQ(OutputExtension(5), ".bmp");
  EXPECT_EQ(OutputExtension(6), ".html");
}

TEST_F(SetTile, WidthKeepsTheMosaicsProportionAndTextsFollow) {
  TSetTileForm f;
  f.FCols = 40;
  f.FRows = 30;
  f.FTileWidth = 4;
  f.FTileHeight = 3;
  f.FDPI = 100;
  // 40 x 30 tiles of 4 x 3 give a 160:90 mosaic, so a width of 4000 gives a height of 4000 x 90 /
  // 160 = 2250. That makes tiles of 100 x 75, and at 100 DPI the mosaic is 40 x 22.5 inch.
  f.KWRealSpinOMW->SetValue(4000);
  EXPECT_EQ(f.FMosaicWidth, 4000);
  EXPECT_EQ(f.FMosaicHeight, 2250);
  EXPECT_EQ(Text(f.Label28), "100 x 75 pixels");
  EXPECT_EQ(Text(f.Label10), "4000 x 2250 pixels");
  EXPECT_EQ(Text(f.Label11), "40.00 x 22.50 inch");
  EXPECT_EQ(Text(f.Label9), "1.00 x 0.75 inch");

  // Borders count only while "Add borders" is ticked.
  f.FBorderLeft = 10;
  f.FBorderTop = 20;
  f.FBorderRight = 30;
  f.FBorderBottom = 40;
  // The borders add 10 + 30 = 40 to the width and 20 + 40 = 60 to the height once CheckBox2 is
  // ticked; its click handler also enables the border spin edit.
  f.ShowSizeInfo();
  EXPECT_EQ(Text(f.Label10), "4000 x 2250 pixels");
  f.CheckBox2->setChecked(true);
  f.CheckBox2Click();
  EXPECT_EQ(Text(f.Label10), "4040 x 2310 pixels");
  EXPECT_TRUE(f.KWRealSpinEdit2->isEnabled());

  // In cm the width shows with four decimals.
  f.FMosaicWidth = 1000;
  // Index 2 is cm: 1000 pixels at 100 DPI show as 25.4001 at four decimals.
  f.ComboBox1->setCurrentIndex(2);
  EXPECT_EQ(f.KWRealSpinOMW->text().toStdString(), "25.4001");
  EXPECT_EQ(Text(f.Label4), "cm");
  // And a width typed in inches becomes pixels at the resolution.
  f.ComboBox1->setCurrentIndex(1);
  // At 300 DPI, 10 inch is 3000 pixels.
  f.SpinEdit8->SetValue(300);
  EXPECT_EQ(f.FDPI, 300);
  f.KWRealSpinOMW->SetValue(10);
  EXPECT_EQ(f.FMosaicWidth, 3000);
}

TEST_F(SetTile, LayoutPreviewFramesThePictureWithTheBorders) {
  TSetTileForm f;
  f.FCols = 2;
  f.FRows = 2;
  f.FMosaicWidth = 200;
  // The 200 x 100 mosaic is 330 x 165 in the preview without borders. With 50 on every side it
  // becomes 300 x 200, scaled to 330 x 220.
  f.FMosaicHeight = 100;
  f.FMosaicPreview = Bitmap24(40, 20);
  f.FMosaicPreview.Fill(RGB(0, 0, 255));
  f.FSourcePreview = Bitmap24(40, 20);
  f.FSourcePreview.Fill(RGB(255, 0, 0));
  f.FBorderLeft = f.FBorderTop = f.FBorderRight = f.FBorderBottom = 50;
  f.SetBorderColor(RGB(0, 255, 0));
  f.DrawLayoutPreview();
  const Bitmap24& p = f.LayoutPicture();
  ASSERT_EQ(p.Width(), 330);  // 1.5 x the layout box
  EXPECT_EQ(p.Height(), 165);
  EXPECT_EQ(p.Pixel(2, 2), RGB(0, 0, 255));  // unticked borders: no frame
  f.CheckBox2->setChecked(true);
  f.CheckBox2Click();
  const Bitmap24& q = f.LayoutPicture();
  EXPECT_EQ(q.Height(), 220);  // 330 / 300 x 200
  EXPECT_EQ(q.Pixel(2, 2), RGB(0, 255, 0));
  // The centre lies on the blue mosaic, inside the green frame.
  EXPECT_EQ(q.Pixel(165, 110), RGB(0, 0, 255));
  // A full blend shows the source.
  f.KWSpinEdit1->SetValue(100);
  EXPECT_EQ(f.LayoutPicture().Pixel(165, 110), RGB(255, 0, 0));
  // The preview's outline: a black line a pixel outside the picture shown.
  f.show();
  QApplication::processEvents();
  ASSERT_TRUE(f.Shape1->isVisible());
  // Shape1 encloses Image1 by one pixel on every side. Its corners and edge midpoints must be
  // black in the group box's grab, and the picture's centre red from the full blend.
  const QRect shown = f.Image1->geometry(), outline = f.Shape1->geometry();
  EXPECT_EQ(outline, shown.adjusted(-1, -1, 1, 1));
  const QImage box = f.GroupBox7->grab().toImage();
  for (const QPoint at :
       {outline.topLeft(), outline.bottomRight(), QPoint(outline.center().x(), outline.top()),
        QPoint(outline.left(), outline.center().y())})
    EXPECT_EQ(box.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();
  EXPECT_EQ(box.pixel(shown.center()), qRgb(255, 0, 0));
}

TEST_F(SetTile, SettingsSurviveButBlendOnlyWhenRemembered) {
  {
    TSetTileForm f;
    f.FMosaicWidth = 1234;
    f.FDPI = 300;
    f.CheckBox1->setChecked(true);
    f.CheckBox4->setChecked(false);
    f.KWSpinEdit1->SetValue(40);
    f.SetGridColor(RGB(1, 2, 3));
  }
  EXPECT_EQ(IniReadInteger(SettingsFileName, "Output", "MosaicWidth", 0), 1234);
  // With RememberBlendSetting off, no blend is stored and the next form starts with a blend of 0.
  EXPECT_EQ(IniReadInteger(SettingsFileName, "Output", "Blending", -1), -1);
  TSetTileForm g;
  EXPECT_EQ(g.FMosaicWidth, 1234);
  EXPECT_EQ(g.FDPI, 300);
  EXPECT_TRUE(g.CheckBox1->isChecked());
  // The reloaded tick of CheckBox1 also enables KWRealSpinEdit1.
  EXPECT_TRUE(g.KWRealSpinEdit1->isEnabled());
  EXPECT_FALSE(g.CheckBox4->isChecked());
  EXPECT_EQ(g.GridColor(), RGB(1, 2, 3));
  EXPECT_EQ(g.KWSpinEdit1->CommittedValue(), 0);

  // With the option on, SaveSettings stores the blend and a new form reads back 40.
  IniWriteBool(SettingsFileName, "StartUp", "RememberBlendSetting", true);
  g.KWSpinEdit1->SetValue(40);
  g.SaveSettings();
  TSetTileForm h;
  EXPECT_EQ(h.KWSpinEdit1->CommittedValue(), 40);
}

TEST_F(SetTile, JpegQualityIsCappedAt85InBothControls) {
  IniWriteInteger(SettingsFileName, "Output", "JPG", 70);
  Tjpegoptions o;
  EXPECT_EQ(o.Quality(), 70);
  // 95 typed into the spin edit is capped to 85 and moves the track bar; the track bar itself
  // cannot go past 85 either.
  o.KWSpinEdit1->SetValue(95);
  EXPECT_EQ(o.Quality(), 85);
  EXPECT_EQ(o.TrackBar1->value(), 85);
  o.TrackBar1->setValue(99);
  EXPECT_EQ(o.TrackBar1->value(), 85);
  o.TrackBar1->setValue(60);
  EXPECT_EQ(o.Quality(), 60);
  // OK ends the dialog with the quality as its result and stores it under Output/JPG; reject gives
  // -1.
  o.BitBtn2Click();
  EXPECT_EQ(o.result(), 60);
  EXPECT_EQ(IniReadInteger(SettingsFileName, "Output", "JPG", 0), 60);
  Tjpegoptions c;
  c.reject();
  EXPECT_EQ(c.result(), -1);
}

TEST_F(SetTile, ResizeWarningCentresBothTiles) {
  TResizeWarning w("Vitrane 2");
  EXPECT_EQ(w.windowTitle().toStdString(), "Vitrane 2 Warning!");
  Bitmap24 tile(42, 31);
  // Each picture is centred in its group box's content area, the second at the 100 x 75 asked for.
  w.ShowTiles(tile, 100, 75);
  const QRect a1 = w.GroupBox1->contentsRect(), a2 = w.GroupBox2->contentsRect();
  EXPECT_EQ(w.Image1->pos(), QPoint((a1.width() - 42) / 2, (a1.height() - 31) / 2));
  EXPECT_EQ(w.Image2->size(), QSize(100, 75));
  EXPECT_EQ(w.Image2->pos(), QPoint((a2.width() - 100) / 2, (a2.height() - 75) / 2));
  w.reject();
  EXPECT_EQ(w.result(), rwCancel);
}

// Answers the next modal dialog that opens with the given result.
void AnswerNextModal(int result) {
  // With no context object, this runs in the next event loop, which is the nested loop of the
  // dialog about to open. It does nothing if no modal dialog is active then.
  QTimer::singleShot(0, [result] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(result);
  });
}

TEST_F(SetTile, SaveAsAsksForTheFileThenRunsTheWriter) {
  TSetTileForm f;
  f.FCols = 4;
  f.FRows = 3;
  f.FMosaicWidth = 400;
  f.FMosaicHeight = 225;
  f.FProjectName = "/some/where/rose.vtp";
  f.FLibraryTile = Bitmap24(42, 31);
  std::vector<std::pair<int, std::string>> runs;
  f.OnSaveAs = [&](int index, const std::string& name) {
    EXPECT_TRUE(f.BtnStop->isEnabled());
    EXPECT_FALSE(f.Button2->isEnabled());
    runs.emplace_back(index, name);
  };
  std::string proposed;
  int proposedIndex = 0;
  int index = 4;
  // Records what the save dialog proposed and answers with out.dat and the current index. The
  // writer gets the extension of the chosen filter, not .dat.
  SetFileDialogHook([&](const TOpenDialog& d, bool save) -> std::optional<TFileChoice> {
    EXPECT_TRUE(save);
    proposed = d.FileName;
    proposedIndex = d.FilterIndex;
    return TFileChoice{{Dir / "out.dat"}, index};
  });
  // A text list never shows the resample warning.
  f.Button2Click();
  // The proposed name is the project name without folder or extension, with filter index 2
  // selected.
  EXPECT_EQ(proposed, "rose");
  EXPECT_EQ(proposedIndex, 2);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], std::make_pair(4, Dir / "out.txt"));
  // While OnSaveAs runs, Stop is enabled and Save as disabled; both return afterwards, and the
  // chosen folder is stored under LastPath/Mosaic.
  EXPECT_FALSE(f.BtnStop->isEnabled());
  EXPECT_TRUE(f.Button2->isEnabled());
  std::string last;
  IniReadString(SettingsFileName, "LastPath", "Mosaic", last, "");
  EXPECT_EQ(last, Dir.Path());

  // BMP with tiles larger than the stored ones: the warning; "Use originals".
  index = 3;
  AnswerNextModal(rwUseOriginals);
  f.Button2Click();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].second, Dir / "out.bmp");
  // Answering Use originals unticks CheckBox3.
  EXPECT_FALSE(f.CheckBox3->isChecked());

  // JPEG: the quality question; Cancel writes nothing.
  index = 2;
  // Cancel in the quality dialog (-1) runs no writer; answering 77 writes the JPEG and sets the
  // quality box to 77.
  AnswerNextModal(-1);
  f.Button2Click();
  EXPECT_EQ(runs.size(), 2u);
  AnswerNextModal(77);
  f.Button2Click();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].second, Dir / "out.jpg");
  EXPECT_EQ(f.spnJpgQuality->Value(), 77);

  // Cancel in the file dialog ends the command.
  SetFileDialogHook([](const TOpenDialog&, bool) -> std::optional<TFileChoice> { return std::nullopt; });
  f.Button2Click();
  EXPECT_EQ(runs.size(), 3u);
}

// Keys typed into the focused control (Tab having brought it there): a focused button takes Enter
// itself; Enter in a number box presses the default after committing the number; Esc there first
// puts back the number, then clicks Cancel or Close. Each dialog shown modally, as the program does.
TEST_F(SetTile, EnterPressesTheFocusedButtonOrTheDefaultAndEscTheCancelOne) {
  SetShellOpenHook([](const std::string&) { return true; });  // "Help"
  // Every message box is answered with Cancel.
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDCANCEL; });
  bool on = true;
  int32_t best = 5;
  // All the host's flags point at one bool and its number at best, with empty callbacks.
  const TPrefsHost prefs{"Vitrane", &on, &best, &on, &on, &on, [](uint8_t) {}, [] {}, [] {}};
  const auto prefsForm = [&] { return new TPrefsForm(prefs); };
  constexpr int Open = -99;  // no button closed it
  // Each row gives a factory, the control to focus, the keys to type, the names of the buttons
  // expected to be clicked in order, and the result exec must return.
  const std::tuple<std::function<QDialog*()>, const char*, const char*, const char*, int> rows[] = {
      {[] { return new TSetTileForm; }, "CheckBox1", "\r", "", Open},
      {[] { return new TSetTileForm; }, "KWRealSpinOMW", "70\x1b\x1b", "Button1", QDialog::Rejected},
      {prefsForm, "CheckBox1", "\r", "BitBtn2", QDialog::Accepted},
      {prefsForm, "BitBtn1", "\r", "BitBtn1", QDialog::Rejected},
      {prefsForm, "BitBtn3", "\r", "BitBtn3", Open},
      {prefsForm, "KWSpinEdit1", "70\x1b", "", Open},
      {[] { return new Tjpegoptions; }, "KWSpinEdit1", "70\r", "BitBtn2", 70},
      {[] { return new Tjpegoptions; }, "KWSpinEdit1", "70\x1b\x1b", "BitBtn1", -1},
      {[] { return new TTileNotFoundDlg; }, "BitBtn4", "\r", "BitBtn4", 4},
      {[] { return new TAdvanceRender; }, "KWSpinEdit1", "70\r", "BitBtn2", QDialog::Accepted},
      {[] { return new TAdvanceRender; }, "KWSpinEdit2", "70\x1b\x1b", "BitBtn1", QDialog::Rejected},
      // Its keystrokes commit the margin at once: the Esc still ends the edit.
      {[] { return new TV2NewBaseForm({}); }, "SpinEdit3", "5\x1b", "", Open}};
  for (const auto& [make, focus, keys, button, result] : rows) {
    const std::unique_ptr<QDialog> d(make());
    std::string pressed;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      QObject::connect(b, &QPushButton::clicked, [&pressed, b] { pressed += b->objectName().toStdString(); });
    QTimer::singleShot(0, d.get(), [&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
      QWidget* control = d->findChild<QWidget*>(focus);
      for (QWidget* w = control; w->parentWidget(); w = w->parentWidget())  // on its tab
        if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) pages->setCurrentWidget(w);
      control->setFocus(Qt::TabFocusReason);
      // Each key goes to the dialog's window, reaching the focused control, and typing stops as
      // soon as a key closes the dialog.
      for (const char* k = keys; *k && d->isVisible(); ++k) QTest::keyClick(d->windowHandle(), *k);
      // A dialog still open after its keys is closed with Open, the result rows expect when no key
      // ends the dialog.
      if (d->isVisible()) d->done(Open);
    });
    SCOPED_TRACE(focus + (" of " + d->windowTitle().toStdString()));
    // For the KWRealSpinOMW row, the first Esc puts the number back and the second clicks Button1,
    // so exec returns Rejected and pressed is Button1.
    EXPECT_EQ(d->exec(), result);
    EXPECT_EQ(pressed, button);
  }
  SetMessageBoxHook(nullptr);
  SetShellOpenHook(nullptr);
}

}  // namespace
