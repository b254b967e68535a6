/*
 * Keeps the runner's target (long address and poll address) and its identity-adoption flag in step
 * with a lazily built context menu and two display widgets. Menu actions change the runner's
 * target and then call refresh, which rewrites Edit3 and Label4's tooltip. refresh then calls
 * update, which sets each entry's text, enabled and checked state from the runner. Other features
 * add entries through extend, and their callbacks are kept and replayed when build runs.
 */
#include "app/target_menu.h"

#include "hart/protocol/target_options.h"

#include <QLabel>
#include <QLineEdit>

namespace app {

TargetMenu::TargetMenu(hart::CommandRunner &runner, QLineEdit *edit3, QLabel *label4, QObject *parent)
    : QObject(parent), m_runner(runner), m_edit3(edit3), m_label4(label4)
{
}

TargetMenu::~TargetMenu() = default;

// The entries hold no state of their own (update() sets them from the runner's), so the menu
// can wait until it is first opened.
void TargetMenu::build()
{
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("TargetMenu"));
    m_use = m_menu->addAction(QString());
    m_use->setObjectName(QStringLiteral("UseLongAddress"));
    // Copies the identity from the last command 0 reply into the target's long address; with no
    // identity the target is left as is, but the display is still refreshed.
    connect(m_use, &QAction::triggered, this, [this] {
        if (const auto &identity = m_runner.lastIdentity()) {
            auto target = m_runner.target();
            target.longAddress = *identity;
            m_runner.setTarget(target);
        }
        refresh();
    });
    m_reset = m_menu->addAction(QStringLiteral("恢复默认长帧地址 %1").arg(hart::LongAddressText(hart::FixedLongAddress)));
    m_reset->setObjectName(QStringLiteral("ResetLongAddress"));
    connect(m_reset, &QAction::triggered, this, [this] {
        auto target = m_runner.target();
        target.longAddress = hart::FixedLongAddress;
        m_runner.setTarget(target);
        refresh();
    });
    m_adopt = m_menu->addAction(QStringLiteral("每次C0读取后自动使用其长帧地址"));
    m_adopt->setObjectName(QStringLiteral("AdoptLongAddress"));
    m_adopt->setCheckable(true);
    // toggled also fires when update copies the runner's flag in; that passes the runner's own
    // value back, and the second update finds nothing to change.
    connect(m_adopt, &QAction::toggled, this, [this](bool on) {
        m_runner.setAdoptIdentity(on);
        refresh();
    });

    QMenu *polls = m_menu->addMenu(QStringLiteral("短帧C0 轮询地址"));
    polls->setObjectName(QStringLiteral("PollAddressMenu"));
    // Actions are added in order 0..kMaxPollAddress, so an action's index in m_polls equals its
    // poll address, which update relies on.
    for (int n = 0; n <= hart::kMaxPollAddress; ++n) {
        QAction *poll = polls->addAction(QString::number(n));
        poll->setObjectName(QStringLiteral("PollAddress%1").arg(n));
        poll->setCheckable(true);
        poll->setData(n);
        m_polls.addAction(poll);
    }
    connect(&m_polls, &QActionGroup::triggered, this, [this](QAction *poll) {
        auto target = m_runner.target();
        target.pollAddress = poll->data().toInt();
        m_runner.setTarget(target);
        refresh();
    });
    // Extensions registered before the menu existed add their entries now, after the built-in
    // ones.
    for (const auto &add : m_extensions)
        add(*m_menu);
}

void TargetMenu::extend(std::function<void(QMenu &)> add)
{
    // Each callback reaches the single menu once: immediately if the menu exists, otherwise from
    // build.
    if (m_menu)
        add(*m_menu);
    m_extensions.push_back(std::move(add));
}

void TargetMenu::addArbitration(std::function<bool()> isOn, std::function<void(bool)> set)
{
    // Stored first because the entry's handler and update call it as soon as the entry exists.
    m_arbitrating = std::move(isOn);
    extend([this, set = std::move(set)](QMenu &menu) {
        menu.addSeparator();
        m_arbitrate = menu.addAction(QStringLiteral("发送前等待总线轮次 (arbitrate)"));
        m_arbitrate->setObjectName(QStringLiteral("Arbitrate"));
        m_arbitrate->setCheckable(true);
        m_arbitrate->setToolTip(QStringLiteral("突发设备或第二主站在线时：发送前先等突发帧让出的间隙或总线空闲"));
        connect(m_arbitrate, &QAction::toggled, this, [this, set](bool on) {
            // setChecked from update also emits toggled; comparing with the current state means
            // set runs only for a change the user made.
            if (on != m_arbitrating())
                set(on);
        });
    });
}

QString TargetMenu::useText(const hart::LongAddress &address)
{
    return QStringLiteral("使用此长帧地址 %1").arg(hart::LongAddressText(address));
}

void TargetMenu::attach(QWidget *grid)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        menu().popup(grid->mapToGlobal(at));
    });
}

void TargetMenu::update()
{
    if (!m_menu)
        return;
    const auto &identity = m_runner.lastIdentity();
    QString use = identity ? useText(*identity) : QStringLiteral("使用此长帧地址");
    // Offered all the same, but not as a sound address.
    if (identity && m_runner.lastIdentityState() == hart::ReplyState::Checksum)
        use += QStringLiteral("（校验和错误）");
    else if (identity && m_runner.lastIdentityState() == hart::ReplyState::Cut)
        use += QStringLiteral("（应答不完整）");
    m_use->setText(use);
    m_use->setEnabled(identity.has_value());
    m_reset->setEnabled(m_runner.target().longAddress != hart::FixedLongAddress);
    m_adopt->setChecked(m_runner.adoptsIdentity());
    const auto polls = m_polls.actions();
    // Relies on pollAddress lying in 0..kMaxPollAddress; the exclusive group unchecks the
    // previously checked address.
    polls[m_runner.target().pollAddress]->setChecked(true);
    if (m_arbitrate)
        m_arbitrate->setChecked(m_arbitrating());
}

QMenu &TargetMenu::menu()
{
    if (!m_menu)
        build();
    update();
    return *m_menu;
}

void TargetMenu::refresh()
{
    const hart::Target &target = m_runner.target();
    const QString address = hart::LongAddressText(target.longAddress);
    const bool defaultAddress = target.longAddress == hart::FixedLongAddress;
    QString tip = QStringLiteral("长帧地址 (long address) %1%2\n短帧C0 轮询地址 (poll address) %3%4")
                      .arg(address, defaultAddress ? QStringLiteral("（默认）") : QString())
                      .arg(target.pollAddress)
                      .arg(target.pollAddress == 0 ? QStringLiteral("（默认）") : QString());
    if (m_runner.adoptsIdentity())
        tip += QStringLiteral("\n每次C0读取后自动使用应答中的长帧地址");
    m_label4->setToolTip(tip);
    // Edit3 is blank for the default target; with poll address 3, for example, it shows the long
    // address and poll address 3.
    m_edit3->setText(target.isDefault()
                         ? QString()
                         : QStringLiteral("长帧地址 %1  C0轮询地址 %2").arg(address).arg(target.pollAddress));
    update();
}

} // namespace app
