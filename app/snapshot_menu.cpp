/*
 * Adds two entries to the target menu: one saves the live device's configuration as a JSON
 * snapshot, the other compares a saved snapshot with the device. The entries are created inside a
 * TargetMenu extension, so they exist only once that menu is built, and saveAction and
 * compareAction force that build. Both actions run through Guarded, and save and compare report
 * failures by throwing runtime_error with the message. ShowComparison turns the compared rows into
 * a four-column table in a modeless dialog.
 */
#include "app/snapshot_menu.h"

#include "app/guard.h"
#include "app/target_menu.h"
#include "records/channel.h"
#include "records/snapshot.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace app {

SnapshotMenu::SnapshotMenu(hart::CommandRunner &runner, TargetMenu &menu, QWidget *parent)
    : QObject(parent), m_runner(runner), m_menu(menu), m_parent(parent)
{
    // Default picker, which tests replace: true asks for a file to write, false for one to read;
    // both filter on .json and return an empty string when cancelled.
    askFile = [this](bool saving) {
        const QString filter = QStringLiteral("JSON (*.json)");
        return saving ? QFileDialog::getSaveFileName(m_parent, QString(), QString(), filter)
                      : QFileDialog::getOpenFileName(m_parent, QString(), QString(), filter);
    };
    // The lambda runs when the menu is built, or at once if it already is, so m_save and m_compare
    // stay null until then.
    menu.extend([this](QMenu &entries) {
        entries.addSeparator();
        m_save = entries.addAction(QStringLiteral("保存设备配置快照…"));
        m_save->setObjectName(QStringLiteral("SaveSnapshot"));
        m_compare = entries.addAction(QStringLiteral("与快照比较…"));
        m_compare->setObjectName(QStringLiteral("CompareSnapshot"));
        connect(m_save, &QAction::triggered, this, [this] { Guarded(m_parent, [this] { save(); }); });
        connect(m_compare, &QAction::triggered, this, [this] { Guarded(m_parent, [this] { compare(); }); });
    });
}

QAction *SnapshotMenu::saveAction() const
{
    // Called for its side effect: building the menu runs the extension that creates m_save.
    m_menu.menu();
    return m_save;
}

QAction *SnapshotMenu::compareAction() const
{
    m_menu.menu();
    return m_compare;
}

namespace {

QJsonObject LiveSnapshot(hart::CommandRunner &runner)
{
    // Reading a snapshot needs an open port; this message is what save and compare pass on.
    if (!runner.link().Active())
        throw std::runtime_error("串口未打开 (the port is not open)");
    const auto channel = records::MakeLinkChannel(runner.link(), runner.target(), runner.wait(), runner.trace());
    // The link's description goes into the snapshot beside the values read over the channel.
    return records::TakeSnapshot(*channel, QString::fromStdString(runner.link().Describe()));
}

} // namespace

void SnapshotMenu::save()
{
    const QString file = askFile(true);
    if (file.isEmpty())
        return;
    std::string error;
    // The device is read only after a file is chosen, so a cancelled dialog sends nothing over the
    // link.
    if (!records::SaveSnapshot(LiveSnapshot(m_runner), file, error))
        throw std::runtime_error(error);
}

void SnapshotMenu::compare()
{
    const QString file = askFile(false);
    if (file.isEmpty())
        return;
    std::string error;
    // The file is loaded before the device is read, so a bad or unreadable snapshot stops the
    // comparison without any traffic.
    const auto a = records::LoadSnapshot(file, error);
    if (!a)
        throw std::runtime_error(error);
    const auto b = records::ReadSnapshot(LiveSnapshot(m_runner), error);
    // The snapshot is side A and the device side B, matching the table's column headings.
    ShowComparison(records::Compare(*a, *b, false), m_parent);
}

QDialog *ShowComparison(const std::vector<records::CompareRow> &rows, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("SnapshotComparison"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("与快照比较"));
    auto *layout = new QVBoxLayout(dialog);
    // A zero count shows the agreement text instead of a number.
    const int differences = records::Differences(rows);
    layout->addWidget(new QLabel(differences == 0 ? QStringLiteral("配置一致 (the configurations agree)")
                                                  : QStringLiteral("%1 处不同 (differences)").arg(differences),
                                 dialog));
    auto *table = new QTableWidget(int(rows.size()), 4, dialog);
    table->setObjectName(QStringLiteral("SnapshotCompareTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("快照 (A)"), QStringLiteral("设备 (B)"),
                                      QStringLiteral("比较")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < int(rows.size()); ++i) {
        const records::CompareRow &row = rows[std::size_t(i)];
        // Identity fields get a marker suffix in the first column.
        const QString field = QString::fromStdString(row.key) + (row.identity ? QStringLiteral(" (标识)") : QString());
        const QStringList cells{field, QString::fromStdString(row.a), QString::fromStdString(row.b),
                                row.changed ? QStringLiteral("不同") : QStringLiteral("相同")};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell of a changed row gets the tint, so a difference stands out across the
            // whole row.
            if (row.changed)
                item->setBackground(QColor(255, 235, 238));
            table->setItem(i, c, item);
        }
        // The row's label, not its key, becomes the field cell's tooltip.
        table->item(i, 0)->setToolTip(QString::fromStdString(row.label));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(720, 520);
    dialog->show();
    return dialog;
}

} // namespace app
