/*
 * Builds and reads the request form for one catalogue command. setCommand replaces all rows with
 * one input per request field valid in the given revision, and keeps index-aligned vectors of
 * field pointers and inputs. encode later reads each input through TextOf and passes the non-empty
 * texts to the catalogue's EncodeRequest. input() maps a field name back to its widget. The form
 * keeps pointers into the command's field list, so that command has to outlive the form or the
 * next setCommand, and Enter in any input is turned into submitted by the event filter.
 */
#include "app/field_form.h"

#include "app/page_builder.h"
#include "hart/catalogue/explain.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace app {

namespace cat = hart::catalogue;

namespace {

// What a field's box takes, for its tooltip.
QString EntryHint(const cat::Field &field)
{
    // Each hint names the entry rule that matches the field's type and, where it depends on one,
    // the field's size.
    switch (field.type) {
    case cat::Type::U8:
    case cat::Type::U16:
    case cat::Type::U24:
    case cat::Type::U32:
    case cat::Type::Bits:
    case cat::Type::Enum: {
        // All whole-number types share one range text, and top is the largest value the field's
        // byte count holds, capped at four bytes, e.g. size 2 gives 65535. A field whose maximum
        // is below its minimum is shown as 0 to top; any other field shows its own minimum and
        // maximum.
        const std::int64_t top = (std::int64_t(1) << (8 * std::min(field.size, 4))) - 1;
        const bool whole = field.maximum < field.minimum;
        return QStringLiteral("整数 %1–%2（十进制，或以 0x、$ 开头的十六进制）")
            .arg(whole ? 0 : field.minimum)
            .arg(whole ? top : field.maximum);
    }
    case cat::Type::Float: return QStringLiteral("浮点数（单精度）");
    // Packed ASCII holds four characters in every three bytes, so 24 bytes allow 32 characters; a
    // size that is not a multiple of three rounds down, e.g. 8 bytes give 8 characters.
    case cat::Type::Packed: return QStringLiteral("压缩 ASCII，最多 %1 个字符").arg(field.size / 3 * 4);
    case cat::Type::Latin1: return QStringLiteral("ISO Latin-1 文字，最多 %1 个字符").arg(field.size);
    case cat::Type::Date: return QStringLiteral("日期 YYYY-MM-DD，1900–2155 年");
    case cat::Type::Time: return QStringLiteral("时间 HH:MM:SS 或 HH:MM:SS.mmm");
    case cat::Type::Bytes: return QStringLiteral("%1 个字节，十六进制").arg(field.size);
    }
    // Reached only for a type value the switch does not list, which then gets an empty tooltip.
    return {};
}

QString UnitOf(const cat::Field &field)
{
    // A fixed unit wins. Failing that, the hint names the field whose value gives the unit, and
    // with neither the row gets no unit label.
    if (!field.unit.empty())
        return ToQString(field.unit);
    if (!field.unitFrom.empty())
        return QStringLiteral("单位见 %1").arg(ToQString(field.unitFrom));
    return {};
}

} // namespace

FieldForm::FieldForm(QWidget *parent) : QWidget(parent), m_layout(new QFormLayout(this))
{
    setObjectName(QStringLiteral("AllCommandsForm"));
    setAccessibleName(QStringLiteral("请求字段"));
}

void FieldForm::setCommand(const cat::Command &command, int revision, std::optional<int> changeCounter)
{
    // removeRow deletes each row's widgets, so the previous inputs are gone before the pointer
    // vectors that named them are cleared.
    while (m_layout->rowCount() > 0)
        m_layout->removeRow(0);
    m_fields.clear();
    m_inputs.clear();
    m_command = &command;
    m_revision = revision;
    // Fields outside the revision get no row. Since m_fields and m_inputs are both pushed only at
    // the end of a kept field, index i of one always matches index i of the other.
    for (const cat::Field &field : command.request) {
        if (!field.inRevision(revision))
            continue;
        const QString name = ToQString(field.name);
        const QString caption = QStringLiteral("%1 (%2)").arg(ToQString(field.label), name);
        QString text = ToQString(field.fallback);
        // A known change counter replaces the catalogue's default for that one field.
        if (field.name == "config_change_counter" && changeCounter)
            text = QString::number(*changeCounter);
        QWidget *input = nullptr;
        QLineEdit *edit = nullptr;
        // Only enumerations backed by a code table get a drop-down; it stays editable so a code
        // not in the list can still be typed.
        if (field.type == cat::Type::Enum && field.table != hart::CodeTable::None) {
            auto *combo = new QComboBox;
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const hart::CodeChoice &choice : hart::CodeChoices(field.table))
                combo->addItem(QString::fromStdString(choice.text), choice.code);
            // The starting text selects the item whose code equals it. With no match the index is
            // −1 and the text is put into the edit instead, so a default that is not a listed code
            // still shows.
            const int at = text.isEmpty() ? -1 : combo->findData(text.toUInt());
            combo->setCurrentIndex(at);
            if (at < 0)
                combo->setEditText(text);
            // The drop-down's own line edit is what receives keys, so the event filter below goes
            // on it rather than on the combo box.
            edit = combo->lineEdit();
            input = combo;
        } else {
            edit = new QLineEdit(text);
            input = edit;
        }
        input->setObjectName(QStringLiteral("AllCommandsField_") + name);
        input->setAccessibleName(caption);
        // Parts are joined with full-width semicolons, e.g. a range hint followed by "；可不填" for an
        // optional field and "；默认 0" for one whose default is 0.
        QString hint = EntryHint(field);
        if (field.optional)
            hint += QStringLiteral("；可不填");
        if (!field.fallback.empty())
            hint += QStringLiteral("；默认 %1").arg(ToQString(field.fallback));
        input->setToolTip(hint);
        input->setAccessibleDescription(hint);
        // Catching keys on the edit itself lets Enter be handled before the input or its drop-down
        // acts on it.
        edit->installEventFilter(this);

        // Each row is a small widget so that the input can stretch and the unit label stays at its
        // natural width to the right.
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(input, 1);
        if (const QString unit = UnitOf(field); !unit.isEmpty())
            line->addWidget(new QLabel(unit));
        auto *label = new QLabel(caption);
        // The buddy makes the caption's shortcut and screen readers lead to the input.
        label->setBuddy(input);
        m_layout->addRow(label, row);
        m_fields.push_back(&field);
        m_inputs.push_back(input);
    }
    // With no rows the form shows a notice; inputs() stays empty and encode sends no data bytes.
    if (m_inputs.empty())
        m_layout->addRow(new QLabel(QStringLiteral("本命令的请求没有数据字段 (no request data)")));
}

bool FieldForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter sends; taken here so that a drop-down list does not pass the key on a second time.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit submitted();
            return true;
        }
    }
    // Every other event, and every key except Return and Enter, passes on unchanged.
    return QWidget::eventFilter(watched, event);
}

QString FieldForm::TextOf(const QWidget *input)
{
    // A drop-down's chosen item counts only while the edit still shows that item's text exactly,
    // and then the item's code is returned as a decimal string. Any other text, typed or edited,
    // is returned trimmed. A line edit's text is returned as it stands, and any other widget gives
    // an empty string.
    if (const auto *combo = qobject_cast<const QComboBox *>(input)) {
        const int at = combo->currentIndex();
        if (at >= 0 && combo->itemText(at) == combo->currentText())
            return combo->itemData(at).toString();
        return combo->currentText().trimmed();
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(input))
        return edit->text();
    return {};
}

std::vector<hart::Byte> FieldForm::encode() const
{
    // Before any setCommand there is nothing to encode, so no bytes come back.
    if (!m_command)
        return {};
    std::vector<std::string> texts;
    // With capacity reserved up front the vector never reallocates, so a reference taken into
    // texts.back() stays valid until EncodeRequest has returned.
    texts.reserve(m_fields.size());
    std::vector<cat::Given> given;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const QString text = TextOf(m_inputs[i]);
        texts.push_back(text.toStdString());
        // Empty inputs are left out of `given`, so the catalogue sees those fields as not entered.
        if (!text.isEmpty())
            given.push_back({m_fields[i]->name, texts.back()});
    }
    try {
        return cat::EncodeRequest(*m_command, given, m_revision);
    } catch (const cat::FieldError &error) {
        // The error names the refused field, and its input is focused with all its text selected
        // before the exception goes on to the caller.
        if (QWidget *input = this->input(error.field())) {
            input->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(input))
                edit->selectAll();
            else if (auto *combo = qobject_cast<QComboBox *>(input))
                combo->lineEdit()->selectAll();
        }
        throw;
    }
}

QWidget *FieldForm::input(std::string_view name) const
{
    // Linear search over the current rows; a field outside the current revision has no row and
    // gives nullptr.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->name == name)
            return m_inputs[i];
    return nullptr;
}

} // namespace app
