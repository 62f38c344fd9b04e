/*
 * Checks the picture-correction dialog and its free helpers. BlurSharpLabels puts a signed amount
 * on the blur or the sharp side. ApplyCorrections runs contrast, brightness, saturation and then
 * blur/sharp, in that fixed order, on one channel or on all of them. TPicTools previews into a
 * TCropImage view, and Colours and Same give a deterministic test picture and a pixel-by-pixel
 * comparison.
 */
#include "dialogs/CorrectTools.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "controls/CropImage.h"
#include "imaging/Adjust.h"
#include "qt/InputEvents.h"
#include "qt/TestApp.h"

namespace {

// Every channel depends on x, y or both, so neighbouring pixels differ. At 8 x 6 the largest
// values are 150, 155 and 35, so no byte wraps.
Bitmap24 Colours(int w, int h) {
  Bitmap24 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, RGB(uint8_t(x * 20 + 10), uint8_t(y * 30 + 5), uint8_t(x * y)));
  return b;
}

bool Same(const Bitmap24& a, const Bitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

TEST(CorrectTools, BlurSharpLabels) {
  EXPECT_EQ(BlurSharpLabels(-4), (std::pair<std::string, std::string>{"Blur: -4", "Sharp"}));
  EXPECT_EQ(BlurSharpLabels(0), (std::pair<std::string, std::string>{"Blur", "Sharp"}));
  EXPECT_EQ(BlurSharpLabels(4), (std::pair<std::string, std::string>{"Blur", "Sharp: +4"}));
}

TEST(CorrectTools, NeutralValuesLeaveThePictureAndOrderIsFixed) {
  const Bitmap24 pic = Colours(8, 6);
  Bitmap24 out;
  // The arguments are blur/sharp, contrast, brightness, saturation and channel; 0, 0, 0, 255 and
  // channel 0 must return the picture unchanged.
  ApplyCorrections(pic, out, 0, 0, 0, 255, 0);
  EXPECT_TRUE(Same(out, pic));
  ApplyCorrections(pic, out, 2, 40, -30, 300, 0);
  Bitmap24 expect = pic;
  AdjustContrast(expect, 40, 0);
  AdjustBrightness(expect, -30, 0);
  AdjustSaturation(expect, 300, 0);
  AdjustBlurSharp(expect, 2, 0);
  EXPECT_TRUE(Same(out, expect));
}

TEST(CorrectTools, OneChannelChangesOnlyThatChannel) {
  const Bitmap24 pic = Colours(8, 6);
  Bitmap24 out;
  // Channel 2 limits the brightness of 100 to green: red and blue must match the original, and at
  // least one green value must differ.
  ApplyCorrections(pic, out, 0, 0, 100, 255, 2);
  bool changed = false;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(GetRValue(out.Pixel(x, y)), GetRValue(pic.Pixel(x, y)));
      EXPECT_EQ(GetBValue(out.Pixel(x, y)), GetBValue(pic.Pixel(x, y)));
      changed |= GetGValue(out.Pixel(x, y)) != GetGValue(pic.Pixel(x, y));
    }
  EXPECT_TRUE(changed);
}

TEST(CorrectTools, PreviewsGoToTheViewAndCancelRestoresIt) {
  TestApp();
  TCropImage view;
  const Bitmap24 pic = Colours(20, 10);
  view.SetPicture(pic);
  TPicTools tools(&view);
  tools.FOriginalBitmap = pic;
  tools.FPreviewBitmap = pic;
  // Setting the spin edit moves sLightness, and that bar's change previews into the view.
  tools.KWSpinEdit3->SetValue(80);  // the spin edit moves its bar, which previews
  EXPECT_EQ(tools.sLightness->value(), 80);
  EXPECT_FALSE(Same(view.Picture(), pic));
  tools.ScrollBar1->setValue(-3);
  EXPECT_EQ(tools.KWSpinEdit1->Value(), -3);
  EXPECT_EQ(tools.Label1->text(), "Blur: -3");
  // SpeedButton1 resets the controls, putting saturation back to 255 and the original back into
  // the view.
  tools.SpeedButton1->click();
  EXPECT_EQ(tools.sSaturation->value(), 255);
  EXPECT_TRUE(Same(view.Picture(), pic));
  tools.chkAutopreview->setChecked(false);
  tools.sContrast->setValue(100);
  EXPECT_TRUE(Same(view.Picture(), pic));  // no preview without Auto preview
  // BitBtn2 previews by hand; BitBtn3 then restores the original in the view.
  tools.BitBtn2->click();
  EXPECT_FALSE(Same(view.Picture(), pic));
  tools.BitBtn3->click();
  EXPECT_TRUE(Same(view.Picture(), pic));
}

// Without "Auto preview", OK (here by Enter in a box) keeps the corrections the boxes show.
TEST(CorrectTools, OkUsesTheTypedCorrectionWithoutAutoPreview) {
  TestApp();
  TCropImage view;
  const Bitmap24 pic = Colours(20, 10);
  TPicTools tools(&view);
  tools.FOriginalBitmap = tools.FPreviewBitmap = pic;
  // Queued so it runs inside exec(). The closing done(-1) runs only if Enter has not already
  // accepted the dialog, so a missing accept fails the test instead of hanging it.
  QTimer::singleShot(0, &tools, [&] {
    Click(tools.chkAutopreview);
    TypeAndEnter(tools.KWSpinEdit3, "100");
    if (tools.isVisible()) tools.done(-1);
  });
  EXPECT_EQ(tools.exec(), QDialog::Accepted);
  Bitmap24 expect;
  ApplyCorrections(pic, expect, 0, 0, 100, 255, 0);
  EXPECT_TRUE(Same(view.Picture(), expect));
}

}  // namespace
