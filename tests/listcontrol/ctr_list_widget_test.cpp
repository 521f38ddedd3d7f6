// CTRList driven as a user and a host drive it: rows from replies, clicks on rows and buttons,
// selmark over a refilled list.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ctr_list.h"
#include "ctr_list_interface.h"
#include "ctr_list_layout.h"

namespace {

using namespace zc::listcontrol;

const QString kUsb1 = "USB0::0x1A5B::0x1004::AB12345678::INSTR";
const QString kUsb2 = "USB0::0x1A5B::0x1004::AB12345679::INSTR";
const QString kGpib = "GPIB0::22::INSTR";
const QString kReply = "Zarnith,zc4100,AB12345678,1.03";

class CtrListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    tree_ = list_.findChild<QTreeWidget*>("lvwCtr");
    connect_ = list_.findChild<QPushButton*>("cmdConnect");
    disconnect_ = list_.findChild<QPushButton*>("cmdDisconnect");
    ASSERT_TRUE(tree_ && connect_ && disconnect_);
  }

  void Fill(const std::vector<QString>& addresses) {
    for (const QString& a : addresses) ASSERT_TRUE(list_.IDN(kReply, a));
  }
  void ClickRow(int row) {  // 1-based, as the host counts
    QTreeWidgetItem* item = tree_->topLevelItem(row - 1);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(item).center());
  }
  int Mark(int row) const {
    return tree_->topLevelItem(row - 1)->data(0, CTRList::kMarkRole).toInt();
  }
  std::vector<int> Marks() const {
    std::vector<int> marks;
    for (int r = 1; r <= tree_->topLevelItemCount(); ++r) marks.push_back(Mark(r));
    return marks;
  }
  // Connect enabled, Disconnect enabled.
  std::pair<bool, bool> Buttons() const {
    return {connect_->isEnabled(), disconnect_->isEnabled()};
  }

  CTRList list_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
};

// lvw_now keeps its 16 bits for C++ hosts.
static_assert(std::is_same_v<decltype(std::declval<CTRList&>().lvw_now()), short>);

TEST_F(CtrListTest, HostInterfaceIsTheTableAndNoMore) {
  const QMetaObject* mo = &CTRList::staticMetaObject;
  for (const ControlMember& m : kCtrListInterface) {
    const QByteArray name(m.name.data(), static_cast<qsizetype>(m.name.size()));
    SCOPED_TRACE(name.toStdString());
    if (m.kind == MemberKind::kProperty) {
      const QMetaProperty p = mo->property(mo->indexOfProperty(name));
      ASSERT_TRUE(p.isValid());
      EXPECT_TRUE(p.isReadable() && p.isWritable());
      EXPECT_EQ(std::string(p.typeName()), m.type);
    } else {
      bool found = false;
      for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod method = mo->method(i);
        if (method.name() != name) continue;
        found = true;
        EXPECT_EQ(method.methodType(), QMetaMethod::Method);
        EXPECT_EQ(std::string(method.typeName()), m.type);
      }
      EXPECT_TRUE(found);
    }
  }
  for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
    EXPECT_NE(mo->method(i).methodType(), QMetaMethod::Signal) << mo->method(i).name().data();
  }
  EXPECT_EQ(mo->propertyCount() - mo->propertyOffset(), 2);
}

TEST_F(CtrListTest, ChildrenSitWhereTheFormPutsThemAndShowTheirTexts) {
  const int dpiX = list_.logicalDpiX();
  const int dpiY = list_.logicalDpiY();
  for (const ChildPlacement& p : {kFrame1, kListView, kConnectButton, kDisconnectButton}) {
    const QString name = QString::fromLatin1(p.name.data(), p.name.size());
    SCOPED_TRACE(name.toStdString());
    auto* w = list_.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(TwipsToPixels(p.left, dpiX), TwipsToPixels(p.top, dpiY),
                                   TwipsToPixels(p.width, dpiX), TwipsToPixels(p.height, dpiY)));
    EXPECT_DOUBLE_EQ(w->font().pointSizeF(), p.pointSize);
  }
  // Texts fit: the buttons' captions and the frame's title are not cut.
  for (QPushButton* b : {connect_, disconnect_}) {
    EXPECT_LT(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 8)
        << b->text().toStdString();
  }
  auto* frame = list_.findChild<QGroupBox*>("Frame1");
  EXPECT_EQ(frame->title(), "Identified Instruments on My Computer");
  EXPECT_LT(QFontMetrics(frame->font()).horizontalAdvance(frame->title()), frame->width());
  // The list starts below the frame's title.
  EXPECT_GE(tree_->y(), QFontMetrics(frame->font()).height());

  ASSERT_EQ(tree_->columnCount(), 4);
  int others = 0;
  for (int c = 0; c < 4; ++c) {
    const QString heading = QString::fromLatin1(kColumns[c].data(), kColumns[c].size());
    EXPECT_EQ(tree_->headerItem()->text(c), heading);
    EXPECT_EQ(tree_->headerItem()->data(c, CTRList::kColumnKeyRole).toString(), heading);
    if (c < 3) others += tree_->columnWidth(c);
  }
  EXPECT_NEAR(tree_->columnWidth(3), tree_->width() - others - TwipsToPixels(60, dpiX), 2);
}

TEST_F(CtrListTest, NewControlHasNothingConnected) {
  EXPECT_EQ(Buttons(), std::make_pair(false, false));
  EXPECT_EQ(list_.mark_Address(), "");
  EXPECT_EQ(list_.lvw_now(), 0);
  EXPECT_EQ(tree_->topLevelItemCount(), 0);
}

TEST_F(CtrListTest, IdnAddsOneRowPerReply) {
  struct Case {
    const char* name;
    QString reply, address;
    QStringList row;  // Instrument, Name, Manufacturer, Address
    bool result;
  };
  const Case cases[] = {
      {"four fields", kReply, kUsb1, {"Counter", "zc4100", "Zarnith", kUsb1}, true},
      {"empty reply", "", kGpib, {"", "", "NA:COMMAND ERR", kGpib}, true},
      {"two fields", "Zarnith,ZC4100", kUsb2, {"Counter", "ZC4100", "Zarnith", kUsb2}, true},
      {"empty fields", ",", kGpib, {"Counter", "", "", kGpib}, true},
      {"no comma: the row stops after its text", "Zarnith", kUsb1, {"Counter", "", "", ""}, false},
      {"empty address", kReply, "", {"Counter", "zc4100", "Zarnith", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = tree_->topLevelItemCount();
    EXPECT_EQ(list_.IDN(c.reply, c.address), c.result);
    ASSERT_EQ(tree_->topLevelItemCount(), before + 1);
    QTreeWidgetItem* row = tree_->topLevelItem(before);
    EXPECT_EQ((QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}), c.row);
    EXPECT_EQ(row->data(0, CTRList::kMarkRole).toInt(), 0);
  }
  // Rows only accumulate; nothing got connected on the way.
  EXPECT_EQ(Buttons(), std::make_pair(false, false));
  EXPECT_EQ(list_.mark_Address(), "");
}

TEST_F(CtrListTest, ConnectAndReconnectMoveTheMarks) {
  Fill({kUsb1, kUsb2, kGpib});
  ClickRow(2);
  EXPECT_EQ(Buttons(), std::make_pair(true, false));
  QTest::mouseClick(connect_, Qt::LeftButton);
  EXPECT_EQ(list_.mark_Address(), kUsb2);
  EXPECT_EQ(list_.lvw_now(), 2);
  EXPECT_EQ(Marks(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Buttons(), std::make_pair(false, true));

  ClickRow(1);
  EXPECT_EQ(Buttons(), std::make_pair(true, false));
  EXPECT_EQ(list_.mark_Address(), kUsb2);  // a click alone changes no connection
  QTest::mouseClick(connect_, Qt::LeftButton);
  EXPECT_EQ(Marks(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(list_.mark_Address(), kUsb1);
  EXPECT_EQ(list_.lvw_now(), 1);

  ClickRow(2);
  ClickRow(1);  // the connected row again
  EXPECT_EQ(Buttons(), std::make_pair(false, true));

  QTest::mouseClick(disconnect_, Qt::LeftButton);
  EXPECT_EQ(list_.mark_Address(), "");
  EXPECT_EQ(list_.lvw_now(), 0);
  EXPECT_EQ(Marks(), (std::vector<int>{2, 2, 0}));
  EXPECT_EQ(Buttons(), std::make_pair(true, false));
  EXPECT_FALSE(tree_->topLevelItem(0)->isSelected());
  // Connect now needs a row selected again.
  QTest::mouseClick(connect_, Qt::LeftButton);
  EXPECT_EQ(list_.mark_Address(), "");
}

TEST_F(CtrListTest, KeyboardMovesCountAsClicks) {
  Fill({kUsb1, kUsb2});
  ClickRow(1);
  QTest::mouseClick(connect_, Qt::LeftButton);
  tree_->setFocus();
  QTest::keyClick(tree_, Qt::Key_Down);
  EXPECT_EQ(Buttons(), std::make_pair(true, false));
  QTest::keyClick(tree_, Qt::Key_Up);
  EXPECT_EQ(Buttons(), std::make_pair(false, true));
}

TEST_F(CtrListTest, SelmarkConnectsTheLastRowWithTheAddress) {
  struct Case {
    const char* name;
    std::vector<QString> rows;
    QString mark;
    int connected;  // 1-based row, 0 for none
  };
  const Case cases[] = {
      {"found", {kGpib, kUsb1, kUsb2}, kUsb2, 3},
      {"the later of two equal addresses", {kUsb1, kGpib, kUsb1, kUsb2}, kUsb1, 3},
      {"case matters", {kUsb1}, kUsb1.toLower(), 0},
      {"no match disconnects", {kUsb1, kUsb2}, kGpib, 0},
      {"empty mark and no empty address", {kUsb1}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTRList list;
    for (const QString& a : c.rows) list.IDN(kReply, a);
    list.setMark_Address(c.mark);
    list.setLvw_now(1);  // overwritten: only the address counts
    EXPECT_EQ(list.selmark(), 0);
    auto* tree = list.findChild<QTreeWidget*>("lvwCtr");
    for (int r = 1; r <= tree->topLevelItemCount(); ++r) {
      EXPECT_EQ(tree->topLevelItem(r - 1)->data(0, CTRList::kMarkRole).toInt(),
                r == c.connected ? 1 : 0)
          << "row " << r;
    }
    EXPECT_EQ(list.lvw_now(), c.connected);
    EXPECT_EQ(list.mark_Address(), c.connected ? c.mark : QString());
    EXPECT_EQ(list.findChild<QPushButton*>("cmdConnect")->isEnabled(), c.connected == 0);
    EXPECT_EQ(list.findChild<QPushButton*>("cmdDisconnect")->isEnabled(), c.connected != 0);
  }
}

TEST_F(CtrListTest, SelmarkAfterListClearFindsTheMovedRow) {
  Fill({kUsb1, kUsb2, kGpib});
  ClickRow(1);
  QTest::mouseClick(connect_, Qt::LeftButton);
  EXPECT_EQ(list_.ListClear(), QVariant());
  EXPECT_EQ(tree_->topLevelItemCount(), 0);
  EXPECT_EQ(list_.mark_Address(), kUsb1);  // ListClear leaves the properties alone
  EXPECT_EQ(list_.lvw_now(), 1);

  Fill({kGpib, kUsb2, kUsb1});
  EXPECT_EQ(list_.selmark(), 0);
  EXPECT_EQ(list_.lvw_now(), 3);
  EXPECT_EQ(list_.mark_Address(), kUsb1);
  // Row 1 now holds another instrument: it was not connected before and is not marked so.
  EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(tree_->currentItem(), tree_->topLevelItem(2));
  EXPECT_EQ(Buttons(), std::make_pair(false, true));
}

TEST_F(CtrListTest, SelmarkOnAnEmptyListChangesNothing) {
  Fill({kUsb1});
  ClickRow(1);
  QTest::mouseClick(connect_, Qt::LeftButton);
  list_.ListClear();
  list_.setMark_Address(kUsb2);
  EXPECT_EQ(list_.selmark(), 0);
  EXPECT_EQ(list_.mark_Address(), kUsb2);
  EXPECT_EQ(list_.lvw_now(), 1);
  EXPECT_EQ(Buttons(), std::make_pair(false, true));
}

// Where nothing is selected the buttons have nothing to act on: they do nothing, and the host's
// program goes on.
TEST_F(CtrListTest, ButtonsWithNothingSelectedDoNothing) {
  Fill({kUsb1, kUsb2});
  list_.setMark_Address(kGpib);
  list_.selmark();  // no match: Connect enabled, no row selected
  ASSERT_EQ(Buttons(), std::make_pair(true, false));
  QTest::mouseClick(connect_, Qt::LeftButton);
  EXPECT_EQ(list_.mark_Address(), "");
  EXPECT_EQ(list_.lvw_now(), 0);
  EXPECT_EQ(Marks(), (std::vector<int>{0, 0}));

  ClickRow(2);
  QTest::mouseClick(connect_, Qt::LeftButton);
  list_.ListClear();  // the connection outlives its rows; Disconnect stays enabled
  ASSERT_EQ(Buttons(), std::make_pair(false, true));
  QTest::mouseClick(disconnect_, Qt::LeftButton);
  EXPECT_EQ(list_.mark_Address(), kUsb2);
  EXPECT_EQ(list_.lvw_now(), 2);
}

TEST_F(CtrListTest, AFullListRefusesMoreRows) {
  tree_->setUpdatesEnabled(false);
  for (int i = 0; i < CTRList::kMaxRows; ++i) ASSERT_TRUE(list_.IDN(kReply, kUsb1));
  EXPECT_FALSE(list_.IDN(kReply, kUsb2));
  EXPECT_EQ(tree_->topLevelItemCount(), CTRList::kMaxRows);
  list_.setMark_Address(kUsb1);
  list_.selmark();
  EXPECT_EQ(list_.lvw_now(), CTRList::kMaxRows);
}

}  // namespace
