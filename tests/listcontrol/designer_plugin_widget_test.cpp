// The control as a form designer and a form see it: Qt Designer's plugin loads from the build's
// plugin folder and makes the widget, and a form drawn with it builds through uic.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPluginLoader>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

#include "ctr_list.h"
#include "ui_ctr_list_form.h"

namespace {

TEST(DesignerPluginTest, DesignerFindsTheControlOnThePluginPath) {
  // Designer looks in designer/ below every folder of QT_PLUGIN_PATH.
  const QString path =
      qEnvironmentVariable("QT_PLUGIN_PATH") + "/designer/libscoutpane_designer.so";
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  QPluginLoader loader(path);
  QObject* instance = loader.instance();
  ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
  auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
  ASSERT_NE(plugin, nullptr);

  EXPECT_EQ(plugin->name(), "CTRList");
  EXPECT_EQ(plugin->includeFile(), "ctr_list.h");
  EXPECT_FALSE(plugin->isContainer());
  EXPECT_FALSE(plugin->icon().isNull());
  // The widget box drops what domXml describes: one CTRList.
  QXmlStreamReader xml(plugin->domXml());
  QString widgetClass;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("widget")) {
      widgetClass = xml.attributes().value("class").toString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(widgetClass, "CTRList");

  QWidget form;
  QWidget* made = plugin->createWidget(&form);
  auto* list = qobject_cast<CTRList*>(made);
  ASSERT_NE(list, nullptr);
  // What the property editor edits goes through the meta-object.
  EXPECT_TRUE(list->setProperty("mark_Address", "USB0::0x1A5B::0x1004::AB12345678::INSTR"));
  EXPECT_EQ(list->mark_Address(), "USB0::0x1A5B::0x1004::AB12345678::INSTR");
  EXPECT_TRUE(list->setProperty("lvw_now", QVariant::fromValue<short>(2)));
  EXPECT_EQ(list->lvw_now(), 2);
  list->setProperty("lvw_now", 40000);  // beyond 16 bits: refused, nothing wraps
  EXPECT_EQ(list->lvw_now(), 2);
}

TEST(DesignerPluginTest, AFormWithTheControlBuildsThroughUic) {
  QWidget form;
  Ui::CounterForm ui;
  ui.setupUi(&form);
  ASSERT_NE(ui.ctrList, nullptr);
  EXPECT_EQ(ui.ctrList->mark_Address(), "GPIB0::22::INSTR");  // set in the form

  // The host's calls through the meta-object, as a program that knows only the member names.
  bool added = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(ui.ctrList, "IDN", Q_RETURN_ARG(bool, added),
                                        Q_ARG(QString, "Zarnith,ZC4100,GP00000022,1.03"),
                                        Q_ARG(QString, "GPIB0::22::INSTR")));
  EXPECT_TRUE(added);
  short result = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(ui.ctrList, "selmark", Q_RETURN_ARG(short, result)));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ui.ctrList->property("lvw_now").toInt(), 1);
  auto* tree = ui.ctrList->findChild<QTreeWidget*>("lvwCtr");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->topLevelItem(0)->data(0, CTRList::kMarkRole).toInt(), 1);
}

}  // namespace
