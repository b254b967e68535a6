// The command 0 grid's menu items for configuration snapshots: save one of the device, and
// compare the device with one in a plain dialog (the snapshot file is hart-cli's).
#pragma once

#include "hart/engine/runner.h"
#include "records/compare.h"

#include <QDialog>
#include <QMenu>
#include <QObject>

#include <functional>
#include <vector>

namespace app {

class TargetMenu;

class SnapshotMenu : public QObject {
public:
    // Adds "保存设备配置快照…" and "与快照比较…" to `menu` (once it is built); both talk over
    // the runner's link (when it is open), to the runner's poll address.
    SnapshotMenu(hart::CommandRunner &runner, TargetMenu &menu, QWidget *parent);

    // The file the user picks (save: a new file); empty when cancelled. Tests replace it.
    std::function<QString(bool save)> askFile;

    // The two entries (building the menu if it is still to come).
    QAction *saveAction() const;
    QAction *compareAction() const;

private:
    void save();
    void compare();

    hart::CommandRunner &m_runner;
    TargetMenu &m_menu;
    QWidget *m_parent;
    QAction *m_save = nullptr;
    QAction *m_compare = nullptr;
};

// A plain dialog with the comparison table (objectName "SnapshotComparison", its table
// "SnapshotCompareTable"); deleted when closed.
QDialog *ShowComparison(const std::vector<records::CompareRow> &rows, QWidget *parent);

} // namespace app
