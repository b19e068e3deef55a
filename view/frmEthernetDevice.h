#pragma once

#include <QWidget>

#include <memory>

class AutoSearchTcpComboBox;
class ControlIPAddress;
class QCloseEvent;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The manual search: a reader's address typed by hand, the PC interface to search from,
// and the button that starts the search. Its address list refreshes only while shown
// through showWindow.
class frmEthernetDevice : public QWidget
{
    Q_OBJECT

public:
    // The form's widgets, named as in the designer form.
    struct Form
    {
        QGroupBox* groupBox_ethParamSetup;
        QGridLayout* gridLayout_5;
        QLabel* label_10;
        ControlIPAddress* directConnect_ipAddr;
        QLabel* label_11;
        QLineEdit* directConnect_ipPort;
        QLabel* label_12;
        AutoSearchTcpComboBox* cboxListenIP;
        QPushButton* btn_connectSingleEthernetDevice;
    };

    explicit frmEthernetDevice(QWidget* parent = nullptr);
    ~frmEthernetDevice() override;

    void showWindow();
    void hideWindow();

    Form* form() const { return m_form.get(); }

public slots:
    void updateUI();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Form> m_form;
};
