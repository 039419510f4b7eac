/*
 * Loads Qt's Russian base catalogue into a translator parented to the application, and installs it
 * only if loading succeeds.
 */
#include "console/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace dln7w {

bool InstallQtRussianTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);  // lives as long as the application
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Installing does not transfer ownership; the parent still frees the translator.
    return QCoreApplication::installTranslator(translator);
}

}  // namespace dln7w
