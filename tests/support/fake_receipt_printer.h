#pragma once

// A receipt printer on loopback for tests: it takes connections on a port of its own, records
// every byte, answers the paper status request as told, and reads the bytes back as a page.
//
// The commands it knows (anything else is refused, so a malformed or unexpected command fails
// the test instead of passing unseen):
//   ESC @              initialise
//   ESC t 0            code page 437 (the only one it reads)
//   ESC a n            alignment: 0/48 left, 1/49 centre, 2/50 right
//   ESC E n            emphasis (bold): 0 off, 1 on
//   GS ! n             character size; only 0x00 and 0x01 (double height) are read
//   LF                 print the line and feed one line
//   ESC d n            print and feed n lines
//   GS v 0 m xL xH yL yH d...   raster image, m = 0, x bytes a row, y rows
//   GS V m             cut: m = 0/48 full, 1/49 partial; GS V 65/66 n: feed n, then cut
//   ESC p m t1 t2      drawer pulse: m = 0/48 pin 2, 1/49 pin 5; on t1 x 2 ms, off t2 x 2 ms
//   DLE EOT n          real-time status request, n = 1 to 4
//   0x20-0x7E, 0x80-0xFF   text, read in code page 437

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;

// What a stream of printer bytes prints.
struct PrintedPage {
    // Each printed line as it stands on the paper: alignment applied within the page's columns,
    // trailing blanks dropped. A picture line reads "[picture W x H]" (dots).
    QStringList lines;
    // Lines printed in bold, by index into `lines`.
    QList<int> boldLines;
    // The pictures, in order.
    QList<QImage> pictures;
    // Every command after the text, as read: "cut partial", "feed 4",
    // "pulse pin 2 on 26 ms off 250 ms", "status 4", "code page 437", "init".
    QStringList commands;
    // The first sequence refused, with its offset; empty when every byte was known.
    QString error;
    // Bytes at the end that begin a command not yet complete.
    bool incomplete = false;

    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// Reads `bytes` as a printer `columns` characters wide (12 dots each) prints them. A text line
// wider than the paper is refused: a real printer would break it at the edge.
PrintedPage readPrinterBytes(const QByteArray &bytes, int columns);

class FakeReceiptPrinter {
public:
    enum class Status {
        Ready,    // answers the paper status: paper present
        PaperOut, // answers the paper status: paper end
        Silent,   // never answers a status request (and prints all the same)
    };

    explicit FakeReceiptPrinter(int columns = 48);
    ~FakeReceiptPrinter();

    quint16 port() const { return m_port; }
    void setStatus(Status status);

    // Everything received so far, over every connection.
    QByteArray received() const;
    int connections() const;
    // What has been received so far from byte `from` on, read as a page.
    PrintedPage pageFrom(qsizetype from = 0) const { return readPrinterBytes(received().mid(from), m_columns); }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
    int m_columns;
};

// A printer that never answers: its port takes no connection (the queue of waiting connections
// is full), so a connect attempt hangs as it does for a printer that is switched off on the
// network. Linux only.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};
