/*
 * Implements the main window: a header holding the port group, lamp, open and close buttons and
 * the checksum, length and target boxes, above a tab control of command and tool pages. The window
 * owns the serial link, the protocol stack m_stack layered over whichever link is open, and
 * m_runner, which is handed the window itself. The methods at the end (Text, ItemIndex, SetHeader
 * and the grid setters) read and fill controls by name. Controls are built either in the
 * constructor or, with Build::AfterFirstFrame, after the empty window has painted, so code that
 * needs them calls ensureBuilt or queues through whenBuilt. Each page is built on its first
 * display or first lookup by name.
 */
#include "app/form1.h"

#include "app/accessible_names.h"
#include "app/all_commands_page.h"
#include "app/contact.h"
#include "app/group_box_frame.h"
#include "app/guard.h"
#include "app/plugin_loader.h"
#include "app/reply_grid.h"
#include "app/snapshot_menu.h"
#include "app/target_menu.h"
#include "app/trend_launcher.h"
#include "hart/links/hartip_port.h"
#include "hart/links/port_name.h"
#include "hart/links/serial_link.h"
#include "tools/tools.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <utility>

namespace app {

namespace {

// The header and the pages together give the starting height of 747; placePages keeps the pages at
// this height and puts them at the bottom of whatever height the window has.
constexpr int kHeaderHeight = 63;
constexpr int kPagesHeight = 684;
// How long a window shown with Build::AfterFirstFrame waits for its first frame before it
// builds its controls anyway.
constexpr std::chrono::milliseconds kBuildAtTheLatest{250};
const QColor kLampClosed(0, 255, 0); // lime
const QColor kLampOpen(255, 0, 0);

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, QPoint at)
{
    // Sized to its text before it is moved, since only the position is given.
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->adjustSize();
    label->move(at);
    return label;
}

// A HART-IP port from the plugin, loaded the first time; nullptr with `error` when it cannot be.
std::unique_ptr<hart::HartIpPort> MakeHartIpPort(QString &error)
{
    // Kept for the whole process once found. A failed load leaves it null, so the next call tries
    // the plugin again.
    static hart::HartIpPortFactory *factory = nullptr;
    if (!factory)
        factory = LoadPluginEntry<hart::HartIpPortFactory>(
            {"HART_HARTIP_PLUGIN", QStringLiteral(HART_HARTIP_PLUGIN_FILE),
             QStringLiteral("未找到 HART-IP 插件 (HART-IP plugin not found): ")},
            error);
    // Each call creates a new port from the one factory.
    return factory ? factory->Create() : nullptr;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect rect)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(rect);
    return edit;
}

} // namespace

void Lamp::setColor(const QColor &color)
{
    // update() only schedules a repaint, so several colour changes in a row cost one paint.
    m_color = color;
    update();
}

void Lamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_color);
    // The half-pixel inset keeps the 1-pixel outline inside the widget, so it is not clipped at
    // the edges.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TForm1::TForm1(std::unique_ptr<hart::Link> link, QWidget *parent, Build build)
    : QWidget(parent),
      m_link(link ? std::move(link) : std::make_unique<hart::SerialLink>()),
      m_runner(*m_link, m_buffer, *this)
{
    InstallFontSubstitutions();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" QorvaneHart 调试软件 V2.3"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    setFont(font);
    resize(1255, kHeaderHeight + kPagesHeight);
    move(235, 173);
    // m_trace is checked on every note, so a trace set later through setTrace is used without
    // installing the callback again.
    m_stack.setNote([this](std::string_view event, std::string_view text) {
        if (m_trace)
            m_trace->Write(event, text);
    });
    // From the start the stack sits over the serial link; Button1Click and Button2Click layer it
    // again whenever the link changes.
    m_stack.over(*m_link);
    if (build == Build::Now)
        buildControls();
    else
        m_buildPending = true;
}

void TForm1::buildControls()
{
    // Cleared first, so that ensureBuilt and whenBuilt called during building neither build again
    // nor queue steps that would never run.
    m_buildPending = false;
    PrimeGroupBoxFrame(*style());
    buildHeader();
    buildPages();
    // The tab order runs pages, port group, Edit1, Edit2, Edit3; Edit3 is reached by name because
    // no member holds it.
    setTabOrder(m_pages, control(QStringLiteral("GroupBox1")));
    setTabOrder(control(QStringLiteral("GroupBox1")), m_edit1);
    setTabOrder(m_edit1, m_edit2);
    setTabOrder(m_edit2, control(QStringLiteral("Edit3")));
    showPortState();

    m_targetMenu = new TargetMenu(m_runner, find<QLineEdit>(QStringLiteral("Edit3")),
                                  find<QLabel>(QStringLiteral("Label4")), this);
    // grid() builds the page holding command group 0's grid if that page is not built yet.
    m_targetMenu->attach(grid(pages::FindGroup(0)->grid));
    // Switching arbitration copies the bus settings, changes the one flag and rebuilds the stack.
    // The runner gets the rebuilt link, so the change applies from the next command.
    m_targetMenu->addArbitration([this] { return m_stack.bus().arbitrate; },
                                 [this](bool on) {
                                     auto bus = m_stack.bus();
                                     bus.arbitrate = on;
                                     m_stack.setBus(bus);
                                     m_runner.setLink(m_stack.rebuild());
                                 });
    m_snapshotMenu = new SnapshotMenu(m_runner, *m_targetMenu, this);
    m_targetMenu->refresh();
    auto *trend = new TrendLauncher(*this);
    for (const int command : {1, 2, 3})
        trend->attach(grid(pages::FindGroup(command)->grid));
    NameInputs(this);
    m_allCommands = new AllCommands(m_pages, m_runner, m_buffer, m_registry,
                                    [this](const hart::Command &command) { runCommand(command); }, this);
    // The all-commands page's reply grid offers the trend while it shows a reply to command 9
    // or 33, the device variables.
    m_allCommands->onReplyGrid([this, trend](QWidget *reply) {
        trend->attach(reply, [this] {
            const auto number = m_allCommands->replyNumber();
            return number == 9 || number == 33;
        });
    });
    // The queue is emptied before any step runs. Since m_buildPending is already false, a step
    // that calls whenBuilt runs at once rather than adding to a queue nobody reads.
    for (const auto &step : std::exchange(m_whenBuilt, {}))
        step();
    if (isVisible()) {
        // Built after the window's first frame: show what showing the window would have shown.
        placePages();
        // Children made after the window was shown stay hidden until shown; a child that was
        // hidden on purpose keeps that state.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
    }
    m_pages->setFocus(); // the first control in the tab order
}

void TForm1::ensureBuilt() const
{
    // Building is not a change anyone can see from outside: the controls were always due.
    if (m_buildPending)
        const_cast<TForm1 *>(this)->buildControls();
}

void TForm1::whenBuilt(std::function<void()> step)
{
    // Before building, steps are queued and run in order by buildControls; afterwards they run
    // straight away.
    if (m_buildPending)
        m_whenBuilt.push_back(std::move(step));
    else
        step();
}

// showEvent and paintEvent may each queue a build. Whichever timer fires first builds, and the
// other finds m_buildPending false and does nothing. Using `this` as the timer's context drops the
// call if the window is destroyed first.
void TForm1::buildAfter(std::chrono::milliseconds delay)
{
    // From the event loop, so an error ends in the error box, as one in main() would.
    QTimer::singleShot(delay, this, [this] { Guarded(this, [this] { ensureBuilt(); }); });
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window that is never painted (started minimised, say) still gets its controls.
    if (m_buildPending)
        buildAfter(kBuildAtTheLatest);
}

void TForm1::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The empty window's first frame is on screen once this pass is flushed: build next.
    if (m_buildPending)
        buildAfter(std::chrono::milliseconds(0));
}

void TForm1::setTarget(const hart::Target &target, bool adoptIdentity)
{
    // m_targetMenu exists only after building, so a target set before the first frame forces the
    // build.
    ensureBuilt();
    m_runner.setTarget(target);
    m_runner.setAdoptIdentity(adoptIdentity);
    m_targetMenu->refresh();
}

TForm1::~TForm1()
{
    // A CLOSE line is written only when a trace is set and the link is still open as the window
    // goes away.
    if (m_trace && m_runner.link().Active())
        m_trace->Write("CLOSE", m_runner.link().Describe() + " | window closed");
}

void TForm1::setLoop(const hart::LoopChoice &loop, bool untilReply)
{
    hart::BusSettings bus = loop.bus;
    // The reply wait bound is always set here, whatever the chosen loop's settings hold.
    bus.bound = hart::kReplyWait;
    m_stack.setBus(bus);
    m_stack.setUntilReply(untilReply);
    m_runner.setPrimaryMaster(bus.primaryMaster);
    m_runner.setRetryPolicy({loop.retries});
    // The runner must be given the rebuilt stack; the previous one no longer carries the new bus
    // settings.
    m_runner.setLink(m_stack.rebuild());
}

void TForm1::setTrace(hart::TraceSink *trace)
{
    m_trace = trace;
    m_runner.setTrace(trace);
    // The HART-IP port may not exist yet; openHartIp gives it the current trace when it creates
    // it.
    if (m_hartip)
        m_hartip->SetLog(trace);
}

void TForm1::buildHeader()
{
    auto *group = new QGroupBox(QStringLiteral("串口设置"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(8, 8, 225, 49);
    // Registered under its object name, so control() can find it.
    m_registry.add(group);

    m_portChoice = new QComboBox(group);
    m_portChoice->setObjectName(QStringLiteral("ComboBox1"));
    // Editable through a line edit of its own: QComboBox::setEditable() would also build the
    // drop-down list (a list view, its scroll bars and delegates) under this style, which the
    // combo box otherwise builds the first time it is opened. Same look, same behaviour.
    m_portChoice->setLineEdit(new QLineEdit(m_portChoice));
    // NoInsert keeps a typed HART-IP address from being added to the port list.
    m_portChoice->setInsertPolicy(QComboBox::NoInsert);
    for (int n = 1; n <= 8; ++n)
        m_portChoice->addItem(QStringLiteral("COM%1").arg(n));
    // Index 2 starts the window on COM3.
    m_portChoice->setCurrentIndex(2);
    m_portChoice->setGeometry(12, 18, 57, 21);
    // The box is narrow: give the port name every pixel of it.
    m_portChoice->lineEdit()->setTextMargins(0, 0, 0, 0);
    // With the narrow box, the cursor at 0 keeps the start of a longer address in view.
    m_portChoice->lineEdit()->setCursorPosition(0);
    m_portChoice->setToolTip(QStringLiteral("串口 COM1–COM8；或输入 HART-IP 地址 hartip://主机[:端口]（UDP）、"
                                            "hartip+tcp://主机[:端口]（TCP），默认端口 5094"));
    m_registry.add(m_portChoice);

    m_lamp = new Lamp(group);
    m_lamp->setObjectName(QStringLiteral("Shape1"));
    m_lamp->setGeometry(80, 19, 17, 17);
    m_registry.add(m_lamp);

    m_open = new QPushButton(QStringLiteral("打开"), group);
    m_open->setObjectName(QStringLiteral("Button1"));
    m_open->setGeometry(113, 18, 40, 20);
    m_registry.add(m_open);
    m_close = new QPushButton(QStringLiteral("关闭"), group);
    m_close->setObjectName(QStringLiteral("Button2"));
    m_close->setGeometry(165, 18, 41, 20);
    m_registry.add(m_close);
    // Both clicks run through Guarded, so a LinkError thrown while opening ends in the error box
    // instead of leaving the slot.
    connect(m_open, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button1Click(); }); });
    connect(m_close, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button2Click(); }); });

    m_registry.add(MakeLabel(this, "Label2", QStringLiteral("发送校验码"), {245, 14}));
    m_edit1 = MakeEdit(this, "Edit1", {328, 9, 121, 21});
    m_edit1->setToolTip(QStringLiteral("发送校验码 (request checksum)：最近一次写此框的命令所发请求的校验码，即定界符到最后数据字节的异或，两位十六进制；命令0及34–43、45–47、59不写此框"));
    m_registry.add(m_edit1);
    m_registry.add(MakeLabel(this, "Label3", QStringLiteral("返回字节长度"), {240, 40}));
    m_edit2 = MakeEdit(this, "Edit2", {328, 37, 121, 21});
    m_edit2->setToolTip(QStringLiteral("返回字节长度 (bytes received)：最近一次写此框的命令在等待后收到的字节数（十进制，最多255），含前导符及应答前后的其它字节；命令34–43、45–47、59不写此框"));
    m_registry.add(m_edit2);
    // Edit3 has no member pointer; it is reached through the registry by name.
    m_registry.add(MakeEdit(this, "Edit3", {480, 9, 361, 21}));
    m_registry.add(MakeLabel(this, "Label4", QStringLiteral("操作请注意长帧地址是否正确！  设备是否上电！ "), {481, 41}));
}

void TForm1::buildPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->setTabPosition(QTabWidget::South);
    // The starting geometry; placePages takes over once the window is resized or built after it
    // was shown.
    m_pages->setGeometry(0, kHeaderHeight, 1255, kPagesHeight);
    m_registry.add(m_pages);

    // Every tab exists from the start; a page's widgets are built when it is first shown (or
    // first looked up by name), which keeps start-up to the first page's cost.
    auto addPage = [this](std::string_view name, std::string_view caption, PageBuilder build) {
        auto *tab = new QWidget;
        tab->setObjectName(ToQString(name));
        m_pages->addTab(tab, ToQString(caption));
        m_registry.add(tab);
        // Stored, not run: buildPage runs it once and then clears the slot.
        m_pageBuilders.push_back([tab, build = std::move(build)] { build(tab); });
    };
    const RunCommand run = [this](const hart::Command &command) { runCommand(command); };
    for (const pages::Page *page : pages::CommandPages()) {
        // Every command page is built from its description; the page kTabSheet1 also gets the
        // contact area.
        addPage(page->name, page->caption, [this, page, run](QWidget *tab) {
            BuildCommandPage(tab, *page, m_registry, run);
            if (page == &pages::kTabSheet1)
                BuildContactArea(tab, m_registry);
        });
    }
    // Tool pages build without the registry, so their named children are registered afterwards;
    // unnamed ones are left out.
    auto toolPage = [this](void (*build)(QWidget *)) {
        return [this, build](QWidget *tab) {
            build(tab);
            // Tool pages name their own children.
            for (QWidget *child : tab->findChildren<QWidget *>())
                if (!child->objectName().isEmpty())
                    m_registry.add(child);
        };
    };
    addPage("TabSheet8", "工具", toolPage(&tools::BuildConverterPage));
    addPage("TabSheet11", "工具", toolPage(&tools::BuildCalculatorPage));

    // Only the first page is built now; every other page is built by the currentChanged connection
    // when it is first shown.
    buildPage(0);
    m_pages->setCurrentIndex(0);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) { buildPage(index); });

    // The two link labels were made by BuildContactArea, and these connections turn their clicks
    // into the address openers below.
    connect(find<LinkLabel>(QStringLiteral("Label45")), &LinkLabel::clicked, this, &TForm1::Label45Click);
    connect(find<LinkLabel>(QStringLiteral("Label46")), &LinkLabel::clicked, this, &TForm1::Label46Click);
}

void TForm1::buildPage(int index) const
{
    // An index outside the list, or a page already built, returns at once.
    if (index < 0 || std::size_t(index) >= m_pageBuilders.size() || !m_pageBuilders[std::size_t(index)])
        return;
    // The slot is cleared before the build runs. A lookup made during the build that reaches
    // buildAllPages then skips this page instead of building it twice.
    const auto build = std::exchange(m_pageBuilders[std::size_t(index)], nullptr);
    build();
    // Inputs are named only after the page's widgets exist.
    NameInputs(m_pages->widget(index));
    // Widgets added to a page that is already on screen are not shown by themselves.
    QWidget *tab = m_pages->widget(index);
    // On a page already on screen, the new direct children have to be shown by hand.
    if (tab->isVisible())
        for (QWidget *child : tab->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->show();
}

void TForm1::buildAllPages() const
{
    ensureBuilt();
    for (std::size_t i = 0; i < m_pageBuilders.size(); ++i)
        buildPage(int(i));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before building, m_pages is null and there is nothing to place.
    if (m_pages)
        placePages();
}

void TForm1::placePages()
{
    // The page control keeps its height and sticks to the bottom edge.
    m_pages->setGeometry(0, height() - kPagesHeight, width(), kPagesHeight);
}

QWidget *TForm1::control(const QString &name) const
{
    ensureBuilt();
    // The quick path finds controls that already exist.
    if (QWidget *widget = m_registry.controls.value(name, nullptr))
        return widget;
    // A miss builds every page and looks again. A name that no page creates gives nullptr, after
    // all pages have been built.
    buildAllPages();
    return m_registry.controls.value(name, nullptr);
}

ReplyGrid *TForm1::grid(std::string_view name) const
{
    // The lookup's only purpose is its side effect of building the page; the grid itself comes
    // from the registry's separate grid table.
    control(ToQString(name)); // builds its page if need be
    return m_registry.grids.value(ToQString(name), nullptr);
}

int TForm1::portIndex() const
{
    // A typed text counts as an item only when it names one exactly.
    return m_portChoice->findText(m_portChoice->currentText(), Qt::MatchExactly);
}

void TForm1::Button1Click()
{
    // Opening while a link is open does nothing.
    if (m_runner.link().Active())
        return;
    // A text naming a HART-IP address opens a network session instead of a serial port.
    if (hart::NamesHartIp(m_portChoice->currentText().toStdString())) {
        openHartIp(m_portChoice->currentText());
        return;
    }
    // The stack is layered over the serial link again before opening, since the runner may still
    // hold a stack over the HART-IP port.
    m_runner.setLink(m_stack.over(*m_link));
    // Item index 0 is COM1. A typed text that names no item gives −1, so port 0 is passed to Open.
    const int port = portIndex() + 1;
    try {
        m_link->Open(port);
    } catch (const hart::LinkError &error) {
        // The failure is traced with the port and its device name, then rethrown so Guarded shows
        // it.
        if (m_trace)
            m_trace->Write("OPEN-FAILED", QStringLiteral("COM%1 (%2) | ").arg(port).arg(hart::PortDevice(port)).toStdString()
                                              + error.what());
        throw;
    }
    if (m_trace)
        m_trace->Write("OPEN", m_link->Describe());
    showPortState();
}

void TForm1::openHartIp(const QString &text)
{
    // fail traces the message and always throws, so no statement after a call to it runs.
    auto fail = [this, &text](const std::string &message) {
        if (m_trace)
            m_trace->Write("OPEN-FAILED", text.trimmed().toStdString() + " | " + message);
        throw hart::LinkError(message);
    };
    std::string why;
    const auto address = hart::ParseHartIpAddress(text.toStdString(), &why);
    if (!address)
        fail(QStringLiteral("HART-IP 地址 %1 无效（%2）").arg(text.trimmed(), QString::fromStdString(why)).toStdString());
    // The port is created on the first HART-IP open and then kept for later sessions, together
    // with its session-lost callback and trace.
    if (!m_hartip) {
        QString error;
        m_hartip = MakeHartIpPort(error);
        if (!m_hartip)
            fail(error.toStdString());
        m_hartip->SetSessionLost([this](const std::string &message) { sessionLost(message); });
        m_hartip->SetLog(m_trace);
    }
    try {
        m_hartip->Open(QString::fromStdString(address->host), address->port,
                       address->tcp ? hart::HartIpTransport::Tcp : hart::HartIpTransport::Udp);
    } catch (const hart::LinkError &error) {
        fail(error.what());
    }
    // Only after Open succeeds does the runner switch to the stack over the HART-IP port.
    m_runner.setLink(m_stack.over(*m_hartip));
    if (m_trace)
        m_trace->Write("OPEN", m_hartip->Describe()
                                   + " | replies are handed over behind 5 FF preambles the link adds; counts include them");
    showPortState();
}

void TForm1::sessionLost(const std::string &message)
{
    hart::Link &link = m_runner.link();
    // A session-lost report is ignored unless the runner is still using the HART-IP port.
    if (&link != m_hartip.get())
        return;
    const std::string port = link.Describe();
    link.Close();
    // The runner is handed the serial link itself here, not a stack rebuilt over it.
    m_runner.setLink(*m_link);
    if (m_trace) {
        m_trace->Write("ERROR", message);
        m_trace->Write("CLOSE", port);
    }
    showPortState();
    // The error box appears only after the lamp and buttons already show the port closed.
    ShowError(this, QString::fromStdString(message));
}

void TForm1::Button2Click()
{
    // Closes whichever link the runner holds, serial or HART-IP.
    hart::Link &link = m_runner.link();
    if (!link.Active())
        return;
    const std::string port = link.Describe();
    link.Close();
    // Afterwards the runner works over the stack layered on the serial link again.
    m_runner.setLink(m_stack.over(*m_link));
    if (m_trace)
        m_trace->Write("CLOSE", port);
    showPortState();
}

void TForm1::Label45Click()
{
    // The label's shown text is the address that gets opened.
    OpenAddress(find<QLabel>(QStringLiteral("Label45"))->text());
}

void TForm1::Label46Click()
{
    OpenAddress(QString::fromUtf8(kProductPage));
}

void TForm1::showPortState()
{
    const bool open = m_runner.link().Active();
    // Red shows an open link and lime a closed one; the port choice and Open are usable only while
    // closed, Close only while open.
    m_lamp->setColor(open ? kLampOpen : kLampClosed);
    m_portChoice->setEnabled(!open);
    m_open->setEnabled(!open);
    m_close->setEnabled(open);
}

void TForm1::runCommand(const hart::Command &command)
{
    // Taken before the run, because a run can close the link.
    const bool wasOpen = m_runner.link().Active();
    const std::string port = m_runner.link().Describe();
    // Guarded turns a failed run into the error box, so the port state, target menu and
    // all-commands page below are still updated.
    Guarded(this, [&] { m_runner.Run(command); });
    // A session the server ended, or a device that vanished, leaves the port closed.
    if (!m_runner.link().Active()) {
        // CLOSE is traced only when this run is what closed an open link.
        if (wasOpen && m_trace)
            m_trace->Write("CLOSE", port);
        showPortState();
    }
    // Only a short-frame command 0 triggers the refresh.
    if (command.form == hart::FrameForm::ShortCommand0)
        m_targetMenu->refresh(); // a reply may have brought an address to use
    m_allCommands->exchanged(command.number);
}

std::string TForm1::Text(std::string_view name) const
{
    // control() builds pages as needed. A name that is neither a line edit nor a combo box gives
    // an empty string.
    QWidget *widget = control(ToQString(name));
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text().toStdString();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText().toStdString();
    return {};
}

int TForm1::ItemIndex(std::string_view name) const
{
    auto *combo = qobject_cast<QComboBox *>(control(ToQString(name)));
    // −1 for a name that is not a combo box, as for a combo box with nothing chosen.
    return combo ? combo->currentIndex() : -1;
}

void TForm1::SetHeader(hart::HeaderBox box, std::string_view text)
{
    // m_edit1 and m_edit2 exist only after building. Checksum goes to Edit1, and any other box to
    // Edit2.
    ensureBuilt();
    (box == hart::HeaderBox::Checksum ? m_edit1 : m_edit2)->setText(ToQString(text));
}

void TForm1::ClearGrid(std::string_view grid)
{
    // A grid name nobody registered is ignored, as in SetCell and SetNote below.
    if (ReplyGrid *g = this->grid(grid))
        g->clearCells();
}

void TForm1::SetCell(std::string_view grid, int column, int row, std::string_view text)
{
    if (ReplyGrid *g = this->grid(grid))
        g->setCell(column, row, ToQString(text));
}

void TForm1::SetNote(std::string_view grid, int column, int row, std::string_view note)
{
    if (ReplyGrid *g = this->grid(grid))
        g->setNote(column, row, ToQString(note));
}

} // namespace app
