#include "app/ChineseTranslation.h"
#include "app/ProgramFlow.h"
#include "app/ProgramIcon.h"
#include "app/Startup.h"
#include "storage/AppState.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStandardPaths>

namespace {

// Chinese text needs a CJK font; prefer one that is known to cover GBK where it is installed.
void preferCjkFont() {
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    if (!QFontDatabase::families().contains(cjk))
        return;
    QFont font = QApplication::font();
    font.setFamilies({cjk, font.family()});
    QApplication::setFont(font);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta记账本"));
    preferCjkFont();
    // Without the translation the standard buttons read in English; nothing else depends on it.
    ChineseTranslation::install();
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("orvinta"));

    AppState state;
    state.setRunDir(Startup::chooseRunDir(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvinta")));
    if (!Startup::dataWritable(state.runDir)) {
        Messages::error(nullptr, Startup::kDataNotWritableMessage.arg(QDir::toNativeSeparators(state.dataDir)));
        return 1;
    }

    ProgramFlow flow(state);
    if (!flow.start())
        return 0;
    return app.exec();
}
