// Time to build the PDF of a 10-line bill (target: under 50 ms). Prints median, p95 and worst.
#include "printing/receipt.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    // An already-set platform is kept; otherwise the offscreen one lets the bench run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A count of zero, a negative count or unparsable text (atoi gives 0) becomes 1, so ms is
    // never empty when at() indexes it.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    Receipt::Data data;
    data.businessName = QStringLiteral("Sunrise Canteen");
    data.location = QStringLiteral("12 MG Road, Bengaluru");
    data.invoiceNo = QStringLiteral("INV-1741163829123");
    data.dateText = QStringLiteral("05/03/2025 02:07 PM");
    for (int i = 1; i <= 10; ++i) {
        const QString name = i == 5 ? QStringLiteral("Special Paneer Butter Masala Thali with Jeera Rice")
                                    : QStringLiteral("Item number %1").arg(i);
        data.lines.append({name, i, 12.5 * i});
        // The total is the sum of 12.5 × i for i = 1 to 10, which comes to 687.5.
        data.total += 12.5 * i;
    }

    // The first build registers the fonts; it is reported on its own.
    QElapsedTimer timer;
    timer.start();
    qsizetype bytes = Receipt::buildPdf(data).size();
    const double first = timer.nsecsElapsed() / 1e6;

    std::vector<double> ms;
    ms.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        timer.restart();
        bytes = Receipt::buildPdf(data).size();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Nearest rank with rounding: with 200 runs, p95 reads index round(0.95 × 199) = 189, and min
    // keeps the index within the vector.
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * (ms.size() - 1) + 0.5))]; };
    std::printf("receipt PDF, 10 lines (%lld bytes), %d runs: first %.2f ms, median %.2f ms, p95 %.2f ms, "
                "max %.2f ms (target < 50 ms)\n",
                static_cast<long long>(bytes), iterations, first, at(0.5), at(0.95), ms.back());
    // Exit status 1 when the median misses 50 ms, so a script can treat it as a failure.
    return at(0.5) < 50 ? 0 : 1;
}
