#pragma once

#include "platform/settings_store.h"
#include "printing/escpos.h"
#include "printing/receipt.h"

#include <QByteArray>
#include <QString>

class QWidget;

// Where this counter's bills go: the system print dialog (the default), or straight to a receipt
// printer on the network or on a device file.
namespace ReceiptPrinter {

constexpr int kDefaultPort = 9100;
// A print that has not reached the printer by then has failed.
constexpr int kTimeoutMs = 3000;
// How long a printer is given to answer the paper status before the bill is sent without it;
// printers that do not answer status requests still print.
constexpr int kStatusWaitMs = 500;

struct Settings {
    bool direct = false; // false: the system print dialog
    bool network = true; // false: a device file
    QString host;
    int port = kDefaultPort;
    QString device;
    int paperMm = 80; // 80 or 58
    bool cut = true;
    bool openDrawer = false;
    int drawerPin = 2; // 2 or 5
    int pulseOnMs = 25;
    int pulseOffMs = 250;

    EscPos::Options options() const;
    // "192.168.1.50:9100" or the device path, as the operator typed it.
    QString describe() const;
    bool operator==(const Settings &) const = default;
};

// The stored choice, or the defaults when none is stored or it cannot be read.
Settings load();
SettingsStore::Written save(const Settings &settings);

// Whether drawer pulse times (ms) can be sent: 2 to 510 ms each, in the command's 2 ms units.
bool pulseUsable(int onMs, int offMs);

// What is wrong with `settings` for a direct print, in the operator's words; empty when usable.
QString problem(const Settings &settings);

// Sends `bytes` to the printer `settings` name, on the calling thread, and returns once the last
// byte is handed over. Throws std::runtime_error with the reason: no answer within `timeoutMs`,
// a refused connection, paper out, a device path that is not a printer.
void send(const QByteArray &bytes, const Settings &settings, int timeoutMs = kTimeoutMs);

// As send, on a thread of its own; the window keeps painting meanwhile but takes no input, and
// the wait ends within the timeout whatever the printer does.
void sendAside(const QByteArray &bytes, const Settings &settings);

// Prints the bill the way this counter is set to. Through the dialog: true when printed, false
// when the operator cancelled. Direct: true when the printer has it. Throws std::runtime_error
// when it cannot be printed.
bool print(QWidget *parent, const Receipt::Data &data);

} // namespace ReceiptPrinter
