// Start-up time of the program up to its first shown main window (offscreen), next to a bare
// Qt Widgets program that shows one window, alternating in the same run. Each child loads the
// test plugin "boxanswerer", which prints "shown" when the window appears and then closes it.
// Starts the program: run it inside a network namespace (bench/startup.sh does).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from starting the process to its "shown" line, or -1.
double timeToShown(const QString& program, const QString& lockFolder)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(BOXANSWERER_PLUGIN_PATH));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("boxanswerer"));
    env.insert(QStringLiteral("BOXANSWERER_ACTION"), QStringLiteral("close"));
    env.insert(QStringLiteral("TMPDIR"), lockFolder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), lockFolder + QStringLiteral("/config"));
    process.setProcessEnvironment(env);

    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    QByteArray output;
    double shown = -1;
    while (process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (output.contains("shown\n")) {
            shown = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(30000))
        process.kill();
    return shown;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir folder;

    std::vector<double> program;
    std::vector<double> bare;
    // One unmeasured start of each warms the page cache and the font cache.
    timeToShown(QStringLiteral(BARCODE_READER), folder.path());
    timeToShown(QStringLiteral(BARE_WINDOW), folder.path());
    for (int i = 0; i < runs; ++i) {
        const double p = timeToShown(QStringLiteral(BARCODE_READER), folder.path());
        const double b = timeToShown(QStringLiteral(BARE_WINDOW), folder.path());
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "a start did not show its window\n");
            return 1;
        }
        program.push_back(p);
        bare.push_back(b);
    }
    const double p = median(program);
    const double b = median(bare);
    std::printf("start-up to the first shown window (offscreen), median of %d runs\n", runs);
    std::printf("  barcode-reader : %8.1f ms\n", p);
    std::printf("  bare window    : %8.1f ms\n", b);
    std::printf("  ratio          : %8.2f\n", p / b);
    return 0;
}
