/*
 * Asks for a new X and Y sampling and a colour mode for resampling a library, and writes the
 * answer into the caller's TResampleChoice. The choice is held by reference, so it must outlive
 * the dialog.
 */
#include "dialogs/LibResSet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "platform/qt/Desktop.h"
#include "platform/qt/FormUtils.h"

TLibResSetDlg::TLibResSetDlg(TResampleChoice& target, QWidget* parent) : QDialog(parent), FTarget(target) {
  setObjectName("LibResSetDlg");
  setWindowTitle("Library resample settings");
  SetHelpContext(this, 33);
  auto* form = new QFormLayout(this);
  KWSpinEdit1 = new TKWSpinEdit(this);
  KWSpinEdit1->setObjectName("KWSpinEdit1");
  KWSpinEdit2 = new TKWSpinEdit(this);
  KWSpinEdit2->setObjectName("KWSpinEdit2");
  // Both samplings are limited to 1..100 and start at 1.
  for (TKWSpinEdit* s : {KWSpinEdit1, KWSpinEdit2}) {
    s->MinValue = 1;
    s->MaxValue = 100;
    s->SetValue(1);
  }
  form->addRow("New X sampling", KWSpinEdit1);
  form->addRow("New Y sampling", KWSpinEdit2);
  RadioButton1 = new QRadioButton("YCC color mode", this);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton2 = new QRadioButton("RGB color mode", this);
  RadioButton2->setObjectName("RadioButton2");
  form->addRow(RadioButton1);
  form->addRow(RadioButton2);
  auto* buttons = new QHBoxLayout;
  BitBtn2 = new QPushButton("Resample", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn3 = new QPushButton("Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn3);
  form->addRow(buttons);
  // "Resample" only hands the choice back, as an OK does.
  SetDialogButtons(this, BitBtn2, BitBtn3, TDefaultRole::Confirms);
  connect(BitBtn2, &QPushButton::clicked, this, &TLibResSetDlg::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TLibResSetDlg::BitBtn3Click);
}

void TLibResSetDlg::BitBtn2Click() {
  FTarget.FNewSampleX = KWSpinEdit1->Value();
  FTarget.FNewSampleY = KWSpinEdit2->Value();
  // RGB gives 2. YCC gives 1, and so does having neither button checked, which is the state the
  // dialog opens in.
  FTarget.FNewColorSystem = RadioButton2->isChecked() ? 2 : 1;
  // FResampleOK tells the caller whether the other fields are to be used: 1 here and 0 on Cancel.
  FTarget.FResampleOK = 1;
  accept();
}

void TLibResSetDlg::BitBtn3Click() {
  FTarget.FResampleOK = 0;
  reject();
}
