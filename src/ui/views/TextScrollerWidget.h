#pragma once

#include "output/TextScroller.h"
#include "ui/platform/QtTextMetrics.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QMenu;
class TFindBar;

// Paints a TTextScroller and feeds it the mouse, the wheel and its vertical scroll bar. The
// model does the work (layout, scroll state, selection, links); this widget measures with the
// real fonts, paints rows bottom-up over the background, and puts a finished selection on the
// clipboard as plain text and as "IRC Formatted Text" with its codes.
class TTextScrollerWidget : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TTextScrollerWidget(TTextScroller* model, QWidget* parent = nullptr);
    ~TTextScrollerWidget() override;

    TTextScroller* Model() const { return FModel; }
    // Opened by the right button.
    void SetPopupMenu(QMenu* menu) { FPopup = menu; }
    // The clipboard format of a copy with formatting codes.
    static QString FormattedMimeType();
    // The metrics every output widget shares.
    static std::shared_ptr<TQtTextMetrics> SharedMetrics();
    // How long a paint asked for now waits: until a frame (16 ms) after the last paint, or
    // 40 ms when more than a page of new lines came since (a flood scrolling past unread).
    static int FrameDelayMs(qint64 sincePaint, uint32_t newLines, int pageRows);

    QSize sizeHint() const override;

    // The find bar under the text (Ctrl+F), made when first opened.
    void OpenFindBar();
    TFindBar* FindBar() const { return FFindBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    // Requests from the model are gathered and served once per frame, so a flood of lines
    // costs one paint and one scroll-bar update per frame, not one per line.
    void RequestFrame(bool repaint, bool scrollBar);
    void FrameDue();
    void SyncScrollBar();
    void ScrollBarAction(int action);
    void LoadBackground();
    void CopySelection(const std::string& plain, const std::string& formatted);
    void PaintBackground(QPainter& p, const QRect& area);
    void PaintRow(QPainter& p, const TTextScroller::TViewRow& view);
    QColor Resolve(uint32_t colour) const;
    void PlaceFindBar();
    // The text of the item being painted, as glyphs at their measured places when it allows.
    struct TItemText
    {
        QString Text;
        bool Plain = false;
        QGlyphRun Run;
        void Draw(QPainter& p, const QPointF& origin) const;
    };
    void PaintHits(QPainter& p, const TDrawLine& row, const TTextScroller::TRowItem& item, int x, int top,
                   const QPointF& origin, const TItemText& text);

    QPointer<TTextScroller> FModel;
    std::shared_ptr<TQtTextMetrics> FMetrics;
    QMenu* FPopup = nullptr;
    TFindBar* FFindBar = nullptr;
    QImage FBackground;
    QPixmap FTile;
    QPixmap FStretched;
    bool FSyncing = false;
    QTimer FFrame;
    QTimer FCalm;
    QElapsedTimer FSincePaint;
    uint32_t FPaintedEnd = 0; // the model's line sequence number after the newest line painted
    uint32_t LinesSincePaint() const;
    bool FRepaintDue = false;
    bool FScrollBarDue = false;
    bool FPressed = false;
    int FWheelRest = 0;
    std::vector<TTextScroller::TRowItem> FItems;
    std::vector<TCharStop> FStops;
    TItemText FText;
};
