// The main window: header controls, the port, the pages, and the view the command engine writes to.
#pragma once

#include "app/page_builder.h"
#include "app/window_fonts.h"
#include "hart/protocol/frame.h"
#include "hart/links/link.h"
#include "hart/engine/runner.h"
#include "hart/links/bus_options.h"
#include "app/link_stack.h"
#include "hart/engine/view.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace hart {
class HartIpPort;
struct PolledCommand;
}

namespace app {

class AllCommands;
class ReplyGrid;
class SnapshotMenu;
class TargetMenu;

// The port state lamp: a filled circle.
class Lamp : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    QColor m_color = Qt::green;
};

class TForm1 : public QWidget, public hart::View {
    Q_OBJECT
public:
    // When the controls are built: with the window (Now), or once the empty window has put its
    // first frame on screen (AfterFirstFrame: hart-tool's start, so that the window appears
    // without waiting for its controls, which follow in the next frame).
    enum class Build { Now, AfterFirstFrame };

    explicit TForm1(std::unique_ptr<hart::Link> link = nullptr, QWidget *parent = nullptr,
                    Build build = Build::Now);
    ~TForm1() override;

    bool isBuilt() const { return !m_buildPending; }
    // Builds the controls now if they are still to come.
    void ensureBuilt() const;
    // Runs `step` once the controls are built: at once if they are.
    void whenBuilt(std::function<void()> step);

    // The control or grid named `name`, or nullptr.
    QWidget *control(const QString &name) const;
    template <typename T> T *find(const QString &name) const { return qobject_cast<T *>(control(name)); }

    // Builds the pages not shown yet (they are otherwise built when first shown or looked up).
    void buildAllPages() const;

    // The link the port opened (the serial link while none is open).
    hart::Link &link() { return m_runner.link(); }
    hart::HartBuffer &buffer() { return m_buffer; }
    hart::CommandRunner &runner() { return m_runner; }
    // The command 0 grid's menu that chooses the address in use.
    TargetMenu &targetMenu() { ensureBuilt(); return *m_targetMenu; }
    // The all-commands page, shown only when asked for.
    AllCommands &allCommands() { ensureBuilt(); return *m_allCommands; }
    SnapshotMenu &snapshotMenu() { ensureBuilt(); return *m_snapshotMenu; }
    // Makes `target` the address in use and shows it.
    void setTarget(const hart::Target &target, bool adoptIdentity);
    // Logs the port's events and every exchange to `trace` (nothing when null); it must
    // outlive the window.
    void setTrace(hart::TraceSink *trace);
    // The busy-loop options: arbitration, master role, preambles and retries; with `untilReply`
    // an exchange ends once a whole reply is in (at the latest after the 1000 ms wait).
    void setLoop(const hart::LoopChoice &loop, bool untilReply);
    // One exchange of the trend's polling through the runner and link the buttons use, ended
    // as soon as its reply is whole; a failing port is recorded, never an error box.
    void runPolled(hart::PolledCommand &polled);

    // hart::View
    std::string Text(std::string_view control) const override;
    int ItemIndex(std::string_view control) const override;
    void SetHeader(hart::HeaderBox box, std::string_view text) override;
    void ClearGrid(std::string_view grid) override;
    void SetCell(std::string_view grid, int column, int row, std::string_view text) override;
    void SetNote(std::string_view grid, int column, int row, std::string_view note) override;

public slots:
    void Button1Click(); // open the port
    void Button2Click(); // close the port
    void Label45Click();
    void Label46Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    using PageBuilder = std::function<void(QWidget *tab)>;

    void buildControls();
    // Builds the controls from the event loop after `delay`, unless they are built by then.
    void buildAfter(std::chrono::milliseconds delay);
    void placePages();
    void buildHeader();
    void buildPages();
    void buildPage(int index) const;
    ReplyGrid *grid(std::string_view name) const;
    void showPortState();
    void runCommand(const hart::Command &command);
    // Opens a HART-IP session to the address the port box names.
    void openHartIp(const QString &text);
    // The HART-IP session ended between exchanges: logged, port closed, told in the error box.
    void sessionLost(const std::string &message);
    int portIndex() const;

    std::unique_ptr<hart::Link> m_link;           // the serial port
    std::unique_ptr<hart::HartIpPort> m_hartip;   // made (its plugin loaded) when a HART-IP address is first opened
    hart::HartBuffer m_buffer;
    hart::CommandRunner m_runner;
    LinkStack m_stack;                            // what the options lay over the open port
    Registry m_registry;
    // Builders of the pages not built yet, by tab index (empty once built). Looking a control
    // up by name may build pages, so the lookups stay const.
    mutable std::vector<std::function<void()>> m_pageBuilders;
    QComboBox *m_portChoice = nullptr;
    Lamp *m_lamp = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_close = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QLineEdit *m_edit2 = nullptr;
    QTabWidget *m_pages = nullptr;
    TargetMenu *m_targetMenu = nullptr;
    AllCommands *m_allCommands = nullptr;
    SnapshotMenu *m_snapshotMenu = nullptr;
    hart::TraceSink *m_trace = nullptr;
    bool m_buildPending = false;                  // Build::AfterFirstFrame, controls not built yet
    std::vector<std::function<void()>> m_whenBuilt;
};

} // namespace app
