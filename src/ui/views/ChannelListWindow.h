#pragma once

#include "session/ChannelList.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TChannelListView;
class TServerForm;

// "Channel List": a server window's channels in a window of their own, wide enough for the
// topics, with a search above them that narrows the rows while the user types (a text in the
// channel name and/or topic, a member range). The listing's own filter, kept in the profile,
// still decides what a listing keeps; "Listing filter..." edits it.
class TChannelListWindow : public QDialog
{
    Q_OBJECT
public:
    TChannelListWindow(TServerForm* form, QWidget* parent);

    TChannelListView* List() const { return FList; }
    TChannelListFilter* Rows() const { return FRows; }
    QLineEdit* FindText() const { return FFind; }
    QCheckBox* InName() const { return FInName; }
    QCheckBox* InTopic() const { return FInTopic; }
    QSpinBox* MinMembers() const { return FMin; }
    QSpinBox* MaxMembers() const { return FMax; }
    // "12 of 50000 channels shown".
    QLabel* Count() const { return FCount; }
    // Shown, raised and given the keyboard (its search box).
    void Present();
    // A listing started (shown, where it can be read) or ended.
    void ListingChanged(bool busy);

private:
    // The search as the boxes say, applied a moment after the last key so a long list is
    // searched once per pause, not once per letter.
    void SearchEdited();
    void ApplySearch();
    void UpdateCount();
    void UpdateTitle();

    QPointer<TServerForm> FForm;
    TChannelListFilter* FRows = nullptr;
    TChannelListView* FList = nullptr;
    QLineEdit* FFind = nullptr;
    QCheckBox* FInName = nullptr;
    QCheckBox* FInTopic = nullptr;
    QSpinBox* FMin = nullptr;
    QSpinBox* FMax = nullptr;
    QPushButton* FListButton = nullptr;
    QLabel* FCount = nullptr;
    QTimer FSearchDelay;
    bool FListing = false;
};
