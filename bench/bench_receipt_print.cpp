// Prints a 100-line bill to a file printer at 1,200 dpi and reports the process's peak memory.
// The bill is painted onto the printer as text and lines, so memory must not grow with the
// printer's resolution; as a picture the same page would need the bitmap size reported beside it.
// Target: the print adds under 64 MiB to the peak.
#include "bench_support.h"
#include "printing/receipt.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    constexpr int kDpi = 1200;
    constexpr double kTargetMiB = 64;

    Receipt::Data data;
    data.businessName = QStringLiteral("Sunrise Canteen");
    data.location = QStringLiteral("12 MG Road, Bengaluru");
    data.invoiceNo = QStringLiteral("INV-1741163829123");
    data.dateText = QStringLiteral("05/03/2025 02:07 PM");
    for (int i = 1; i <= 100; ++i) {
        const QString name = i % 10 == 5 ? QStringLiteral("Special Paneer Butter Masala Thali with Jeera Rice %1").arg(i)
                                         : QStringLiteral("Item number %1").arg(i);
        data.lines.append({name, i % 4 + 1, 12.5 * i});
        data.total += 12.5 * i;
    }

    // Fonts registered and the layout warmed up before the baseline, so only the print counts.
    const QSizeF page = Receipt::pageSize(data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.pdf"));
    const double before = bench::peakRssMiB();

    double ms = 0;
    try {
        ms = bench::millis([&] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setResolution(kDpi);
            printer.setFullPage(true);
            Receipt::paint(printer, data);
        });
    } catch (const std::exception &error) {
        std::printf("printing failed: %s\n", error.what());
        return 1;
    }
    const double after = bench::peakRssMiB();
    const double grew = after - before;
    const double bitmapMiB = (page.width() / 72.0 * kDpi) * (page.height() / 72.0 * kDpi) * 4 / (1024.0 * 1024.0);
    std::printf("receipt print, 100 lines at %d dpi (page %.1f x %.1f pt, %lld bytes written) in %.1f ms: "
                "peak memory %.1f MiB, %.1f MiB added by the print (target < %.0f MiB; the page as a bitmap "
                "would be %.0f MiB)\n",
                kDpi, page.width(), page.height(), static_cast<long long>(QFileInfo(path).size()), ms, after, grew,
                kTargetMiB, bitmapMiB);
    return grew < kTargetMiB ? 0 : 1;
}
