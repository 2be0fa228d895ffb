#pragma once

#include <QTabBar>

// The tab bar with one button per window. The main window decides what a click does, so the
// bar reports presses and releases instead of switching tabs by itself.
class TWindowTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TWindowTabBar(QWidget* parent = nullptr);

Q_SIGNALS:
    // index -1: outside the tabs.
    void TabPressed(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    void TabReleased(int index, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
