/*
 * Loads Qt's qtbase translation from Qt's own translations folder and installs it on the
 * application.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vx {

bool install_qt_translations(QCoreApplication& app, const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Parented to the app, so the translator lives as long as the app does.
    auto* translator = new QTranslator(&app);
    const bool chinese = locale.language() == QLocale::Chinese;
    // A Chinese locale is tried first. Any other locale, or a Chinese one with no file, falls back
    // to the China locale.
    if ((chinese &&
         translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) ||
        translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        app.installTranslator(translator);
        return true;
    }
    // Freed here because nothing loaded and it was never installed.
    delete translator;
    return false;
}

} // namespace vx
