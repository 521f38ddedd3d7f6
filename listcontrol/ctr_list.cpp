#include "ctr_list.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <limits>

#include "ctr_list_layout.h"
#include "row_marks.h"

using namespace zc::listcontrol;

namespace {

QString Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QFont ControlFont(double pointSize) {
  QFont font;
  QStringList families;
  for (std::string_view f : kFontFamilies) families << Text(f);
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace

CTRList::CTRList(QWidget* parent) : QWidget(parent) {
  Frame1 = new QGroupBox(Text(kFrame1.text), this);
  Frame1->setObjectName(Text(kFrame1.name));
  Frame1->setFont(ControlFont(kFrame1.pointSize));
  // The title sits on the frame's line, as the form has it; most Qt styles put it above the line
  // and push the line down onto the list.
  Frame1->setStyleSheet(QStringLiteral(
      "QGroupBox#Frame1 { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
      "QGroupBox#Frame1::title { subcontrol-origin: margin; subcontrol-position: top left;"
      " left: 6px; padding: 0px 2px; }"));
  // The list and the buttons sit inside the frame, as on the form.
  lvwCtr = new QTreeWidget(Frame1);
  lvwCtr->setObjectName(Text(kListView.name));
  lvwCtr->setFont(ControlFont(kListView.pointSize));
  cmdConnect = new QPushButton(Text(kConnectButton.text), Frame1);
  cmdConnect->setObjectName(Text(kConnectButton.name));
  cmdConnect->setFont(ControlFont(kConnectButton.pointSize));
  cmdDisconnect = new QPushButton(Text(kDisconnectButton.text), Frame1);
  cmdDisconnect->setObjectName(Text(kDisconnectButton.name));
  cmdDisconnect->setFont(ControlFont(kDisconnectButton.pointSize));
  for (int mark : {kNoMark, kConnectedMark, kConnectedBeforeMark}) {
    marks_[mark] = QIcon(DrawRowMark(static_cast<RowMark>(mark)));
  }
  PlaceChildren();

  connect(lvwCtr, &QTreeWidget::itemClicked, this, [this] { RowClick(); });
  // Moving through the rows with the keyboard is a click too, or the buttons would lag behind.
  // The row the view makes current when it takes the focus is selected as well: it is drawn as
  // the chosen one, so Connect must act on it.
  connect(lvwCtr, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (acting_) return;
    if (current && !current->isSelected()) current->setSelected(true);
    RowClick();
  });
  connect(cmdConnect, &QPushButton::clicked, this, [this] { ConnectClicked(); });
  connect(cmdDisconnect, &QPushButton::clicked, this, [this] { DisconnectClicked(); });
  Initialize();
}

QSize CTRList::sizeHint() const {
  return {TwipsToPixels(kControlWidthTwips, logicalDpiX()),
          TwipsToPixels(kControlHeightTwips, logicalDpiY())};
}

void CTRList::PlaceChildren() {
  const int dpiX = logicalDpiX();
  const int dpiY = logicalDpiY();
  auto place = [&](QWidget* w, const ChildPlacement& p) {
    w->setGeometry(TwipsToPixels(p.left, dpiX), TwipsToPixels(p.top, dpiY),
                   TwipsToPixels(p.width, dpiX), TwipsToPixels(p.height, dpiY));
  };
  place(Frame1, kFrame1);
  place(lvwCtr, kListView);
  place(cmdConnect, kConnectButton);
  place(cmdDisconnect, kDisconnectButton);
  resize(sizeHint());
}

void CTRList::Initialize() {
  cmdConnect->setEnabled(false);
  cmdDisconnect->setEnabled(false);
  lvwCtr->clear();
  // A report: whole rows selected, no tree decoration, texts the user cannot edit, one row at a
  // time, the selection still shown while the buttons have the focus.
  lvwCtr->setRootIsDecorated(false);
  lvwCtr->setItemsExpandable(false);
  lvwCtr->setUniformRowHeights(true);
  lvwCtr->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwCtr->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwCtr->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvwCtr->setAllColumnsShowFocus(true);
  lvwCtr->setIconSize(QSize(kMarkSize, kMarkSize));
  lvwCtr->setSortingEnabled(false);

  lvwCtr->setColumnCount(static_cast<int>(kColumns.size()));
  QTreeWidgetItem* header = lvwCtr->headerItem();
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    header->setText(static_cast<int>(i), Text(kColumns[i]));
    header->setData(static_cast<int>(i), kColumnKeyRole, Text(kColumns[i]));
  }
  const int dpiX = logicalDpiX();
  lvwCtr->header()->setStretchLastSection(false);
  lvwCtr->header()->setSectionsMovable(false);
  for (int c = 0; c < kAddressColumn; ++c) {
    lvwCtr->setColumnWidth(c, TwipsToPixels(kDefaultColumnTwips, dpiX));
  }
  lvwCtr->setColumnWidth(
      kAddressColumn,
      TwipsToPixels(
          kListView.width - kAddressColumn * kDefaultColumnTwips - kAddressColumnSlackTwips, dpiX));
  lvwNow_ = 0;
  connectedIndex_ = -1;
  connectedAddress_.clear();
}

void CTRList::SetLvwNowProperty(int row) {
  if (row >= std::numeric_limits<short>::min() && row <= std::numeric_limits<short>::max()) {
    lvwNow_ = static_cast<short>(row);
  }
}

bool CTRList::IDN(const QString& sBuffer, const QString& Addr) {
  if (lvwCtr->topLevelItemCount() >= kMaxRows) return false;
  acting_ = true;
  auto* row = new QTreeWidgetItem(lvwCtr);
  row->setIcon(0, marks_[kNoMark]);
  row->setData(0, kMarkRole, kNoMark);
  acting_ = false;
  if (sBuffer.isEmpty()) {
    row->setText(2, QStringLiteral("NA:COMMAND ERR"));
    row->setText(kAddressColumn, Addr);
    return true;
  }
  row->setText(0, QStringLiteral("Counter"));
  const QStringList fields = sBuffer.split(QLatin1Char(','));
  // Without a second field the row stays as far as it got, and the host is told.
  if (fields.size() < 2) return false;
  row->setText(1, fields[1]);
  row->setText(2, fields[0]);
  row->setText(kAddressColumn, Addr);
  return true;
}

short CTRList::selmark() {
  if (lvwCtr->topLevelItemCount() == 0) return 0;
  cmdConnect->setEnabled(true);
  cmdDisconnect->setEnabled(false);
  QTreeWidgetItem* found = nullptr;
  // The last row with the address wins.
  for (int i = 1; i <= lvwCtr->topLevelItemCount(); ++i) {
    if (AddressOf(Row(i)) == markAddress_) found = Row(i);
  }
  if (found) {
    lvwCtr->setFocus();
    lvwNow_ = static_cast<short>(IndexOf(found));
    acting_ = true;
    lvwCtr->setCurrentItem(found);
    acting_ = false;
    ConnectSelected();
  } else {
    Disconnect();
  }
  return 0;
}

QVariant CTRList::ListClear() {
  acting_ = true;
  lvwCtr->clear();
  acting_ = false;
  return {};
}

void CTRList::RowClick() {
  const int index = IndexOf(lvwCtr->currentItem());
  if (index <= 0) return;
  const bool connectedRow = AddressOf(Row(index)) == connectedAddress_;
  cmdConnect->setEnabled(!connectedRow);
  cmdDisconnect->setEnabled(connectedRow);
}

void CTRList::ConnectClicked() {
  // With no row selected there is nothing to connect.
  QTreeWidgetItem* selected = lvwCtr->currentItem();
  if (!selected || !selected->isSelected()) return;
  lvwNow_ = static_cast<short>(IndexOf(selected));
  ConnectSelected();
}

void CTRList::ConnectSelected() {
  QTreeWidgetItem* row = Row(lvwNow_);
  if (!row) return;
  if (QTreeWidgetItem* before = PreviouslyConnectedRow()) SetMark(before, kConnectedBeforeMark);
  lvwCtr->setFocus();
  acting_ = true;
  lvwCtr->setCurrentItem(row);
  row->setSelected(true);
  acting_ = false;
  connectedIndex_ = static_cast<short>(IndexOf(row));
  SetMark(row, kConnectedMark);
  connectedAddress_ = AddressOf(row);
  markAddress_ = connectedAddress_;
  cmdConnect->setEnabled(false);
  cmdDisconnect->setEnabled(true);
}

void CTRList::DisconnectClicked() {
  // The button acts on the selected row; with none there is nothing to drop.
  if (!lvwCtr->currentItem()) return;
  Disconnect();
}

void CTRList::Disconnect() {
  cmdDisconnect->setEnabled(false);
  cmdConnect->setEnabled(true);
  if (QTreeWidgetItem* before = PreviouslyConnectedRow()) SetMark(before, kConnectedBeforeMark);
  connectedIndex_ = -1;
  lvwNow_ = 0;
  connectedAddress_.clear();
  markAddress_.clear();
  if (QTreeWidgetItem* selected = lvwCtr->currentItem()) {
    acting_ = true;
    selected->setSelected(false);
    acting_ = false;
  }
}

// The row the connection was made on, if it still shows that instrument: after ListClear the
// old row number may name another instrument, which must not be marked as used before.
QTreeWidgetItem* CTRList::PreviouslyConnectedRow() const {
  QTreeWidgetItem* row = Row(connectedIndex_);
  return row && AddressOf(row) == connectedAddress_ ? row : nullptr;
}

QTreeWidgetItem* CTRList::Row(int index) const {
  if (index < 1 || index > lvwCtr->topLevelItemCount()) return nullptr;
  return lvwCtr->topLevelItem(index - 1);
}

QString CTRList::AddressOf(const QTreeWidgetItem* row) const {
  return row ? row->text(kAddressColumn) : QString();
}

int CTRList::IndexOf(const QTreeWidgetItem* row) const {
  return row ? lvwCtr->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(row)) + 1 : 0;
}

void CTRList::SetMark(QTreeWidgetItem* row, int mark) {
  row->setIcon(0, marks_[mark]);
  row->setData(0, kMarkRole, mark);
}
