#pragma once
// A PDF dragged from the file manager and dropped anywhere on the window is
// taken as the chosen PDF. Only one local file whose name ends in ".pdf" is
// accepted; anything else is left to the widget under the pointer (text into
// a field, for instance).
#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace pelora {

// The one local PDF file that `data` carries, or empty text.
QString dropped_pdf(const QMimeData* data);

class PdfDropTarget : public QObject {
    Q_OBJECT
public:
    // Watches `window` and every widget inside it at this moment.
    PdfDropTarget(QWidget* window, std::function<void(const QString&)> chosen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> chosen_;
};

}  // namespace pelora
