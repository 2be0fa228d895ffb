/*
 * Builds a resizable window over one server form's channel list, with a search row, a member
 * range, the list view and a count label. Any edit to the text, the two check boxes or the spin
 * boxes restarts a 150 ms single-shot timer, and only its timeout or Enter builds a search and
 * hands it to the filtering proxy, so a long list is filtered once per pause. The count label is
 * refreshed from the row signals of both the proxy and the underlying list. The form's listing,
 * button-state and caption signals keep the busy cursor, the List button and the title current.
 */
#include "ui/views/ChannelListWindow.h"

#include "session/ServerForm.h"
#include "ui/dialogs/ChannelFilterDialog.h"
#include "ui/views/ChannelListView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TChannelListWindow::TChannelListWindow(TServerForm* form, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint), FForm(form)
{
    setObjectName(QStringLiteral("ChannelListWindow"));
    setSizeGripEnabled(true);
    resize(780, 520);
    // The proxy belongs to this window and wraps the form's list; the view built below is given
    // the same proxy, so the search applied here is exactly what the view shows.
    FRows = new TChannelListFilter(form->ChannelList, this);
    auto* layout = new QVBoxLayout(this);

    // The search: one text looked for in the names, the topics or both, and a member range.
    auto* find = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    FFind = new QLineEdit(this);
    FFind->setObjectName(QStringLiteral("edFind"));
    FFind->setClearButtonEnabled(true);
    FFind->setPlaceholderText(QStringLiteral("part of a name or topic; * and ? make a mask"));
    findLabel->setBuddy(FFind);
    FInName = new QCheckBox(QStringLiteral("Channel &name"), this);
    FInName->setObjectName(QStringLiteral("cbInName"));
    FInName->setChecked(true);
    FInTopic = new QCheckBox(QStringLiteral("&Topic"), this);
    FInTopic->setObjectName(QStringLiteral("cbInTopic"));
    FInTopic->setChecked(true);
    find->addWidget(findLabel);
    find->addWidget(FFind, 1);
    find->addWidget(new QLabel(QStringLiteral("Look in:"), this));
    find->addWidget(FInName);
    find->addWidget(FInTopic);
    layout->addLayout(find);

    auto* range = new QHBoxLayout;
    const auto spin = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        // At the minimum, 0, the box shows the special text "any" instead of the number.
        s->setRange(0, 10000000);
        s->setSpecialValueText(QStringLiteral("any"));
        s->setAccelerated(true);
        return s;
    };
    FMin = spin("edMinMembers");
    FMax = spin("edMaxMembers");
    auto* fromLabel = new QLabel(QStringLiteral("&Members from"), this);
    fromLabel->setBuddy(FMin);
    range->addWidget(fromLabel);
    range->addWidget(FMin);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(FMax);
    range->addStretch(1);
    FListButton = new QPushButton(QStringLiteral("&List channels"), this);
    FListButton->setObjectName(QStringLiteral("btnList"));
    FListButton->setToolTip(QStringLiteral("Ask the server for its channels again"));
    connect(FListButton, &QPushButton::clicked, this, [this] {
        if (FForm)
            FForm->ListButtonClick();
    });
    auto* listing = new QPushButton(QStringLiteral("Listing filter..."), this);
    listing->setObjectName(QStringLiteral("btnListingFilter"));
    listing->setToolTip(QStringLiteral("Which channels a listing keeps at all (stored in the profile)"));
    connect(listing, &QPushButton::clicked, this, [this] {
        if (!FForm)
            return;
        TChannelFilterDialog dialog(FForm->ChannelFilter, this);
        // The form is checked again after exec because it can be destroyed while the modal dialog
        // runs.
        if (dialog.exec() == QDialog::Accepted && FForm)
            FForm->SetChannelFilter(dialog.Filter());
    });
    range->addWidget(FListButton);
    range->addWidget(listing);
    layout->addLayout(range);

    FList = new TChannelListView(form, FRows, this);
    layout->addWidget(FList, 1);
    FCount = new QLabel(this);
    FCount->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(FCount);

    FSearchDelay.setSingleShot(true);
    FSearchDelay.setInterval(150);
    connect(&FSearchDelay, &QTimer::timeout, this, &TChannelListWindow::ApplySearch);
    connect(FFind, &QLineEdit::textChanged, this, &TChannelListWindow::SearchEdited);
    connect(FInName, &QCheckBox::toggled, this, &TChannelListWindow::SearchEdited);
    connect(FInTopic, &QCheckBox::toggled, this, &TChannelListWindow::SearchEdited);
    connect(FMin, &QSpinBox::valueChanged, this, &TChannelListWindow::SearchEdited);
    connect(FMax, &QSpinBox::valueChanged, this, &TChannelListWindow::SearchEdited);
    // Enter in the search box applies it at once and moves to the rows.
    connect(FFind, &QLineEdit::returnPressed, this, [this] {
        ApplySearch();
        FList->setFocus();
        // After Enter the keyboard goes to the rows; if no row is current yet and at least one is
        // shown, the first becomes current so the arrow keys act at once.
        if (!FList->currentIndex().isValid() && FRows->rowCount() > 0)
            FList->setCurrentIndex(FRows->index(0, 0));
    });

    // The count follows the rows shown and the rows listed.
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(FRows), static_cast<QAbstractItemModel*>(form->ChannelList)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TChannelListWindow::UpdateCount);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TChannelListWindow::UpdateCount);
        connect(model, &QAbstractItemModel::modelReset, this, &TChannelListWindow::UpdateCount);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TChannelListWindow::UpdateCount);
    }
    connect(form, &TServerForm::ListingChanged, this, &TChannelListWindow::ListingChanged);
    connect(form, &TServerForm::ButtonsChanged, this, [this] {
        if (FForm)
            FListButton->setEnabled(FForm->ListEnabled && FForm->ConnState() != 0);
    });
    connect(form, &TNimbalForm::CaptionChanged, this, &TChannelListWindow::UpdateTitle);
    FListButton->setEnabled(form->ListEnabled && form->ConnState() != 0);
    UpdateTitle();
    UpdateCount();
}

void TChannelListWindow::Present()
{
    if (!isVisible())
        show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    FFind->setFocus();
}

void TChannelListWindow::ListingChanged(bool busy)
{
    FListing = busy;
    if (busy)
        FList->setCursor(Qt::WaitCursor);
    else
        FList->unsetCursor();
    UpdateCount();
    // A listing, however it was asked for (a typed /list too), is shown where it can be read.
    if (busy && !isVisible())
        show();
}

void TChannelListWindow::SearchEdited()
{
    FSearchDelay.start();
}

void TChannelListWindow::ApplySearch()
{
    // Stopping the timer here means that an Enter pressed while a delay is pending does not filter
    // a second time when the timer would have fired.
    FSearchDelay.stop();
    TChannelListSearch search;
    search.Text = FFind->text().trimmed().toStdString();
    search.InName = FInName->isChecked();
    search.InTopic = FInTopic->isChecked();
    search.MinMembers = FMin->value();
    search.MaxMembers = FMax->value();
    FRows->SetSearch(search);
    UpdateCount();
}

void TChannelListWindow::UpdateCount()
{
    if (!FForm)
        return;
    const int all = FForm->ChannelList->rowCount();
    const int shown = FRows->rowCount();
    // The plural follows the total, not the shown count: with 1 of 50000 shown the text is "1 of
    // 50000 channels shown", and with 3 of 3 it is just "3 channels".
    const QString channels = all == 1 ? QStringLiteral("channel") : QStringLiteral("channels");
    QString text = shown == all ? QStringLiteral("%1 %2").arg(all).arg(channels)
                                : QStringLiteral("%1 of %2 %3 shown").arg(shown).arg(all).arg(channels);
    if (FListing)
        text += QStringLiteral(" - listing...");
    FCount->setText(text);
}

void TChannelListWindow::UpdateTitle()
{
    if (!FForm)
        return;
    // The network name is preferred; while none is known, the form's caption is used instead.
    const std::string& network = FForm->NetworkName.empty() ? FForm->Caption() : FForm->NetworkName;
    setWindowTitle(QStringLiteral("Channel List - ") + QString::fromStdString(network));
}
