/*
 * Turns a widget into a file drop target through an event filter owned by that widget. Drag enter
 * and drag move events are accepted only when the dragged data holds at least one local file URL.
 * A drop collects the local paths, skips other URLs and hands the list to the callback. Events the
 * filter does not take go on to the widget as usual.
 */
#include "ui/views/FileDrops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

class TFileDropFilter : public QObject
{
public:
    TFileDropFilter(QObject* parent, std::function<void(const std::vector<std::string>&)> dropped)
        : QObject(parent), FDropped(std::move(dropped))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both casts hold because Qt's drag enter and drag move events derive from QDropEvent.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (HasFiles(drag->mimeData())) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> files;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files.push_back(url.toLocalFile().toStdString());
            // A drop that carries only non-local URLs is not consumed, so the widget's own
            // handling still sees it.
            if (!files.empty()) {
                drop->acceptProposedAction();
                FDropped(files);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool HasFiles(const QMimeData* data)
    {
        if (!data || !data->hasUrls())
            return false;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                return true;
        return false;
    }

    std::function<void(const std::vector<std::string>&)> FDropped;
};

} // namespace

void AcceptFileDrops(QWidget* widget, std::function<void(const std::vector<std::string>& files)> dropped)
{
    // Without this flag the widget receives no drag events, and the filter would never fire.
    widget->setAcceptDrops(true);
    // Because the filter is parented to the widget, it is deleted along with the widget, together
    // with the callback it holds.
    widget->installEventFilter(new TFileDropFilter(widget, std::move(dropped)));
}
