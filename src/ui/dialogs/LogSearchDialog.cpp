/*
 * Searches the log files of one channel or nick and lists the matching lines. Search builds a
 * query from the form and collects the files with LogFilesOf. It then hands both to FSearch, a
 * TLogSearch that reports through its Found, Progress and Finished signals. Found appends one list
 * row per hit and Finished re-enables Search. Activating a row opens that hit's file in a separate
 * read-only viewer, centred on the line.
 */
#include "ui/dialogs/LogSearchDialog.h"

#include "output/DisplayText.h"
#include "ui/views/FindBar.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

TLogSearchDialog::TLogSearchDialog(const QString& logFolder, const QString& name, QWidget* parent)
    : QDialog(parent), FLogFolder(logFolder)
{
    setObjectName(QStringLiteral("LogSearchDialog"));
    setWindowTitle(QStringLiteral("Search logs"));
    resize(640, 440);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FName = new QLineEdit(name, this);
    FName->setObjectName(QStringLiteral("LogName"));
    FName->setPlaceholderText(QStringLiteral("#channel or nick"));
    FText = new QLineEdit(this);
    FText->setObjectName(QStringLiteral("LogText"));
    FNick = new QLineEdit(this);
    FNick->setObjectName(QStringLiteral("LogNick"));
    FNick->setPlaceholderText(QStringLiteral("any"));
    form->addRow(QStringLiteral("Logs of:"), FName);
    form->addRow(QStringLiteral("Find:"), FText);
    form->addRow(QStringLiteral("Only lines from nick:"), FNick);
    layout->addLayout(form);
    auto* options = new QHBoxLayout;
    FCase = new QCheckBox(QStringLiteral("Match case"), this);
    FWord = new QCheckBox(QStringLiteral("Whole word"), this);
    FRegex = new QCheckBox(QStringLiteral("Regular expression"), this);
    FGo = new QPushButton(QStringLiteral("Search"), this);
    FGo->setObjectName(QStringLiteral("btnSearch"));
    FGo->setDefault(true);
    FStop = new QPushButton(QStringLiteral("Stop"), this);
    FStop->setObjectName(QStringLiteral("btnStop"));
    FStop->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{FCase, FWord, FRegex})
        options->addWidget(w);
    options->addStretch(1);
    options->addWidget(FGo);
    options->addWidget(FStop);
    layout->addLayout(options);
    FProgress = new QProgressBar(this);
    // Progress is shown in thousandths, so large byte counts fit an int.
    FProgress->setRange(0, 1000);
    FProgress->setValue(0);
    layout->addWidget(FProgress);
    FResults = new QListWidget(this);
    FResults->setObjectName(QStringLiteral("LogResults"));
    FResults->setUniformItemSizes(true);
    layout->addWidget(FResults, 1);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("LogStatus"));
    layout->addWidget(FStatus);

    connect(FGo, &QPushButton::clicked, this, &TLogSearchDialog::Search);
    connect(FText, &QLineEdit::returnPressed, this, &TLogSearchDialog::Search);
    connect(FStop, &QPushButton::clicked, this, &TLogSearchDialog::Stop);
    // Each Found adds one row in hit order, so a row number is also the index of its hit.
    connect(FResults, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OpenResult(FResults->row(item)); });
    connect(&FSearch, &TLogSearch::Found, this, [this](int index) {
        const TLogSearch::THit& hit = FSearch.Hits()[size_t(index)];
        // The day label is shown when the hit has one, else the log's file name.
        const QString day = hit.Day.empty() ? QFileInfo(QString::fromStdString(hit.Path)).fileName() : QString::fromStdString(hit.Day);
        FResults->addItem(day + QStringLiteral("  ") + DecodeDisplayText(hit.Text));
    });
    connect(&FSearch, &TLogSearch::Progress, this, [this](qint64 done, qint64 total) {
        // 250 bytes done of 1000 gives 250; a total of 0 shows the bar full.
        FProgress->setValue(total > 0 ? int(done * 1000 / total) : 1000);
    });
    connect(&FSearch, &TLogSearch::Finished, this, [this](bool stopped) {
        FGo->setEnabled(true);
        FStop->setEnabled(false);
        const int n = int(FSearch.Hits().size());
        FStatus->setText(stopped ? QStringLiteral("Stopped: %1 line(s) found").arg(n)
                                 : QStringLiteral("%1 line(s) found").arg(n));
    });
}

void TLogSearchDialog::SetName(const QString& name)
{
    FName->setText(name);
}

void TLogSearchDialog::Search()
{
    // Cleared before the checks, so a rejected search also leaves an empty list and bar.
    FResults->clear();
    FProgress->setValue(0);
    const TFindQuery query = FindQueryOf(FText, FNick, FCase, FWord, FRegex);
    const std::string name = FName->text().trimmed().toStdString();
    if (name.empty()) {
        FStatus->setText(QStringLiteral("Whose logs? Name a channel or nick."));
        return;
    }
    std::vector<TLogFileRef> files = LogFilesOf(FLogFolder.toStdString(), name);
    if (files.empty()) {
        FStatus->setText(QStringLiteral("There are no logs of %1.").arg(FName->text().trimmed()));
        return;
    }
    std::string error;
    // Counted before the vector is moved into Start.
    const size_t count = files.size();
    // A query or file set that Start rejects shows its error text and leaves the buttons as they
    // are.
    if (!FSearch.Start(std::move(files), query, &error)) {
        FStatus->setText(QString::fromStdString(error));
        return;
    }
    FGo->setEnabled(false);
    FStop->setEnabled(true);
    FStatus->setText(QStringLiteral("Searching %1 log file(s)...").arg(count));
}

void TLogSearchDialog::Stop()
{
    FSearch.Stop();
}

QPlainTextEdit* TLogSearchDialog::OpenResult(int row)
{
    // Out-of-range rows, including -1, give null and open nothing.
    if (row < 0 || size_t(row) >= FSearch.Hits().size())
        return nullptr;
    const TLogSearch::THit hit = FSearch.Hits()[size_t(row)];
    QFile file(QString::fromStdString(hit.Path));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // A day's log is small; a log that was never split by day is shown around the line.
    constexpr int Around = 5000;
    const int first = std::max(1, hit.Line - Around);
    QString text;
    int line = 0;
    while (!file.atEnd() && line < hit.Line + Around) {
        // Each read takes at most 64 KiB.
        QByteArray raw = file.readLine(64 * 1024);
        if (++line < first)
            continue;
        // Both LF and CRLF endings are stripped before decoding.
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        text += DecodeDisplayText(std::string_view(raw.constData(), size_t(raw.size())));
        text += QLatin1Char('\n');
    }
    auto* viewer = new QDialog(this);
    // The viewer deletes itself when closed; the returned editor is owned by it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setObjectName(QStringLiteral("LogViewer"));
    viewer->setWindowTitle(QFileInfo(file.fileName()).fileName());
    viewer->resize(700, 480);
    auto* layout = new QVBoxLayout(viewer);
    auto* edit = new QPlainTextEdit(viewer);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setPlainText(text);
    layout->addWidget(edit);
    const QTextBlock block = edit->document()->findBlockByNumber(hit.Line - first);
    QTextCursor cursor(block);
    // Selects the whole hit line, then scrolls it to the middle of the view.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->centerCursor();
    viewer->show();
    return edit;
}
