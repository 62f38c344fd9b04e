/*
 * Builds a new tile library from a folder of pictures, or appends pictures to the host's open
 * library, in a dialog laid out at fixed pixel positions. The constructor creates and wires every
 * widget, FormCreate restores the saved file types and tile ratio, and the destructor writes the
 * dialog's values back to the settings file. Scan (BitBtn1Click) copies the choices into the
 * form's own VTData1 and calls CreateBase; Append (tempffind1Click, offered after ShowForAppend)
 * configures FHost.Library from its stored geometry and calls UpdateBase. Both paths set
 * FScanning, which makes reject ignore close requests, and use a TFinally guard to restore
 * buttons, caption and callbacks however the build ends. Progress callbacks put each cut-out
 * picture into Image1, which StartImage lays over the tile shape.
 */
#include "dialogs/NewBase.h"

#include <algorithm>

#include "platform/Files.h"
#include "platform/Finally.h"
#include "platform/Hooks.h"
#include "platform/Ini.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/FileDialogs.h"
#include "platform/qt/FormUtils.h"

namespace {

// Line separator used inside the multi-line message-box texts built below.
const char CR = '\r';
// Settings section holding this dialog's saved file types, scales and thumbnail values.
const std::string Section = "NewBase";
const std::string DialogCaption = "New library";
// The check messages of the main window carry the program's caption.
const std::string Product = "Vitrane 2";

// Creates a child label 20 pixels high at an absolute position; Qt's parent tree owns it, so no
// delete is needed.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w = 120) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

// Creates a 56×22 spin edit limited to lo..hi with starting value v; the bounds are assigned
// before SetValue.
TKWSpinEdit* MakeSpin(QWidget* parent, const char* name, int x, int y, int32_t lo, int32_t hi, int32_t v) {
  auto* s = new TKWSpinEdit(parent);
  s->setObjectName(name);
  s->MinValue = lo;
  s->MaxValue = hi;
  s->SetValue(v);
  s->setGeometry(x, y, 56, 22);
  return s;
}

// Creates a child push button 28 pixels high; w defaults to 100.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w = 100) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 28);
  return b;
}

}  // namespace

TV2NewBaseForm::TV2NewBaseForm(TNewBaseHost host, QWidget* parent) : QDialog(parent), FHost(std::move(host)) {
  setObjectName("V2NewBaseForm");
  setWindowTitle(QString::fromStdString(DialogCaption));
  // Every child below is placed by absolute geometry inside this 560×440 area, so the size is
  // fixed.
  setFixedSize(560, 440);

  Label1 = MakeLabel(this, "Label1", "Library file name", 12, 10, 200);
  TxtNewVtb = new QLineEdit(this);
  TxtNewVtb->setObjectName("TxtNewVtb");
  TxtNewVtb->setGeometry(12, 32, 480, 24);
  BitBtn3 = MakeButton(this, "BitBtn3", "...", 500, 30, 40);
  Label2 = MakeLabel(this, "Label2", "Library root directory", 12, 62, 200);
  TxtRoot = new QLineEdit(this);
  TxtRoot->setObjectName("TxtRoot");
  TxtRoot->setGeometry(12, 84, 480, 24);
  BitBtn4 = MakeButton(this, "BitBtn4", "...", 500, 82, 40);
  CheckBox1 = new QCheckBox("Include subdirectories", this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(12, 112, 200, 22);
  CheckBox1->setChecked(true);

  Label6 = MakeLabel(this, "Label6", "Image file types:", 12, 142);
  // typeNames, typeBoxes, PictTypeExts and TypeBoxes() must list the types in the same order,
  // because index i ties a name, a member and an extension together.
  const char* typeNames[] = {"chkBMP", "chkJPG", "chkGIF", "chkICO", "chkTIF", "chkPCD",
                             "chkPCX", "chkPSD", "chkRLE", "chkDIB", "chkPNG"};
  QCheckBox** typeBoxes[] = {&chkBMP, &chkJPG, &chkGIF, &chkICO, &chkTIF, &chkPCD,
                             &chkPCX, &chkPSD, &chkRLE, &chkDIB, &chkPNG};
  for (int i = 0; i < PictTypeCount; ++i) {
    auto* c = new QCheckBox(QString("*") + PictTypeExts[i], this);
    c->setObjectName(typeNames[i]);
    // Two 70-pixel columns of 22-pixel rows: for i = 5, column 1 and row 2 give the position (82,
    // 208).
    c->setGeometry(12 + (i % 2) * 70, 164 + (i / 2) * 22, 70, 22);
    *typeBoxes[i] = c;
  }
  // JPG is only the starting state; FormCreate then applies the saved types.
  chkJPG->setChecked(true);

  Label7 = MakeLabel(this, "Label7", "Margin % :", 12, 304, 80);
  SpinEdit3 = MakeSpin(this, "SpinEdit3", 92, 302, 0, 100, 0);

  Label3 = MakeLabel(this, "Label3", "Tile propertis:", 170, 142);
  Label5 = MakeLabel(this, "Label5", "Picture X/Y rate:", 170, 164);
  Label9 = MakeLabel(this, "Label9", "X:", 170, 188, 20);
  // SpinEdit2 holds the X ratio and SpinEdit1 the Y ratio; both allow only 3 or 4.
  SpinEdit2 = MakeSpin(this, "SpinEdit2", 190, 186, 3, 4, 4);
  Label4 = MakeLabel(this, "Label4", "Y:", 252, 188, 20);
  SpinEdit1 = MakeSpin(this, "SpinEdit1", 272, 186, 3, 4, 4);
  Label8 = MakeLabel(this, "Label8", "Sampling:", 170, 216, 70);
  SpinEdit5 = MakeSpin(this, "SpinEdit5", 240, 214, 1, 320, 6);
  SpinEdit4 = MakeSpin(this, "SpinEdit4", 300, 214, 1, 320, 6);
  Label15 = MakeLabel(this, "Label15", "Thumbs:", 170, 244, 70);
  Label12 = MakeLabel(this, "Label12", "Width:", 170, 268, 50);
  SpinEdit6 = MakeSpin(this, "SpinEdit6", 220, 266, 1, 999999, 36);
  Label14 = MakeLabel(this, "Label14", "Quality:", 280, 268, 50);
  SpinEdit7 = MakeSpin(this, "SpinEdit7", 330, 266, 0, 100, 60);
  Label10 = MakeLabel(this, "Label10", "Resampling filter:", 170, 298);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  // The build passes the selected index through FilterFromByte; FormCreate selects index 6 and
  // then hides the box.
  ComboBox1->addItems({"Box", "Triangle", "Hermite", "Bell", "Spline", "Lanczos3", "Mitchell"});
  ComboBox1->setGeometry(290, 296, 100, 24);

  Label11 = MakeLabel(this, "Label11", "Crop", 410, 142, 40);
  const char* anchorNames[] = {"RadioButtonLT", "RadioButtonCT", "RadioButtonRT",
                               "RadioButtonLC", "RadioButtonCC", "RadioButtonRC",
                               "RadioButtonLB", "RadioButtonCB", "RadioButtonRB"};
  QRadioButton** anchors[] = {&RadioButtonLT, &RadioButtonCT, &RadioButtonRT, &RadioButtonLC, &RadioButtonCC,
                              &RadioButtonRC, &RadioButtonLB, &RadioButtonCB, &RadioButtonRB};
  // A 3×3 anchor grid with id = row*3 + column: id 5 is row 1, column 2, RadioButtonRC at (458,
  // 188). Ids 0..8 are the grid and 9 is Stretch, which CropAnchor reads back in that order.
  for (int i = 0; i < 9; ++i) {
    auto* r = new QRadioButton(this);
    r->setObjectName(anchorNames[i]);
    r->setGeometry(410 + (i % 3) * 24, 164 + (i / 3) * 24, 22, 22);
    // FAnchorGroup makes the ten crop buttons mutually exclusive and keeps them apart from the
    // colour-mode buttons.
    FAnchorGroup.addButton(r, i);
    *anchors[i] = r;
  }
  RadioButtonSA = new QRadioButton("Stretch", this);
  RadioButtonSA->setObjectName("RadioButtonSA");
  RadioButtonSA->setGeometry(410, 238, 70, 22);
  FAnchorGroup.addButton(RadioButtonSA, 9);
  // The centre anchor is the default, so one crop button is always checked.
  RadioButtonCC->setChecked(true);

  // The tile shape stands beside the anchor grid: the picture being indexed
  // is shown in its place during a scan, and must leave the buttons free.
  Shape1 = new QFrame(this);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::Box);
  // Both frames start at the same spot; ShowShape uses Shape1's current top-left as the origin for
  // resizing both.
  Shape1->setGeometry(484, 164, 64, 64);
  Shape2 = new QFrame(this);
  Shape2->setObjectName("Shape2");
  // Shape2 draws a red outline with a transparent fill over Shape1.
  Shape2->setStyleSheet("QFrame { border: 1px solid red; background: transparent; }");
  Shape2->setGeometry(484, 164, 64, 64);
  Image1 = new TImage(this);
  Image1->setObjectName("Image1");
  // Stays hidden until StartImage places it for a scan.
  Image1->hide();

  Label13 = MakeLabel(this, "Label13", "Color mode:", 12, 338, 80);
  RadioButtonYCC = new QRadioButton("YCC", this);
  RadioButtonYCC->setObjectName("RadioButtonYCC");
  RadioButtonYCC->setGeometry(92, 336, 60, 22);
  RadioButtonRGB = new QRadioButton("RGB", this);
  RadioButtonRGB->setObjectName("RadioButtonRGB");
  RadioButtonRGB->setGeometry(152, 336, 60, 22);
  // A separate group keeps YCC/RGB exclusive to each other without unchecking the crop anchor;
  // radio buttons outside any group would all share one exclusive set under this parent.
  FColorGroup.addButton(RadioButtonYCC);
  FColorGroup.addButton(RadioButtonRGB);
  RadioButtonYCC->setChecked(true);

  BitBtn1 = MakeButton(this, "BitBtn1", "Scan images", 12, 396);
  cmndStop = MakeButton(this, "cmndStop", "Stop", 120, 396);
  // Stop is enabled only while a scan or append runs.
  cmndStop->setEnabled(false);
  BitBtn5 = MakeButton(this, "BitBtn5", "Append images", 228, 396, 110);
  // Shown only by ShowForAppend, which also hides Scan.
  BitBtn5->hide();
  BitBtn2 = MakeButton(this, "BitBtn2", "Close", 346, 396);
  SpeedButton2 = MakeButton(this, "SpeedButton2", "Help", 454, 396, 90);
  SetDialogButtons(this, nullptr, BitBtn2);

  SaveDialog1.DefaultExt = "vtb";
  SaveDialog1.Filter = "Vitrane library|*.vt2|All files|*.*";
  VTData1.ThumbsInMemory = false;
  VTData1.ShowThumbs = false;

  connect(BitBtn1, &QPushButton::clicked, this, &TV2NewBaseForm::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TV2NewBaseForm::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TV2NewBaseForm::BitBtn4Click);
  connect(cmndStop, &QPushButton::clicked, this, &TV2NewBaseForm::cmndStopClick);
  connect(BitBtn5, &QPushButton::clicked, this, &TV2NewBaseForm::tempffind1Click);
  // Close goes through the overridden reject, which does nothing while FScanning is set.
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // Uses the same help context, 24, that FormCreate assigns to the form.
  connect(SpeedButton2, &QPushButton::clicked, this, [] { ShowHelpContext(24); });
  connect(SpinEdit1, &TKWSpinEdit::OnChange, this, &TV2NewBaseForm::SpinEdit1Change);
  connect(SpinEdit2, &TKWSpinEdit::OnChange, this, &TV2NewBaseForm::SpinEdit2Change);
  connect(SpinEdit3, &TKWSpinEdit::OnChange, this, &TV2NewBaseForm::SpinEdit3Change);
  // Runs last because it sets values on every widget built above and calls ShowShape.
  FormCreate();
}

void TV2NewBaseForm::FormCreate() {
  // Index 6 is the seventh entry, Mitchell; the box is hidden below, but the build still reads
  // this index.
  ComboBox1->setCurrentIndex(6);
  SetHelpContext(this, 24);
  std::string exts;
  // With no saved key, ".JPG" is used; PictTypesFromText returns one flag per type in PictTypeExts
  // order.
  IniReadString(SettingsFileName, Section, "ImgExts", exts, ".JPG");
  const TPictTypes types = PictTypesFromText(exts);
  const auto boxes = TypeBoxes();
  for (int i = 0; i < PictTypeCount; ++i) boxes[i]->setChecked(types[i]);
  // YScale goes into SpinEdit1 and XScale into SpinEdit2, matching the crossed X/Y widgets.
  SpinEdit1->SetValue(ClampTileScale(IniReadInteger(SettingsFileName, Section, "YScale", 4)));
  SpinEdit2->SetValue(ClampTileScale(IniReadInteger(SettingsFileName, Section, "XScale", 4)));
  // Shown only: a build always uses its fixed grid and thumbnail values.
  SpinEdit6->SetValue(36);
  SpinEdit7->SetValue(60);
  Label10->hide();
  ComboBox1->hide();
  // These controls show values but are disabled; the build uses its own fixed values instead.
  for (QWidget* w : std::initializer_list<QWidget*>{Label8, Label15, Label12, Label14, SpinEdit5, SpinEdit4,
                                                    SpinEdit6, SpinEdit7})
    w->setEnabled(false);
  // Sizes the tile preview from the loaded ratio and margin.
  ShowShape();
}

// Saving here keeps the settings however the dialog was closed, including after a scan or append.
TV2NewBaseForm::~TV2NewBaseForm() {
  const std::string& ini = SettingsFileName;
  IniWriteString(ini, Section, "ImgExts", PictTypesText(PictTypes()));
  IniWriteInteger(ini, Section, "XScale", SpinEdit2->Value());
  IniWriteInteger(ini, Section, "YScale", SpinEdit1->Value());
  IniWriteInteger(ini, Section, "XRes", SpinEdit5->Value());
  IniWriteInteger(ini, Section, "YRes", SpinEdit4->Value());
  IniWriteInteger(ini, Section, "ThumbW", SpinEdit6->Value());
  IniWriteInteger(ini, Section, "ThumbQ", SpinEdit7->Value());
}

// The order must match PictTypeExts, because PictTypes and FormCreate pair box i with type i.
std::array<QCheckBox*, PictTypeCount> TV2NewBaseForm::TypeBoxes() const {
  return {chkBMP, chkJPG, chkGIF, chkICO, chkTIF, chkPCD, chkPCX, chkPSD, chkRLE, chkDIB, chkPNG};
}

// Flag i is true when the checkbox for type i is checked.
TPictTypes TV2NewBaseForm::PictTypes() const {
  TPictTypes t{};
  const auto boxes = TypeBoxes();
  for (int i = 0; i < PictTypeCount; ++i) t[i] = boxes[i]->isChecked();
  return t;
}

std::string TV2NewBaseForm::GetPictExts() const {
  // The global qualifier calls the free GetPictExts; an unqualified call would resolve to this
  // member and recurse.
  return ::GetPictExts(PictTypes());
}

// Reads ids 0..9 (nine anchors plus Stretch); the group being exclusive leaves one flag set, which
// CropAnchorOf turns into the anchor byte.
uint8_t TV2NewBaseForm::CropAnchor() const {
  TAnchorButtons b{};
  for (int i = 0; i < 10; ++i) b[i] = FAnchorGroup.button(i)->isChecked();
  return CropAnchorOf(b);
}

void TV2NewBaseForm::ShowShape() {
  // X comes from SpinEdit2 and Y from SpinEdit1; Shape1's current position anchors the recomputed
  // rectangles.
  const TShapePreview p = ComputeShapePreview(SpinEdit2->Value(), SpinEdit1->Value(), SpinEdit3->Value(),
                                              Shape1->x(), Shape1->y());
  Shape1->setGeometry(p.Shape1.Left, p.Shape1.Top, p.Shape1.Width(), p.Shape1.Height());
  Shape2->setGeometry(p.Shape2.Left, p.Shape2.Top, p.Shape2.Width(), p.Shape2.Height());
}

// Swaps Scan for Append and locks name, ratio and colour mode; with an open library, ratio and
// colour are shown as the library stores them.
void TV2NewBaseForm::ShowForAppend() {
  BitBtn5->show();
  BitBtn1->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{Label1, TxtNewVtb, BitBtn3, SpinEdit1, SpinEdit2,
                                                    RadioButtonYCC, RadioButtonRGB})
    w->setEnabled(false);
  // With no open library the spinners keep their saved values, and tempffind1Click also does
  // nothing.
  if (FHost.Library && FHost.Library->TableIsOpen()) {
    SpinEdit2->SetValue(FHost.Library->XScale);
    SpinEdit1->SetValue(FHost.Library->YScale);
    (FHost.Library->ColorSystem == csRGB ? RadioButtonRGB : RadioButtonYCC)->setChecked(true);
    ShowShape();
  }
}

void TV2NewBaseForm::BitBtn3Click() {
  // The save dialog opens in the last library folder and stores the new one under
  // LastPath/Library; cancelling leaves the name field unchanged.
  SaveDialog1.InitialDir = LastPathFolder("Library");
  if (!SaveDialog1.Execute(this)) return;
  IniWriteString(SettingsFileName, "LastPath", "Library", ExtractFilePath(SaveDialog1.FileName));
  TxtNewVtb->setText(QString::fromStdString(SaveDialog1.FileName));
}

void TV2NewBaseForm::BitBtn4Click() {
  FolderBrowse1.Title = "Choose Library Root Directory";
  // Starts in the root last appended, which is empty until an append has run.
  FolderBrowse1.Directory = FLastAppendRoot;
  if (FolderBrowse1.Execute(this))
    TxtRoot->setText(QString::fromStdString(IncludeTrailingPathDelimiter(FolderBrowse1.Directory)));
}

void TV2NewBaseForm::StartImage() {
  // Image1 covers Shape2's rectangle, stretched, starting from an empty 24-bit bitmap; raise puts
  // it above both frames.
  Image1->setGeometry(Shape2->geometry());
  Image1->SetStretch(true);
  Image1->SetPicture(Bitmap24());
  Image1->show();
  Image1->raise();
}

void TV2NewBaseForm::ShowIndexedPicture(const TVTData& table) {
  // The caption shows the table's progress count; the picture changes only when a cut-out exists,
  // otherwise the previous one stays.
  setWindowTitle(QString::number(table.FProgress) + " pic indexed");
  if (!table.LastCutOut.Empty()) Image1->SetPicture(table.LastCutOut);
}

void TV2NewBaseForm::ShowAddedCount(int32_t added) {
  setWindowTitle(QString::number(added) + " pic indexed");
}

void TV2NewBaseForm::VTData1CreateBaseProgress(TVTData& sender) {
  ShowIndexedPicture(sender);
}

// Checks the two text fields, confirms replacing an existing file, runs CreateBase synchronously
// with the form's settings, then offers to open the result.
void TV2NewBaseForm::BitBtn1Click() {
  const std::string typed = TxtNewVtb->text().toStdString();
  const std::string root = TxtRoot->text().toStdString();
  if (typed.empty()) {
    MessageBox("Please specify new library name", "Vitrane", MB_OK | MB_ICONQUESTION);
    return;
  }
  if (root.empty()) {
    MessageBox("Please specify library root directory", "Vitrane", MB_OK | MB_ICONQUESTION);
    return;
  }
  const std::string fileName = LibraryFileName(typed);
  // Replacement is asked only for an existing file not already confirmed in ReplaceConfirmed;
  // short-circuiting skips ConfirmReplace otherwise, and refusing returns before anything changes.
  if (FileExists(fileName) && fileName != ReplaceConfirmed && !ConfirmReplace(fileName)) return;
  VTData1.CloseTable();
  VTData1.FStopBuild = false;
  cmndStop->setEnabled(true);
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(false);
  // Set before the build so reject ignores closing until the guard clears it.
  FScanning = true;
  {
    // The progress comes before each picture, so it lags one behind; the
    // caption ends on what this scan added.
    VTData1.FBuildCount = 0;
    // Runs when this block ends, including if CreateBase throws, so the buttons return, the
    // caption shows this scan's count and the table keeps no callback into this form.
    TFinally idle([this] {
      FScanning = false;
      ShowAddedCount(VTData1.FBuildCount);
      Image1->hide();
      BitBtn1->setEnabled(true);
      BitBtn2->setEnabled(true);
      cmndStop->setEnabled(false);
      VTData1.OnCreateBaseProgress = nullptr;
      VTData1.CloseTable();
    });
    VTData1.FMargin = SpinEdit3->Value();
    // The same filter byte is stored on the form and given to the builder.
    FFilter = static_cast<uint8_t>(FilterFromByte(static_cast<uint8_t>(ComboBox1->currentIndex())));
    VTData1.FFilter = FFilter;
    VTData1.FXScale = SpinEdit2->Value();
    VTData1.FYScale = SpinEdit1->Value();
    VTData1.FExtList = GetPictExts();
    VTData1.FRootDir = root;
    VTData1.FRecurse = CheckBox1->isChecked();
    VTData1.FCropAnchor = CropAnchor();
    // Sample depth 3, resolution 6×6 and thumbnails 42 pixels at quality 85 are fixed, whatever
    // the disabled spinners show.
    VTData1.FSampleDepth = 3;
    VTData1.FColorSystem = RadioButtonRGB->isChecked() ? csRGB : csYCC;
    VTData1.FXRes = 6;
    VTData1.FYRes = 6;
    VTData1.FThumbW = 42;
    VTData1.FThumbQ = 85;
    // Image1 is placed before the callback is set, so the first progress call has a target.
    StartImage();
    VTData1.OnCreateBaseProgress = [this](TVTData& t) { VTData1CreateBaseProgress(t); };
    VTData1.FFastJpeg = FHost.AllowFastJpg;
    // Returns when the build finishes or is stopped; the guard's cleanup runs straight after.
    VTData1.CreateBase(fileName);
  }
  // Runs after the guard has restored the dialog, so the scan is fully finished.
  OfferNewLibrary(fileName);
}

void TV2NewBaseForm::OfferNewLibrary(const std::string& fileName) {
  const bool libOpen = FHost.Library && FHost.Library->TableIsOpen();
  // Without an open library there is nothing to compare against, so the file counts as compatible.
  const int r = libOpen ? FHost.Library->CheckBaseFile(fileName) : TVTData::lcCompatible;
  const bool projectOpen = FHost.ProjectOpen && FHost.ProjectOpen();
  auto open = [&] {
    if (FHost.OpenLibraryByName) FHost.OpenLibraryByName(fileName);
    IniWriteString(SettingsFileName, "LastPath", "Library", ExtractFilePath(fileName));
  };
  // Three outcomes: not a library shows an error; a compatible file, or no open project, opens
  // directly; a different ratio with an open project asks to close the project first.
  if (r == TVTData::lcNotLibrary) {
    MessageBox("File " + fileName + " is not Vitrane base and can't be open.", Product, MB_OK | MB_ICONERROR);
  } else if (r == TVTData::lcCompatible || !projectOpen) {
    open();
  } else {
    const std::string question = "Library " + std::string(1, CR) + fileName + CR +
                                 "has a different tile height/width ratio." + CR +
                                 "If you want to open it right now - you had to close the current project." +
                                 CR + "Close the current project?" + CR;
    if (MessageBox(question, Product, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
      if (FHost.CloseProject) FHost.CloseProject();
      open();
    } else {
      // Declining leaves the new library unopened and tells the user it was still created.
      MessageBox("Library " + std::string(1, CR) + fileName + CR + "was created." + CR +
                     "You may open it after closing New Base window.",
                 Product, MB_OK | MB_ICONINFORMATION);
    }
  }
  // The host refreshes its buttons in every branch, including the error.
  if (FHost.SetButtonsOnOff) FHost.SetButtonsOnOff();
}

// Escape, Close and the title-bar close all arrive here and are ignored while a build runs.
void TV2NewBaseForm::reject() {
  if (!FScanning) QDialog::reject();
}

void TV2NewBaseForm::cmndStopClick() {
  VTData1.FStopBuild = true;
  // The host library is stopped only in append mode, which is when BitBtn5 is visible.
  if (BitBtn5->isVisible() && FHost.Library) FHost.Library->FStopBuild = true;
}

// Appends pictures from a new root to the host's open library, keeping its own ratio, resolution
// and colour settings, then asks whether to add another root.
void TV2NewBaseForm::tempffind1Click() {
  TVTData* lib = FHost.Library;
  const std::string root = TxtRoot->text().toStdString();
  if (root.empty()) {
    MessageBox("Please select new root directory.", Product, MB_OK | MB_ICONWARNING);
    return;
  }
  // Returns silently after the root check when no library is open.
  if (!lib || !lib->TableIsOpen()) return;
  // Rescanning the same root needs an explicit Yes; No is the default button and any other answer
  // cancels.
  if (root == FLastAppendRoot && MessageBox("You already have scanned " + std::string(1, CR) + root + "." +
                                                CR + "Do you want to scan it again?" + CR +
                                                "(It will cause a double of all tiles from this location!)",
                                            Product, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  lib->FStopBuild = false;
  cmndStop->setEnabled(true);
  BitBtn1->setEnabled(false);
  const bool fastJpeg = lib->FFastJpeg;
  // Appended tiles are counted on from the originals kept.
  const int32_t kept = std::clamp(lib->OriginalCount, 0, lib->RecordCount);
  lib->FBuildCount = kept;
  int32_t added = 0;
  // Once the scan is over the append makes the new pictures' flipped copies
  // and lets that finish: a Stop pressed then is told what it did.
  bool flipping = false, stoppedBefore = false;
  FScanning = true;
  {
    // Restores the library's own FFastJpeg and clears both callbacks, but leaves the host's table
    // open.
    TFinally idle([this, lib, fastJpeg, kept] {
      FScanning = false;
      ShowAddedCount(lib->FBuildCount - kept);
      lib->OnCreateBaseProgress = nullptr;
      lib->OnProgress = nullptr;
      lib->FFastJpeg = fastJpeg;
      Image1->hide();
      BitBtn1->setEnabled(true);
      cmndStop->setEnabled(false);
    });
    lib->FMargin = SpinEdit3->Value();
    FFilter = static_cast<uint8_t>(FilterFromByte(static_cast<uint8_t>(ComboBox1->currentIndex())));
    lib->FFilter = FFilter;
    // Geometry, resolution and colour come from the library itself, so appended tiles match the
    // existing ones; thumbnails are fixed at 36 pixels and quality 75.
    lib->FXScale = lib->XScale;
    lib->FYScale = lib->YScale;
    lib->FXRes = lib->XRes;
    lib->FYRes = lib->YRes;
    lib->FThumbW = 36;
    lib->FThumbQ = 75;
    lib->FSampleDepth = lib->SampleDepth;
    lib->FColorSystem = lib->ColorSystem;
    lib->FExtList = GetPictExts();
    lib->FRootDir = root;
    lib->FRecurse = CheckBox1->isChecked();
    lib->FCropAnchor = CropAnchor();
    StartImage();
    lib->OnCreateBaseProgress = [this](TVTData& t) { ShowIndexedPicture(t); };
    // The first call marks the start of the flipped-tile phase and records whether Stop was
    // already pressed; every call pumps events so Stop stays clickable.
    lib->OnProgress = [this, lib, &flipping, &stoppedBefore](TVTData&) {
      if (!flipping) {
        flipping = true;
        stoppedBefore = lib->FStopBuild;
        setWindowTitle("Adding flipped tiles, please wait...");
      }
      ProcessMessages();
    };
    lib->FFastJpeg = FHost.AllowFastJpg;
    lib->UpdateBase(root);
    // The same difference the guard shows, kept for the closing message.
    added = lib->FBuildCount - kept;
    lib->SetBaseName(lib->BaseName());
  }
  // Shown only when Stop came during the flipped-tile phase: not pressed before the first
  // OnProgress call, pressed by the end.
  if (flipping && !stoppedBefore && lib->FStopBuild)
    MessageBox("The append was not stopped: flipped tiles was added for the new tiles too.", Product,
               MB_OK | MB_ICONINFORMATION);
  // Remembered for the rescan warning and as the folder browser's start.
  FLastAppendRoot = root;
  const int answer = MessageBox(std::to_string(added) + " tiles was added from " + CR +
                                    root + "." + CR + "Do you want to add more tiles?" + CR +
                                    "(To add more tiles please press 'Yes' and select new root directory.)",
                                Product, MB_YESNO | MB_ICONQUESTION);
  // The root is cleared either way; Yes keeps the dialog for a new root, No closes it through
  // reject, since FScanning is clear again.
  TxtRoot->clear();
  if (answer != IDYES) reject();
}
