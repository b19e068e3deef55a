/*
 * Sets up the tool dialog: a 64-pixel icon list on the left and a stacked widget with six pages,
 * added as serial, server and client pairs in the same order as kEntries. A list row's index is
 * therefore also its stack index. Choosing a row shows that page and runs the address search of a
 * TCP-server page only while that page is shown. Only the first page of each pair is shut down by
 * shutDownPages and retranslated by updateUI. reject also closes the second pages and stops both
 * searches.
 */
#include "tools/frmTool.h"

#include "tools/frmToolForm.h"
#include "view/widgets/ListWidgetItemEx.h"

#include <QCoreApplication>
#include <QDebug>

static void registerToolResources()
{
    // Kept in a free function at file scope because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(tools);
}

namespace {

const char* const kListStyle =
    "QListWidget {background-color: rgb(57, 57, 57)}  QListWidget::Item:hover{background-color:rgb(89, 189, 255);}   "
    "QListWidget::Item:selected{ background-color: rgb(255, 255, 255);}   "
    "QListWidget::Item:selected:active{background-color: rgb(255, 255, 255);}  ";

struct Entry
{
    const char* picture;
    const char* toolTip;
};

// Order must match the stack's pages; a null tooltip leaves that row without one, which here is
// each second page.
const Entry kEntries[6] = {
    {"serial", QT_TRANSLATE_NOOP("frmTool", "Serial Port Tool")},   {"serial2", nullptr},
    {"tcpServer", QT_TRANSLATE_NOOP("frmTool", "Tcp Server Tool")}, {"tcpServer2", nullptr},
    {"tcpClient", QT_TRANSLATE_NOOP("frmTool", "Tcp Client Tool")}, {"tcpClient2", nullptr},
};

} // namespace

namespace Ui {

void frmTool::setupUi(QDialog* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("frmTool"));
    window->resize(800, 600);
    window->setMinimumSize(600, 400);
    horizontalLayout = new QHBoxLayout(window);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    listWidget_tool = new ListWidgetEx(window);
    listWidget_tool->setObjectName(QStringLiteral("listWidget_tool"));
    listWidget_tool->setMaximumWidth(64);
    listWidget_tool->setFrameShape(QFrame::NoFrame);
    horizontalLayout->addWidget(listWidget_tool);
    stackedWidget_toolSelect = new QStackedWidget(window);
    stackedWidget_toolSelect->setObjectName(QStringLiteral("stackedWidget_toolSelect"));
    stackedWidget_toolSelect->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stack has stretch 0 but an expanding size policy, so it takes the width next to the
    // 64-pixel list.
    horizontalLayout->addWidget(stackedWidget_toolSelect, 0);

    page_serial = new ::frmSerial;
    page_serial->setObjectName(QStringLiteral("page_serial"));
    page_serial2 = new ::frmSerial;
    page_serial2->setObjectName(QStringLiteral("page_serial2"));
    page_tcpServer = new ::frmTcpServer;
    page_tcpServer->setObjectName(QStringLiteral("page_tcpServer"));
    page_tcpServer2 = new ::frmTcpServer;
    page_tcpServer2->setObjectName(QStringLiteral("page_tcpServer2"));
    page_tcpClient = new ::frmTcpClient;
    page_tcpClient->setObjectName(QStringLiteral("page_tcpClient"));
    page_tcpClient2 = new ::frmTcpClient;
    page_tcpClient2->setObjectName(QStringLiteral("page_tcpClient2"));
    for (QWidget* page : {static_cast<QWidget*>(page_serial), static_cast<QWidget*>(page_serial2),
                          static_cast<QWidget*>(page_tcpServer), static_cast<QWidget*>(page_tcpServer2),
                          static_cast<QWidget*>(page_tcpClient), static_cast<QWidget*>(page_tcpClient2)})
        stackedWidget_toolSelect->addWidget(page);

    retranslateUi(window);
    // The stack starts on index 5, the second TCP-client page.
    stackedWidget_toolSelect->setCurrentIndex(5);
    QMetaObject::connectSlotsByName(window);
}

void frmTool::retranslateUi(QDialog* window)
{
    window->setWindowTitle(QCoreApplication::translate("frmTool", "Tool"));
}

} // namespace Ui

frmTool::frmTool(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::frmTool)
{
    registerToolResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    ui->listWidget_tool->setStyleSheet(QLatin1String(kListStyle));
    // The list itself is the context, so the connection ends when the list is destroyed.
    connect(ui->listWidget_tool, &QListWidget::currentRowChanged, ui->listWidget_tool,
            [this](int row) { onToolRowChanged(row); });
    for (int i = 0; i < 6; ++i) {
        // For "serial" this gives ":/DeviceButton/serial_w.svg" and ":/DeviceButton/serial_r.svg".
        const QString base = QStringLiteral(":/DeviceButton/%1").arg(QLatin1String(kEntries[i].picture));
        m_entries[i] = new ListWidgetItemEx(ui->listWidget_tool);
        m_entries[i]->setIcons(QIcon(base + QStringLiteral("_w.svg")), QIcon(base + QStringLiteral("_r.svg")));
        if (kEntries[i].toolTip)
            m_entries[i]->setToolTip(tr(kEntries[i].toolTip));
    }
}

frmTool::~frmTool()
{
    qDebug() << "--frmTool";
    delete ui;
}

void frmTool::onToolRowChanged(int row)
{
    ui->stackedWidget_toolSelect->setCurrentIndex(row);
    // Row 2 is the first server page and row 3 the second; at most one address search runs, and
    // none while another page is shown.
    if (row == 2) {
        ui->page_tcpServer->startAddressSearch();
        ui->page_tcpServer2->stopAddressSearch();
    } else if (row == 3) {
        ui->page_tcpServer->stopAddressSearch();
        ui->page_tcpServer2->startAddressSearch();
    } else {
        ui->page_tcpServer->stopAddressSearch();
        ui->page_tcpServer2->stopAddressSearch();
    }
}

void frmTool::shutDownPages()
{
    // Only the first page of each pair is closed here.
    ui->page_serial->closePort();
    ui->page_tcpServer->stopListening();
    ui->page_tcpClient->disconnectFromServer();
}

void frmTool::reject()
{
    // A rejected window is never shown again, so nothing of it may stay open or running:
    // the second pages and the address searches go too.
    shutDownPages();
    // The second pages are left running by shutDownPages, so reject closes them itself.
    ui->page_serial2->closePort();
    ui->page_tcpServer2->stopListening();
    ui->page_tcpClient2->disconnectFromServer();
    ui->page_tcpServer->stopAddressSearch();
    ui->page_tcpServer2->stopAddressSearch();
    qDebug() << "reject";
    QDialog::reject();
}

void frmTool::updateUI()
{
    // Pages are shut down first because retranslation puts the Listen caption back to "Listen".
    shutDownPages();
    // Only the first pages are retranslated; the second ones keep their texts.
    ui->page_serial->updateUI();
    ui->page_tcpClient->updateUI();
    ui->page_tcpServer->updateUI();
    ui->retranslateUi(this);
}
