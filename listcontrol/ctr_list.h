// CTRList: the instruments a host has identified, one report row each, and the Connect and
// Disconnect buttons with which the user marks the one to use. The control does no instrument
// I/O; the host hands it each identification reply with its address and reads back the address
// the user connected. It raises no signals of its own: hosts read mark_Address and lvw_now.
#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QWidget>

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CTRList : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ProgID", "Quillmere.CTRList")
  // Address of the connected instrument; empty when none.
  Q_PROPERTY(QString mark_Address READ mark_Address WRITE setMark_Address)
  // 1-based row of the instrument to connect or last connected; 0 when none. A 16-bit value;
  // the property is an int because Qt Designer's property editor offers no 16-bit field.
  Q_PROPERTY(int lvw_now READ lvw_now WRITE SetLvwNowProperty)

 public:
  // The row mark a row carries (0 none, 1 connected, 2 connected before), kept on the row's
  // first column so a host or a test can tell the marks apart without comparing pictures.
  static constexpr int kMarkRole = Qt::UserRole + 1;
  // The column's key, kept on the header.
  static constexpr int kColumnKeyRole = Qt::UserRole + 2;
  // Rows are numbered in a 16-bit index; the list holds no more than it can number.
  static constexpr int kMaxRows = 32767;

  explicit CTRList(QWidget* parent = nullptr);

  QString mark_Address() const { return markAddress_; }
  void setMark_Address(const QString& address) { markAddress_ = address; }
  short lvw_now() const { return lvwNow_; }
  void setLvw_now(short row) { lvwNow_ = row; }

  // Adds one row for an identification reply and its address. A reply of comma-separated fields
  // shows as "Counter", field 1 (the model), field 0 (the maker), address; an empty one as an
  // empty row with "NA:COMMAND ERR" for the maker. A reply without a comma still adds its
  // "Counter" row, without sub-items, and answers false; so does a full list, which adds nothing.
  Q_INVOKABLE bool IDN(const QString& sBuffer, const QString& Addr);
  // Connects the last row whose address equals mark_Address exactly, or disconnects when none
  // does. Always 0.
  Q_INVOKABLE short selmark();
  // Removes every row; the connection and both properties stay. Returns an empty variant.
  Q_INVOKABLE QVariant ListClear();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void SetLvwNowProperty(int row);  // values beyond 16 bits are refused
  void Initialize();
  void PlaceChildren();
  void RowClick();
  void ConnectClicked();
  void DisconnectClicked();
  void ConnectSelected();
  void Disconnect();
  QTreeWidgetItem* Row(int index) const;  // 1-based; nullptr when out of range
  QString AddressOf(const QTreeWidgetItem* row) const;
  int IndexOf(const QTreeWidgetItem* row) const;  // 1-based; 0 for none
  void SetMark(QTreeWidgetItem* row, int mark);
  QTreeWidgetItem* PreviouslyConnectedRow() const;

  QGroupBox* Frame1 = nullptr;
  QTreeWidget* lvwCtr = nullptr;
  QPushButton* cmdConnect = nullptr;
  QPushButton* cmdDisconnect = nullptr;
  QIcon marks_[3];

  QString markAddress_;
  short lvwNow_ = 0;
  short connectedIndex_ = -1;  // 1-based row of the connection, -1 when none
  QString connectedAddress_;
  // Set while the control moves the selection itself, so only the user's moves count as clicks.
  bool acting_ = false;
};
