/*
 * Edits a channel-list filter: two masks and a member range. The constructor copies a given
 * TChannelFilter into the fields, and Filter builds a new one from what is on screen when the
 * caller asks.
 */
#include "ui/dialogs/ChannelFilterDialog.h"

#include "ui/dialogs/DialogButtons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TChannelFilterDialog::TChannelFilterDialog(const TChannelFilter& filter, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChannelFilterDialog"));
    setWindowTitle(QStringLiteral("Filter Channel List"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name, const std::string& text) {
        auto* e = new QLineEdit(QString::fromStdString(text), this);
        e->setObjectName(QLatin1String(name));
        // An empty mask shows "any" as a hint and is returned as an empty string.
        e->setPlaceholderText(QStringLiteral("any"));
        return e;
    };
    const auto spin = [this](const char* name, int value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        // At 0 the box shows "no limit" instead of the number, so 0 is how either bound is left
        // open.
        s->setRange(0, 1000000);
        s->setSpecialValueText(QStringLiteral("no limit"));
        // Negative values passed in show as 0, i.e. "no limit".
        s->setValue(std::max(value, 0));
        return s;
    };
    FChannel = edit("edChannel", filter.Channel);
    FTopic = edit("edTopic", filter.Topic);
    FMemLow = spin("edMemLow", filter.MemLow);
    FMemHigh = spin("edMemHigh", filter.MemHigh);
    form->addRow(QStringLiteral("Channel mask:"), FChannel);
    form->addRow(QStringLiteral("Topic mask:"), FTopic);
    form->addRow(QStringLiteral("At least members:"), FMemLow);
    form->addRow(QStringLiteral("At most members:"), FMemHigh);
    layout->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("Masks may use * and ?. The filter applies to the next listing."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = OkCancelButtons(this);
    layout->addWidget(buttons);
}

TChannelFilter TChannelFilterDialog::Filter() const
{
    TChannelFilter filter;
    // Surrounding spaces are dropped, so a mask of only spaces becomes empty.
    filter.Channel = FChannel->text().trimmed().toStdString();
    filter.Topic = FTopic->text().trimmed().toStdString();
    // Spin boxes never return below 0, so an open bound comes back as 0.
    filter.MemLow = FMemLow->value();
    filter.MemHigh = FMemHigh->value();
    return filter;
}
