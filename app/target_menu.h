// The address in use: the command 0 grid's right-click menu that chooses it, and where the
// window shows it (Edit3 while it is not the default, Label4's tooltip always).
#pragma once

#include "hart/engine/runner.h"

#include <QActionGroup>
#include <QMenu>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace app {

// Chooses and shows the runner's target.
class TargetMenu : public QObject {
    Q_OBJECT
public:
    TargetMenu(hart::CommandRunner &runner, QLineEdit *edit3, QLabel *label4, QObject *parent = nullptr);
    ~TargetMenu() override;

    // Opens the menu on a right click in `grid` (the command 0 grid).
    void attach(QWidget *grid);
    // The menu as it stands now (its entries follow the runner's state). It is built the first
    // time it is asked for.
    QMenu &menu();
    // Adds the checkable entry that switches arbitration on the line: `isOn` reads it, `set`
    // switches it.
    void addArbitration(std::function<bool()> isOn, std::function<void(bool)> set);
    // Has `add` put its own entries at the end of the menu once it is built.
    void extend(std::function<void(QMenu &)> add);
    // Shows the runner's target in Edit3 and Label4's tooltip.
    void refresh();

    // "使用此长帧地址 95 02 0D 91 43" and the other entry texts.
    static QString useText(const hart::LongAddress &address);

private:
    void build();
    void update();

    hart::CommandRunner &m_runner;
    QLineEdit *m_edit3;
    QLabel *m_label4;
    std::unique_ptr<QMenu> m_menu;
    std::vector<std::function<void(QMenu &)>> m_extensions;
    QAction *m_use = nullptr;
    QAction *m_reset = nullptr;
    QAction *m_adopt = nullptr;
    QActionGroup m_polls{this};
    QAction *m_arbitrate = nullptr;
    std::function<bool()> m_arbitrating;
};

} // namespace app
