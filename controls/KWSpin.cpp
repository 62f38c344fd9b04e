/*
 * Builds numeric line edits that carry a pair of up/down buttons which repeat their click while
 * held down. TTimerSpeedButton turns a held left press into repeated clicked signals from its
 * timer. TKWSpinButton places two of these and passes their clicks on as OnUpClick and
 * OnDownClick, moving the focus to FocusControl when a button is pressed. TKWCustomSpinEdit owns
 * the pair, turns its clicks into StepUp and StepDown, filters keys, and calls the virtual
 * ResetText, CommitText and ExitCommit on Esc, Enter and focus loss. The subclasses keep a
 * committed value apart from the text and decide how to parse, format and clamp it.
 */
#include "controls/KWSpin.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <utility>

#include "controls/NumText.h"
#include "platform/Errors.h"
#include "platform/qt/Application.h"
#include "platform/qt/FormUtils.h"
#include "platform/qt/QtHooks.h"

namespace {
// Size of the button pair in pixels; the edit keeps kPairWidth + 2 pixels of right text margin so
// typed text never runs under the buttons.
constexpr int kPairWidth = 15;
constexpr int kPairHeight = 17;

// The caller adds in 64 bits and narrows here, so a step cannot wrap around: INT32_MAX + 1 becomes
// INT32_MAX, not INT32_MIN.
int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

// ---- TTimerSpeedButton ----

TTimerSpeedButton::TTimerSpeedButton(QWidget* parent) : QToolButton(parent) {
  // The buttons never take the focus themselves; the pair's event filter hands it to the edit
  // instead.
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(false);
}

// The base handler runs first, so the button is already down when the timer starts.
void TTimerSpeedButton::mousePressEvent(QMouseEvent* e) {
  QToolButton::mousePressEvent(e);
  // Only a left press with AllowTimer set repeats; any other press acts like a plain tool button.
  if (!AllowTimer || e->button() != Qt::LeftButton) return;
  // The timer is created on the first repeating press and reused for every later press.
  if (!FRepeatTimer) {
    FRepeatTimer = new QTimer(this);
    connect(FRepeatTimer, &QTimer::timeout, this, &TTimerSpeedButton::TimerExpired);
  }
  // The first repeat comes after 400 ms, and TimerExpired then shortens the interval to 100 ms;
  // the interval is reset here because a previous hold left it at 100.
  FRepeatTimer->setInterval(400);
  FRepeatTimer->start();
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  // The timer is stopped before the base handler, which emits the release's own click, so no
  // repeat can follow the release.
  if (FRepeatTimer) FRepeatTimer->stop();
  QToolButton::mouseReleaseEvent(e);
}

// The interval drops to 100 ms on every expiry. While the cursor is off the button, isDown is
// false, so nothing is emitted but the timer keeps running, and repeating resumes if the cursor
// comes back.
void TTimerSpeedButton::TimerExpired() {
  FRepeatTimer->setInterval(100);
  if (!isDown()) return;
  try {
    // The repeat goes through clicked, so it reaches the same slots as an ordinary click.
    emit clicked(false);
  } catch (...) {
    // A slot that throws must not leave the timer firing again, so the timer is stopped before the
    // exception is rethrown.
    FRepeatTimer->stop();
    throw;
  }
}

// ---- TKWSpinButton ----

TKWSpinButton::TKWSpinButton(QWidget* parent)
    : QWidget(parent), FUpButton(new TTimerSpeedButton(this)), FDownButton(new TTimerSpeedButton(this)) {
  FUpButton->setArrowType(Qt::UpArrow);
  FDownButton->setArrowType(Qt::DownArrow);
  for (TTimerSpeedButton* b : {FUpButton, FDownButton}) {
    b->AllowTimer = true;
    // The filter sees each press on either button before the button handles it.
    b->installEventFilter(this);
  }
  connect(FUpButton, &QToolButton::clicked, this, &TKWSpinButton::OnUpClick);
  connect(FDownButton, &QToolButton::clicked, this, &TKWSpinButton::OnDownClick);
  setFocusPolicy(Qt::NoFocus);
  // This is only a default size; the edit resizes the pair to kPairWidth by kPairHeight.
  resize(20, 25);
}

void TKWSpinButton::resizeEvent(QResizeEvent*) {
  AdjustSize();
}

// Width is at least kPairWidth. The up button takes the top half, and the down button starts one
// pixel higher and adds DownExtra. For example, with h = 17: up is y 0..7 (height 8), down starts
// at y 7 with height 9 + 2 = 11.
void TKWSpinButton::AdjustSize() {
  const int w = std::max(width(), kPairWidth), h = height();
  const int upH = h / 2;
  FUpButton->setGeometry(0, 0, w, upH);
  FDownButton->setGeometry(0, upH - 1, w, h - upH + DownExtra());
}

// Moves the focus only to a FocusControl that can take focus, is enabled and does not already have
// it; returning false lets the button still handle the press.
bool TKWSpinButton::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && FocusControl &&
      FocusControl->focusPolicy() != Qt::NoFocus && FocusControl->isEnabled() && !FocusControl->hasFocus())
    FocusControl->setFocus(Qt::MouseFocusReason);
  return false;
}

// ---- TKWCustomSpinEdit ----

TKWCustomSpinEdit::TKWCustomSpinEdit(TKWSpinButton* button, const QString& text, QWidget* parent)
    : QLineEdit(text, parent), FButton(button) {
  // The edit takes over the pair: it reparents it, makes itself the focus target and reserves room
  // for it on the right.
  FButton->setParent(this);
  FButton->FocusControl = this;
  FButton->resize(kPairWidth, kPairHeight);
  FButton->show();
  setTextMargins(0, 0, kPairWidth + 2, 0);
  // Refusing drops means text arrives only through the key and paste filters below.
  setAcceptDrops(false);
  // A button step settles the number, so the typed-into flag is cleared before stepping.
  connect(FButton, &TKWSpinButton::OnUpClick, this, [this] {
    FEdited = false;
    StepUp();
  });
  connect(FButton, &TKWSpinButton::OnDownClick, this, [this] {
    FEdited = false;
    StepDown();
  });
  // textEdited fires only for user edits, not setText, so FEdited marks typing alone.
  connect(this, &QLineEdit::textEdited, this, [this] { FEdited = true; });
  // textChanged also fires on setText, so OnChange follows programmatic changes as well as
  // keystrokes.
  connect(this, &QLineEdit::textChanged, this, &TKWCustomSpinEdit::OnChange);
  ApplyMinHeight();
}

// For example, a 16-pixel font with a 14-pixel application font gives 4 + 16 + 14/4 = 23 pixels.
void TKWCustomSpinEdit::ApplyMinHeight() {
  const int h = fontMetrics().height();
  setMinimumHeight(4 + h + std::min(h, QFontMetrics(QApplication::font()).height()) / 4);
}

void TKWCustomSpinEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) ApplyMinHeight();
}

bool TKWCustomSpinEdit::IsAcceptedKey(char16_t key) const {
  // Control characters pass, so Backspace and shortcuts reach the base class; 13 is carriage
  // return, which Enter handling takes over. Keys whose text is empty (arrows, Home) are never
  // checked here.
  return key == '+' || key == '-' || key == '.' || (key >= '0' && key <= '9') || (key < 32 && key != 13);
}

bool TKWCustomSpinEdit::RefuseStep() const {
  if (!isReadOnly()) return false;
  MessageBeep(0);
  return true;
}

void TKWCustomSpinEdit::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // The flag is read and cleared at the start, and each branch decides whether it stays set.
  const bool edited = std::exchange(FEdited, false);
  switch (e->key()) {
    case Qt::Key_Up:
      // The step is accepted so the arrow never reaches QLineEdit as cursor movement.
      ctrl ? StepUpCtrl() : StepUp();
      e->accept();
      return;
    case Qt::Key_Down:
      ctrl ? StepDownCtrl() : StepDown();
      e->accept();
      return;
    case Qt::Key_Escape: {
      // An Esc that ends an edit (puts the number back) is spent on it; with
      // nothing typed, a window whose Esc is its cancel button gets the key.
      const QString typed = text();
      // ResetText rewrites the text from the committed value, and comparing with the text saved
      // before it shows whether the reset changed anything.
      ResetText();
      // Ignored only when nothing was typed, the reset changed nothing and the window has dialog
      // buttons; the window then gets the Esc.
      e->setAccepted(edited || text() != typed || !HasDialogButtons(window()));
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Committed first, with all that hangs on the number, so that a
      // confirming default button's handler reads it; where there is no
      // such button to press, refused like any character the box does not
      // take (a button that acts on a project or a file is never pressed
      // from here).
      CommitText();
      if (NumberEnterButton(window())) {
        // Ignoring lets the key travel on to the window, where the default button reads the number
        // just committed.
        e->ignore();
        return;
      }
      MessageBeep(0);
      e->accept();
      return;
    case Qt::Key_Delete:  // an editing key, not a character
      QLineEdit::keyPressEvent(e);
      // The base call may itself fire textEdited and set FEdited; an edit made before this key is
      // kept as well.
      FEdited = FEdited || edited;
      return;
    default:
      // Other keys restore the flag; a character they insert sets it again through textEdited.
      FEdited = edited;
      break;
  }
  // Checked before the character filter because these shortcuts carry control-character text; a
  // refused paste or cut is still accepted, so it goes nowhere.
  if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
    if (MayPasteOrCut()) QLineEdit::keyPressEvent(e);
    e->accept();
    return;
  }
  const QString text = e->text();
  for (const QChar c : text) {
    const char16_t k = c.unicode();
    // With the editor disabled, printable characters and Backspace (8) are refused, but other
    // control keys still pass.
    const bool refused = !IsAcceptedKey(k) || (!EditorEnabled && (k >= 32 || k == 8));
    if (refused) {
      MessageBeep(0);
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TKWCustomSpinEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // A focus gained by a left mouse press does not select all, so the click can place the cursor.
  if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TKWCustomSpinEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Another window or a popup (the box's own context menu) taking the focus
  // is not leaving the box: the focus comes back to it.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  // OnExit is emitted before ExitCommit, so its handlers still see the text as typed.
  FEdited = false;
  emit OnExit();
  try {
    ExitCommit();
  } catch (...) {
    // The text stays as typed; the message comes once the focus has moved.
    if (Application) Application->PostException(std::current_exception());
  }
}

void TKWCustomSpinEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  // The pair sits at the right edge from y = 1 and is three pixels shorter than the edit, never
  // less than zero.
  FButton->setGeometry(width() - FButton->width(), 1, FButton->width(), std::max(0, height() - 3));
}

void TKWCustomSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  // Paste and cut are found by the object names of the standard menu's actions and disabled when
  // MayPasteOrCut is false.
  if (!MayPasteOrCut())
    for (QAction* a : menu->actions())
      if (a->objectName() == "edit-paste" || a->objectName() == "edit-cut") a->setEnabled(false);
  menu->exec(e->globalPos());
  // createStandardContextMenu hands the menu to the caller, so it is deleted after exec returns.
  delete menu;
}

// ---- TKWSpinEdit ----

TKWSpinEdit::TKWSpinEdit(QWidget* parent) : TKWSpinEdit(new TKWSpinButton, "0", parent) {}

TKWSpinEdit::TKWSpinEdit(TKWSpinButton* button, const QString& text, QWidget* parent)
    : TKWCustomSpinEdit(button, text, parent) {}

// Equal bounds mean no range: with the default 0 and 0, every value passes unchanged.
int32_t TKWSpinEdit::ClampToRange(int32_t v) const {
  if (MinValue == MaxValue) return v;
  if (v < MinValue) return MinValue;
  if (v > MaxValue) return MaxValue;
  return v;
}

std::string TKWSpinEdit::FormatValue(int32_t v) const {
  return IntToStr(v);
}

// The unclamped value is compared and stored, while the text shows it clamped. With a range of
// 0..10, SetValue(15) writes "10" and stores 15.
void TKWSpinEdit::SetValue(int32_t v) {
  if (v == FCommittedValue) return;
  setText(QString::fromStdString(FormatValue(ClampToRange(v))));
  FCommittedValue = v;
  emit OnRealChange();
}

void TKWSpinEdit::CommitFromText() {
  int32_t v;
  // A text that does not parse commits MinValue.
  SetValue(TryStrToInt(text().toStdString(), v) ? v : MinValue);
}

int32_t TKWSpinEdit::Value() {
  // Reading has a side effect: the text is parsed and committed, which may emit OnRealChange.
  CommitFromText();
  return ClampToRange(FCommittedValue);
}

void TKWSpinEdit::StepUp() {
  // Value() commits the typed text first, so a step starts from what is on screen; the sum is
  // taken in 64 bits and then saturated.
  if (!RefuseStep()) SetValue(Saturate(int64_t(Value()) + Increment));
}

void TKWSpinEdit::StepDown() {
  if (!RefuseStep()) SetValue(Saturate(int64_t(Value()) - Increment));
}

void TKWSpinEdit::ResetText() {
  // Esc shows the committed value, clamped, and drops whatever was typed.
  setText(QString::fromStdString(FormatValue(ClampToRange(FCommittedValue))));
}

void TKWSpinEdit::CommitText() {
  CommitFromText();
}

void TKWSpinEdit::ExitCommit() {
  // An emptied box counts as 0.
  if (text().isEmpty()) setText("0");
  // StrToInt may raise before anything is committed, which is how focusOutEvent keeps the typed
  // text; Value() then commits the text itself.
  const int32_t typed = StrToInt(text().toStdString());
  if (ClampToRange(typed) != Value()) SetValue(typed);
}

// ---- TKWCharSpinEdit ----

TKWCharSpinEdit::TKWCharSpinEdit(QWidget* parent) : TKWSpinEdit(new TKWCharSpinButton, "Auto", parent) {}

std::string TKWCharSpinEdit::FormatAuto(int32_t v) {
  return v == 0 ? "Auto" : IntToStr(v);
}

int32_t TKWCharSpinEdit::ParseValue(const std::string& s) {
  int32_t v;
  // "Auto", in exact case, and any text that is not a number both give 0.
  if (s == "Auto" || !TryStrToInt(s, v)) return 0;
  return v;
}

void TKWCharSpinEdit::CommitFromText() {
  // A text that does not parse commits 0 here, not MinValue.
  SetValue(ParseValue(text().toStdString()));
}

void TKWCharSpinEdit::ShowAutoForZero() {
  // Value() first commits the text, then a clamped result of 0 is shown as "Auto".
  if (Value() == 0) setText("Auto");
}

void TKWCharSpinEdit::ResetText() {
  TKWSpinEdit::ResetText();
  ShowAutoForZero();
}

void TKWCharSpinEdit::CommitText() {
  CommitFromText();
  ShowAutoForZero();
}

void TKWCharSpinEdit::ExitCommit() {
  // ParseValue never raises, so unlike the whole-number base, leaving this box does not throw on a
  // text that is not a number.
  ShowAutoForZero();
  const int32_t typed = ParseValue(text().toStdString());
  if (ClampToRange(typed) != Value()) SetValue(typed);
}

// ---- TKWRealSpinEdit ----

TKWRealSpinEdit::TKWRealSpinEdit(QWidget* parent) : TKWCustomSpinEdit(new TKWRealSpinButton, "0", parent) {}

double TKWRealSpinEdit::ClampToRange(double v) const {
  if (MinValue == MaxValue) return v;
  // Written as !(MinValue <= v) so that NaN also becomes MinValue.
  if (!(MinValue <= v)) return MinValue;
  if (MaxValue < v) return MaxValue;
  return v;
}

QString TKWRealSpinEdit::FormatValue(double v) const {
  // The text always has DigAfterPoint digits after the point.
  return QString::fromStdString(FloatToStrFixed(v, DigAfterPoint));
}

void TKWRealSpinEdit::SetValue(double v) {
  // NaN compares unequal to everything, so setting NaN always goes on and rewrites the text.
  if (!(v != FCommittedValue)) return;
  setText(FormatValue(ClampToRange(v)));
  FCommittedValue = v;
  emit OnRealChange();
}

void TKWRealSpinEdit::StepUp() {
  // Value() does not read the text, so a step starts from the committed value and discards any
  // uncommitted typing.
  if (!RefuseStep()) SetValue(Value() + Increment);
}
void TKWRealSpinEdit::StepDown() {
  if (!RefuseStep()) SetValue(Value() - Increment);
}
void TKWRealSpinEdit::StepUpFine() {
  // A fine step is a tenth of Increment; an Increment of 1 steps by 0.1.
  if (!RefuseStep()) SetValue(Value() + Increment / 10);
}
void TKWRealSpinEdit::StepDownFine() {
  if (!RefuseStep()) SetValue(Value() - Increment / 10);
}

void TKWRealSpinEdit::ResetText() {
  setText(FormatValue(ClampToRange(FCommittedValue)));
}

void TKWRealSpinEdit::CommitText() {
  double v;
  // A text that does not parse commits MinValue.
  SetValue(TryStrToFloat(text().toStdString(), v) ? v : MinValue);
}

void TKWRealSpinEdit::ExitCommit() {
  if (text().isEmpty()) setText("0");
  // StrToFloat may raise on a text that is not a number, leaving the text as typed.
  const double typed = StrToFloat(text().toStdString());
  // The typed value is committed only when its clamped value differs from the clamped committed
  // value.
  if (ClampToRange(typed) != Value()) SetValue(typed);
}
