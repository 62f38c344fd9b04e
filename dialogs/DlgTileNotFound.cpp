/*
 * Asks what to do about a tile file that cannot be found, showing its name, and returns the chosen
 * action as the dialog's result code. One dialog is reused for every missing file. Ask refreshes
 * the file name, shows or hides the source option, and runs the dialog modally.
 */
#include "dialogs/DlgTileNotFound.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "platform/qt/Desktop.h"
#include "platform/qt/FormUtils.h"

// A global pointer to the dialog, null until it is set.
TTileNotFoundDlg* TileNotFoundDlg = nullptr;

TTileNotFoundDlg::TTileNotFoundDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TileNotFoundDlg");
  setWindowTitle("File not found.");
  // The frame shows a title but no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetHelpContext(this, 22);
  auto* layout = new QVBoxLayout(this);
  Label3 = new QLabel("Can't find a file:", this);
  Label3->setObjectName("Label3");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label2 = new QLabel(
      "Do you like to replace original tile picture with smaller thumbnail stored in the library?", this);
  Label2->setObjectName("Label2");
  Label2->setWordWrap(true);
  layout->addWidget(Label3);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  auto* buttons = new QGridLayout;
  layout->addLayout(buttons);

  struct ButtonDef {
    QPushButton** Button;
    const char* Name;
    const char* Caption;
    int Result;
  };
  // Result codes: Replace 1, Replace all rest 2, Auto 3, Cancel 4, Auto replace with source 6.
  // Help has 0, so it is given no closing connection.
  const ButtonDef defs[] = {{&BitBtn1, "BitBtn1", "Replace", 1},
                            {&BitBtn2, "BitBtn2", "Replace all rest", 2},
                            {&BitBtn3, "BitBtn3", "Auto", 3},
                            {&BitBtn4, "BitBtn4", "Cancel", 4},
                            {&BitBtn5, "BitBtn5", "Auto replace with source", 6},
                            {&BitBtn6, "BitBtn6", "Help", 0}};
  int i = 0;
  for (const ButtonDef& s : defs) {
    auto* b = new QPushButton(s.Caption, this);
    b->setObjectName(s.Name);
    *s.Button = b;
    // Three buttons per row; for example, i = 4 lands at row 1, column 1.
    buttons->addWidget(b, i / 3, i % 3);
    ++i;
    const int result = s.Result;
    // Each lambda holds its own copy of result, so every button ends the dialog with its own code.
    if (result) connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
  }
  connect(BitBtn6, &QPushButton::clicked, this, [] { ShowHelpContext(22); });
  // Esc is "Replace", the first of the two marked as the cancel button.
  SetDialogButtons(this, BitBtn3, BitBtn1, TDefaultRole::Acts);
}

int TTileNotFoundDlg::Ask(const std::string& fileName, bool offerSource) {
  Label1->setText(QString::fromStdString(fileName));
  // The source option shows only when offerSource is true. exec returns the code of the button
  // that was pressed.
  BitBtn5->setVisible(offerSource);
  // Shown again for every missing file: each showing starts, as a new one
  // would, with the focus on "Auto", which Enter presses.
  BitBtn3->setFocus();
  return exec();
}

void TTileNotFoundDlg::reject() {
  // Every reject, the window manager's included, ends with 1, the same code as Replace.
  done(1);
}
