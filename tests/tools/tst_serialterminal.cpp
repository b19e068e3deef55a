/*
 * Qt Test suite for the serial terminal page, run over a pseudo-terminal pair: the page opens one
 * end and the test holds the other end as a QSerialPort peer. Before each test, init builds the
 * pair, limits the page's port list to the pair's two names and opens the peer on the b side;
 * cleanup takes them down again. Each test builds its own page and opens it through openPage. It
 * then checks what reaches the peer, the byte counters and labels, and the log lines and their
 * colours, read through the shared terminal test helpers. Hang-up tests drop the peer and kill the
 * pair so the page's far end vanishes under it.
 */
#include "TerminalTestUtil.h"

#include "MessageBoxAnswerer.h"
#include "tools/AutoSearchComboBox.h"
#include "tools/TerminalLog.h"
#include "tools/frmSerial.h"
#include "tools/frmSerialForm.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>
#include "Slack.h"

#include <cerrno>

using terminaltest::lineColour;
using terminaltest::logLines;
using terminaltest::PtyPair;

// Fixture whose pair and peer are rebuilt for every test function, so no test sees bytes or a
// hang-up left by another.
class SerialTerminalTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithDefaults();
    void burstWithinAWindowIsOneLine();
    void sendsTextOnlyThroughAnOpenPort();
    void sendsHexPairs();
    void sentBytesFollowTheSendBoxAndTheHexBox();
    void zeroByteEndsTheShownText();
    void cycleBelowTwentyMillisecondsIsRefused();
    void vanishedFarEndClosesThePortOnce();
    void hungUpFarEndClosesThePortWithOneLine();
    void hangUpAfterASendIsNamedNotByAStaleError_data();
    void hangUpAfterASendIsNamedNotByAStaleError();
    void burstGatheredBeforeAHangUpIsShownBeforeIt();
    void closeAfterTheFarEndWentShowsNoBox();
    void refusedHexTextIsToldAndNotSent_data();
    void refusedHexTextIsToldAndNotSent();
    void leftPressKeepsTheChoiceAndOtherButtonsNothing();
    void linesOfOneClassShareTheSelfClear();

private:
    // Clicks the page's switch button and reports success only when the port is open and the
    // button has turned to "Close"; callers wrap it in QVERIFY.
    bool openPage(frmSerial& page);

    // m_pty owns the pseudo-terminal pair; m_peer is the far end, opened on its b side.
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<QSerialPort> m_peer;
};

void SerialTerminalTest::init()
{
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->ready);
    // Never the machine's own ports: only this test's pair is listed.
    const QStringList names{m_pty->a, m_pty->b};
    // The lambda holds its own copy of the list, so it stays valid after init returns.
    AutoSearchComboBox::setPortSource([names] { return names; });
    // The peer takes b, so the page's first listed port, a, is the free end; startsWithDefaults
    // relies on that choice.
    m_peer = std::make_unique<QSerialPort>(m_pty->b);
    QVERIFY(m_peer->open(QIODevice::ReadWrite));
}

void SerialTerminalTest::cleanup()
{
    // The peer is closed first, while the device it has open still exists.
    m_peer.reset();
    m_pty.reset();
}

bool SerialTerminalTest::openPage(frmSerial& page)
{
    page.form()->btnSwitch->click();
    return page.port()->isOpen() && page.form()->btnSwitch->text() == "Close";
}

void SerialTerminalTest::startsWithDefaults()
{
    // The page starts at 115200 baud, 8 data bits, 1 stop bit and no parity on port a. Opening
    // applies each of these to the QSerialPort and locks the settings; a second click closes the
    // port and unlocks them.
    frmSerial page;
    Ui::frmSerial* ui = page.form();
    QCOMPARE(ui->cmbSerialPort->currentText(), m_pty->a);
    QCOMPARE(ui->cmbBaudRate->currentText(), QString("115200"));
    QCOMPARE(ui->cmbStop->currentText(), QString("1"));
    QCOMPARE(ui->cmbData->currentText(), QString("8"));
    QCOMPARE(ui->cmbCheck->currentText(), QString("NONE"));
    QVERIFY(openPage(page));
    QCOMPARE(page.port()->baudRate(), 115200);
    QCOMPARE(page.port()->dataBits(), QSerialPort::Data8);
    QCOMPARE(page.port()->stopBits(), QSerialPort::OneStop);
    QCOMPARE(page.port()->parity(), QSerialPort::NoParity);
    QVERIFY(!ui->cmbBaudRate->isEnabled());
    ui->btnSwitch->click();
    QVERIFY(!page.port()->isOpen());
    QCOMPARE(ui->btnSwitch->text(), QString("Open"));
    QVERIFY(ui->cmbBaudRate->isEnabled());
}

void SerialTerminalTest::burstWithinAWindowIsOneLine()
{
    frmSerial page;
    QVERIFY(openPage(page));
    // The page takes in each chunk on its own, and no event is served in between: the window
    // the first chunk opens cannot end before the last is in, however slow the machine.
    for (const char* chunk : {"ab", "cd", "ef"}) {
        m_peer->write(chunk);
        m_peer->flush();
        QVERIFY(page.port()->waitForReadyRead(test::waitMs(5000)));
    }
    // Three 2-byte chunks inside one window give a single line, "abcdef", and RX:6.
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Receive: abcdef"));
    QCOMPARE(page.form()->lblReceive->text(), QString("RX:6"));
    // Received lines are red; sent lines are darkgreen (see sendsTextOnlyThroughAnOpenPort).
    QCOMPARE(lineColour(page.form()->txtMain, 0), QColor("red"));

    // A chunk after the window has closed starts a second line, and the total goes from 6 to 8
    // bytes.
    m_peer->write("gh");
    m_peer->flush();
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);
    QCOMPARE(page.receivedBytes(), 8);
}

void SerialTerminalTest::sendsTextOnlyThroughAnOpenPort()
{
    frmSerial page;
    page.form()->txtSend->setPlainText("hello");
    // With the port still closed the click sends nothing, so the count stays 0.
    page.form()->btnSend->click();
    QCOMPARE(page.sentBytes(), 0);

    QVERIFY(openPage(page));
    page.form()->btnSend->click();
    QCOMPARE(page.form()->lblSend->text(), QString("TX:5"));
    QByteArray arrived;
    // QTRY_COMPARE re-evaluates its expression on every retry, so += gathers the bytes as they
    // arrive in pieces until all five are in.
    QTRY_COMPARE(arrived += m_peer->readAll(), QByteArray("hello"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: hello"));
    QCOMPARE(lineColour(page.form()->txtMain, 0), QColor("darkgreen"));
}

void SerialTerminalTest::sendsHexPairs()
{
    frmSerial page;
    QVERIFY(openPage(page));
    page.form()->chkSend->setChecked(true);
    page.form()->txtSend->setPlainText("0a 1b");
    page.form()->btnSend->click();
    QByteArray arrived;
    QTRY_COMPARE(arrived += m_peer->readAll(), QByteArray("\x0a\x1b"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    // Hex pairs go out as bytes and are logged in upper case, each followed by a blank.
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: 0A 1B "));

    // Junk after a good pair sends nothing at all.
    page.form()->txtSend->setPlainText("01 02 0g 04");
    page.form()->btnSend->click();
    // The count is still the 2 bytes of the first send: no byte of "01 02 0g 04" went out.
    QCOMPARE(page.sentBytes(), 2);
}

void SerialTerminalTest::sentBytesFollowTheSendBoxAndTheHexBox()
{
    // The same text sent again, then edited, then sent with the hex box switched: each send
    // is what the two boxes say at that moment.
    frmSerial page;
    QVERIFY(openPage(page));
    QTextEdit* box = page.form()->txtSend;
    // Clicks Send and collects from the peer until at least the expected size has arrived (5 s at
    // most); extra bytes make the exact comparison fail.
    const auto send = [&](const QByteArray& expected) {
        page.form()->btnSend->click();
        QByteArray arrived;
        return QTest::qWaitFor([&] { return (arrived += m_peer->readAll()).size() >= expected.size(); },
                               test::waitMs(5000))
               && arrived == expected;
    };
    page.form()->chkSend->setChecked(true);
    box->setPlainText("41 42");
    QVERIFY(send("AB"));
    QVERIFY(send("AB"));
    box->moveCursor(QTextCursor::End);
    // Appends a third pair at the end of the box, so the next hex send is three bytes.
    box->insertPlainText(" 43");
    QVERIFY(send("ABC"));
    page.form()->chkSend->setChecked(false);
    // With hex off, the eight characters "41 42 43" go out as text.
    QVERIFY(send("41 42 43"));
    page.form()->chkSend->setChecked(true);
    QVERIFY(send("ABC"));
    // Pushes every waiting line into the view before the lines are read.
    page.findChild<TerminalLog*>()->flush();
    QStringList shown;
    for (const QString& line : logLines(page.form()->txtMain))
        shown << line.section("Send: ", 1);
    QCOMPARE(shown, QStringList({"41 42 ", "41 42 ", "41 42 43 ", "41 42 43", "41 42 43 "}));
    // 2 + 2 + 3 + 8 + 3 = 18 bytes over the five sends.
    QCOMPARE(page.sentBytes(), 2 + 2 + 3 + 8 + 3);
}

void SerialTerminalTest::zeroByteEndsTheShownText()
{
    frmSerial page;
    QVERIFY(openPage(page));
    // Three bytes with a zero in the middle: the log shows only "a", but all 3 bytes are counted.
    m_peer->write(QByteArray("a\0b", 3));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Receive: a"));
    QCOMPARE(page.receivedBytes(), 3);
}

void SerialTerminalTest::cycleBelowTwentyMillisecondsIsRefused()
{
    frmSerial page;
    QVERIFY(openPage(page));
    page.form()->txtSend->setPlainText("x");
    // 19 ms, one below the 20 ms floor.
    page.form()->txtSendMs->setText("19");
    {
        // The answerer records the boxes shown while it lives; the block ends it before the checks
        // that follow.
        test::MessageBoxAnswerer answerer;
        page.show();
        QTest::mouseClick(page.form()->chkTimSend, Qt::LeftButton, {},
                          QPoint(5, page.form()->chkTimSend->height() / 2));
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QString("error"));
        QCOMPARE(answerer.boxes[0].text, QString("The minimum interval of timed sending is 20ms\r\n"));
    }
    // After the refusal the box is unchecked, the interval stays editable and nothing has been
    // sent.
    QVERIFY(!page.form()->chkTimSend->isChecked());
    QVERIFY(page.form()->txtSendMs->isEnabled());
    QCOMPARE(page.sentBytes(), 0);

    page.form()->txtSendMs->setText("20");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(page.form()->chkTimSend, Qt::LeftButton, {}, QPoint(5, page.form()->chkTimSend->height() / 2));
    QVERIFY(!page.form()->txtSendMs->isEnabled());
    QTRY_VERIFY(page.sentBytes() >= 5);
    // Five sends 20 ms apart take at least 100 ms; 95 leaves 5 ms of leeway.
    QVERIFY(clock.elapsed() >= 5 * 20 - 5);
    // Unchecking stops timed sending and unlocks the interval again.
    page.form()->chkTimSend->setChecked(false);
    QVERIFY(page.form()->txtSendMs->isEnabled());
}

void SerialTerminalTest::vanishedFarEndClosesThePortOnce()
{
    frmSerial page;
    QVERIFY(openPage(page));
    page.form()->txtSend->setPlainText("x");
    page.form()->txtSendMs->setText("20");
    page.form()->chkTimSend->setChecked(true);
    QTRY_VERIFY(page.sentBytes() > 0);
    m_peer.reset();
    // The far end goes while the timer is still sending.
    m_pty->kill();
    QTRY_VERIFY(!page.port()->isOpen());
    QCOMPARE(page.form()->btnSwitch->text(), QString("Open"));
    QVERIFY(page.form()->cmbSerialPort->isEnabled());
    const qint64 sent = page.sentBytes();
    QTest::qWait(100);
    // The count is unchanged 100 ms after the close, so the timer no longer sends.
    QCOMPARE(page.sentBytes(), sent);
    page.form()->chkTimSend->setChecked(false);
    QTRY_VERIFY(!logLines(page.form()->txtMain).isEmpty());
    // Sent lines may be logged, but exactly one Receive line appears: the report of the hang-up.
    QCOMPARE(logLines(page.form()->txtMain).filter("Receive:").size(), 1);
}

void SerialTerminalTest::hungUpFarEndClosesThePortWithOneLine()
{
    // Nothing is sent: only the reads see the far end go (each gives no bytes).
    frmSerial page;
    QVERIFY(openPage(page));
    m_peer.reset();
    m_pty->kill();
    QTRY_VERIFY(!page.port()->isOpen());
    QCOMPARE(page.form()->btnSwitch->text(), QString("Open"));
    QVERIFY(page.form()->cmbSerialPort->isEnabled());
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Receive: The far end of the port hung up"));
    QCOMPARE(lineColour(page.form()->txtMain, 0), QColor("red"));

    // The closed port reports nothing more.
    QSignalSpy errors(page.port(), &QSerialPort::errorOccurred);
    QTest::qWait(200);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(logLines(page.form()->txtMain).size(), 1);
}

void SerialTerminalTest::hangUpAfterASendIsNamedNotByAStaleError_data()
{
    // What the last failed system call before the port sees the hang-up left behind (in the
    // program, a read of the window system's socket that would block, say). The read at the
    // hang-up gives no bytes and sets no error of its own, so the port words its report with
    // this one, and a would-block or input/output error makes that report a resource error.
    QTest::addColumn<int>("lastSystemError");
    QTest::newRow("would block") << EAGAIN;
    QTest::newRow("input/output") << EIO;
}

void SerialTerminalTest::hangUpAfterASendIsNamedNotByAStaleError()
{
    QFETCH(int, lastSystemError);
    frmSerial page;
    QVERIFY(openPage(page));
    page.form()->txtSend->setPlainText("hello");
    page.form()->btnSend->click();
    QByteArray arrived;
    QTRY_COMPARE(arrived += m_peer->readAll(), QByteArray("hello"));
    // Registers the error enum so QSignalSpy can store errorOccurred's argument in a QVariant.
    qRegisterMetaType<QSerialPort::SerialPortError>();
    QSignalSpy errors(page.port(), &QSerialPort::errorOccurred);
    m_peer.reset();
    m_pty->kill();
    // Set right after the kill: the value the port finds left behind when its read at the hang-up
    // fails.
    errno = lastSystemError;
    QTRY_VERIFY(!page.port()->isOpen());
    QCOMPARE(page.form()->btnSwitch->text(), QString("Open"));
    // The port reported just a resource error, as in the program (clearing it reports none).
    QList<QSerialPort::SerialPortError> reported;
    // Reports of NoError, from the error being cleared, are skipped; exactly one ResourceError
    // must remain.
    for (const QList<QVariant>& report : qAsConst(errors)) {
        if (report.at(0).value<QSerialPort::SerialPortError>() != QSerialPort::NoError)
            reported.append(report.at(0).value<QSerialPort::SerialPortError>());
    }
    QCOMPARE(reported, QList<QSerialPort::SerialPortError>{QSerialPort::ResourceError});
    // The send comes first and the hang-up second, in red.
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: hello"));
    QVERIFY2(logLines(page.form()->txtMain).at(1).endsWith("Receive: The far end of the port hung up"),
             qPrintable(logLines(page.form()->txtMain).at(1)));
    QCOMPARE(lineColour(page.form()->txtMain, 1), QColor("red"));
}

void SerialTerminalTest::burstGatheredBeforeAHangUpIsShownBeforeIt()
{
    // The far end goes while its last line waits in the page's window. The page must have read
    // the line by then: a hung-up line drops what is still unread.
    frmSerial page;
    QVERIFY(openPage(page));
    // The spy waits until the page's port has seen the data, so the far end goes only after the
    // data was there to read.
    QSignalSpy received(page.port(), &QIODevice::readyRead);
    m_peer->write("S00027 last\r\n");
    QVERIFY(m_peer->flush());
    QVERIFY(received.wait(test::waitMs(5000)));
    m_peer.reset();
    m_pty->kill();
    QTRY_VERIFY(!page.port()->isOpen());
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);
    QVERIFY2(logLines(page.form()->txtMain).at(0).endsWith("Receive: S00027 last"),
             qPrintable(logLines(page.form()->txtMain).at(0)));
    QVERIFY(logLines(page.form()->txtMain).at(1).endsWith("Receive: The far end of the port hung up"));
}

void SerialTerminalTest::closeAfterTheFarEndWentShowsNoBox()
{
    frmSerial page;
    QVERIFY(openPage(page));
    // Strict mode, with Ok as the answer; the test expects no box to be shown at all.
    test::MessageBoxAnswerer answerer(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    m_peer.reset();
    m_pty->kill();
    // Before the page has seen the hang-up: the click only closes.
    page.form()->btnSwitch->click();
    QVERIFY(!page.port()->isOpen());
    QCOMPARE(page.form()->btnSwitch->text(), QString("Open"));
    QVERIFY(answerer.boxes.isEmpty());
    QTest::qWait(100);
    // Even 100 ms later, the hang-up that the user's close got ahead of leaves no log line and no
    // box.
    QVERIFY(logLines(page.form()->txtMain).isEmpty());
    QVERIFY(answerer.boxes.isEmpty());
}

void SerialTerminalTest::refusedHexTextIsToldAndNotSent_data()
{
    // Each shared row gives a hex text the page must refuse and the message it must log.
    terminaltest::addRefusedHexRows();
}

void SerialTerminalTest::refusedHexTextIsToldAndNotSent()
{
    QFETCH(QString, text);
    QFETCH(QString, told);
    frmSerial page;
    QVERIFY(openPage(page));
    page.form()->chkSend->setChecked(true);
    page.form()->txtSend->setPlainText(text);
    page.form()->btnSend->click();
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    // The part after "] " drops the time stamp, leaving "Send: " plus the refusal message.
    QCOMPARE(logLines(page.form()->txtMain).at(0).section("] ", 1), "Send: " + told);
    QCOMPARE(lineColour(page.form()->txtMain, 0), QColor("red"));
    QCOMPARE(page.sentBytes(), 0);
    QCOMPARE(page.form()->lblSend->text(), QString("TX:0"));
    // Each press tells again.
    page.form()->btnSend->click();
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);

    // The first bytes the far end sees are those of the next good text.
    page.form()->txtSend->setPlainText("7e");
    page.form()->btnSend->click();
    QByteArray arrived;
    QTRY_COMPARE(arrived += m_peer->readAll(), QByteArray("\x7e"));
}

void SerialTerminalTest::leftPressKeepsTheChoiceAndOtherButtonsNothing()
{
    frmSerial page;
    AutoSearchComboBox* box = page.form()->cmbSerialPort;
    // Index 1 is the pair's b end.
    box->setCurrentIndex(1);
    box->show();
    // A left press opens the popup and leaves the choice on b.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->currentText(), m_pty->b);
    box->hidePopup();

    const QStringList more{m_pty->a, m_pty->b, "/nonexistent/ttyX"};
    // The port source now lists three names. A right press leaves the list at 2; the next left
    // press reloads it to 3 and keeps b chosen.
    AutoSearchComboBox::setPortSource([more] { return more; });
    QTest::mouseClick(box, Qt::RightButton);
    QCOMPARE(box->count(), 2);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentText(), m_pty->b);
    box->hidePopup();
}

void SerialTerminalTest::linesOfOneClassShareTheSelfClear()
{
    frmSerial first;
    frmSerial second;
    // Pages of one class share one line count: 99999 lines here and one more on the second page.
    first.append(0, QString(), true);
    for (int i = 0; i < 99999; ++i)
        first.append(0, "a\r\nb");
    second.append(1, "<b>x</b>");
    // Clearing the first page leaves the second page's own line in place.
    first.form()->btnClear->click();
    QTRY_COMPARE(logLines(second.form()->txtMain).size(), 1);
    QVERIFY(logLines(second.form()->txtMain).at(0).endsWith("Receive: <b>x</b>"));

    // The next line of either page first empties that page's log only.
    second.append(0, "next");
    QTRY_COMPARE(logLines(second.form()->txtMain).size(), 1);
    QVERIFY(logLines(second.form()->txtMain).at(0).endsWith("Send: next"));
    // Line breaks are removed from a logged line: "a\r\nb" shows as "ab".
    first.append(0, "a\r\nb");
    QTRY_COMPARE(logLines(first.form()->txtMain).size(), 1);
    QVERIFY(logLines(first.form()->txtMain).at(0).endsWith("Send: ab"));
    // The second page keeps its one line after the first page emptied its own log.
    QCOMPARE(logLines(second.form()->txtMain).size(), 1);
}

QTEST_MAIN(SerialTerminalTest)
#include "tst_serialterminal.moc"
