#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
class QTextEdit;

namespace Ui {

// The board of 256 byte buttons, 8 columns of 32 codes.
class FrmAsciiBoard
{
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    std::array<QPushButton*, 256> buttons{};
    std::array<QLabel*, 7> borders{};
};

// The output template's token buttons: code content, code type, code position, decode
// length and angle.
class FrmOutputType
{
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    std::array<QPushButton*, 5> buttons{};
};

} // namespace Ui

// Makes the byte and token pictures available (they live in a library of their own).
void InitTextPictures();

// The two pickers every composer shares, made once with `window` as their parent.
void CreatePickers(QWidget* window);

// The markup the pickers insert for a picture.
QString asciiImageMarkup(const QString& path);

// Inserts any byte into the composer it serves: printable ASCII as text, every other byte
// as the picture of its code. A click never closes the board.
class FrmAsciiBoard : public QDialog
{
    Q_OBJECT

public:
    explicit FrmAsciiBoard(QWidget* parent = nullptr);
    ~FrmAsciiBoard() override;

    QTextEdit* targetEdit = nullptr;
    Ui::FrmAsciiBoard* ui;

signals:
    void Signal_BtnAddText(bool isText, QString value, QString imgPath = QString());

protected:
    void changeEvent(QEvent* event) override;

private:
    void onButtonClicked(int code);
};

// Inserts output-template tokens as their pictures. The angle token has no button shown.
class FrmOutputType : public QDialog
{
    Q_OBJECT

public:
    explicit FrmOutputType(QWidget* parent = nullptr);
    ~FrmOutputType() override;

    QTextEdit* targetEdit = nullptr;
    Ui::FrmOutputType* ui;

signals:
    void Signal_BtnAddText(bool isText, QString value, QString imgPath = QString());

protected:
    void changeEvent(QEvent* event) override;

private:
    void onButtonClicked(int token);
};
