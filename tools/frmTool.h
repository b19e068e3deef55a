#pragma once

#include <QDialog>

class ListWidgetItemEx;

namespace Ui {
class frmTool;
}

// The tool window: two serial, two TCP-server and two TCP-client terminal pages, picked from
// an icon list on the left.
class frmTool : public QDialog
{
    Q_OBJECT

public:
    explicit frmTool(QWidget* parent = nullptr);
    ~frmTool() override;

    void reject() override;

    Ui::frmTool* form() const { return ui; }

public slots:
    void updateUI();

private:
    void onToolRowChanged(int row);
    void shutDownPages();

    Ui::frmTool* ui;
    ListWidgetItemEx* m_entries[6] = {};
};
