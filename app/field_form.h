// The request form of a catalogue command: a box or a drop-down list per request field.
#pragma once

#include "hart/catalogue/catalogue.h"

#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

class QFormLayout;

namespace app {

// One row per request field a device of the given revision has: its label, a box (or a
// drop-down list over the field's code table, which also takes a typed code), its default and
// its unit. Texts follow the catalogue's entry rules (the window's conversions, and a message
// naming the allowed length or range where the window has none).
class FieldForm : public QWidget {
    Q_OBJECT
public:
    explicit FieldForm(QWidget *parent = nullptr);

    // Rebuilds the rows for `command`; `changeCounter` fills a configuration change counter
    // field (HART 7 command 38) when the device's last identity gave one.
    void setCommand(const hart::catalogue::Command &command, int revision,
                    std::optional<int> changeCounter = std::nullopt);
    const hart::catalogue::Command *command() const { return m_command; }

    // The request data bytes of the texts entered. A refused text throws FieldError, with the
    // field's input focused and selected.
    std::vector<hart::Byte> encode() const;

    // The input of field `name`, or nullptr. Its objectName is "AllCommandsField_<name>".
    QWidget *input(std::string_view name) const;
    // The inputs in form order (the tab order runs through them).
    const std::vector<QWidget *> &inputs() const { return m_inputs; }

    // The text of an input as the catalogue reads it: a drop-down's chosen item gives its code.
    static QString TextOf(const QWidget *input);

signals:
    // Enter was pressed in one of the inputs.
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFormLayout *m_layout;
    const hart::catalogue::Command *m_command = nullptr;
    int m_revision = hart::catalogue::kOldestRevision;
    std::vector<const hart::catalogue::Field *> m_fields;
    std::vector<QWidget *> m_inputs;
};

} // namespace app
