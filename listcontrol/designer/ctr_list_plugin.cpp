#include "ctr_list_plugin.h"

#include <QIcon>

#include "ctr_list.h"
#include "row_marks.h"

QString CTRListPlugin::name() const {
  return QStringLiteral("CTRList");
}

QString CTRListPlugin::group() const {
  return QStringLiteral("ZC4100 Counter");
}

QString CTRListPlugin::toolTip() const {
  return QStringLiteral("Identified instruments, with Connect and Disconnect");
}

QString CTRListPlugin::whatsThis() const {
  return QStringLiteral(
      "Lists the instruments the program identified (IDN) and lets the user connect one; the "
      "program reads the connected address from mark_Address.");
}

QString CTRListPlugin::includeFile() const {
  return QStringLiteral("ctr_list.h");
}

QIcon CTRListPlugin::icon() const {
  return QIcon(zc::listcontrol::DrawRowMark(zc::listcontrol::kConnectedMark));
}

QWidget* CTRListPlugin::createWidget(QWidget* parent) {
  return new CTRList(parent);
}

QString CTRListPlugin::domXml() const {
  return QStringLiteral(
      "<ui language=\"c++\">\n"
      " <widget class=\"CTRList\" name=\"ctrList\"/>\n"
      "</ui>\n");
}
