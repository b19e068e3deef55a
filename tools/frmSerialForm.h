/*
 * Holds a raw pointer to each widget of the serial page; setupUi builds the widgets and
 * retranslateUi labels them. The frmSerial page owns one of these through its ui member and
 * reaches every widget through it, while the widgets themselves belong to their Qt parents.
 */
#pragma once

#include "tools/AutoSearchComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

class frmSerial;

namespace Ui {

class frmSerial
{
public:
    QGridLayout* gridLayout;
    QScrollArea* scrollArea_2;
    QWidget* scrollAreaWidgetContents;
    QGridLayout* gridLayout_3;
    QFrame* frame_5;
    QLabel* lblSerialPort;
    AutoSearchComboBox* cmbSerialPort;
    QLabel* lblBaudRate;
    QComboBox* cmbBaudRate;
    QLabel* lblStop;
    QComboBox* cmbStop;
    QLabel* lblData;
    QComboBox* cmbData;
    QLabel* lblCheck;
    QComboBox* cmbCheck;
    // Its text doubles as the port state: frmSerial treats tr("Open") as closed.
    QPushButton* btnSwitch;
    QTextEdit* txtMain;
    QFrame* frame_6;
    QGroupBox* groupBox_6;
    QCheckBox* chkSend;
    QCheckBox* chkRec;
    QGroupBox* groupBox_5;
    QCheckBox* chkTimSend;
    QLineEdit* txtSendMs;
    QLabel* lblMs;
    QPushButton* btnClear;
    QGroupBox* groupBox_2;
    QLabel* lblSend;
    QLabel* lblReceive;
    QGroupBox* groupBox_4;
    QPushButton* btnSend;
    QTextEdit* txtSend;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

} // namespace Ui
