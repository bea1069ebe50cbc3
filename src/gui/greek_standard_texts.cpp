/*
 * Answers Qt's lookups of its own button and file dialog captions from a Greek table held in
 * memory. The install function puts one translator on the running application and marks the
 * application with a property, so a repeated call finds the mark and returns. From then on Qt asks
 * the translator with a context and a source text, which are joined into one key for the table. A
 * text that is not in the table is left to the other translators and finally to Qt's own wording.
 */
#include "gui/greek_standard_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <QVariant>

namespace pelora {
namespace {

class GreekStandardTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    // The base class calls itself empty while no translation file is loaded, as here.
    // installTranslator reports an empty translator as a failure and does not announce the
    // language change to the application.
    bool isEmpty() const override { return false; }

    // The disambiguation and the plural count are ignored: one source text in one context has one
    // Greek text.
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // The context "QPlatformTheme" and the source "&Yes" give the key "QPlatformTheme|&Yes".
        // The match is exact, so the ampersand, a colon and the case belong to the key, and the
        // same word in another context needs its own entry.
        const auto found = texts().constFind(QString::fromLatin1(context) + QLatin1Char('|') +
                                             QString::fromLatin1(source));
        // A null string tells Qt to look further. An empty but non-null one would count as the
        // translation and leave the caption blank.
        return found == texts().constEnd() ? QString() : *found;
    }

private:
    // Built at the first lookup and then shared. It is returned by reference, so that constFind
    // and constEnd in translate refer to the same table.
    static const QHash<QString, QString>& texts() {
        static const QHash<QString, QString> table = {
            // Standard buttons of message boxes and button boxes.
            {QStringLiteral("QPlatformTheme|OK"), QStringLiteral("OK")},
            {QStringLiteral("QPlatformTheme|&Yes"), QStringLiteral("Ναι")},
            {QStringLiteral("QPlatformTheme|&No"), QStringLiteral("Όχι")},
            {QStringLiteral("QPlatformTheme|Cancel"), QStringLiteral("Άκυρο")},
            {QStringLiteral("QPlatformTheme|Close"), QStringLiteral("Κλείσιμο")},
            {QStringLiteral("QPlatformTheme|Save"), QStringLiteral("Αποθήκευση")},
            {QStringLiteral("QPlatformTheme|Open"), QStringLiteral("Άνοιγμα")},
            {QStringLiteral("QPlatformTheme|Apply"), QStringLiteral("Εφαρμογή")},
            {QStringLiteral("QPlatformTheme|Help"), QStringLiteral("Βοήθεια")},
            {QStringLiteral("QPlatformTheme|Yes to &All"), QStringLiteral("Ναι σε όλα")},
            {QStringLiteral("QPlatformTheme|N&o to All"), QStringLiteral("Όχι σε όλα")},
            {QStringLiteral("QPlatformTheme|Abort"), QStringLiteral("Διακοπή")},
            {QStringLiteral("QPlatformTheme|Retry"), QStringLiteral("Επανάληψη")},
            {QStringLiteral("QPlatformTheme|Ignore"), QStringLiteral("Παράβλεψη")},
            {QStringLiteral("QPlatformTheme|Discard"), QStringLiteral("Απόρριψη")},
            {QStringLiteral("QPlatformTheme|Reset"), QStringLiteral("Επαναφορά")},
            {QStringLiteral("QPlatformTheme|Restore Defaults"), QStringLiteral("Επαναφορά προεπιλογών")},
            // Qt's own file dialog (the system's dialog is already in the user's language).
            {QStringLiteral("QFileDialog|Look in:"), QStringLiteral("Αναζήτηση σε:")},
            {QStringLiteral("QFileDialog|File &name:"), QStringLiteral("Όνομα αρχείου:")},
            {QStringLiteral("QFileDialog|Files of type:"), QStringLiteral("Τύπος αρχείων:")},
            {QStringLiteral("QFileDialog|&Open"), QStringLiteral("Άνοιγμα")},
            {QStringLiteral("QFileDialog|&Save"), QStringLiteral("Αποθήκευση")},
            {QStringLiteral("QFileDialog|&Choose"), QStringLiteral("Επιλογή")},
            {QStringLiteral("QFileDialog|Open"), QStringLiteral("Άνοιγμα")},
            {QStringLiteral("QFileDialog|Save As"), QStringLiteral("Αποθήκευση ως")},
            {QStringLiteral("QFileDialog|Back"), QStringLiteral("Πίσω")},
            {QStringLiteral("QFileDialog|Forward"), QStringLiteral("Εμπρός")},
            {QStringLiteral("QFileDialog|Parent Directory"), QStringLiteral("Γονικός φάκελος")},
            {QStringLiteral("QFileDialog|Create New Folder"), QStringLiteral("Νέος φάκελος")},
            {QStringLiteral("QFileDialog|List View"), QStringLiteral("Λίστα")},
            {QStringLiteral("QFileDialog|Detail View"), QStringLiteral("Λεπτομέρειες")},
            {QStringLiteral("QFileDialog|All Files (*)"), QStringLiteral("Όλα τα αρχεία (*)")},
        };
        return table;
    }
};

}  // namespace

void install_greek_standard_texts() {
    auto* application = QCoreApplication::instance();
    // Without an application object there is nothing to install on and no mark is set, so a call
    // made after its creation still works.
    if (application == nullptr || application->property("pelora_greek_texts").toBool()) return;
    // Owned by the application, so it lives exactly as long as the texts it serves.
    QCoreApplication::installTranslator(new GreekStandardTexts(application));
    application->setProperty("pelora_greek_texts", true);
}

}  // namespace pelora
