#pragma once

#include "session/ChannelList.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;

// "Filter Channel List": the channel and topic masks and the member range a listing keeps.
class TChannelFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TChannelFilterDialog(const TChannelFilter& filter, QWidget* parent = nullptr);
    TChannelFilter Filter() const;

private:
    QLineEdit* FChannel = nullptr;
    QLineEdit* FTopic = nullptr;
    QSpinBox* FMemLow = nullptr;
    QSpinBox* FMemHigh = nullptr;
};
