/*
 * Lets one local PDF be dropped on a window and hands its path to a callback. An event filter on
 * the window and its widgets passes the dragged data to dropped_pdf; a match is accepted and
 * consumed, and everything else goes on to normal event handling.
 */
#include "gui/pdf_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace pelora {

QString dropped_pdf(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return QString();
    const QString path = urls.front().toLocalFile();
    // Only the name is tested, not the content: "Form.PDF" passes, "form.pdf.txt" gives empty
    // text.
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : QString();
}

PdfDropTarget::PdfDropTarget(QWidget* window, std::function<void(const QString&)> chosen)
    : QObject(window), chosen_(std::move(chosen)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        child->setAcceptDrops(true);
        child->installEventFilter(this);
    }
}

bool PdfDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (dropped_pdf(drag->mimeData()).isEmpty()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = dropped_pdf(drop->mimeData());
            if (path.isEmpty()) break;
            drop->acceptProposedAction();
            chosen_(path);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelora
