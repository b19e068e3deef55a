#pragma once

#include <QString>

// The parts of the control connection's reading that need no socket: assembling reply
// lines into replies, and reading the data port out of a passive-mode reply.
namespace ftpreply {

class Assembler
{
public:
    enum Result {
        Skipped, // a first line without a valid code; dropped
        Partial, // the reply goes on
        Complete // code() and text() hold the reply
    };

    // One line as read, with its line end.
    Result takeLine(const QString& line);

    // The three digits of the last complete (or current) reply.
    QString code() const { return m_code; }
    // Its text: the lines without their code prefixes, joined by CR LF, without a final CR LF.
    QString text() const { return m_text; }

private:
    QString m_code;
    QString m_text;
    bool m_inReply = false;
};

enum class Passive {
    None, // no address in the reply
    Bad,  // an address with numbers out of range
    Port  // the port is valid
};

// The data port a 227 (six numbers, each 0-255) or 229 ("(|||port|)") reply announces.
// The announced host of a 227 is not used: data connections go to the control peer.
Passive parsePassive(int code, const QString& text, quint16* port);

} // namespace ftpreply
