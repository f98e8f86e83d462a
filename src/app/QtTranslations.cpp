#include "app/QtTranslations.h"

#include "model/AppLanguage.h"
#include "model/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zb {

namespace {

void showQtTextsIn(QTranslator& japanese) {
    QCoreApplication::removeTranslator(&japanese);
    if (L10n::english()) return;
    // Read on the first need; when the file is missing, Qt's English texts stay.
    if (japanese.isEmpty() &&
        !japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(&japanese);
}

} // namespace

void followLanguageInQtTexts(QObject& owner) {
    // Its destructor takes it out of the application's translators.
    auto* japanese = new QTranslator(&owner);
    showQtTextsIn(*japanese);
    QObject::connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, japanese,
                     [japanese] { showQtTextsIn(*japanese); });
}

} // namespace zb
