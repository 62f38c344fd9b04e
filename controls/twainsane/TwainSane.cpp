// Our TWAIN source manager: a loadable module whose one entry point,
// DSM_Entry, answers the triplets of an acquisition session. Its sources are
// the SANE devices. Choosing a source shows a list of the devices and keeps
// the choice as the default; an enabled source shows a small scan dialog and
// hands each scanned picture over by native transfer as a 24-bit DIB block.
#include <sane/sane.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstring>
#include <deque>
#include <memory>

#include "controls/TwainTypes.h"
#include "controls/twainsane/SaneScan.h"
#include "platform/qt/ModalOver.h"

namespace {

// A private event type registered once; events of this type are posted to a source's Notifier and
// recognised in MSG_PROCESSEVENT.
const QEvent::Type NotifyEvent = QEvent::Type(QEvent::registerEventType());

// The dialogs need a widget application; a core-only application fails with TWCC_BUMMER instead.
bool HaveGui() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The chosen default source lives in the user's settings folder.
QString DefaultSourceName() {
  // The default is the SANE device name, stored under Source/Default in an INI file in the user's
  // scope.
  QSettings s(QSettings::IniFormat, QSettings::UserScope, "vitrane", "twain");
  return s.value("Source/Default").toString();
}
void SetDefaultSourceName(const QString& name) {
  QSettings s(QSettings::IniFormat, QSettings::UserScope, "vitrane", "twain");
  s.setValue("Source/Default", name);
}

// Zeroes the field, then copies at most size - 1 bytes, so the result is always terminated and
// long names are cut short.
void CopyStr(TW_STR32& dst, const std::string& src) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, src.c_str(), sizeof dst - 1);
}

void FillIdentity(TW_IDENTITY& id, TW_UINT32 number, const TSaneDevice& device) {
  std::memset(&id, 0, sizeof id);
  // Id comes from the manager's counter, so each selection or opening gets a new one.
  id.Id = number;
  id.Version.MajorNum = 1;
  id.Version.Language = 13;
  id.Version.Country = 1;
  CopyStr(id.Version.Info, "SANE");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 6;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyStr(id.Manufacturer, device.Vendor);
  CopyStr(id.ProductFamily, device.Model);
  CopyStr(id.ProductName, device.Name);
}

class TScanDialog;

struct TSource {
  TW_IDENTITY Id;
  std::unique_ptr<TSaneSource> Sane;
  // Moves 4 → 5 on enable, 5 → 6 when MSG_XFERREADY is delivered, 6 → 7 on a native transfer, and
  // back down on end, reset or disable.
  int State = 4;
  // Scanned DIB handles owned by the source until a native transfer hands one to the application;
  // the rest are freed by DropPictures.
  std::deque<TW_HANDLE> Pictures;
  TW_UINT16 Pending = MSG_NULL;  // the message the application is to receive
  TW_UINT16 Condition = TWCC_SUCCESS;
  // One bit per TWAIN pixel type; MSG_SET on ICAP_PIXELTYPE narrows it, and the scan dialog's mode
  // list follows it.
  uint32_t AllowedTypes = (1u << TWPT_GRAY) | (1u << TWPT_RGB);
  // Receives the events that carry Pending through the application's loop.
  std::unique_ptr<QObject> Notifier = std::make_unique<QObject>();
  std::unique_ptr<TScanDialog> Dialog;

  // Defined after TScanDialog, because destroying the unique_ptr needs the complete type.
  ~TSource();
  void Tell(TW_UINT16 message) {
    // Only one message waits at a time: a later Tell replaces one not yet delivered.
    Pending = message;
    QCoreApplication::postEvent(Notifier.get(), new QEvent(NotifyEvent));
  }
  void DropPictures() {
    for (TW_HANDLE h : Pictures) TwainFree(h);
    Pictures.clear();
  }
  // On a failed scan the queue is left as it was and nothing is told.
  bool ScanInto(bool colour, int dpi) {
    TW_HANDLE dib = Sane->Scan(colour, dpi);
    if (!dib) return false;
    Pictures.push_back(dib);
    Tell(MSG_XFERREADY);
    return true;
  }
};

// The source's own dialog: device, colour or grey, resolution, Scan and
// Cancel. Cancel, Esc or closing the window asks the application to close
// the source; the dialog itself goes when the source is disabled.
class TScanDialog : public QDialog {
 public:
  // The dialog has no parent, so it is a window of its own; Enable places it modal over the
  // application.
  explicit TScanDialog(TSource& source) : QDialog(nullptr), FSource(source) {
    setObjectName("ScanDialog");
    setWindowTitle("Scan");
    auto* form = new QFormLayout;
    Device = new QLabel(QString::fromStdString(source.Sane->Name()));
    Device->setObjectName("Device");
    Mode = new QComboBox;
    Mode->setObjectName("Mode");
    const bool colour = source.Sane->OffersColour() && (source.AllowedTypes & (1u << TWPT_RGB));
    const bool grey = source.Sane->OffersGrey() && (source.AllowedTypes & (1u << TWPT_GRAY));
    // If neither mode is both offered and allowed, both are listed, so the combo box is never
    // empty. For example, a grey-only device with only RGB allowed gets both.
    if (colour || !grey) Mode->addItem("Colour", true);
    if (grey || !colour) Mode->addItem("Grey", false);
    Mode->setCurrentIndex(Mode->findData(source.Sane->IsColour() || !grey));
    Resolution = new QSpinBox;
    Resolution->setObjectName("Resolution");
    Resolution->setSuffix(" dpi");
    const TSaneResolution r = source.Sane->Resolution();
    if (r.Max > 0) {
      Resolution->setRange(std::max(1, r.Min), r.Max);
      Resolution->setValue(r.Current);
    } else {
      // A zero passed to the scan stands for this case.
      Resolution->setEnabled(false);  // the device has no resolution of its own
    }
    form->addRow("Device:", Device);
    form->addRow("Mode:", Mode);
    form->addRow("Resolution:", Resolution);
    Status = new QLabel;
    Status->setObjectName("Status");
    Status->setWordWrap(true);
    ScanButton = new QPushButton("Scan");
    ScanButton->setObjectName("ScanButton");
    // As in the program's windows: Enter presses the focused button, else "Scan".
    ScanButton->setDefault(true);
    CancelButton = new QPushButton("Cancel");
    CancelButton->setObjectName("CancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ScanButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Status);
    layout->addLayout(buttons);
    connect(ScanButton, &QPushButton::clicked, this, [this] { ScanClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
  }

  // Cancel does not close the dialog itself; it asks the application to close the source, which
  // disables it and destroys the dialog.
  void reject() override { FSource.Tell(MSG_CLOSEDSREQ); }

  QLabel *Device, *Status;
  QComboBox* Mode;
  QSpinBox* Resolution;
  QPushButton *ScanButton, *CancelButton;

 private:
  void ScanClick() {
    // A nearest resolution the device's list accepts is its own business.
    const int dpi = Resolution->isEnabled() ? Resolution->value() : 0;
    Status->setText("Scanning...");
    ScanButton->setEnabled(false);
    // Repainted at once so that "Scanning..." shows before the scan blocks the event loop.
    Status->repaint();
    if (FSource.ScanInto(Mode->currentData().toBool(), dpi))
      Status->clear();
    else
      Status->setText(QString::fromStdString(FSource.Sane->Error()));
    ScanButton->setEnabled(true);
  }

  TSource& FSource;
};

TSource::~TSource() {
  // The dialog holds a reference to this source, so it goes first; the queued pictures are then
  // freed.
  Dialog.reset();
  DropPictures();
}

// The single manager state: at most one source is open at a time.
struct TManager {
  bool Open = false;
  TW_UINT16 Condition = TWCC_SUCCESS;
  QPointer<QWidget> Parent;
  std::unique_ptr<TSource> Source;
  TW_UINT32 NextId = 1;
} Manager;

// The condition is kept for the next DAT_STATUS MSG_GET, which reads and clears it.
TW_UINT16 ManagerFails(TW_UINT16 condition) {
  Manager.Condition = condition;
  return TWRC_FAILURE;
}
TW_UINT16 SourceFails(TSource& s, TW_UINT16 condition) {
  s.Condition = condition;
  return TWRC_FAILURE;
}

// The source selection: a list of the devices, the default one chosen.
TW_UINT16 UserSelect(TW_IDENTITY* id) {
  if (!HaveGui()) return ManagerFails(TWCC_BUMMER);
  const std::vector<TSaneDevice> devices = SaneDevices();
  // The parent from MSG_OPENDSM is used only while it still exists and is a top-level window.
  QDialog dlg(Manager.Parent && Manager.Parent->isWindow() ? Manager.Parent.data() : nullptr);
  dlg.setObjectName("SelectSource");
  dlg.setWindowTitle("Select Source");
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(devices.empty() ? "No scanners or cameras were found." : "Sources:");
  auto* list = new QListWidget;
  list->setObjectName("SourceList");
  const QString current = DefaultSourceName();
  for (const TSaneDevice& d : devices) {
    QString text = QString::fromStdString(d.Name);
    if (!d.Vendor.empty() || !d.Model.empty())
      text += QString(" (%1 %2)").arg(QString::fromStdString(d.Vendor), QString::fromStdString(d.Model));
    list->addItem(text);
    // The row of the stored default is selected; if none matches, the first row is selected.
    if (QString::fromStdString(d.Name) == current) list->setCurrentRow(list->count() - 1);
  }
  if (list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Select");
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!devices.empty());
  layout->addWidget(label);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return TWRC_CANCEL;
  // The list rows are in the same order as devices, so the row indexes the device.
  const TSaneDevice& chosen = devices[size_t(list->currentRow())];
  SetDefaultSourceName(QString::fromStdString(chosen.Name));
  FillIdentity(*id, Manager.NextId++, chosen);
  return TWRC_SUCCESS;
}

// Opens the source named in the identity, or the default one when it names
// none (the first device when no default is kept or it is gone).
TW_UINT16 OpenSource(TW_IDENTITY* id) {
  if (Manager.Source) return ManagerFails(TWCC_SEQERROR);
  const std::vector<TSaneDevice> devices = SaneDevices();
  // strnlen bounds the read, since ProductName need not be terminated.
  const std::string wanted(id->ProductName, strnlen(id->ProductName, sizeof id->ProductName));
  const std::string fallback = DefaultSourceName().toStdString();
  const TSaneDevice* device = nullptr;
  for (const TSaneDevice& d : devices) {
    // The device name is cut to the length CopyStr keeps, so an identity filled by UserSelect
    // finds its device again; when several match, the last one wins.
    const std::string shown = d.Name.substr(0, sizeof id->ProductName - 1);
    if (!wanted.empty() ? shown == wanted : d.Name == fallback) device = &d;
  }
  // The first device is taken only when no name was asked for.
  if (!device && wanted.empty() && !devices.empty()) device = &devices.front();
  if (!device) return ManagerFails(TWCC_NODS);
  auto source = std::make_unique<TSource>();
  source->Sane = std::make_unique<TSaneSource>(device->Name);
  // If the device fails to open, no source is kept and the next MSG_OPENDS may try again.
  if (!source->Sane->Open()) return ManagerFails(TWCC_OPERATIONERROR);
  FillIdentity(source->Id, Manager.NextId++, *device);
  *id = source->Id;
  Manager.Source = std::move(source);
  return TWRC_SUCCESS;
}

// The pixel types of a capability container (array, enumeration or one
// value of 16-bit items), checked against the block's size.
bool ReadTypes(const TW_CAPABILITY& cap, uint32_t& types) {
  const auto* p = static_cast<const uint8_t*>(TwainLock(cap.hContainer));
  const size_t size = TwainSize(cap.hContainer);
  types = 0;
  if (!p || size < sizeof(TW_ONEVALUE)) return false;
  if (cap.ConType == TWON_ONEVALUE) {
    TW_UINT32 v;
    // A one-value container holds a single pixel type; only types below 32 fit the bit mask, and
    // larger ones give an empty set.
    std::memcpy(&v, p + offsetof(TW_ONEVALUE, Item), 4);
    if (v < 32) types = 1u << v;
    return true;
  }
  const size_t at = cap.ConType == TWON_ARRAY ? TW_ARRAY_ITEMS : TW_ENUMERATION_ITEMS;
  if ((cap.ConType != TWON_ARRAY && cap.ConType != TWON_ENUMERATION) || size < at) return false;
  TW_UINT32 n;
  // The item count follows the 16-bit item type at offset 2.
  std::memcpy(&n, p + 2, 4);
  // Computed in 64 bits, so a huge count cannot overflow. Two items need at least at + 4 bytes.
  if (uint64_t(n) * 2 > size - at) return false;
  for (TW_UINT32 i = 0; i < n; ++i) {
    TW_UINT16 v;
    std::memcpy(&v, p + at + size_t(i) * 2, 2);
    if (v < 32) types |= 1u << v;
  }
  return true;
}

TW_UINT16 Capability(TSource& s, TW_UINT16 msg, TW_CAPABILITY* cap) {
  // Capabilities are negotiated only while the source is open and not enabled.
  if (s.State != 4) return SourceFails(s, TWCC_SEQERROR);
  if (cap->Cap != ICAP_PIXELTYPE) return SourceFails(s, TWCC_BADCAP);
  if (msg == MSG_GET) {
    std::vector<TW_UINT16> types;
    // Grey is also listed when the device offers no colour, so the enumeration is never empty.
    if (s.Sane->OffersGrey() || !s.Sane->OffersColour()) types.push_back(TWPT_GRAY);
    if (s.Sane->OffersColour()) types.push_back(TWPT_RGB);
    TW_HANDLE h = TwainAlloc(TW_ENUMERATION_ITEMS + types.size() * 2);
    auto* p = static_cast<uint8_t*>(TwainLock(h));
    if (!p) return SourceFails(s, TWCC_LOWMEMORY);
    const TW_UINT16 itemType = TWTY_UINT16;
    const TW_UINT32 n = TW_UINT32(types.size());
    // Index 1 is RGB only when both types are listed.
    const TW_UINT32 current = s.Sane->IsColour() && types.size() > 1 ? 1 : 0;
    std::memcpy(p, &itemType, 2);
    std::memcpy(p + 2, &n, 4);
    std::memcpy(p + offsetof(TW_ENUMERATION, CurrentIndex), &current, 4);
    std::memcpy(p + offsetof(TW_ENUMERATION, DefaultIndex), &current, 4);
    std::memcpy(p + TW_ENUMERATION_ITEMS, types.data(), types.size() * 2);
    cap->ConType = TWON_ENUMERATION;
    cap->hContainer = h;
    return TWRC_SUCCESS;
  }
  if (msg == MSG_SET) {
    uint32_t types;
    if (!ReadTypes(*cap, types)) return SourceFails(s, TWCC_BADVALUE);
    // Only grey and RGB are kept; a set with neither is refused and AllowedTypes stays as it was.
    types &= (1u << TWPT_GRAY) | (1u << TWPT_RGB);
    if (types == 0) return SourceFails(s, TWCC_BADVALUE);
    s.AllowedTypes = types;
    return TWRC_SUCCESS;
  }
  return SourceFails(s, TWCC_BADPROTOCOL);
}

TW_UINT16 Enable(TSource& s, const TW_USERINTERFACE* ui) {
  if (s.State != 4) return SourceFails(s, TWCC_SEQERROR);
  if (ui->ShowUI) {
    if (!HaveGui()) return SourceFails(s, TWCC_BUMMER);
    QWidget* over = static_cast<QWidget*>(ui->hParent);
    // hParent is used only if it is a widget that still exists.
    if (!QApplication::allWidgets().contains(over)) over = nullptr;
    s.Dialog = std::make_unique<TScanDialog>(s);
    // The application's window is disabled while the source is up; the
    // dialog is a window of its own, modal over it, so that it takes the
    // input whatever window of the application was modal before.
    ShowModalOver(s.Dialog.get(), over);
  } else if (!s.ScanInto(s.Sane->IsColour(), 0)) {
    s.Tell(MSG_CLOSEDSREQ);
  }
  // The state becomes enabled in every case, even after a failed scan.
  s.State = 5;
  return TWRC_SUCCESS;
}

TW_UINT16 ToSource(TSource& s, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
    if (s.State != 6) return SourceFails(s, TWCC_SEQERROR);
    if (s.Pictures.empty()) return SourceFails(s, TWCC_BUMMER);
    TW_HANDLE dib = s.Pictures.front();
    s.Pictures.pop_front();
    // The DIB handle is written into the application's memory and leaves the queue; from then on
    // it belongs to the application.
    std::memcpy(data, &dib, sizeof dib);
    s.State = 7;
    return TWRC_XFERDONE;
  }
  if (dg != DG_CONTROL) return SourceFails(s, TWCC_BADPROTOCOL);
  switch (dat) {
    case DAT_CAPABILITY:
      return Capability(s, msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE:
      if (msg == MSG_ENABLEDS) return Enable(s, static_cast<TW_USERINTERFACE*>(data));
      if (msg == MSG_DISABLEDS) {
        if (s.State != 5) return SourceFails(s, TWCC_SEQERROR);
        // Destroying the dialog here also ends the dialog's requests, and any undelivered message
        // is dropped.
        s.Dialog.reset();
        s.Pending = MSG_NULL;
        s.State = 4;
        return TWRC_SUCCESS;
      }
      break;
    case DAT_EVENT:
      if (msg == MSG_PROCESSEVENT) {
        auto* ev = static_cast<TW_EVENT*>(data);
        // TWMessage is always reset first, so an event that is not ours carries MSG_NULL.
        ev->TWMessage = MSG_NULL;
        const auto* e = static_cast<const QEvent*>(ev->pEvent);
        if (!e || e->type() != NotifyEvent) return TWRC_NOTDSEVENT;
        // A pending message is delivered only while the source is enabled; notify events in other
        // states are consumed with MSG_NULL.
        if (s.State == 5) {
          ev->TWMessage = s.Pending;
          s.Pending = MSG_NULL;
          if (ev->TWMessage == MSG_XFERREADY) s.State = 6;
        }
        return TWRC_DSEVENT;
      }
      break;
    case DAT_PENDINGXFERS: {
      auto* pending = static_cast<TW_PENDINGXFERS*>(data);
      if (msg == MSG_ENDXFER) {
        if (s.State != 7) return SourceFails(s, TWCC_SEQERROR);
        // The remaining pictures are counted and capped at 16 bits; state 6 follows while any
        // remain, state 5 once none are left.
        pending->Count = TW_UINT16(std::min<size_t>(s.Pictures.size(), 0xFFFF));
        s.State = pending->Count ? 6 : 5;
        return TWRC_SUCCESS;
      }
      if (msg == MSG_RESET) {
        if (s.State != 6 && s.State != 7) return SourceFails(s, TWCC_SEQERROR);
        // A reset frees every queued picture.
        s.DropPictures();
        pending->Count = 0;
        s.State = 5;
        return TWRC_SUCCESS;
      }
      break;
    }
    case DAT_STATUS:
      if (msg == MSG_GET) {
        // The condition is reported once, then cleared.
        static_cast<TW_STATUS*>(data)->ConditionCode = s.Condition;
        s.Condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
      }
      break;
  }
  return SourceFails(s, TWCC_BADPROTOCOL);
}

TW_UINT16 ToManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg != DG_CONTROL) return ManagerFails(TWCC_BADPROTOCOL);
  if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
    if (Manager.Open) return ManagerFails(TWCC_SEQERROR);
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return ManagerFails(TWCC_BUMMER);
    // data points to the parent handle, which is taken as a widget only if it still exists in a
    // widget application.
    const TW_HANDLE parent = data ? *static_cast<TW_HANDLE*>(data) : nullptr;
    QWidget* w = static_cast<QWidget*>(parent);
    Manager.Parent = HaveGui() && QApplication::allWidgets().contains(w) ? w : nullptr;
    Manager.Open = true;
    return TWRC_SUCCESS;
  }
  // Every triplet other than MSG_OPENDSM needs the manager to be open.
  if (!Manager.Open) return ManagerFails(TWCC_SEQERROR);
  if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
    // A source the application left open goes with the manager.
    Manager.Source.reset();
    // sane_exit runs after the source is gone, so the device is closed before SANE shuts down.
    sane_exit();
    Manager.Open = false;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IDENTITY && data) {
    auto* id = static_cast<TW_IDENTITY*>(data);
    if (msg == MSG_USERSELECT) return UserSelect(id);
    if (msg == MSG_OPENDS) return OpenSource(id);
    if (msg == MSG_CLOSEDS) {
      // Only the open source, matched by Id, can be closed.
      if (!Manager.Source || Manager.Source->Id.Id != id->Id) return ManagerFails(TWCC_NODS);
      Manager.Source.reset();
      return TWRC_SUCCESS;
    }
  }
  if (dat == DAT_STATUS && msg == MSG_GET && data) {
    static_cast<TW_STATUS*>(data)->ConditionCode = Manager.Condition;
    Manager.Condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  return ManagerFails(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* pOrigin,
                                                                      TW_IDENTITY* pDest, TW_UINT32 DG,
                                                                      TW_UINT16 DAT, TW_UINT16 MSG,
                                                                      TW_MEMREF pData) {
  // A call without an origin is refused before anything else; a null destination addresses the
  // manager itself.
  if (!pOrigin) return ManagerFails(TWCC_BADPROTOCOL);
  try {
    if (!pDest) return ToManager(DG, DAT, MSG, pData);
    // The destination must be the open source, matched by Id.
    if (!Manager.Source || Manager.Source->Id.Id != pDest->Id) return ManagerFails(TWCC_BADDEST);
    // Every triplet sent to a source needs a data block.
    if (!pData) return SourceFails(*Manager.Source, TWCC_BADVALUE);
    return ToSource(*Manager.Source, DG, DAT, MSG, pData);
  } catch (...) {
    // Nothing may cross the C entry point; memory is what usually runs out.
    return ManagerFails(TWCC_LOWMEMORY);
  }
}
