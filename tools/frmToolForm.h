/*
 * Holds the tool dialog's layout, icon list, page stack and six page pointers; setupUi in
 * frmTool.cpp fills them and adds the pages to the stack in declaration order.
 */
#pragma once

#include "tools/frmSerial.h"
#include "tools/frmTcpClient.h"
#include "tools/frmTcpServer.h"
#include "view/widgets/ListWidgetEx.h"

#include <QHBoxLayout>
#include <QStackedWidget>

namespace Ui {

class frmTool
{
public:
    QHBoxLayout* horizontalLayout;
    ListWidgetEx* listWidget_tool;
    QStackedWidget* stackedWidget_toolSelect;
    ::frmSerial* page_serial;
    ::frmSerial* page_serial2;
    ::frmTcpServer* page_tcpServer;
    ::frmTcpServer* page_tcpServer2;
    ::frmTcpClient* page_tcpClient;
    ::frmTcpClient* page_tcpClient2;

    void setupUi(QDialog* window);
    void retranslateUi(QDialog* window);
};

} // namespace Ui
