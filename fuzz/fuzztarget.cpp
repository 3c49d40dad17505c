// One libFuzzer target; FUZZ_TARGET names the reader (see fuzzdrivers.h).
#include "fuzzdrivers.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#define FUZZ_STR2(x) #x
#define FUZZ_STR(x) FUZZ_STR2(x)

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts and images need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // The readers warn about what they skip; a fuzzer would drown in it.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!fuzzdrivers::run(QStringLiteral(FUZZ_STR(FUZZ_TARGET)), input))
        std::abort();
    return 0;
}
