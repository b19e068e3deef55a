/*
 * Builds two fixed-size picker dialogs whose buttons insert content into a text composer through
 * Signal_BtnAddText. One is a board with a button for each byte value; the other holds
 * output-template tokens. Each dialog's Ui class lays out the buttons in setupUi and sets the
 * translated texts in retranslateUi, which changeEvent calls again on a language change.
 * CreatePickers stores one of each on the shared TaskManager and clears the pointer when a dialog
 * is destroyed. A click emits the character of a code and, unless it is a printable ASCII board
 * key, the markup of an SVG picture named after the code in lowercase hex.
 */
#include "view/task/FrmPickers.h"

#include "model/TaskManager.h"
#include "view/task/TaskWidgetSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kBoardButtonStyle = QStringLiteral(
    "QPushButton{ \n\tborder: none;\n\tbackground:transparent;\n}\nQPushButton:hover {\n\nbackground:lightgreen;\n}\n"
    "QPushButton:pressed {\n\nbackground:gray;\n}");
const QString kTokenButtonStyle = QStringLiteral(
    "QPushButton{ \n\tborder: none;\n\tbackground:lightblue;\n}\nQPushButton:hover {\n\nbackground:lightgreen;\n}\n"
    "QPushButton:pressed {\n\nbackground:gray;\n}");
const QString kFormFamily = QStringLiteral("Times New Roman");

QString lowerHex(int code)
{
    // Two-digit lowercase hex, zero-padded: 10 gives "0a" and 255 gives "ff".
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
}

void setUpDialog(QDialog* dialog, const QString& name, int width, int height)
{
    // A name set earlier is kept; only an unnamed dialog gets `name`.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(name);
    dialog->resize(width, height);
    // Equal minimum and maximum sizes fix the dialog at width by height.
    dialog->setMinimumSize(width, height);
    dialog->setMaximumSize(width, height);
    QFont font;
    font.setFamily(kFormFamily);
    dialog->setFont(font);
    dialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
}

QPushButton* formButton(QDialog* dialog, int index, const QRect& geometry, int pointSize, bool bold,
                        const QString& style)
{
    auto* button = new QPushButton(dialog);
    // Object names use the index in uppercase hex; index 10 gives pushButton_0A.
    button->setObjectName(QStringLiteral("pushButton_") + lowerHex(index).toUpper());
    button->setGeometry(geometry);
    QFont font;
    font.setFamily(kFormFamily);
    font.setPointSize(pointSize);
    if (bold) {
        font.setBold(true);
        font.setWeight(75);
    }
    button->setFont(font);
    button->setStyleSheet(style);
    button->setIconSize(QSize(80, 80));
    button->setFlat(true);
    return button;
}

// What the dialogs share beyond their forms: no help button, the settings font.
void finishPicker(QDialog* dialog)
{
    // Clears only the context-help hint and keeps the other window flags.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // This runs after setupUi, so the settings font replaces the form font that setUpDialog set.
    dialog->setFont(view::SettingsFont());
}

} // namespace

void InitTextPictures()
{
    Q_INIT_RESOURCE(textpictures);
}

void CreatePickers(QWidget* window)
{
    model::TaskManager* tasks = model::TaskManager::Instance();
    if (!tasks->asciiBoard) {
        tasks->asciiBoard = new FrmAsciiBoard(window);
        // Clearing the pointer on destruction makes a later call create a fresh dialog instead of
        // reusing a dangling pointer.
        QObject::connect(tasks->asciiBoard, &QObject::destroyed, [tasks] { tasks->asciiBoard = nullptr; });
    }
    if (!tasks->outputTypePicker) {
        tasks->outputTypePicker = new FrmOutputType(window);
        QObject::connect(tasks->outputTypePicker, &QObject::destroyed, [tasks] { tasks->outputTypePicker = nullptr; });
    }
}

QString asciiImageMarkup(const QString& path)
{
    return QStringLiteral("<img src = '%1'  height = 16 />").arg(path);
}

namespace Ui {

void FrmAsciiBoard::setupUi(QDialog* dialog)
{
    setUpDialog(dialog, QStringLiteral("FrmAsciiBoard"), 680, 510);
    for (int code = 0; code < 256; ++code) {
        // Codes fill columns of 32, at column code/32 and row code%32; code 65 lands in column 2,
        // row 1, at x 170, y 25.
        QPushButton* button = formButton(dialog, code, QRect(10 + 80 * (code / 32), 10 + 15 * (code % 32), 80, 15), 9,
                                         false, kBoardButtonStyle);
        button->setIcon(QIcon(QStringLiteral(":/asciiButton/asciiButton/%1.svg").arg(lowerHex(code))));
        buttons[size_t(code)] = button;
    }
    for (int i = 0; i < 7; ++i) {
        auto* border = new QLabel(dialog);
        border->setObjectName(i == 0 ? QStringLiteral("label") : QStringLiteral("label_%1").arg(i + 1));
        // Seven 1-pixel vertical lines separate the eight 80-pixel columns, at x 90, 170 and so on
        // up to 570.
        border->setGeometry(QRect(90 + 80 * i, 0, 1, 611));
        border->setStyleSheet(QStringLiteral("border:1px solid #55aaff;"));
        borders[size_t(i)] = border;
    }
    retranslateUi(dialog);
}

void FrmAsciiBoard::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("FrmAsciiBoard", "Ascii"));
    // Button labels stay empty; each button's icon carries the picture of its code.
    for (QPushButton* button : buttons)
        button->setText(QString());
    for (QLabel* border : borders)
        border->setText(QString());
}

void FrmOutputType::setupUi(QDialog* dialog)
{
    setUpDialog(dialog, QStringLiteral("FrmOutputType"), 520, 120);
    // Three token buttons go on the first row and two on the second.
    const QPoint places[] = {{10, 20}, {180, 20}, {350, 20}, {10, 70}, {180, 70}};
    for (int i = 0; i < 5; ++i)
        buttons[size_t(i)] = formButton(dialog, i, QRect(places[i], QSize(151, 31)), 13, true, kTokenButtonStyle);
    buttons[4]->setEnabled(true);
    retranslateUi(dialog);
}

void FrmOutputType::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("FrmOutputType", "Type"));
    buttons[0]->setText(QCoreApplication::translate("FrmOutputType", "code_content"));
    buttons[1]->setText(QCoreApplication::translate("FrmOutputType", "code_type"));
    buttons[2]->setText(QCoreApplication::translate("FrmOutputType", "code_pos"));
    buttons[3]->setText(QCoreApplication::translate("FrmOutputType", "decode_length"));
    buttons[4]->setText(QCoreApplication::translate("FrmOutputType", "angle"));
}

} // namespace Ui

FrmAsciiBoard::FrmAsciiBoard(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FrmAsciiBoard)
{
    ui->setupUi(this);
    for (int code = 0; code < 256; ++code)
        connect(ui->buttons[size_t(code)], &QPushButton::clicked, this, [this, code] { onButtonClicked(code); });
    finishPicker(this);
}

FrmAsciiBoard::~FrmAsciiBoard()
{
    delete ui;
}

void FrmAsciiBoard::changeEvent(QEvent* event)
{
    // A language change reapplies the translated title and texts.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void FrmAsciiBoard::onButtonClicked(int code)
{
    const QString character = QString(QChar(ushort(code)));
    // 0x21 to 0x7E, printable ASCII without the space, goes in as text. Space, control codes and
    // 0x7F to 0xFF go in as a picture; 0x20 gives :/img/ascii/20.svg.
    if (code >= 0x21 && code <= 0x7E)
        emit Signal_BtnAddText(true, character, QString());
    else
        emit Signal_BtnAddText(false, character,
                               asciiImageMarkup(QStringLiteral(":/img/ascii/%1.svg").arg(lowerHex(code))));
}

FrmOutputType::FrmOutputType(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FrmOutputType)
{
    ui->setupUi(this);
    for (int token = 0; token < 5; ++token)
        connect(ui->buttons[size_t(token)], &QPushButton::clicked, this, [this, token] { onButtonClicked(token); });
    // The angle button, enabled in setupUi, is hidden here, so it cannot be clicked.
    ui->buttons[4]->hide();
    finishPicker(this);
}

FrmOutputType::~FrmOutputType()
{
    delete ui;
}

void FrmOutputType::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void FrmOutputType::onButtonClicked(int token)
{
    // Tokens map to codes 0x31 to 0x35; token 2 gives 0x33, the character '3' and the picture
    // :/img/outputtype/33.svg.
    const int code = 0x31 + token;
    emit Signal_BtnAddText(false, QString(QChar(ushort(code))),
                           asciiImageMarkup(QStringLiteral(":/img/outputtype/%1.svg").arg(lowerHex(code))));
}
