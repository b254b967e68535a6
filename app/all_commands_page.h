// The all-commands page: every catalogue and user-described command, a request form built from
// the command's fields, and its reply's fields explained. Shown only when asked for.
#pragma once

#include "app/page_builder.h"
#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/reply_fields.h"
#include "hart/engine/runner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace app {

class FieldForm;

// The page's widgets, built when the page is first shown.
class AllCommandsPage;

// The page's place in the window: whether its tab shows, what the device in use said in its
// last identity reply (learnt from every exchange, whether or not the page shows), and the page
// itself once built. Nothing of it is visible until the page is asked for.
class AllCommands : public QObject {
    Q_OBJECT
public:
    AllCommands(QTabWidget *pages, hart::CommandRunner &runner, hart::HartBuffer &buffer, Registry &registry,
                RunCommand run, QObject *parent);
    ~AllCommands() override;

    // Shows or hides the page's tab (the last one). Hiding keeps what the page holds.
    void setShown(bool on);
    bool shown() const;
    // Builds the page now (it is otherwise built when first shown); nothing while hidden.
    void build();

    // After any exchange of the window: an identity reply that came whole and without error
    // becomes what the page decodes by.
    void exchanged(int number);
    const hart::catalogue::DeviceMemory &memory() const { return m_memory; }
    // Runs `hook` on the page's reply grid when the page is built.
    void onReplyGrid(std::function<void(QWidget *)> hook) { m_replyGridHook = std::move(hook); }
    // The command whose reply the page's grid shows; nothing before the first, or unbuilt.
    std::optional<int> replyNumber() const;

    // The caption of the tab and of the check item that shows it.
    static QString caption();
    static QString menuText();

private:
    void showTabMenu(const QPoint &at);

    QTabWidget *m_pages;
    hart::CommandRunner &m_runner;
    hart::HartBuffer &m_buffer;
    Registry &m_registry;
    RunCommand m_run;
    QWidget *m_tab = nullptr;         // made when first shown
    AllCommandsPage *m_page = nullptr; // built when the tab is first current
    hart::catalogue::DeviceMemory m_memory;
    unsigned long m_seen = 0; // the runner's exchanges when last told
    std::function<void(QWidget *)> m_replyGridHook;
};

// The top line: the universal revision replies are read by and the device it came from.
QString DeviceLine(const hart::catalogue::DeviceMemory &memory, const hart::LongAddress &address);

} // namespace app
