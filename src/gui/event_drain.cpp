#include "gui/event_drain.h"

#include <QDebug>
#include <stdexcept>

#include "app/errors.h"

namespace pelora {

QString event_failure_text(const std::exception_ptr& failure) {
    QString detail = QStringLiteral("απρόβλεπτο σφάλμα");
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const AutomationError& error) {  // the error kinds that carry a Greek text
        detail = QString::fromUtf8(error.what());
    } catch (const CredentialStoreError& error) {
        detail = QString::fromUtf8(error.what());
    } catch (const LargeProfileDatabaseError& error) {
        detail = QString::fromUtf8(error.what());
    } catch (const ProfileBackupError& error) {
        detail = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        // Not meant for the user: kept for whoever reads the program's output.
        qWarning("event handling failed: %s", error.what());
    } catch (...) {
        qWarning("event handling failed with an unknown exception");
    }
    return QStringLiteral("Σφάλμα στο παράθυρο κατά την ενημέρωση μιας εργασίας (%1). Η εφαρμογή συνεχίζει.")
        .arg(detail);
}

}  // namespace pelora
