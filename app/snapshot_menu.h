// The command 0 grid's menu items for configuration snapshots: save one of the device, and
// compare the device with one in a plain dialog (the snapshot file is hart-cli's).
#pragma once

#include "cli/compare.h"
#include "hart/engine/runner.h"

#include <QDialog>
#include <QMenu>
#include <QObject>

#include <functional>
#include <vector>

namespace app {

class SnapshotMenu : public QObject {
public:
    // Adds "保存设备配置快照…" and "与快照比较…" to `menu`; both talk over the runner's link
    // (when it is open), to the runner's poll address.
    SnapshotMenu(hart::CommandRunner &runner, QMenu &menu, QWidget *parent);

    // The file the user picks (save: a new file); empty when cancelled. Tests replace it.
    std::function<QString(bool save)> askFile;

    QAction *saveAction() const { return m_save; }
    QAction *compareAction() const { return m_compare; }

private:
    void save();
    void compare();

    hart::CommandRunner &m_runner;
    QWidget *m_parent;
    QAction *m_save, *m_compare;
};

// A plain dialog with the comparison table (objectName "SnapshotComparison", its table
// "SnapshotCompareTable"); deleted when closed.
QDialog *ShowComparison(const std::vector<cli::CompareRow> &rows, QWidget *parent);

} // namespace app
