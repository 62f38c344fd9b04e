/*
 * Lets the user load a source picture from a file, the clipboard or TWAIN, frame part of it for X
 * by Y tiles, and cut that frame into a new project through the library. The free functions hold
 * the rules: the project name, the stretched tile aspect, the mosaic rectangle, frame placement,
 * the open filter, and the save name and writer. In the window, the count boxes and check boxes
 * lead to FitImg or OriginalFitImg, which set CropImage1's crop rectangle and scale. FUserFrame
 * and FFitted carry the user's frame from one fit to the next, and FFrameToTiles holds a frame
 * placement back until showEvent. Apply cuts the frame, may replace the library's aspect, and
 * calls CreatePlan, OnProjectCreated and accept in that order.
 */
#include "dialogs/SrcSetup.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "dialogs/CorrectTools.h"
#include "dialogs/SetTileJpegOptions.h"
#include "formats/BandWriter.h"
#include "platform/Bmp.h"
#include "platform/Files.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/Jpeg.h"
#include "platform/Rounding.h"
#include "platform/Utils.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/FormUtils.h"
#include "tiledb/VTData.h"

// The destructor clears this only while it still points at the dialog being destroyed.
TSrcSetup* SrcSetup = nullptr;

namespace {
// The window's context help and the Help button both use this value, so they open the same topic.
constexpr int HelpContext = 18;
// Used both as the first size and as the minimum size; setVisible may raise the minimum width
// beyond it.
constexpr int DesignWidth = 560, DesignHeight = 460;

// The width of a box that shows six digits whole beside its buttons: the
// counts go up to 999999.
int SixDigitsWidth(const QLineEdit* box) {
  // The frame option is filled the way a line edit fills its own, so that sizeFromContents adds
  // the style's real frame width.
  QStyleOptionFrame frame;
  frame.initFrom(box);
  frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
  const QMargins m = box->textMargins();
  // The line edit's own margin of 2 on either side, and the cursor.
  const QSize text(box->fontMetrics().horizontalAdvance("999999") + m.left() + m.right() + 2 * 2 + 1,
                   box->sizeHint().height());
  // The style turns the text size into the width of the whole control, frame included.
  return box->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, box).width();
}

// The quality question of the output setup: the quality, or -1 for Cancel.
int AskJpegQuality(QWidget* parent) {
  // The value exec returns is passed on unchanged, and Saveimageas1Click takes any value below 0
  // as cancel.
  Tjpegoptions options(parent);
  return options.exec();
}
}  // namespace

// Starts as AskJpegQuality and can be replaced. If it is empty, Saveimageas1Click saves at quality
// 85 without asking.
std::function<int(QWidget*)> TSrcSetup::JpegQualityDialog = AskJpegQuality;

// ---- rules ----

std::string ProposedProjectName(const std::string& picture, const std::string& library, int x, int y) {
  // For example, picture "beach.jpg", library "tiles.vt2", x 40 and y 30 give "beach-tiles-40x30",
  // then "beach-tiles-40x30.vtp".
  const std::string joined = ChangeFileExt(ExtractFileName(picture), "") + "-" +
                             ChangeFileExt(ExtractFileName(library), "") + "-" + std::to_string(x) + "x" +
                             std::to_string(y);
  return ChangeFileExt(joined, ".vtp");
}

// The widths are widened to 64 bits before the multiply by 100. Example: a 800x600 crop with 40x30
// cells gives 80000/40 = 2000 and 60000/30 = 2000, so the aspect is (2000, 2000). The spin boxes
// keep x and y at 1 or more.
TPoint StretchTileAspect(const TRect& crop, int x, int y) {
  return TPoint{int(RoundDiv(int64_t(crop.Right - crop.Left) * 100, x)),
                int(RoundDiv(int64_t(crop.Bottom - crop.Top) * 100, y))};
}

// Capped at INT32_MAX because 999999 tiles times a large aspect overflows int. Example: 30 tiles
// of aspect 400 give 12000.
TRect MosaicRect(int x, int y, int w, int h) {
  return TRect(0, 0, int(std::min<int64_t>(int64_t(x) * w, INT32_MAX)),
               int(std::min<int64_t>(int64_t(y) * h, INT32_MAX)));
}

TRect MosaicFrameAt(const TRect& at, const TRect& mosaic, int pictureWidth, int pictureHeight) {
  const TRect size = FitRectTo(mosaic, TRect(0, 0, pictureWidth, pictureHeight));
  // Clamping the size to the picture first keeps pictureWidth - w and pictureHeight - h at 0 or
  // more, which std::clamp needs as its upper bound on the next line.
  const int w = std::clamp(size.Width(), 0, pictureWidth), h = std::clamp(size.Height(), 0, pictureHeight);
  // Example: in a 1000-wide picture, a frame 600 wide requested at Left 700 is moved to 1000 - 600
  // = 400.
  const int left = std::clamp(at.Left, 0, pictureWidth - w), top = std::clamp(at.Top, 0, pictureHeight - h);
  return TRect(left, top, left + w, top + h);
}

std::string SourcePictureFilter() {
  // Extensions that are not in this list rank one past its last index, so they sort after every
  // listed one.
  static const char* const order[] = {"bw",  "cel", "cut",  "dib", "gif", "icb", "pcc",  "pcd",  "pdd",
                                      "pcx", "pic", "pbm",  "pgm", "ppm", "psd", "rgb",  "rgba", "rla",
                                      "rle", "rpf", "scr",  "sgi", "tga", "tif", "tiff", "vda",  "vst",
                                      "win", "jpg", "jpeg", "bmp", "ico", "emf", "wmf"};
  // Every registered extension once, described by its last registration (the
  // one that reads it): first in the setup's order, then the ones that order
  // does not name, in the order they were registered.
  std::vector<TPictureFormat> formats;
  for (const TPictureFormat& f : PictureFormats()) {
    // Removes the earlier entry of the same extension, so a repeated extension keeps the
    // description and the position of its last registration.
    std::erase_if(formats, [&](const TPictureFormat& g) { return g.Extension == f.Extension; });
    formats.push_back(f);
  }
  auto rank = [](const std::string& ext) {
    return std::find(std::begin(order), std::end(order), ext) - std::begin(order);
  };
  // A stable sort leaves unlisted extensions, which all share one rank, in their registration
  // order.
  std::stable_sort(formats.begin(), formats.end(), [&](const TPictureFormat& a, const TPictureFormat& b) {
    return rank(a.Extension) < rank(b.Extension);
  });
  std::string all, entries;
  for (const TPictureFormat& f : formats) {
    const std::string pattern = "*." + f.Extension;
    // Example: jpg then bmp give all = "*.jpg;*.bmp", and each entry adds "|<description>
    // (*.jpg)|*.jpg", so the result is pairs of text and pattern separated by pipes.
    all += (all.empty() ? "" : ";") + pattern;
    entries += "|" + f.Description + " (" + pattern + ")|" + pattern;
  }
  return "All (" + all + ")|" + all + entries;
}

std::string SourcePictureName(const std::string& fileName, int filterIndex) {
  // Indexes 2 and 3 follow the save dialog's filter order (jpg, tiff, bmp). Index 1, and any other
  // value, means JPEG.
  return ChangeFileExt(fileName, filterIndex == 2 ? ".tif" : filterIndex == 3 ? ".bmp" : ".jpg");
}

std::string SaveSourcePicture(const Bitmap24& picture, const std::string& fileName, int filterIndex,
                              int jpegQuality) {
  const std::string name = SourcePictureName(fileName, filterIndex);
  // These branches test the same indexes as SourcePictureName, so the format written always
  // matches the extension given.
  if (filterIndex == 2)
    SaveBitmapAsTIFF(name, picture, 250, 2);
  else if (filterIndex == 3)
    WriteBMPFile(picture, name);
  else
    JpegEncodeFile(picture, jpegQuality, name);
  return name;
}

// ---- window ----

TSrcSetup::TSrcSetup(TVTData& library, QWidget* parent) : QDialog(parent), FLibrary(library) {
  // The controls and menus exist before LoadFormBounds runs, and resize and the minimum come first
  // so that stored bounds override the design size.
  setWindowTitle("Source image setup");
  setObjectName("SrcSetup");
  SetHelpContext(this, HelpContext);
  CreateControls();
  CreateMenus();
  resize(DesignWidth, DesignHeight);
  setMinimumSize(DesignWidth, DesignHeight);
  LoadFormBounds(SettingsFileName, "LayOut", "SourceForm", this);
}

TSrcSetup::~TSrcSetup() {
  // Writes to the same settings section and key that the constructor reads.
  SaveFormBounds(SettingsFileName, "LayOut", "SourceForm", this);
  if (SrcSetup == this) SrcSetup = nullptr;
}

void TSrcSetup::CreateControls() {
  CropImage1 = new TEnCropImage(this);
  CropImage1->setObjectName("CropImage1");
  CropImage1->ScaleW = 10;
  CropImage1->ScaleH = 10;
  CropImage1->ResampleStyle = TResampleStyle::None;
  // The frame has no size until a picture or a tile placement gives it one.
  CropImage1->SetCropWidth(0);
  CropImage1->SetCropHeight(0);
  CropImage1->SetScaleStyle(ssFullScale);
  CropImage1->ScaleW = 10;
  CropImage1->ScaleH = 10;

  Panel1 = new QWidget(this);
  auto* row = new QHBoxLayout(Panel1);
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, Panel1);
    b->setObjectName(name);
    return b;
  };
  auto spin = [this](const char* name) {
    auto* s = new TKWSpinEdit(Panel1);
    s->setObjectName(name);
    // A minimum of 1 keeps the divisions by x and y in StretchTileAspect and PlaceFrameOfTiles off
    // zero, and the maximum is the six digits SixDigitsWidth is sized for.
    s->MinValue = 1;
    s->MaxValue = 999999;
    s->SetValue(30);
    s->setMinimumWidth(SixDigitsWidth(s));
    return s;
  };
  BitBtn1 = button("BitBtn1", "Open...");
  Label1 = new QLabel("X tiles:", Panel1);
  SpinEdit1 = spin("SpinEdit1");
  Label2 = new QLabel("Y tiles:", Panel1);
  SpinEdit2 = spin("SpinEdit2");
  BitBtn5 = button("BitBtn5", "Max");
  CheckBox1 = new QCheckBox("Grid", Panel1);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  CheckBox2 = new QCheckBox("Stretch tiles", Panel1);
  CheckBox2->setObjectName("CheckBox2");
  BitBtn2 = button("BitBtn2", "Apply");
  BitBtn3 = button("BitBtn3", "Cancel");
  BitBtnHlp = button("BitBtnHlp", "Help");
  // Builds the row from left to right. The stretch after it pushes Apply, Cancel and Help to the
  // right edge.
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, Label1, SpinEdit1, Label2, SpinEdit2, BitBtn5,
                                                    CheckBox1, CheckBox2})
    row->addWidget(w);
  row->addStretch();
  for (QWidget* w : {BitBtn2, BitBtn3, BitBtnHlp}) row->addWidget(w);
  SetDialogButtons(this, nullptr, BitBtn3);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setMinimumWidth(50);
  // A stretch of 1 lets the single status label take the whole bar.
  StatusBar1->addWidget(StatusPanel0, 1);

  MainMenu1 = new QMenuBar(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MainMenu1);
  // Only the crop view stretches, so it takes all the height gained when the window is resized.
  layout->addWidget(CropImage1, 1);
  layout->addWidget(Panel1);
  layout->addWidget(StatusBar1);

  connect(BitBtn1, &QPushButton::clicked, this, &TSrcSetup::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TSrcSetup::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TSrcSetup::BitBtn3Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TSrcSetup::BitBtn5Click);
  connect(BitBtnHlp, &QPushButton::clicked, this, &TSrcSetup::BitBtnHlpClick);
  connect(CheckBox1, &QCheckBox::clicked, this, &TSrcSetup::CheckBox1Click);
  connect(CheckBox2, &QCheckBox::clicked, this, &TSrcSetup::CheckBox2Click);
  connect(SpinEdit1, &TKWSpinEdit::OnRealChange, this, &TSrcSetup::SpinEdit1RealChange);
  connect(SpinEdit2, &TKWSpinEdit::OnRealChange, this, &TSrcSetup::SpinEdit2RealChange);

  // The filter is built once, so formats registered after the dialog is created are not offered.
  OpenPictureDialog1.Filter = SourcePictureFilter();
  OpenPictureDialog1.Options = ofFileMustExist;
  SaveDialog1.DefaultExt = "vtp";
  SaveDialog1.Filter = "vtp|*.vtp";
  // The project save dialog asks before replacing an existing file; the source picture dialog
  // below does not, and Saveimageas1Click asks instead.
  SaveDialog1.Options = ofOverwritePrompt;
  // Replacing is asked about once the type, and so the name written, is known.
  SaveSourceDialog1.Filter = "jpg|*.jpg|tiff|*.tif|bmp|*.bmp";
}

void TSrcSetup::CreateMenus() {
  auto item = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setShortcut(key);
    // The dialog's own shortcuts work while it is shown, not in other windows.
    a->setShortcutContext(Qt::WindowShortcut);
    // Each action is added to the dialog as well as to its menu, so the dialog owns its shortcut.
    addAction(a);
    return a;
  };
  QMenu* image = MainMenu1->addMenu("Image");
  Openfile1 = item(image, "Openfile1", "Open file...", QKeySequence("Ctrl+O"));
  Pastefromclipboard1 = item(image, "Pastefromclipboard1", "Paste from clipboard", QKeySequence("Ctrl+V"));
  TWAINsetup1 = item(image, "TWAINsetup1", "Select TWAIN source");
  Aquire1 = item(image, "Aquire1", "Acquire");
  image->addSeparator();
  Saveimageas1 = item(image, "Saveimageas1", "Save image as...", QKeySequence("Ctrl+S"));
  Saveselectionas1 = item(image, "Saveselectionas1", "Save selection as...", QKeySequence("Ctrl+Shift+S"));
  // Hidden, and connected to no slot.
  Saveselectionas1->setVisible(false);
  QMenu* edit = MainMenu1->addMenu("Edit");
  Picturecorrection1 = item(edit, "Picturecorrection1", "Picture correction tools");
  Selectmaximumsize1 = item(edit, "Selectmaximumsize1", "Select maximum area", QKeySequence("Ctrl+A"));
  QMenu* actions = MainMenu1->addMenu("Actions");
  Applytomosaic1 = item(actions, "Applytomosaic1", "Apply to mosaic");
  Cancel1 = item(actions, "Cancel1", "Cancel");

  // The Open, Apply and Cancel menu items share the buttons' slots, so menu and button behave the
  // same.
  connect(Openfile1, &QAction::triggered, this, &TSrcSetup::BitBtn1Click);
  connect(Pastefromclipboard1, &QAction::triggered, this, &TSrcSetup::Pastefromclipboard1Click);
  connect(TWAINsetup1, &QAction::triggered, this, &TSrcSetup::TWAINsetup1Click);
  connect(Aquire1, &QAction::triggered, this, &TSrcSetup::Aquire1Click);
  connect(Saveimageas1, &QAction::triggered, this, &TSrcSetup::Saveimageas1Click);
  connect(Picturecorrection1, &QAction::triggered, this, &TSrcSetup::Picturecorrection1Click);
  connect(Selectmaximumsize1, &QAction::triggered, this, &TSrcSetup::Selectmaximumsize1Click);
  connect(Applytomosaic1, &QAction::triggered, this, &TSrcSetup::BitBtn2Click);
  connect(Cancel1, &QAction::triggered, this, &TSrcSetup::BitBtn3Click);
}

std::string TSrcSetup::LastPath(const std::string& key) const {
  // The keys used are "Source" and "Project", the same names the slots write under "LastPath" in
  // the settings.
  return LastPathFolder(key);
}

void TSrcSetup::SetStatusText(const std::string& text) {
  StatusPanel0->setText(QString::fromStdString(text));
}

std::string TSrcSetup::StatusText() const {
  return StatusPanel0->text().toStdString();
}

bool TSrcSetup::HasPicture() const {
  const Bitmap24& pic = CropImage1->Picture();
  // The product is taken in 64 bits so that large pictures cannot overflow it. A picture with a
  // zero dimension counts as none.
  return int64_t(pic.Width()) * pic.Height() > 0;
}

void TSrcSetup::OpenImage(const std::string& fileName) {
  CropImage1->SetPictureFileName(fileName);
  SetStatusText(fileName);
  // Fits only after the picture is set, because the frame is computed from the picture's size.
  OriginalFitImg();
}

void TSrcSetup::OriginalFitImg() {
  // Drops any frame placement that was waiting for showEvent and forgets the last fitted frame, so
  // the next FitImg takes the frame it finds as the user's.
  FFrameToTiles = false;
  FFitted.reset();
  const int x = SpinEdit1->Value(), y = SpinEdit2->Value();
  const Bitmap24& pic = CropImage1->Picture();
  // The view must have its size before the frame can be placed on it.
  if (layout()) layout()->activate();
  CropImage1->SetCellX(x);
  CropImage1->SetCellY(y);
  // With stretched tiles the frame is the whole picture and is not scaled. Otherwise the frame is
  // the picture area that FitRect gives for the mosaic's proportion. Example: 40x30 tiles with
  // aspect 400x400 give a 16000x12000 mosaic, which is 4:3.
  if (CheckBox2->isChecked()) {
    CropImage1->SetCropRect(TRect(0, 0, pic.Width(), pic.Height()));
    CropImage1->SetScaleStyle(ssNoScale);
  } else {
    const TRect m = MosaicRect(x, y, FLibrary.XScale, FLibrary.YScale);
    CropImage1->SetCropRect(FitRect(m, TRect(0, 0, pic.Width(), pic.Height())));
    CropImage1->ScaleW = m.Right;
    CropImage1->ScaleH = m.Bottom;
  }
}

void TSrcSetup::FitImg() {
  const int x = SpinEdit1->Value(), y = SpinEdit2->Value();
  CropImage1->SetCellX(x);
  CropImage1->SetCellY(y);
  if (CheckBox2->isChecked()) {
    CropImage1->SetScaleStyle(ssNoScale);
    return;
  }
  const TRect m = MosaicRect(x, y, FLibrary.XScale, FLibrary.YScale);
  // Any frame other than the one this function last set was moved by the user, so it becomes the
  // frame to fit. Example: the user draws 800x800, and with 40x30 square tiles FitRect might give
  // 800x600. Typing 40x40 next still fits inside 800x800, not inside 800x600.
  if (FFitted != CropImage1->CropRectPx()) FUserFrame = CropImage1->CropRectPx();
  FFitted = FitRect(m, FUserFrame);
  CropImage1->SetCropRect(*FFitted);
  CropImage1->SetScaleStyle(ssFullScale);
  CropImage1->ScaleW = m.Right;
  CropImage1->ScaleH = m.Bottom;
}

void TSrcSetup::SizeFrameToTiles() {
  // A hidden view has no screen size yet, so the placement waits for showEvent. A visible window
  // places the frame at once.
  FFrameToTiles = !isVisible();
  if (!FFrameToTiles) PlaceFrameOfTiles();
}

void TSrcSetup::PlaceFrameOfTiles() {
  const TRect m = MosaicRect(SpinEdit1->Value(), SpinEdit2->Value(), FLibrary.XScale, FLibrary.YScale);
  CropImage1->ScaleW = m.Right;
  CropImage1->ScaleH = m.Bottom;
  if (!HasPicture()) {
    // Nothing to cut yet: the frame is only a size on the panel.
    CropImage1->SetCropWidth(m.Right);
    CropImage1->SetCropHeight(m.Bottom);
    return;
  }
  const Bitmap24& pic = CropImage1->Picture();
  // X by Y tiles of screen pixels, whatever the picture's size, set as the
  // picture pixels under them so that Apply cuts the frame shown.
  const TRect image = CropImage1->PictureBounds();
  // Converts screen pixels to picture pixels. Example: 300 screen pixels over a 2000-pixel picture
  // shown 500 wide give 300*2000/500 = 1200.
  auto under = [](int screen, int picture, int shown) {
    return int(std::min<int64_t>(RoundDiv(int64_t(screen) * picture, shown), INT32_MAX));
  };
  TRect size = m;
  // If the view shows no picture area, the screen size is taken as picture pixels.
  if (image.Width() > 0 && image.Height() > 0)
    size = TRect(0, 0, under(m.Right, pic.Width(), image.Width()), under(m.Bottom, pic.Height(), image.Height()));
  // Keeps the frame's current top-left corner, moved only as far as needed to stay inside the
  // picture.
  CropImage1->SetCropRect(MosaicFrameAt(CropImage1->CropRectPx(), size, pic.Width(), pic.Height()));
}

void TSrcSetup::SpinEdit1RealChange() {
  if (HasPicture()) FitImg();
}
void TSrcSetup::SpinEdit2RealChange() {
  if (HasPicture()) FitImg();
}
void TSrcSetup::SpinEdit01Change() {
  FitImg();
}
void TSrcSetup::SpinEdit02Change() {
  FitImg();
}
void TSrcSetup::CheckBox2Click() {
  if (HasPicture()) FitImg();
}
void TSrcSetup::BitBtn5Click() {
  // Replaces the user's frame with the full fitted one. The "Select maximum area" menu item does
  // the same without checking for a picture.
  if (HasPicture()) OriginalFitImg();
}
void TSrcSetup::Selectmaximumsize1Click() {
  OriginalFitImg();
}
void TSrcSetup::CheckBox1Click() {
  CropImage1->SetShowCells(CheckBox1->isChecked());
}

void TSrcSetup::BitBtn1Click() {
  OpenPictureDialog1.InitialDir = LastPath("Source");
  if (!OpenPictureDialog1.Execute(this)) return;
  // The folder is remembered only after a file was chosen.
  IniWriteString(SettingsFileName, "LastPath", "Source", ExtractFilePath(OpenPictureDialog1.FileName));
  OpenImage(OpenPictureDialog1.FileName);
  // Applies the grid setting again to the newly loaded picture.
  CropImage1->SetShowCells(CheckBox1->isChecked());
}

void TSrcSetup::Pastefromclipboard1Click() {
  // A failed paste leaves the current picture and frame as they were.
  if (!CropImage1->PasteFromClipboard()) return;
  OriginalFitImg();
  SetStatusText("Not saved image from clipboard");
}

void TSrcSetup::TWAINsetup1Click() {
  CropImage1->SelectTwainSource();
}

void TSrcSetup::Aquire1Click() {
  if (!CropImage1->AcquireTwain()) return;
  OriginalFitImg();
  SetStatusText("Not saved image from TWAIN");
}

void TSrcSetup::Saveimageas1Click() {
  SaveSourceDialog1.InitialDir = LastPath("Source");
  if (!SaveSourceDialog1.Execute(this)) return;
  IniWriteString(SettingsFileName, "LastPath", "Source", ExtractFilePath(SaveSourceDialog1.FileName));
  // A typed extension of one of the offered types chooses that type.
  const int index = SaveFilterIndex(SaveSourceDialog1);
  const std::string name = SourcePictureName(SaveSourceDialog1.FileName, index);
  // The replace question is asked for the name actually written, after the extension has been
  // changed.
  if (FileExists(name) && !ConfirmReplace(name)) return;
  int quality = 0;
  if (index != 2 && index != 3) {
    quality = JpegQualityDialog ? JpegQualityDialog(this) : 85;
    if (quality < 0) return;
  }
  SaveSourcePicture(CropImage1->Picture(), name, index, quality);
  // The saved file becomes the picture's name, so Apply's proposed name and the stored source path
  // use it.
  CropImage1->SetPictureFileName(name);
  SetStatusText(name);
}

void TSrcSetup::Picturecorrection1Click() {
  TPicTools tools(CropImage1, this);
  // The correction tools start with the current picture as both the original and the preview.
  tools.FOriginalBitmap = CropImage1->Picture();
  tools.FPreviewBitmap = CropImage1->Picture();
  tools.exec();
}

void TSrcSetup::BitBtn2Click() {
  // Does nothing while the library has no open table.
  if (!FLibrary.TableIsOpen()) return;
  // Offered only for a picture that has no file name. Apply goes on whether the save was done,
  // declined or cancelled.
  if (CropImage1->PictureFileName().empty() &&
      MessageBox("Do you want to save source image first?", "Vitrane", MB_YESNO | MB_ICONQUESTION) == IDYES)
    Saveimageas1Click();
  const int x = SpinEdit1->Value(), y = SpinEdit2->Value();
  // The project name is only a proposal for this save. The dialog's previous name is restored on
  // both paths, so it does not stay.
  const std::string remembered = SaveDialog1.FileName;
  SaveDialog1.FileName = ProposedProjectName(CropImage1->PictureFileName(), FLibrary.BaseName(), x, y);
  SaveDialog1.InitialDir = LastPath("Project");
  if (!SaveDialog1.Execute(this)) {
    SaveDialog1.FileName = remembered;
    return;
  }
  // Adds ".vtp" to a name that was typed without an extension.
  const std::string project = ApplyDefaultExt(SaveDialog1.FileName, SaveDialog1.DefaultExt);
  SaveDialog1.FileName = remembered;
  if (OnReplaceProject && !OnReplaceProject()) return;
  IniWriteString(SettingsFileName, "LastPath", "Project", ExtractFilePath(project));
  // The frame as placed or dragged, cut from the picture at its own
  // resolution, as the wizard cuts it.
  Bitmap24 cropped;
  // CopyPictureRect fills cropped and returns the rectangle that is stored in the info as
  // SourceRect.
  const TSourceInfo info{CropImage1->PictureFileName(),
                         CopyPictureRect(CropImage1->Picture(), CropImage1->CropRectPx(), cropped)};
  if (CheckBox2->isChecked()) {
    // An empty crop is refused by the plan; it must not zero the library's aspect first.
    const TPoint aspect = StretchTileAspect(info.SourceRect, x, y);
    if (aspect.X > 0 && aspect.Y > 0) {
      FLibrary.XScale = aspect.X;
      FLibrary.YScale = aspect.Y;
    }
  }
  // Rows (y) are passed before columns (x).
  FLibrary.CreatePlan(project, cropped, info, y, x);
  // Runs only after CreatePlan, so the project file exists when the callback opens it.
  if (OnProjectCreated) OnProjectCreated(project, info.SourcePath);
  accept();
}

void TSrcSetup::BitBtn3Click() {
  reject();
}

void TSrcSetup::BitBtnHlpClick() {
  ShowHelpContext(HelpContext);
}

void TSrcSetup::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Tells the view its size changed so it can lay out the picture again.
  CropImage1->PictureChanged();
}

void TSrcSetup::setVisible(bool visible) {
  // The row of buttons and boxes may need more than the design width: the
  // six-digit boxes, and "Stretch tiles" where it is offered.
  if (visible) {
    ensurePolished();
    Panel1->updateGeometry();  // "Stretch tiles" may have been hidden or shown since
    // The design width stays the lower limit even when the row of controls needs less.
    setMinimumWidth(std::max(DesignWidth, minimumSizeHint().width()));
  }
  QDialog::setVisible(visible);
}

void TSrcSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only now has the view its size on screen: a frame placed while it had
  // none stood on a guess of it, and counts typed from here fit the frame
  // shown.
  if (std::exchange(FFrameToTiles, false))
    PlaceFrameOfTiles();
  else if (HasPicture())
    CropImage1->SetCropRect(CropImage1->CropRectPx());
  // The first FitImg after showing takes the frame as shown as the user's frame.
  FFitted.reset();
}
