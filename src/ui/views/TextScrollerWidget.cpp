/*
 * Draws a TTextScroller model in a Qt scroll area. The model holds the lines, layout, scroll
 * position and selection; this widget paints the model's rows, forwards mouse, wheel and
 * scroll-bar input to it, and mirrors its position in the vertical scroll bar. Model signals do
 * not paint directly: RequestFrame gathers repaint and scroll-bar work, and a single-shot frame
 * timer flushes it at most every 16 ms, or every 40 ms during a flood. While the view lives, rows
 * are laid out lazily, and a calm timer completes the layout once painting stops.
 */
#include "ui/views/TextScrollerWidget.h"

#include "output/DisplayText.h"
#include "settings/IniFile.h"
#include "ui/platform/Colours.h"
#include "ui/platform/NickColours.h"
#include "ui/views/FindBar.h"
#include "ui/views/GlyphBadge.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

// The shortest time between two paints of one output, and between two paints of a flood that
// replaces the whole page in between: text that scrolls past unread is drawn 25 times a second.
constexpr qint64 kFrameMs = 16;
constexpr qint64 kFloodFrameMs = 40;
// A flood's older lines get their rows (and the scroll bar its range) once no frame has been
// painted for this long.
constexpr int kCalmMs = 300;

// Each modifier and held button sets its own bit, so Shift with the left button held gives ssShift
// | ssLeft.
int ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    int shift = 0;
    if (mods & Qt::ShiftModifier)
        shift |= TTextScroller::ssShift;
    if (mods & Qt::AltModifier)
        shift |= TTextScroller::ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= TTextScroller::ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= TTextScroller::ssLeft;
    if (buttons & Qt::RightButton)
        shift |= TTextScroller::ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= TTextScroller::ssMiddle;
    return shift;
}

// Width of the first `bytes` bytes of a text from its character stops.
int PrefixWidth(const std::vector<TCharStop>& stops, size_t bytes)
{
    // The stops are read in order, and the result is the Width of the last stop whose End is
    // within the count. With stops {End 1, Width 7} and {End 3, Width 15}, 2 bytes give 7, because
    // a count inside a character rounds down to that character's left edge. A count of 0 gives 0.
    int width = 0;
    for (const TCharStop& s : stops) {
        if (s.End > bytes)
            break;
        width = s.Width;
    }
    return width;
}

} // namespace

TTextScrollerWidget::TTextScrollerWidget(TTextScroller* model, QWidget* parent)
    : QAbstractScrollArea(parent), FModel(model), FMetrics(SharedMetrics())
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(40);
    setFocusPolicy(Qt::ClickFocus);
    // Mouse tracking sends moves without a button to MouseMove, so the cursor can change over
    // links.
    viewport()->setMouseTracking(true);
    // Opaque painting holds because PaintBackground fills every exposed rectangle before the rows
    // are drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);

    FFrame.setSingleShot(true);
    // The precise timer type keeps frames near their 16 or 40 ms spacing.
    FFrame.setTimerType(Qt::PreciseTimer);
    connect(&FFrame, &QTimer::timeout, this, &TTextScrollerWidget::FrameDue);
    FCalm.setSingleShot(true);
    connect(&FCalm, &QTimer::timeout, this, [this] {
        // The calm timer completes the layout only if it is still incomplete, then widens the
        // scroll bar's range to the rows it added.
        if (FModel && FModel->LayoutIncomplete()) {
            FModel->CompleteLayout();
            SyncScrollBar();
        }
    });
    FSincePaint.start();
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TTextScrollerWidget::ScrollBarAction);
    // A repaint request and a scroll change share one frame; each sets only its own flag.
    connect(model, &TTextScroller::RepaintRequested, this, [this] { RequestFrame(true, false); });
    connect(model, &TTextScroller::ScrollChanged, this, [this] { RequestFrame(false, true); });
    connect(model, &TTextScroller::SelectionCopied, this, &TTextScrollerWidget::CopySelection);
    connect(model, &TTextScroller::BackgroundChanged, this, &TTextScrollerWidget::LoadBackground);

    // Lazy rows are set before the metrics and client size, so the model measures with the same
    // metrics that painting uses.
    model->LazyRows = true;
    model->SetMetrics(FMetrics);
    model->SetClientSize(viewport()->width(), viewport()->height());
    // Also where the output has the focus; the window views add the same key for the whole
    // window (the input line has it most of the time).
    auto* find = new QShortcut(QKeySequence::Find, this, this, &TTextScrollerWidget::OpenFindBar, Qt::WidgetShortcut);
    find->setObjectName(QStringLiteral("FindShortcut"));
    LoadBackground();
    SyncScrollBar();
}

TTextScrollerWidget::~TTextScrollerWidget()
{
    // An output can outlive its view: without one, every line gets its rows as before.
    if (FModel) {
        // Disconnecting first keeps signals that the model raises during CompleteLayout from
        // reaching this widget while it is being destroyed.
        disconnect(FModel, nullptr, this, nullptr);
        FModel->CompleteLayout();
        FModel->LazyRows = false;
    }
}

std::shared_ptr<TQtTextMetrics> TTextScrollerWidget::SharedMetrics()
{
    // Every output shares one metrics object, created on the first call.
    static const std::shared_ptr<TQtTextMetrics> metrics = std::make_shared<TQtTextMetrics>();
    return metrics;
}

QString TTextScrollerWidget::FormattedMimeType()
{
#ifdef Q_OS_WIN
    // On Windows the format name uses Qt's Windows MIME form, so the clipboard carries a native
    // format called "IRC Formatted Text".
    return QStringLiteral("application/x-qt-windows-mime;value=\"IRC Formatted Text\"");
#else
    return QStringLiteral("IRC Formatted Text");
#endif
}

QSize TTextScrollerWidget::sizeHint() const
{
    return {480, 320};
}

QColor TTextScrollerWidget::Resolve(uint32_t colour) const
{
    return ResolveColour(colour, palette());
}

// ------------------------------------------------------------------------------------------------
// Painting. Qt draws widgets through its own back buffer, so the rows are painted straight
// onto the viewport without flicker; nothing is erased first.

int TTextScrollerWidget::FrameDelayMs(qint64 sincePaint, uint32_t newLines, int pageRows)
{
    // More new lines than a page's rows selects the flood frame. A page of at most 0 rows counts
    // as 1. With 30 rows, 45 new lines and 10 ms since the last paint, the wait is 40 - 10 = 30
    // ms. With 5 lines it is 16 - 10 = 6 ms. Past 16 ms it clamps to 0.
    const qint64 frame = newLines > uint32_t(std::max(pageRows, 1)) ? kFloodFrameMs : kFrameMs;
    return int(std::clamp<qint64>(frame - sincePaint, 0, frame));
}

uint32_t TTextScrollerWidget::LinesSincePaint() const
{
    // Only lines the view follows ask for paints; scrolled back, none arrive in view.
    if (!FModel || !FModel->AtBottom())
        return 0;
    // FPaintedEnd is the sequence number after the last line stored at the last paint, so the
    // difference counts the lines appended since then. Unsigned arithmetic keeps the count right
    // if the sequence numbers wrap.
    return FModel->FirstSeq() + uint32_t(FModel->StoredCount()) - FPaintedEnd;
}

void TTextScrollerWidget::RequestFrame(bool repaint, bool scrollBar)
{
    // The flags accumulate, and the timer starts only when idle, so any number of signals within
    // one frame lead to a single paint.
    FRepaintDue = FRepaintDue || repaint;
    FScrollBarDue = FScrollBarDue || scrollBar;
    if (!FFrame.isActive())
        FFrame.start(FrameDelayMs(FSincePaint.elapsed(), LinesSincePaint(), FModel ? FModel->PageRows() : 1));
}

void TTextScrollerWidget::FrameDue()
{
    // More lines came since the frame was asked for: a flood waits for its own frame.
    if (FRepaintDue && FModel) {
        // A non-zero wait means lines arrived after the frame was requested and the delay now
        // comes out longer, for example because the count passed a page and switched to the 40 ms
        // flood frame. The frame is postponed and the flags stay set.
        if (const int wait = FrameDelayMs(FSincePaint.elapsed(), LinesSincePaint(), FModel->PageRows())) {
            FFrame.start(wait);
            return;
        }
    }
    // The scroll bar is brought up to date even when no repaint is due.
    if (FScrollBarDue)
        SyncScrollBar();
    if (FRepaintDue) {
        FRepaintDue = false;
        viewport()->update();
    }
}

void TTextScrollerWidget::paintEvent(QPaintEvent* event)
{
    // Paint pacing is measured from the start of each paint.
    FSincePaint.restart();
    QPainter p(viewport());
    PaintBackground(p, event->rect());
    if (!FModel)
        return;
    // The stored end is recorded here, so LinesSincePaint counts only lines that this paint did
    // not include.
    FPaintedEnd = FModel->FirstSeq() + uint32_t(FModel->StoredCount());
    // BeginPaint supplies the page's rows; only those that cross the exposed rectangle are drawn.
    for (const TTextScroller::TViewRow& row : FModel->BeginPaint())
        if (row.Bottom > event->rect().top() && row.Top <= event->rect().bottom())
            PaintRow(p, row);
    // Page steps move by the rows that fitted this time.
    if (FScrollBarDue || verticalScrollBar()->pageStep() != FModel->PageRows())
        SyncScrollBar();
    // Each paint restarts the calm timer, so the deferred layout runs 300 ms after the last
    // painted frame.
    if (FModel->LayoutIncomplete())
        FCalm.start(kCalmMs);
}

void TTextScrollerWidget::PaintBackground(QPainter& p, const QRect& area)
{
    const auto style = FModel ? FModel->BackgroundStyle() : TTextScroller::bsNoBitmap;
    if (!FBackground.isNull() && style == TTextScroller::bsStretched) {
        // The scaled copy is cached and rebuilt only when the viewport's size changes.
        if (FStretched.size() != viewport()->size())
            FStretched = QPixmap::fromImage(
                FBackground.scaled(viewport()->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(area, FStretched, area);
    } else if (!FBackground.isNull() && style == TTextScroller::bsTiled) {
        // The tiles keep their grid at the top-left corner whatever part is repainted.
        p.drawTiledPixmap(area, FTile, area.topLeft());
    } else {
        // Without an image, or with a style that is neither stretched nor tiled, the area is
        // filled with the model's colour, or with the system window colour when there is no model.
        p.fillRect(area, Resolve(FModel ? FModel->Color() : clSysWindow));
    }
}

void TTextScrollerWidget::PaintRow(QPainter& p, const TTextScroller::TViewRow& view)
{
    TTextScroller& model = *FModel;
    const TDrawLine& row = model.Row(size_t(view.Index));
    // Rows of zero height draw nothing, not even a timestamp.
    if (row.Height == 0)
        return;
    if (model.TimeStamps()) {
        const TFontDesc& font = model.Font();
        // The timestamp uses the model's font with only the lowest three bits of its style, at the
        // left margin on the row's baseline.
        TQtTextMetrics::TFace& face = FMetrics->Face(font, font.Style & 7);
        p.setFont(face.Font);
        p.setPen(Resolve(model.TimestampColor()));
        FText.Text = OutputText(face.Encoding, model.StampText(row));
        FText.Plain = FMetrics->PlainGlyphs(face, FText.Text, FText.Run);
        FText.Draw(p, QPointF(TTextScroller::LeftMargin, view.Top + face.Ascent));
    }

    const TTextScroller::TRowSelection sel = model.SelectionOf(view.Index);
    const QColor selBack = Resolve(model.SelColor());
    const QColor selText = Resolve(model.SelFontColor());
    // FItems is reused across rows to avoid a new vector for each one.
    model.RowItems(size_t(view.Index), FItems);
    // The speaker of a chat line in the nick's colour; the own lines keep their slot where the
    // scheme gives them one of their own (the default writes both in the window text colour).
    uint32_t nickFrom = 0;
    uint32_t nickTo = 0;
    QColor nickColour;
    // Nicks are coloured only on the first row of a line, never on its wrapped continuation rows.
    if (model.NickColours && !row.IsContinued() && !FItems.empty()) {
        const TRawLine& line = model.LineOf(row);
        // A line is the user's own when its first part is in clMyText and the scheme gives that
        // slot a colour different from clOutputFg.
        const bool own = line.PartCount() > 0 && line.Part(0).Fg == ColourOf(clMyText) &&
                         ColourOf(clMyText) != ColourOf(clOutputFg);
        if (line.Glyph() <= 1 && line.PartCount() > 0 && !own) {
            const std::string_view nick = SpeakerOf(line.Text());
            // In the default scheme the user's lines share the text colour with everyone's:
            // known by the nick, they keep it.
            if (!nick.empty() && !(model.OwnNick && SameTextAscii(nick, model.OwnNick()))) {
                // The nick is a view into the line's text, so these are byte offsets in the line;
                // the items' LineOffset values are in the same units.
                nickFrom = uint32_t(nick.data() - line.Text().data());
                nickTo = nickFrom + uint32_t(nick.size());
                nickColour = TNickColours::For(Resolve(model.Color())).Of(nick);
            }
        }
    }
    int x = model.TextIndent();
    for (const TTextScroller::TRowItem& item : FItems) {
        const TPart& part = *item.Part;
        if (item.Glyph > 0) {
            QImage badge = GlyphBadge::Image(item.Glyph, Resolve(part.Fg));
            // The badge is centred vertically on the row and drawn one pixel short of its full
            // height. Under a selection, the area behind it is filled and its pixels are inverted.
            const int top = view.Bottom - row.Height / 2 - GlyphBadge::Height / 2;
            const QRect shown(0, 0, GlyphBadge::Width, GlyphBadge::Height - 1);
            if (sel.Valid && x + GlyphBadge::Width > sel.From && x < sel.To) {
                p.fillRect(QRect(QPoint(x, top), shown.size()), selBack);
                badge.invertPixels();
            }
            p.drawImage(QPoint(x, top), badge, shown);
            x += model.GlyphAdvance();
        }
        if (item.Text.empty())
            continue;
        const TFontDesc& font = model.FontOf(TTextScroller::TFontRef(part.FontRef));
        TQtTextMetrics::TFace& face = FMetrics->Face(font, part.Style);
        FText.Text = OutputText(face.Encoding, item.Text);
        FText.Plain = FMetrics->PlainGlyphs(face, FText.Text, FText.Run);
        const QPointF origin(x, view.Top + face.Ascent);
        // A part's background is filled only where it differs from the output's colour, which lets
        // the image or fill show through elsewhere.
        if (part.Bg != model.Color())
            p.fillRect(QRect(x, view.Top, item.Width, row.Height), Resolve(part.Bg));
        p.setFont(face.Font);
        p.setPen(Resolve(part.Fg));
        const uint32_t itemEnd = item.LineOffset + uint32_t(item.Text.size());
        // The nick's byte range overlaps this item, so only the overlap is drawn in the nick's
        // colour.
        if (nickColour.isValid() && nickFrom < itemEnd && nickTo > item.LineOffset) {
            // Drawn whole twice, each clipped to its side of the nick, so the letters keep
            // their places.
            FMetrics->CharStops(font, part.Style, item.Text, FStops);
            // Clamping to the item keeps a nick that spans items correct. With LineOffset 10, a
            // nick at 12..17 and 20 bytes of text, the nick is drawn from PrefixWidth(2) to
            // PrefixWidth(7).
            const int from = x + PrefixWidth(FStops, std::max(nickFrom, item.LineOffset) - item.LineOffset);
            const int to = x + PrefixWidth(FStops, std::min(nickTo, itemEnd) - item.LineOffset);
            QRegion rest(x, view.Top, item.Width, row.Height);
            const QRect nickArea(from, view.Top, to - from, row.Height);
            p.save();
            p.setClipRegion(rest.subtracted(nickArea));
            FText.Draw(p, origin);
            p.setClipRect(nickArea);
            p.setPen(nickColour);
            FText.Draw(p, origin);
            p.restore();
        } else {
            FText.Draw(p, origin);
        }
        PaintHits(p, row, item, x, view.Top, origin, FText);

        size_t b;
        size_t e;
        // ItemSelection gives the selected byte range b..e within this item's text, or false when
        // the item has no selected part.
        if (model.ItemSelection(item, x, sel, b, e)) {
            int from = x;
            int to = x + item.Width;
            // A fully selected item takes its width as is and skips measuring character stops.
            if (b > 0 || e < item.Text.size()) {
                FMetrics->CharStops(font, part.Style, item.Text, FStops);
                from = x + PrefixWidth(FStops, b);
                to = x + PrefixWidth(FStops, e);
            }
            p.save();
            // The clip keeps both the fill and the text in the selection colour inside the
            // selected bytes, over the text already drawn.
            p.setClipRect(QRect(from, view.Top, to - from, row.Height));
            p.fillRect(QRect(from, view.Top, to - from, row.Height), selBack);
            p.setPen(selText);
            FText.Draw(p, origin);
            p.restore();
        }
        x += item.Width;
    }
}

// The find bar's matches: a marker behind the text, the current match in a stronger one.
void TTextScrollerWidget::PaintHits(QPainter& p, const TDrawLine& row, const TTextScroller::TRowItem& item, int x,
                                    int top, const QPointF& origin, const TItemText& text)
{
    // Character stops are measured at most once per item, and only when a match covers part of it.
    bool measured = false;
    FModel->ForEachHit(row, item, [&](uint32_t b, uint32_t e, bool current) {
        int from = x;
        int to = x + item.Width;
        if (b > 0 || e < item.Text.size()) {
            if (!measured)
                FMetrics->CharStops(FModel->FontOf(TTextScroller::TFontRef(item.Part->FontRef)), item.Part->Style,
                                    item.Text, FStops);
            measured = true;
            from = x + PrefixWidth(FStops, b);
            to = x + PrefixWidth(FStops, e);
        }
        const QRect area(from, top, to - from, row.Height);
        p.save();
        p.setClipRect(area);
        // The current match gets a stronger orange, the others a light yellow, and text over
        // either is black.
        p.fillRect(area, current ? QColor(255, 150, 40) : QColor(255, 232, 110));
        p.setPen(Qt::black);
        text.Draw(p, origin);
        p.restore();
    });
}

void TTextScrollerWidget::TItemText::Draw(QPainter& p, const QPointF& origin) const
{
    // Plain text is drawn from the prepared glyph run; otherwise QPainter shapes the text itself.
    if (Plain)
        p.drawGlyphRun(origin, Run);
    else
        p.drawText(origin, Text);
}

void TTextScrollerWidget::OpenFindBar()
{
    if (!FModel)
        return;
    // The bar is created on first use. When it closes, the margin is removed and focus returns to
    // the output.
    if (!FFindBar) {
        FFindBar = new TFindBar(FModel, this);
        connect(FFindBar, &TFindBar::Closed, this, [this] {
            PlaceFindBar();
            setFocus(Qt::OtherFocusReason);
        });
    }
    FFindBar->Open();
    PlaceFindBar();
}

// The bar sits in a margin under the viewport, so the text above it stays whole.
void TTextScrollerWidget::PlaceFindBar()
{
    // A hidden bar gives a height of 0, which removes the bottom margin.
    const int height = FFindBar && FFindBar->isVisibleTo(this) ? FFindBar->sizeHint().height() : 0;
    setViewportMargins(0, 0, 0, height);
    if (height) {
        const QRect vp = viewport()->geometry();
        // The bar goes into the margin just below the viewport, at the same width.
        FFindBar->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), height);
        FFindBar->raise();
    }
    // The margin changes the viewport's height, so the model gets the new client size.
    if (FModel)
        FModel->SetClientSize(viewport()->width(), viewport()->height());
}

// ------------------------------------------------------------------------------------------------
// Scrolling

void TTextScrollerWidget::SyncScrollBar()
{
    if (!FModel)
        return;
    // While FSyncing is set, ScrollBarAction ignores actions, so resetting the bar never scrolls
    // the model.
    FSyncing = true;
    FScrollBarDue = false;
    QScrollBar* bar = verticalScrollBar();
    // The range starts where the oldest row reaches the top edge: no blank page above it.
    const int first = FModel->FirstBottomRow();
    // Values are row numbers, and the bar's value is the bottom row on screen. With FirstBottomRow
    // 20 and LastRow 500, the bar runs from 20 to 500.
    bar->setRange(first, FModel->LastRow());
    bar->setPageStep(FModel->PageRows());
    bar->setSingleStep(1);
    bar->setValue(FModel->BottomRow());
    // When all rows fit on one page (last equals first), the bar is disabled.
    bar->setEnabled(FModel->LastRow() > first);
    FSyncing = false;
}

void TTextScrollerWidget::ScrollBarAction(int action)
{
    if (FSyncing || !FModel)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Scrolling during a flood gives the older lines their rows: the range grows with them.
    const bool rangeGrows = FModel->LayoutIncomplete();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        FModel->Scroll(TTextScroller::srLineDown);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        FModel->Scroll(TTextScroller::srLineUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        FModel->Scroll(TTextScroller::srPageDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        FModel->Scroll(TTextScroller::srPageUp);
        break;
    case QAbstractSlider::SliderToMinimum:
        FModel->Scroll(TTextScroller::srTop);
        break;
    case QAbstractSlider::SliderToMaximum:
        FModel->Scroll(TTextScroller::srBottom);
        break;
    case QAbstractSlider::SliderMove:
        // The thumb passes its row position, which the model treats as the wanted bottom row.
        FModel->Scroll(TTextScroller::srThumb, bar->sliderPosition());
        break;
    default:
        // Any other action leaves the model and the bar as they are.
        return;
    }
    // The model decides (it refuses to scroll during a selection); the bar shows its answer.
    if (rangeGrows)
        SyncScrollBar();
    else
        bar->setSliderPosition(FModel->BottomRow());
}

void TTextScrollerWidget::scrollContentsBy(int, int)
{
    // The model already moved its rows, so the widget ignores the pixel deltas and just repaints.
    viewport()->update();
}

void TTextScrollerWidget::wheelEvent(QWheelEvent* event)
{
    if (!FModel)
        return;
    // Fine-grained wheels and touchpads send small steps: a row step per notch of 120.
    FWheelRest += event->angleDelta().y();
    // Partial deltas add up across events. Three touchpad events of 40 make one step. A delta of
    // 250 makes two steps and keeps 10. The sign is kept for the reverse direction.
    while (FWheelRest >= 120 || FWheelRest <= -120) {
        const int step = FWheelRest > 0 ? 120 : -120;
        FModel->Wheel(step, QApplication::wheelScrollLines());
        FWheelRest -= step;
    }
    event->accept();
}

void TTextScrollerWidget::resizeEvent(QResizeEvent* event)
{
    // The base class runs first so the viewport's geometry is already updated.
    QAbstractScrollArea::resizeEvent(event);
    if (FFindBar)
        PlaceFindBar();
    if (FModel)
        FModel->SetClientSize(viewport()->width(), viewport()->height());
    SyncScrollBar();
}

void TTextScrollerWidget::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void TTextScrollerWidget::LoadBackground()
{
    // A single border gives a sunken styled frame; any other border style gives none.
    if (FModel && FModel->BorderStyle() == TTextScroller::bsSingle) {
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
    } else {
        setFrameShape(QFrame::NoFrame);
    }
    // All three images are reset first. A failed or empty load leaves them null, and painting
    // falls back to a plain fill.
    FBackground = QImage();
    FTile = QPixmap();
    FStretched = QPixmap();
    if (FModel && !FModel->Background().empty()) {
        QImageReader reader(QString::fromStdString(FModel->Background()));
        // The image format is chosen from the file's contents, not its extension.
        reader.setDecideFormatFromContent(true);
        FBackground = reader.read();
        if (!FBackground.isNull())
            FTile = QPixmap::fromImage(FBackground);
    }
    viewport()->update();
}

// ------------------------------------------------------------------------------------------------
// Mouse

void TTextScrollerWidget::mousePressEvent(QMouseEvent* event)
{
    if (!FModel)
        return;
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // FPressed lets a release whose press went elsewhere be ignored.
        FPressed = true;
        FModel->MouseDown(pos.x(), pos.y(), ShiftOf(event->modifiers(), event->buttons()));
    } else if (event->button() == Qt::RightButton) {
        FModel->RightButtonDown(pos.x(), pos.y());
    }
}

void TTextScrollerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!FModel)
        return;
    const QPoint pos = event->position().toPoint();
    FModel->MouseMove(pos.x(), pos.y(), event->buttons() & Qt::LeftButton,
                      ShiftOf(event->modifiers(), event->buttons()));
    // The pointing hand appears only over a link, and only while no selection is in progress.
    viewport()->setCursor(FModel->OverLink() && !FModel->Selecting() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TTextScrollerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FModel || event->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    const QPoint pos = event->position().toPoint();
    FModel->MouseUp(pos.x(), pos.y());
}

void TTextScrollerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click with either the left or the right button goes to the model.
    if (FModel && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        FModel->DoubleClick();
}

void TTextScrollerWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a popup menu, the context menu event shows nothing.
    if (FPopup)
        FPopup->exec(event->globalPos());
}

void TTextScrollerWidget::CopySelection(const std::string& plain, const std::string& formatted)
{
    // Lines are decoded one by one: one line may be UTF-8 and the next Windows-1252.
    QString text;
    size_t pos = 0;
    // The loop runs while pos is at most the text's size, so a trailing CRLF adds a final empty
    // line: "a\r\nb" gives "a\nb", and "a\r\n" gives "a\n".
    while (pos <= plain.size()) {
        size_t end = plain.find("\r\n", pos);
        if (end == std::string::npos)
            end = plain.size();
        if (pos)
            text += QStringLiteral("\n");
        text += DecodeDisplayText(std::string_view(plain).substr(pos, end - pos));
        pos = end + 2;
    }
    // A new QMimeData is built for each clipboard mode, because the clipboard takes ownership of
    // each one.
    auto makeData = [&] {
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(FormattedMimeType(), QByteArray(formatted.data(), qsizetype(formatted.size())));
        return data;
    };
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setMimeData(makeData(), QClipboard::Clipboard);
    // On systems with a selection clipboard, the copy also goes there, so a middle-click paste
    // gets the same text.
    if (clipboard->supportsSelection())
        clipboard->setMimeData(makeData(), QClipboard::Selection);
}
