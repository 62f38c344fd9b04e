/*
 * Exercises the spin edits through their public methods and signals: the integer kind, the char
 * kind that shows Auto for zero, and the fixed-decimal real kind, along with the button pair and
 * its hold-to-repeat timer. The fixture counts three things: OnRealChange signals, beeps caught by
 * the beep hook, and messages routed to Application->OnException. Each test drives a widget with
 * setters, synthetic keys, mouse clicks or focus events, then reads those counters. For the
 * integer kind, text() shows the value clamped to MinValue..MaxValue, while CommittedValue() keeps
 * the last committed value, which may lie outside the bounds until Value() re-reads the text.
 */
#include "controls/KWSpin.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/qt/QtHooks.h"
#include "qt/TestApp.h"

namespace {

struct SpinTest : ::testing::Test {
  int changes = 0;
  int beeps = 0;
  std::vector<std::string> shown;
  // Members initialise in declaration order, so this has to stay above form.
  TApplication* app = TestApp();  // before any widget
  QWidget form;
  void SetUp() override {
    // SetUp installs the hooks and TearDown clears them, so the lambdas capturing this never
    // outlive the fixture.
    SetBeepHook([this] { ++beeps; });
    Application->OnException = [this](const std::string& m) { shown.push_back(m); };
    form.resize(200, 100);
  }
  void TearDown() override {
    SetBeepHook(nullptr);
    Application->OnException = nullptr;
  }
  template <class T>
  T* Make() {
    auto* s = new T(&form);
    // Each commit that changes the value bumps changes, which is how the tests tell a commit from
    // a no-op.
    QObject::connect(s, &TKWCustomSpinEdit::OnRealChange, [this] { ++changes; });
    return s;
  }
  // Focus moves to a second box, as Tab would.
  void Leave(QWidget* from) {
    // Each call adds one more line edit, owned and deleted by form.
    auto* other = new QLineEdit(&form);
    other->show();
    form.show();
    from->setFocus();
    // Pumping events after each setFocus lets the focus-in and then the focus-out reach the spin
    // edit before the test reads its state.
    QApplication::processEvents();
    other->setFocus();
    QApplication::processEvents();
  }
};

TEST_F(SpinTest, WrittenValueShowsClampedButCommitsUnclampedAndAReadCommitsTheText) {
  auto* s = Make<TKWSpinEdit>();
  EXPECT_EQ(s->text(), "0");
  s->MinValue = 0;
  s->MaxValue = 100;
  // 500 shows as the bound 100 but is committed unchanged, counting one change.
  s->SetValue(500);
  EXPECT_EQ(s->text(), "100");
  EXPECT_EQ(s->CommittedValue(), 500);
  EXPECT_EQ(changes, 1);
  s->SetValue(500);
  EXPECT_EQ(changes, 1);  // the same value again fires nothing
  // Value() re-reads the shown text, so 100 becomes the committed value and counts as the second
  // change.
  EXPECT_EQ(s->Value(), 100);
  EXPECT_EQ(s->CommittedValue(), 100);
  EXPECT_EQ(changes, 2);
}

TEST_F(SpinTest, EqualBoundsMeanNoClamping) {
  auto* s = Make<TKWSpinEdit>();
  // MinValue and MaxValue are left equal, so a large negative value shows exactly as written.
  s->SetValue(-123456);
  EXPECT_EQ(s->text(), "-123456");
  EXPECT_EQ(s->Value(), -123456);
}

TEST_F(SpinTest, TypingEnterAndEscCommitOrRestore) {
  auto* s = Make<TKWSpinEdit>();
  s->MinValue = 1;
  s->MaxValue = 50;
  s->SetValue(10);
  s->selectAll();
  // selectAll first, so the digits replace the 10 instead of being appended to it.
  QTest::keyClicks(s, "75");
  EXPECT_EQ(s->text(), "75");
  EXPECT_EQ(s->CommittedValue(), 10);  // typing alone commits nothing
  // Return commits 75 unclamped; only the text is clamped to the bound 50.
  QTest::keyClick(s, Qt::Key_Return);
  EXPECT_EQ(s->CommittedValue(), 75);
  EXPECT_EQ(s->text(), "50");
  EXPECT_EQ(beeps, 1);  // Enter always ends with a beep
  s->selectAll();
  QTest::keyClicks(s, "3");
  // Escape drops the typed 3 and puts back the clamped text of the committed 75.
  QTest::keyClick(s, Qt::Key_Escape);
  EXPECT_EQ(s->text(), "50");  // the bound again
  EXPECT_EQ(s->CommittedValue(), 75);
}

TEST_F(SpinTest, EnterOnANonNumberCommitsTheMinimum) {
  auto* s = Make<TKWSpinEdit>();
  s->MinValue = 3;
  s->MaxValue = 9;
  s->SetValue(7);
  // A lone minus on Enter becomes MinValue 3 with no message, unlike leaving the box with the same
  // text in the lone-minus test.
  s->setText("-");
  QTest::keyClick(s, Qt::Key_Enter);
  EXPECT_EQ(s->CommittedValue(), 3);
  EXPECT_EQ(s->text(), "3");
}

TEST_F(SpinTest, OnlyNumberCharactersAreTakenAndADisabledEditorTakesNone) {
  auto* s = Make<TKWSpinEdit>();
  s->clear();
  // Of the five keys, the letter a and the space are refused with a beep each: two beeps and the
  // text 12-.
  QTest::keyClicks(s, "1a2 -");
  EXPECT_EQ(s->text(), "12-");
  EXPECT_EQ(beeps, 2);
  // With the editor disabled, both the digit and Backspace are refused and beep, raising beeps
  // from 2 to 4.
  s->EditorEnabled = false;
  QTest::keyClicks(s, "5");
  QTest::keyClick(s, Qt::Key_Backspace);
  EXPECT_EQ(s->text(), "12-");
  EXPECT_EQ(beeps, 4);
}

TEST_F(SpinTest, ArrowsAndButtonsStepAndReadOnlyBeeps) {
  auto* s = Make<TKWSpinEdit>();
  s->MinValue = 0;
  s->MaxValue = 10;
  s->Increment = 3;
  s->SetValue(9);
  // Up from 9 with Increment 3 commits 12, past MaxValue; only the shown text is clamped to 10.
  QTest::keyClick(s, Qt::Key_Up);
  EXPECT_EQ(s->CommittedValue(), 12);
  EXPECT_EQ(s->text(), "10");
  QTest::keyClick(s, Qt::Key_Down);  // from the clamped 10
  // 7 = 10 - 3, so the step starts from the shown clamped value, not from the committed 12.
  EXPECT_EQ(s->CommittedValue(), 7);
  form.show();
  QTest::mouseClick(s->Button()->UpButton(), Qt::LeftButton);
  // The buttons step like the arrows: 7 + 3 = 10, then back down to 7.
  EXPECT_EQ(s->CommittedValue(), 10);
  QTest::mouseClick(s->Button()->DownButton(), Qt::LeftButton);
  EXPECT_EQ(s->CommittedValue(), 7);
  s->setReadOnly(true);
  const int before = changes;
  // Read-only refuses the step with the test's first beep and fires no change signal.
  QTest::keyClick(s, Qt::Key_Up);
  EXPECT_EQ(s->CommittedValue(), 7);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(beeps, 1);
}

TEST_F(SpinTest, LeavingCommitsTheTypedNumber) {
  auto* s = Make<TKWSpinEdit>();
  s->MinValue = 0;
  s->MaxValue = 100;
  s->SetValue(5);
  // Resetting the counter leaves only the commit made by leaving the box.
  changes = 0;
  s->setText("150");
  Leave(s);
  EXPECT_EQ(s->CommittedValue(), 150);
  EXPECT_EQ(s->text(), "100");
  EXPECT_EQ(changes, 1);
  // Leaving an empty box commits 0 and shows 0 with no message, since 0 lies within 0..100.
  s->setText("");
  Leave(s);
  EXPECT_EQ(s->text(), "0");
  EXPECT_EQ(s->CommittedValue(), 0);
}

TEST_F(SpinTest, AFocusLossToAPopupOrAnotherWindowCommitsNothing) {
  auto* s = Make<TKWSpinEdit>();
  s->SetValue(5);
  changes = 0;
  s->setText("9");
  // Focus lost to a popup or to window activation keeps the typed 9 uncommitted; only the
  // Tab-reason loss below commits it.
  for (Qt::FocusReason r : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
    QFocusEvent out(QEvent::FocusOut, r);
    QApplication::sendEvent(s, &out);
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s->CommittedValue(), 5);
  QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(s, &tab);
  EXPECT_EQ(s->CommittedValue(), 9);
}

TEST_F(SpinTest, LeavingWithALoneMinusShowsTheErrorAndKeepsTextAndValue) {
  auto* s = Make<TKWSpinEdit>();
  s->SetValue(8);
  s->setText("-");
  Leave(s);
  // The extra processEvents runs any queued event before shown is checked; the bad text and the
  // committed 8 must both survive.
  QApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "'-' is not a valid integer value.");
  EXPECT_EQ(s->text(), "-");
  EXPECT_EQ(s->CommittedValue(), 8);
}

TEST_F(SpinTest, CharKindShowsAutoForZero) {
  auto* s = Make<TKWCharSpinEdit>();
  // A new char spin edit starts at 0 and so shows Auto.
  EXPECT_EQ(s->text(), "Auto");
  s->MinValue = 0;
  s->MaxValue = 999999;
  s->SetValue(4);
  s->SetValue(0);
  EXPECT_EQ(s->text(), "Auto");
  // An empty text on Enter commits 0 and shows Auto again.
  s->setText("");
  QTest::keyClick(s, Qt::Key_Return);
  EXPECT_EQ(s->text(), "Auto");
  EXPECT_EQ(s->CommittedValue(), 0);
  s->setText("x7");  // a garbage text reads as 0, never an error
  EXPECT_EQ(s->Value(), 0);
  s->setText("12");
  Leave(s);
  EXPECT_EQ(s->CommittedValue(), 12);
  // A lone minus here becomes 0, shown as Auto, and raises no message, unlike the integer kind.
  s->setText("-");
  Leave(s);
  EXPECT_EQ(s->text(), "Auto");
  EXPECT_TRUE(shown.empty());
  // ParseValue is static and reads Auto in either case as 0.
  EXPECT_EQ(TKWCharSpinEdit::ParseValue("auto"), 0);
  EXPECT_EQ(TKWCharSpinEdit::ParseValue("Auto"), 0);
  EXPECT_EQ(TKWCharSpinEdit::ParseValue("33"), 33);
}

TEST_F(SpinTest, RealKindShowsFixedDecimalsAndCtrlArrowStepsATenth) {
  auto* s = Make<TKWRealSpinEdit>();
  EXPECT_EQ(s->DigAfterPoint, 0);
  // With DigAfterPoint 0, 2.4 is shown rounded to 2 while the committed value keeps 2.4.
  s->SetValue(2.4);
  EXPECT_EQ(s->text(), "2");
  EXPECT_DOUBLE_EQ(s->CommittedValue(), 2.4);
  EXPECT_DOUBLE_EQ(s->Value(), 2.4);  // reading does not parse the text
  s->DigAfterPoint = 2;
  s->SetValue(1.0);
  // Ctrl+Up steps by a tenth, 1.0 to 1.1, shown with two decimals; a plain Up then adds a whole
  // step, 1.1 + 1 = 2.1.
  QTest::keyClick(s, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(s->CommittedValue(), 1.1);
  EXPECT_EQ(s->text(), "1.10");
  QTest::keyClick(s, Qt::Key_Up);
  EXPECT_DOUBLE_EQ(s->CommittedValue(), 2.1);
  s->setText("3.25");
  Leave(s);
  EXPECT_DOUBLE_EQ(s->CommittedValue(), 3.25);
  s->setText("+-");
  // '+-' fails to parse on leaving: the message names a floating point value and 3.25 stays
  // committed.
  Leave(s);
  QApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "'+-' is not a valid floating point value.");
  EXPECT_DOUBLE_EQ(s->CommittedValue(), 3.25);
}

TEST_F(SpinTest, HeldButtonRepeatsAfter400ThenEvery100Ms) {
  auto* s = Make<TKWSpinEdit>();
  form.show();
  TTimerSpeedButton* up = s->Button()->UpButton();
  QTest::mousePress(up, Qt::LeftButton);
  // The press creates the repeat timer and starts it at 400 ms.
  ASSERT_NE(up->RepeatTimer(), nullptr);
  EXPECT_TRUE(up->RepeatTimer()->isActive());
  EXPECT_EQ(up->RepeatTimer()->interval(), 400);
  // The first repeat is due after 400 ms; a loaded machine may deliver it late.
  QTest::qWait(450);
  // Polls up to 100 times 20 ms for the switch to the 100 ms interval, which follows the first
  // repeat.
  for (int i = 0; i < 100 && up->RepeatTimer()->interval() != 100; ++i) QTest::qWait(20);
  EXPECT_EQ(up->RepeatTimer()->interval(), 100);
  // At least one repeat has stepped the value up from 0.
  EXPECT_GE(s->CommittedValue(), 1);
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_FALSE(up->RepeatTimer()->isActive());
  EXPECT_TRUE(s->hasFocus());  // a press moves the focus to the edit
}

TEST_F(SpinTest, ButtonPairLayout) {
  // In a 15 x 20 pair both buttons span the full width. The down button starts at y 9, overlapping
  // the up button's last row, and is 12 high, reaching y 21. In the real-number pair the down
  // button is one pixel shorter.
  TKWSpinButton pair;
  pair.resize(15, 20);
  pair.show();
  EXPECT_EQ(pair.UpButton()->geometry(), QRect(0, 0, 15, 10));
  EXPECT_EQ(pair.DownButton()->geometry(), QRect(0, 9, 15, 12));
  TKWRealSpinButton real;
  real.resize(15, 20);
  real.show();
  EXPECT_EQ(real.DownButton()->geometry(), QRect(0, 9, 15, 11));
}

}  // namespace
