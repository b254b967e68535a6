/*
 * Runs the all-commands tab. AllCommands owns the tab and learns the device's identity from every
 * exchange the window reports. It builds AllCommandsPage only when the tab first becomes current.
 * The page lists catalogue commands, resolved for the device, together with user-described ones,
 * and fills a FieldForm for the chosen command. On a send it wraps the runner's link in a
 * ReplyWaitLink with a wait bounded by the reply, runs the command through the window's
 * RunCommand, then decodes the shared buffer's reply into header, checksum and field rows. Form
 * inputs are registered with the Registry by object name, and they are swapped whenever the chosen
 * command changes.
 */
#include "app/all_commands_page.h"

#include "app/field_form.h"
#include "app/guard.h"
#include "hart/catalogue/description_file.h"
#include "hart/catalogue/explain.h"
#include "hart/engine/built_command.h"
#include "hart/links/reply_wait.h"
#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace app {

namespace cat = hart::catalogue;

namespace {

// Used both as the reply grid's object name and as the name given to each BuiltCommand this page
// sends.
constexpr std::string_view kReplyGrid = "AllCommandsReply";

QString Hex(std::span<const hart::Byte> bytes) { return QString::fromStdString(hart::HexBytes(bytes)); }

// One row of the reply grid: name, raw bytes, value, and what the row means.
struct ReplyRow {
    QString name, raw, value, meaning;
};

// A bit field without a table of names: the set bits by number, or that none is set.
std::string UnnamedBits(hart::Byte byte)
{
    // Example: byte 05 lists bit 0 (01) and bit 2 (04), followed by the note that the meaning is
    // not listed.
    if (byte == 0)
        return "00 无位置位 (no bit set)";
    std::string text = hart::Hex2(byte) + " 置位的位 (bits set):";
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1 << bit))
            text += " 位" + std::to_string(bit) + " (" + hart::Hex2(hart::Byte(1 << bit)) + ")";
    return text + "，含义由设备定义或未收录 (meaning not listed)";
}

// What a decoded field shows, in full: a code's or every set bit's meaning; status bytes of no
// table byte by byte.
std::string FieldMeaning(const cat::Field *field, const cat::Decoded &decoded)
{
    // The raw bytes are joined big-endian before the table lookup, so bytes 01 02 look up the
    // value 0x0102.
    if (field && field->table != hart::CodeTable::None && !decoded.raw.empty()) {
        std::uint32_t value = 0;
        for (const hart::Byte b : decoded.raw)
            value = value << 8 | b;
        return hart::CodeTableText(field->table, value);
    }
    // A bit field, or a dynamic byte field, that has no table is spelled out byte by byte; each
    // byte is prefixed with its index only when there are several.
    if (field && (field->type == cat::Type::Bits || (field->type == cat::Type::Bytes && field->dynamic))) {
        std::string text;
        for (std::size_t i = 0; i < decoded.raw.size(); ++i) {
            if (!text.empty())
                text += "；";
            if (decoded.raw.size() > 1)
                text += "字节" + std::to_string(i) + " ";
            text += UnnamedBits(decoded.raw[i]);
        }
        return text;
    }
    // Otherwise the decoder's own meaning is used; when that is empty, showReply adds no text
    // after the field's label.
    return decoded.meaning;
}

// A null command, or a name not found among its described reply fields, gives nullptr, and
// FieldMeaning then falls back to the decoder's meaning.
const cat::Field *FieldNamed(const cat::Command *command, std::string_view name)
{
    if (!command)
        return nullptr;
    for (const cat::Field &field : command->reply)
        if (field.name == name)
            return &field;
    return nullptr;
}

// The checksum row of a reply whose checksum was received.
std::optional<ReplyRow> ChecksumRow(std::span<const hart::Byte> reply, int received)
{
    // The byte count sits at index 7 when the first byte's top bit is set, and at index 3
    // otherwise. Example: countAt 3 with a count of 2 puts the checksum at 3+1+2 = 6, so it is
    // checked only once at least 7 bytes were received.
    const std::size_t countAt = reply[0] & 0x80 ? 7 : 3;
    // Without the count byte the checksum's position is unknown, so no row is added at all.
    if (int(countAt) >= received)
        return std::nullopt;
    const std::size_t at = countAt + 1 + reply[countAt];
    if (int(at) >= received)
        return ReplyRow{QStringLiteral("校验码"), {}, QStringLiteral("未收到"),
                        QStringLiteral("校验码 (checksum)：应答在第%1字节之前中断，未收到校验码 (cut short)").arg(at)};
    const hart::Byte got = reply[at];
    // The expected value covers every byte before the checksum, from the delimiter on.
    const hart::Byte expected = hart::Checksum(reply.first(at));
    const QString text = QString::fromStdString(hart::Hex2(got) + " 校验码 (checksum)：定界符到最后一个数据字节的异或为 "
                                                + hart::Hex2(expected))
                       + (got == expected ? QStringLiteral("，一致 (checksum ok)") : QStringLiteral("，不一致 (checksum mismatch)"));
    return ReplyRow{QStringLiteral("校验码"), QString::fromStdString(hart::Hex2(got)),
                    got == expected ? QStringLiteral("一致") : QStringLiteral("不一致"), text};
}

} // namespace

// The page's widgets: the device line, the command list and its filter, the request form, the
// send button, the raw command and the reply grid.
class AllCommandsPage : public QWidget {
public:
    // Builds its widgets inside `tab`, reads the user descriptions once, and fills the list
    // through refresh().
    AllCommandsPage(AllCommands &owner, hart::CommandRunner &runner, hart::HartBuffer &buffer, Registry &registry,
                    RunCommand run, QWidget *tab);

    // Lists the commands for the device in use and shows what replies are read by.
    void refresh();
    void send();
    void sendRaw();
    QList<QWidget *> widgets() const;
    QWidget *replyGrid() const { return m_reply; }
    // The command whose reply the grid shows, nothing before the first.
    std::optional<int> replyNumber() const { return m_replyNumber; }

private:
    void fillList();
    void choose();
    void exchange(int number, std::span<const hart::Byte> data, const cat::Command *described);
    void showReply(int number, const hart::Command &command, const cat::Command *described);
    void addRow(const ReplyRow &row);

    AllCommands &m_owner;
    hart::CommandRunner &m_runner;
    hart::HartBuffer &m_buffer;
    Registry &m_registry;
    RunCommand m_run;
    cat::UserCatalogue m_user;
    QString m_userProblems;
    // Kept in step with the list's rows by fillList; choose() indexes it by the selected row.
    std::vector<const cat::Command *> m_commands; // by list row
    QLabel *m_device;
    QLineEdit *m_filter;
    QTableWidget *m_list;
    QLabel *m_title;
    FieldForm *m_form;
    QPushButton *m_send;
    QLineEdit *m_rawNumber;
    QLineEdit *m_rawData;
    QPushButton *m_rawSend;
    QTableWidget *m_reply;
    std::optional<int> m_replyNumber;
};

AllCommandsPage::AllCommandsPage(AllCommands &owner, hart::CommandRunner &runner, hart::HartBuffer &buffer,
                                 Registry &registry, RunCommand run, QWidget *tab)
    : QWidget(tab), m_owner(owner), m_runner(runner), m_buffer(buffer), m_registry(registry), m_run(std::move(run))
{
    setObjectName(QStringLiteral("AllCommandsPage"));
    // Problems found while reading the user descriptions become the device line's tooltip in
    // refresh().
    for (const std::string &problem : cat::ReadUserDescriptions(m_user))
        m_userProblems += QString::fromStdString(problem) + QLatin1Char('\n');

    // The page fills the tab without margins; the tab owns this outer layout.
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto *page = new QVBoxLayout(this);
    m_device = new QLabel;
    m_device->setObjectName(QStringLiteral("AllCommandsDevice"));
    page->addWidget(m_device);
    auto *columns = new QHBoxLayout;
    page->addLayout(columns, 1);

    auto *left = new QVBoxLayout;
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("AllCommandsFilter"));
    m_filter->setPlaceholderText(QStringLiteral("筛选：命令号或名称"));
    m_filter->setAccessibleName(QStringLiteral("筛选命令"));
    left->addWidget(m_filter);
    m_list = new QTableWidget(0, 3);
    m_list->setObjectName(QStringLiteral("AllCommandsList"));
    m_list->setAccessibleName(QStringLiteral("命令列表"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("命令号"), QStringLiteral("名称"), QStringLiteral("English")});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 150);
    left->addWidget(m_list, 1);
    columns->addLayout(left, 3);

    auto *middle = new QVBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("AllCommandsTitle"));
    m_title->setWordWrap(true);
    middle->addWidget(m_title);
    m_form = new FieldForm;
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_form);
    scroll->setFocusPolicy(Qt::NoFocus);
    middle->addWidget(scroll, 1);
    m_send = new QPushButton(QStringLiteral("发送"));
    m_send->setObjectName(QStringLiteral("AllCommandsSend"));
    m_send->setAccessibleName(QStringLiteral("发送所选命令"));
    m_send->setEnabled(false);
    middle->addWidget(m_send);
    auto *raw = new QGroupBox(QStringLiteral("原始命令 (raw command)"));
    auto *rawLine = new QHBoxLayout(raw);
    auto *numberLabel = new QLabel(QStringLiteral("命令号"));
    rawLine->addWidget(numberLabel);
    m_rawNumber = new QLineEdit;
    m_rawNumber->setObjectName(QStringLiteral("AllCommandsRawNumber"));
    m_rawNumber->setAccessibleName(QStringLiteral("原始命令号 0–65535"));
    m_rawNumber->setToolTip(QStringLiteral("命令号 0–65535（十进制，或以 0x、$ 开头的十六进制）；大于255时经命令31发送"));
    numberLabel->setBuddy(m_rawNumber);
    rawLine->addWidget(m_rawNumber, 1);
    auto *dataLabel = new QLabel(QStringLiteral("数据"));
    rawLine->addWidget(dataLabel);
    m_rawData = new QLineEdit;
    m_rawData->setObjectName(QStringLiteral("AllCommandsRawData"));
    m_rawData->setAccessibleName(QStringLiteral("原始命令数据字节（十六进制）"));
    m_rawData->setToolTip(QStringLiteral("数据字节，十六进制，可用空格分隔，例如 01 0A"));
    dataLabel->setBuddy(m_rawData);
    rawLine->addWidget(m_rawData, 3);
    m_rawSend = new QPushButton(QStringLiteral("发送原始命令"));
    m_rawSend->setObjectName(QStringLiteral("AllCommandsRawSend"));
    m_rawSend->setAccessibleName(QStringLiteral("发送原始命令"));
    rawLine->addWidget(m_rawSend);
    middle->addWidget(raw);
    columns->addLayout(middle, 3);

    m_reply = new QTableWidget(0, 3);
    m_reply->setObjectName(ToQString(kReplyGrid));
    m_reply->setAccessibleName(QStringLiteral("应答字段"));
    m_reply->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("原始字节"), QStringLiteral("值")});
    m_reply->verticalHeader()->hide();
    m_reply->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_reply->setTabKeyNavigation(false);
    m_reply->horizontalHeader()->setStretchLastSection(true);
    m_reply->verticalHeader()->setDefaultSectionSize(22);
    m_reply->setColumnWidth(0, 170);
    m_reply->setColumnWidth(1, 120);
    columns->addWidget(m_reply, 4);

    // This is the fixed tab order; choose() later inserts the form's inputs between the list and
    // the send button.
    setTabOrder(m_filter, m_list);
    setTabOrder(m_list, m_send);
    setTabOrder(m_send, m_rawNumber);
    setTabOrder(m_rawNumber, m_rawData);
    setTabOrder(m_rawData, m_rawSend);
    setTabOrder(m_rawSend, m_reply);

    // Every change to the filter rebuilds the list, and fillList reselects the chosen command if
    // it is still listed.
    connect(m_filter, &QLineEdit::textChanged, this, [this] { fillList(); });
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { choose(); });
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_form, &FieldForm::submitted, this, [this] { send(); });
    connect(m_rawSend, &QPushButton::clicked, this, [this] { sendRaw(); });
    connect(m_rawData, &QLineEdit::returnPressed, this, [this] { sendRaw(); });
    connect(m_rawNumber, &QLineEdit::returnPressed, this, [this] { sendRaw(); });
    // The first fill uses whatever device memory has been learnt so far.
    refresh();
}

QList<QWidget *> AllCommandsPage::widgets() const
{
    // The owner registers each of these by object name once the page is built.
    return {m_device, m_filter, m_list, m_title, m_form, m_send, m_rawNumber, m_rawData, m_rawSend, m_reply};
}

void AllCommandsPage::refresh()
{
    const auto &memory = m_owner.memory();
    // The device line and its accessible name are refreshed together, so assistive technology
    // reads the current device.
    m_device->setText(DeviceLine(memory, m_runner.target().longAddress));
    m_device->setAccessibleName(m_device->text());
    m_device->setToolTip(m_userProblems.trimmed());
    fillList();
}

void AllCommandsPage::fillList()
{
    // The command currently in the form is reselected below if it survives the rebuild.
    const cat::Command *chosen = m_form->command();
    const auto &memory = m_owner.memory();
    std::vector<const cat::Command *> all;
    // Each catalogue number is looked up again with the device in memory and the user catalogue.
    for (const cat::Command &command : cat::Commands())
        all.push_back(cat::FindCommand(command.number, memory.device, &m_user));
    // User commands whose numbers the catalogue lacks are listed only for the identified device
    // they describe.
    if (memory.device)
        for (const auto &entry : m_user.Entries())
            if (entry.device == *memory.device && !cat::FindCommand(entry.command.number))
                all.push_back(&entry.command);
    // A stable sort keeps entries that share a number in the order they were added.
    std::stable_sort(all.begin(), all.end(), [](auto *a, auto *b) { return a->number < b->number; });

    const QString filter = m_filter->text().trimmed();
    // With signals blocked, clearing and reselecting rows does not call choose(), so the form and
    // its registered inputs stay as they are.
    const QSignalBlocker block(m_list);
    m_list->setRowCount(0);
    m_commands.clear();
    for (const cat::Command *command : all) {
        const hart::Meaning title = cat::Title(*command);
        const QString number = QString::number(command->number);
        const QString zh = ToQString(title.zh), en = ToQString(title.en);
        // A number must match the filter exactly, so "3" does not list command 31; names match as
        // case-insensitive substrings in either language.
        if (!filter.isEmpty() && number != filter && !zh.contains(filter, Qt::CaseInsensitive)
            && !en.contains(filter, Qt::CaseInsensitive))
            continue;
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        const QString note = QStringLiteral("命令 %1：%2 (%3)").arg(number, zh, en);
        const QString texts[] = {number, zh, en};
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setToolTip(note);
            item->setData(Qt::AccessibleDescriptionRole, note);
            m_list->setItem(row, column, item);
        }
        m_commands.push_back(command);
        // This compares pointers, so reselection happens only when the lookup returns the same
        // command object as before.
        if (command == chosen)
            m_list->selectRow(row);
    }
}

void AllCommandsPage::choose()
{
    const auto rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Safe to index because fillList rebuilds m_commands and the rows together.
    const cat::Command *command = m_commands[std::size_t(rows.first().row())];
    const auto &memory = m_owner.memory();
    // The form is built for the remembered revision, or for the oldest one when none has been
    // learnt.
    const int revision = memory.Revision(cat::kOldestRevision);
    // The window finds the inputs by name: the old ones go with their rows.
    for (QWidget *input : m_form->inputs())
        m_registry.controls.remove(input->objectName());
    m_form->setCommand(*command, revision, memory.changeCounter);
    // The new inputs are registered only after setCommand has made them.
    for (QWidget *input : m_form->inputs())
        m_registry.add(input);
    const hart::Meaning title = cat::Title(*command);
    QString text = QStringLiteral("命令 %1 %2 (%3)").arg(command->number).arg(ToQString(title.zh), ToQString(title.en));
    if (command->number > 0xFF)
        text += QStringLiteral("，经命令31发送");
    if (!command->note.empty())
        text += QStringLiteral("\n") + ToQString(command->note);
    m_title->setText(text);
    // Once any command has been chosen, the send button stays enabled.
    m_send->setEnabled(true);
    // The form's inputs come after the list in the tab order.
    QWidget *previous = m_list;
    for (QWidget *input : m_form->inputs()) {
        setTabOrder(previous, input);
        previous = input;
    }
    setTabOrder(previous, m_send);
}

void AllCommandsPage::send()
{
    const cat::Command *described = m_form->command();
    // As the buttons: nothing is read or sent while the port is closed.
    if (!described || !m_runner.link().Active())
        return;
    // The form is encoded inside the Guarded call, immediately before the exchange.
    Guarded(this, [&] { exchange(described->number, m_form->encode(), described); });
}

void AllCommandsPage::sendRaw()
{
    if (!m_runner.link().Active())
        return;
    Guarded(this, [&] {
        const std::string typed = m_rawNumber->text().toStdString();
        // Parsed as a 16-bit field, so the window's integer syntax and range apply. The two bytes
        // come back big-endian: "0x1F4" gives 01 F4, which is 500.
        static constexpr cat::Field kNumber = cat::U16("command", "命令号");
        const auto bytes = cat::EncodeField(kNumber, typed); // the window's integer rules
        const int number = bytes[0] << 8 | bytes[1];
        // Words are split on spaces; ParseHexWords decides whether each one is a valid byte.
        QStringList words = m_rawData->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<std::string> texts;
        for (const QString &word : words)
            texts.push_back(word.toStdString());
        const auto data = hart::ParseHexWords(texts);
        if (!data)
            throw std::runtime_error("'" + m_rawData->text().toStdString()
                                     + "' is not data bytes in hexadecimal: write two digits a byte.");
        // Commands above 255, which go via command 31, allow two fewer data bytes than
        // kMaxRequestData.
        const std::size_t most = hart::kMaxRequestData - (number > 0xFF ? 2 : 0);
        if (data->size() > most)
            throw std::runtime_error("'" + m_rawData->text().toStdString() + "' is too long: at most "
                                     + std::to_string(most) + " data bytes.");
        // A raw command shows the fields of a user description for the device only.
        const auto &memory = m_owner.memory();
        // Only a user description for the identified device is used; the catalogue's own
        // description is not.
        const cat::Command *own = memory.device ? m_user.Find(number, *memory.device) : nullptr;
        exchange(number, *data, own);
    });
}

void AllCommandsPage::exchange(int number, std::span<const hart::Byte> data, const cat::Command *described)
{
    // `command` refers into `built`, so it is used only within this call.
    const hart::BuiltCommand built(number, data, kReplyGrid);
    const hart::Command &command = built.command();
    // The exchange ends as soon as the reply is in, bounded on a line by the longest a device
    // may take and over a gateway by the window's exchange wait.
    hart::Link &link = m_runner.link();
    // The link and the wait are swapped for this exchange only. Restore puts them back on every
    // way out, including when m_run throws.
    hart::ReplyWaitLink untilReply(link);
    const auto wait = m_runner.wait();
    m_runner.setLink(untilReply);
    m_runner.setWait(hart::UntilReplyWait(command, link, wait, hart::kMaxReceive));
    struct Restore {
        hart::CommandRunner &runner;
        hart::ReplyWaitLink &wrapper;
        hart::Link &link;
        std::chrono::milliseconds wait;
        ~Restore()
        {
            // The old link is put back only if the runner still uses the wrapper, so a link set on
            // the runner during the exchange is kept.
            if (&runner.link() == &wrapper)
                runner.setLink(link);
            runner.setWait(wait);
        }
    } restore{m_runner, untilReply, link, wait};
    // Cleared before running, so an exchange that shows nothing leaves the grid empty rather than
    // showing the previous reply.
    m_reply->setRowCount(0);
    // Comparing the runner's exchange count tells whether m_run actually carried out an exchange.
    const unsigned long before = m_runner.exchanges();
    m_run(command);
    // Nothing to show when the port is closed or the exchange failed before its reception.
    if (m_runner.exchanges() != before)
        showReply(number, command, described);
}

void AllCommandsPage::addRow(const ReplyRow &row)
{
    const int at = m_reply->rowCount();
    m_reply->insertRow(at);
    // Every cell carries the same note, prefixed with its column's name, as both tooltip and
    // accessible description.
    const QString texts[] = {row.name, row.raw, row.value};
    static const QString kColumn[] = {QStringLiteral("名称"), QStringLiteral("原始字节"), QStringLiteral("值")};
    for (int column = 0; column < 3; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        const QString note = kColumn[column] + QStringLiteral(" · ") + row.name + QStringLiteral("：") + row.meaning;
        item->setToolTip(note);
        item->setData(Qt::AccessibleDescriptionRole, note);
        m_reply->setItem(at, column, item);
    }
}

void AllCommandsPage::showReply(int number, const hart::Command &command, const cat::Command *described)
{
    m_reply->setRowCount(0);
    // Recorded even when no reply came, so replyNumber names the command last sent.
    m_replyNumber = number;
    const hart::Exchange &exchange = m_runner.lastExchange();
    if (!exchange.delimiter) {
        addRow({QStringLiteral("应答"), {}, QStringLiteral("无应答"),
                QStringLiteral("收到 %1 个字节，其中没有 FF FF 和定界符 (no reply)").arg(exchange.count)});
        return;
    }
    // The reply starts at the delimiter in the shared buffer. `received` counts the bytes from
    // there on; for example, a delimiter 2 bytes past kReceiveStart with a count of 20 gives 18.
    const auto reply = std::span<const hart::Byte>(m_buffer.bytes).subspan(*exchange.delimiter);
    const int received = exchange.count - int(*exchange.delimiter - hart::kReceiveStart);
    // The frame header rows as the buttons' grids show them.
    std::map<int, ReplyRow> header;
    // The cells of one row are merged: column 0 gives the name, and other columns give the raw
    // text and the note. The value is the note's text before its first full-width colon.
    for (const hart::CellWrite &cell : hart::RenderReply(command, reply, received)) {
        ReplyRow &row = header[cell.row];
        if (cell.column == 0) {
            row.name = QString::fromStdString(cell.text);
        } else {
            row.raw = QString::fromStdString(cell.text);
            row.meaning = QString::fromStdString(cell.note);
            row.value = row.meaning.section(QStringLiteral("："), 0, 0);
        }
    }
    // The map yields rows in order; rows at or beyond `received` are left out because their bytes
    // never arrived.
    for (const auto &[index, row] : header)
        if (index < received)
            addRow(row);
    if (const auto checksum = ChecksumRow(reply, received))
        addRow(*checksum);

    // A negative count is clamped to zero before the reply is cut to the bytes received.
    const auto data = cat::ReplyData(reply.first(std::size_t(std::max(received, 0))));
    // The same top-bit rule as in ChecksumRow, one byte past the count. Fields are decoded only
    // when this byte arrived with its top bit clear and ReplyData found data.
    const std::size_t codeAt = reply[0] & 0x80 ? 8 : 4;
    if (!data || int(codeAt) >= received || (reply[codeAt] & 0x80))
        return;
    const auto &memory = m_owner.memory();
    int revision = memory.Revision(cat::kOldestRevision);
    // For an identity layout the revision is read from the reply itself, falling back to the
    // remembered one.
    if (described && described->layout == cat::Layout::Identity)
        revision = cat::RevisionOfIdentity(*data).value_or(revision);
    for (const cat::Decoded &field : cat::ReplyFields(described, number, *data, revision)) {
        QString value = QString::fromStdString(field.value);
        if (!field.unit.empty())
            value += QLatin1Char(' ') + QString::fromStdString(field.unit);
        if (!field.meaning.empty())
            value += QStringLiteral(" · ") + QString::fromStdString(field.meaning);
        const cat::Field *described_field = FieldNamed(described, field.name);
        QString meaning = QStringLiteral("%1 (%2)").arg(ToQString(field.label), QString::fromStdString(field.name));
        if (const std::string full = FieldMeaning(described_field, field); !full.empty())
            meaning += QStringLiteral("：") + QString::fromStdString(full);
        // Each row's meaning names the revision it was read by.
        meaning += QStringLiteral("；按 HART %1 解读").arg(revision);
        addRow({ToQString(field.label), Hex(field.raw), value, meaning});
    }
    // An undescribed command up to 255 shows its data as a single raw row; above 255 no such row
    // is added.
    if (!described && number <= 0xFF && !data->empty())
        addRow({QStringLiteral("数据"), Hex(*data), {},
                QStringLiteral("应答数据字节，本命令未描述，不作解读 (data, not described)")});
}

// ---------------------------------------------------------------------------------------------

AllCommands::AllCommands(QTabWidget *pages, hart::CommandRunner &runner, hart::HartBuffer &buffer,
                         Registry &registry, RunCommand run, QObject *parent)
    : QObject(parent), m_pages(pages), m_runner(runner), m_buffer(buffer), m_registry(registry), m_run(std::move(run))
{
    // The tab bar's context menu is what shows or hides the page.
    QTabBar *bar = m_pages->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, &AllCommands::showTabMenu);
    // The page is built the first time its tab becomes current; build() returns at once after
    // that.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tab && index >= 0 && m_pages->widget(index) == m_tab)
            build();
    });
}

AllCommands::~AllCommands() = default;

QString AllCommands::caption() { return QStringLiteral("全部命令"); }
QString AllCommands::menuText() { return QStringLiteral("显示全部命令页"); }

// Shown means the tab has been made and is currently one of the pages.
bool AllCommands::shown() const { return m_tab && m_pages->indexOf(m_tab) >= 0; }

void AllCommands::setShown(bool on)
{
    if (on == shown())
        return;
    if (!on) {
        // Removing the tab keeps m_tab and m_page, so showing it again brings back its state.
        m_pages->removeTab(m_pages->indexOf(m_tab));
        return;
    }
    if (!m_tab) {
        // The tab widget is made only once and registered by its object name.
        m_tab = new QWidget;
        m_tab->setObjectName(QStringLiteral("TabSheetAll"));
        m_registry.add(m_tab);
    }
    m_pages->addTab(m_tab, caption());
}

void AllCommands::showTabMenu(const QPoint &at)
{
    QMenu menu;
    QAction *action = menu.addAction(menuText());
    action->setCheckable(true);
    // The check mirrors shown(), and toggling it calls setShown.
    action->setChecked(shown());
    connect(action, &QAction::toggled, this, [this](bool on) { setShown(on); });
    menu.exec(m_pages->tabBar()->mapToGlobal(at));
}

void AllCommands::build()
{
    // The page is built at most once, and only while its tab is shown.
    if (m_page || !shown())
        return;
    m_page = new AllCommandsPage(*this, m_runner, m_buffer, m_registry, m_run, m_tab);
    for (QWidget *widget : m_page->widgets())
        m_registry.add(widget);
    // The hook runs only here, so a hook set after the page is built is not run for it.
    if (m_replyGridHook)
        m_replyGridHook(m_page->replyGrid());
    // A child added to a parent that is already visible stays hidden until it is shown.
    if (m_tab->isVisible())
        m_page->show();
}

std::optional<int> AllCommands::replyNumber() const
{
    return m_page ? m_page->replyNumber() : std::nullopt;
}

void AllCommands::exchanged(int number)
{
    const hart::Exchange &exchange = m_runner.lastExchange();
    // m_seen is swapped for the runner's count, so the same exchange reported twice is learnt from
    // only once.
    const bool fresh = std::exchange(m_seen, m_runner.exchanges()) != m_runner.exchanges();
    if (fresh && cat::IsIdentityCommand(number) && exchange.delimiter && exchange.reply.state == hart::ReplyState::Complete) {
        const auto reply = std::span<const hart::Byte>(m_buffer.bytes).subspan(*exchange.delimiter);
        // The code byte sits at index 8 or 4 by the same top-bit rule the page uses.
        const std::size_t codeAt = reply[0] & 0x80 ? 8 : 4;
        const auto data = cat::ReplyData(reply.first(exchange.reply.length));
        // Learnt only when the code byte's top bit is clear and the response code is not an Error.
        if (data && !(reply[codeAt] & 0x80) && hart::ResponseCode(number, reply[codeAt]).severity != hart::Severity::Error)
            m_memory.Learn(number, *data);
    }
    // The page refreshes even without learning anything, so its device line follows the runner's
    // target.
    if (m_page)
        m_page->refresh();
}

QString DeviceLine(const cat::DeviceMemory &memory, const hart::LongAddress &address)
{
    const QString where = QStringLiteral("长帧地址 ") + Hex(address);
    if (!memory.revision || !memory.device)
        return QStringLiteral("尚未收到命令0应答：按 HART 5 解读 (no command 0 reply yet: read as HART 5) · ") + where;
    const auto key = *memory.device;
    QString device;
    // From revision 7 on, each 16-bit value is shown as two hex bytes: a device type of 0x1A2B
    // appears as "1A 2B" after toUpper. Before revision 7, each value is one hex number.
    if (*memory.revision >= 7)
        device = QStringLiteral("扩展设备类型 %1 %2 · 制造商 %3 %4")
                     .arg(key.deviceType >> 8, 2, 16, QLatin1Char('0'))
                     .arg(key.deviceType & 0xFF, 2, 16, QLatin1Char('0'))
                     .arg(key.manufacturer >> 8, 2, 16, QLatin1Char('0'))
                     .arg(key.manufacturer & 0xFF, 2, 16, QLatin1Char('0'));
    else
        device = QStringLiteral("制造商 %1 · 设备类型 %2")
                     .arg(key.manufacturer, 2, 16, QLatin1Char('0'))
                     .arg(key.deviceType, 2, 16, QLatin1Char('0'));
    return QStringLiteral("HART %1 · %2 · %3").arg(*memory.revision).arg(device.toUpper(), where);
}

} // namespace app
